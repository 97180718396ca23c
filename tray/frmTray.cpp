// frmTray's design, its start-up and the removal of its icon.
#include "tray/frmTray.h"

#include <cstring>

#include "assets/resources.h"
#include "feedback/Startup.h"
#include "hotkeys/Hotkeys.h"
#include "platform/api.h"
#include "platform/failure.h"
#include "platform/win32_values.h"

namespace {

const platform::WindowDesign kDesign{
    .name = "frmTray",
    .caption = "Dorvo",
    .width = 312,
    .height = 213,
    .border = true,
    .showInTaskbar = true,
    .centred = false,
    .iconResource = IDI_DORVO,
};

constexpr platform::Rect kSmallPicture{0, 0, 240, 240};  // 16 x 16 pixels
constexpr char kTip[] = "Dorvo (Right Click)";

}  // namespace

frmTray::frmTray()
    : fw::Form(kDesign),
      TrayI(*this, kSmallPicture, IDI_TRAY, fw::Image::Kind::Icon),
      MenuPicContainer{{*this, kSmallPicture, IDB_CHECK_CLOSED, fw::Image::Kind::Bitmap},
                       {*this, kSmallPicture, IDB_CHECK_OPEN, fw::Image::Kind::Bitmap}} {}

void frmTray::Form_Load() {
  Hide();

  TrayIconData.cbSize = sizeof TrayIconData;
  TrayIconData.hWnd = hWnd();
  TrayIconData.uID = 1;
  TrayIconData.uFlags = w32::NIF_MESSAGE | w32::NIF_ICON | w32::NIF_TIP;
  TrayIconData.uCallbackMessage = w32::WM_MOUSEMOVE;
  TrayIconData.hIcon = TrayI.Picture();
  // The tip, its terminating NUL, and spaces to the end of the field.
  std::memset(TrayIconData.szTip, ' ', sizeof TrayIconData.szTip);
  std::memcpy(TrayIconData.szTip, kTip, sizeof kTip);
  api::Shell_NotifyIconA(w32::NIM_ADD, &TrayIconData);

  // From here on a failing step is abandoned and the next one runs.
  fw::ResumeNext([&] { BuildDriveTable(); });
  fw::ResumeNext([] { fw::Show<Startup>(); });
  fw::ResumeNext([] { fw::Load<Hotkeys>(); });
}

// A shell that starts afresh (after a crash, or later than the program at
// log-on) shows no icons: add ours again, with the same record. A refused
// add is ignored, as at start-up.
void frmTray::Form_TaskbarCreated() {
  api::Shell_NotifyIconA(w32::NIM_ADD, &TrayIconData);
}

void frmTray::Form_QueryUnload(std::int16_t& /*Cancel*/, std::int16_t /*UnloadMode*/) {
  TrayIconData.cbSize = sizeof TrayIconData;
  TrayIconData.hWnd = hWnd();
  TrayIconData.uID = 1;
  api::Shell_NotifyIconA(w32::NIM_DELETE, &TrayIconData);
}
