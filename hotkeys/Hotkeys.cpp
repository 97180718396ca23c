#include "hotkeys/Hotkeys.h"

#include "drive/DoorControl.h"
#include "feedback/Form1.h"
#include "platform/api.h"
#include "platform/win32_values.h"

namespace {

const platform::WindowDesign kDesign{
    .name = "Hotkeys",
    .caption = "Form1",
    .width = 312,
    .height = 206,
    .border = true,
    .showInTaskbar = true,
    .centred = false,  // placed by the system; it is never shown
};

struct Binding {
  int virtualKey;
  int entry;
  fw::Timer Hotkeys::*closeTimer;
};

// Polled in this order on every tick.
constexpr Binding kBindings[] = {
    {w32::VK_F12, 0, &Hotkeys::Timer1}, {w32::VK_F11, 1, &Hotkeys::Timer2},
    {w32::VK_F10, 2, &Hotkeys::Timer3}, {w32::VK_F9, 3, &Hotkeys::Timer4},
    {w32::VK_F8, 4, &Hotkeys::Timer5},
};

constexpr std::uint32_t kPollMs = 1;  // the platform's finest rate in practice
constexpr std::uint32_t kCloseMs = 10000;

}  // namespace

Hotkeys::Hotkeys()
    : fw::Form(kDesign),
      Keytimer(*this, kPollMs, true, [this] { Keytimer_Timer(); }),
      Timer1(*this, kCloseMs, false, [this] { CloseTimer_Timer(0, Timer1); }),
      Timer2(*this, kCloseMs, false, [this] { CloseTimer_Timer(1, Timer2); }),
      Timer3(*this, kCloseMs, false, [this] { CloseTimer_Timer(2, Timer3); }),
      Timer4(*this, kCloseMs, false, [this] { CloseTimer_Timer(3, Timer4); }),
      Timer5(*this, kCloseMs, false, [this] { CloseTimer_Timer(4, Timer5); }) {}

void Hotkeys::Form_Load() {
  txtalldrives.Text.clear();
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    if (api::GetDriveTypeA(root) != w32::DRIVE_CDROM) continue;
    // Each drive goes in ahead of those found before it: highest first.
    txtalldrives.Text += letter;
    Combo1.AddItem(txtalldrives.Text, 0);
    txtalldrives.Text.clear();
  }
  Hide();
}

void Hotkeys::Keytimer_Timer() {
  for (const Binding& binding : kBindings) {
    // Down now, or pressed since the last query: either bit counts.
    if (api::GetAsyncKeyState(binding.virtualKey) != 0) {
      DoorControl::OpenDoor(Combo1.List(binding.entry));
      fw::Show<Form1>();
    } else {
      // Arms a stopped close timer; a running one keeps its countdown.
      (this->*binding.closeTimer).SetEnabled(true);
    }
  }
}

void Hotkeys::CloseTimer_Timer(int entry, fw::Timer& timer) {
  DoorControl::CloseDoor(Combo1.List(entry));
  timer.SetEnabled(false);
}
