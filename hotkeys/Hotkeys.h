// The hidden hotkey monitor. It lists the CD-ROM drives itself, polls F12
// down to F8 on a fast timer and lets a free-running close timer per key
// close that key's drive again. The keys are polled, not registered, so a
// press also reaches the application that has the focus.
#pragma once

#include "platform/controls.h"
#include "platform/form.h"
#include "platform/timer.h"

class Hotkeys : public fw::Form {
 public:
  Hotkeys();

  fw::Timer Keytimer;
  // Close timers for list entries 0 to 4 (F12 to F8).
  fw::Timer Timer1, Timer2, Timer3, Timer4, Timer5;
  // Lower-case CD-ROM letters, highest first.
  fw::ListBox Combo1;
  fw::TextBox txtalldrives{"Text1"};
  fw::TextBox Hotkey{"123"};

 protected:
  void Form_Load() override;

 private:
  void Keytimer_Timer();
  void CloseTimer_Timer(int entry, fw::Timer& timer);
};
