// The tray icon's callback. The shell reports mouse events over the icon as
// message 512 with the mouse message's number in lParam, which reaches the
// window as the x coordinate of a mouse move.
#include <cmath>

#include "platform/win32_values.h"
#include "tray/frmTray.h"

void frmTray::Form_MouseMove(std::int16_t /*Button*/, std::int16_t /*Shift*/, float X,
                             float /*Y*/) {
  const auto eventCode = static_cast<std::int32_t>(std::nearbyint(X));
  // The menu's own message loop delivers further callbacks while it is open.
  if (TrayBusy) return;
  TrayBusy = fw::kTrue;
  struct ClearBusy {
    fw::Boolean& busy;
    ~ClearBusy() { busy = fw::kFalse; }
  } clearBusy{TrayBusy};  // also when a failure ends the handler early
  if (eventCode == static_cast<std::int32_t>(w32::WM_RBUTTONUP)) ShowTrayMenu();
}
