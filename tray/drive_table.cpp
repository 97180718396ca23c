/*
 * Refills the drive table behind a placeholder at index 0, so the first CD-ROM drive found gets
 * identifier 1004 and the next 1005.
 */
#include "platform/api.h"
#include "platform/win32_values.h"
#include "tray/frmTray.h"

void frmTray::BuildDriveTable() {
  Drives.assign(1, DriveEntry{});
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    if (api::GetDriveTypeA(root) != w32::DRIVE_CDROM) continue;
    const auto index = static_cast<std::int32_t>(Drives.size());
    Drives.push_back({std::string(1, letter), "", 1003 + index, fw::kFalse});
  }
}
