// The drive menu: one item per CD-ROM drive with its current label, a check
// mark on the doors the menu has opened, a separator and "E&xit".
#include "app/lifetime.h"
#include "drive/DoorControl.h"
#include "feedback/Form1.h"
#include "platform/api.h"
#include "platform/win32_values.h"
#include "tray/caption.h"
#include "tray/frmTray.h"

namespace {

// Both fixed identifiers lie below 1004, the first drive's, so they can't clash with a drive item.
constexpr std::uint32_t kExitId = 1000;
constexpr std::uint32_t kSeparatorId = 1001;

// Sets every field that differs between items, because the caller reuses one record for the whole
// menu. The position counts from 0.
void InsertItem(platform::Hmenu menu, platform::MenuItemInfoA& item, std::uint32_t position,
                std::uint32_t type, std::uint32_t state, std::uint32_t id, std::string& text) {
  item.fType = type;
  item.fState = state;
  item.wID = id;
  item.hSubMenu = nullptr;
  item.dwTypeData = text.data();
  item.cch = static_cast<std::uint32_t>(text.size());
  api::InsertMenuItemA(menu, position, 1, &item);
}

}  // namespace

void frmTray::ShowTrayMenu() {
  platform::MenuItemInfoA item{};
  item.cbSize = sizeof item;
  item.fMask = w32::MIIM_STATE | w32::MIIM_ID | w32::MIIM_SUBMENU | w32::MIIM_TYPE;
  // Leaves out the placeholder, so BuildDriveTable must have run: three entries give n = 2, with
  // drives at positions 0 and 1, the separator at 2 and the exit item at 3.
  const auto n = static_cast<std::uint32_t>(Drives.size() - 1);

  platform::Hmenu menu = api::CreatePopupMenu();
  for (std::uint32_t i = 1; i <= n; ++i) Drives[i].Caption = tray::DriveCaption(Drives[i].Letter);
  for (std::uint32_t i = 1; i <= n; ++i) {
    const std::uint32_t state = Drives[i].IsOpen ? w32::MFS_CHECKED : 0;
    std::string text = tray::MenuItemText(Drives[i].Caption);
    InsertItem(menu, item, i - 1, w32::MFT_STRING, state,
               static_cast<std::uint32_t>(Drives[i].MenuId), text);
  }
  std::string separator = "/separator/";
  InsertItem(menu, item, n, w32::MFT_SEPARATOR, 0, kSeparatorId, separator);
  std::string exit = "E&xit";
  InsertItem(menu, item, n + 1, w32::MFT_STRING, 0, kExitId, exit);
  // Items are addressed by identifier here, not by position. The pictures stay owned by
  // MenuPicContainer; destroying the menu doesn't free them.
  for (std::uint32_t i = 1; i <= n; ++i) {
    api::SetMenuItemBitmaps(menu, static_cast<std::uint32_t>(Drives[i].MenuId), 1,
                            MenuPicContainer[0].Picture(), MenuPicContainer[1].Picture());
  }

  platform::Point cursor{};
  api::GetCursorPos(&cursor);
  // The owner must be the foreground window, or the menu stays open when
  // the user clicks elsewhere.
  api::SetForegroundWindow(hWnd());
  // Blocks until the menu closes, then returns the chosen identifier, or 0 if nothing was chosen,
  // which matches no branch below.
  const std::int32_t choice = api::TrackPopupMenu(menu, w32::TPM_RETURNCMD | w32::TPM_NONOTIFY,
                                                  cursor.x, cursor.y, 0, hWnd(), nullptr);
  api::DestroyMenu(menu);

  for (std::uint32_t i = 1; i <= n; ++i) {
    DriveEntry& drive = Drives[i];
    if (choice != drive.MenuId) continue;
    // Flipped before the door command and whatever its outcome, so IsOpen records what was last
    // asked for.
    drive.IsOpen = fw::Not(drive.IsOpen);
    fw::Show<Form1>();
    if (drive.IsOpen) {
      DoorControl::OpenDoor(drive.Letter);
    } else {
      DoorControl::CloseDoor(drive.Letter);
    }
    return;
  }
  // Comes last because exiting may unload this window, after which no member may be touched.
  if (choice == static_cast<std::int32_t>(kExitId)) app::ExitProgram();
}
