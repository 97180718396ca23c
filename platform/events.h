// Every window event runs through RunEvent: events run one at a time on the
// user-interface thread, a failure that no handler recovered from ends at
// the event's boundary as an error report, and forms unloaded during an
// event stay alive until the outermost event has returned.
#pragma once

#include <string>

#include "platform/failure.h"

namespace fw {

namespace detail {
void EnterEvent();
void LeaveEvent();
void ReportUnhandled(const Failure& failure);
}  // namespace detail

template <class Handler>
void RunEvent(Handler&& handler) {
  detail::EnterEvent();
  try {
    handler();
  } catch (const Failure& failure) {
    detail::ReportUnhandled(failure);
  }
  detail::LeaveEvent();
}

// The modal message box: OK only, no icon, the program's name as caption.
// While it is open no timer event is delivered, so a failing timed step
// cannot stack one report on another.
void MsgBox(const std::string& text);
bool MessageBoxOpen();

}  // namespace fw
