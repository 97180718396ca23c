#include "platform/events.h"

#include "platform/backend.h"

namespace fw {
namespace {
bool g_messageBoxOpen = false;
}

void MsgBox(const std::string& text) {
  const bool outer = !g_messageBoxOpen;
  g_messageBoxOpen = true;
  platform::ShowMessageBox(text, "Dorvo");
  if (outer) g_messageBoxOpen = false;
}

bool MessageBoxOpen() {
  return g_messageBoxOpen;
}

namespace detail {

// A handler without recovery of its own failed: report it as the program's
// error report and carry on with the next event.
void ReportUnhandled(const Failure& failure) {
  MsgBox(ReportText(failure));
}

}  // namespace detail
}  // namespace fw
