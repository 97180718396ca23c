// Where GetAsyncKeyState's keys come from. The X server's key state
// (keys.h) serves from the start. On a Wayland desktop, which shows X only
// the keys typed into X windows, the desktop portal's global shortcuts
// (portal_keys.h) are asked for as well; once they are bound they alone
// give F8 to F12 and X's key events are not read, so one press cannot
// count twice and a trigger the user chose in the desktop's settings is
// the one that works. Standard error says which keys the desktop bound,
// and again when the user changes them. If the portal says no, fails, is
// missing or goes away, standard error says so once and X's keys serve
// (again); until the desktop answers they serve too.
#pragma once

#include <cstdint>

namespace services {

// XDG_SESSION_TYPE is "wayland", or WAYLAND_DISPLAY is set.
bool WaylandSession();

// Starts the X key state and, on Wayland with a Qt application running,
// the portal's shortcuts on the session bus. Returns at once: the portal
// answers on the event loop.
void StartKeys();

// GetAsyncKeyState's answer for a virtual-key code.
std::uint16_t QueryKey(int virtualKey);

}  // namespace services
