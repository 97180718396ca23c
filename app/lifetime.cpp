/*
 * Ties the program's run to frmTray, which is unloaded before any other window.
 */
#include "app/lifetime.h"

#include "platform/form.h"
#include "tray/frmTray.h"

namespace app {

void Main() {
  fw::Run<frmTray>();
}

void ExitProgram() {
  fw::Unload<frmTray>();
  fw::UnloadAll();
}

}  // namespace app
