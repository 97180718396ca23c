/*
 * Starts the program on the simulated machine and plays a right-click with a preset menu answer.
 */
#include "tests/unit/fixture.h"

#include "app/lifetime.h"
#include "tray/frmTray.h"

void DorvoTest::StartProgram() {
  app::Main();
}

frmTray& DorvoTest::Tray() {
  frmTray* tray = fw::Loaded<frmTray>();
  if (tray == nullptr) throw std::logic_error("frmTray is not loaded: call StartProgram() first");
  return *tray;
}

void DorvoTest::RightClickAndChoose(std::int32_t choice) {
  sim::M().onTrackPopupMenu = [choice](const sim::Menu&) { return choice; };
  sim::TrayEvent(516);
  sim::TrayEvent(517);
  // Removed again so that a later menu does not get this answer.
  sim::M().onTrackPopupMenu = nullptr;
}
