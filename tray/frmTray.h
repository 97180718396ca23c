// The hidden tray window: it starts the program, owns the notification-area
// icon, keeps the table of CD-ROM drives and shows the drive menu when the
// icon reports a right-button release.
#pragma once

#include <vector>

#include "platform/boolean.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/handles.h"
#include "tray/DriveEntry.h"

class frmTray : public fw::Form {
 public:
  frmTray();

  // Fills Drives from the drive types of A: to Z:, once, at load.
  void BuildDriveTable();
  // Shows the drive menu at the cursor and carries out the choice. It may
  // unload this window before it returns.
  void ShowTrayMenu();

  fw::Image TrayI;
  // The drive items' check images: door believed closed, door believed open.
  fw::Image MenuPicContainer[2];

  platform::NotifyIconDataA TrayIconData{};
  fw::Boolean TrayBusy = fw::kFalse;
  // Index 0 is an unused empty entry; the drives are at 1 to n.
  std::vector<DriveEntry> Drives;

 protected:
  void Form_Load() override;
  void Form_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
  void Form_QueryUnload(std::int16_t& Cancel, std::int16_t UnloadMode) override;
  void Form_TaskbarCreated() override;
};
