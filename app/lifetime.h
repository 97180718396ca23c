// The application's lifetime: the program runs while any window is loaded.
#pragma once

namespace app {

// Starts the program with its tray window and runs until it ends.
void Main();

// The drive menu's "E&xit": unloads the tray window, which removes the
// icon, and then every other window, so that the process ends and no
// hidden key poller is left running.
void ExitProgram();

}  // namespace app
