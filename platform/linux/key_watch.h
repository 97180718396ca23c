// The event loop's share of the hotkeys: raw key events are read as they
// reach the program's X connection, so the key poll reads memory only and
// costs no system call.
#pragma once

namespace linuxqt {

// Watches the keyboard's connection from the Qt event loop, where keys come
// from raw events; does nothing otherwise.
void WatchKeyboard();

}  // namespace linuxqt
