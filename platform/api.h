// The Win32 calls the windows make, under their Win32 names with their ANSI
// signatures. The Win32 backend forwards them to Windows; the simulated
// backend answers them from a scripted machine. Calls marked "bound at first
// call" are looked up by name the first time they are made, so a missing
// entry point fails that call with fw::Failure instead of the program's start.
#pragma once

#include <cstdint>

#include "platform/handles.h"

namespace api {

using platform::Hbitmap;
using platform::Hmenu;
using platform::Hrgn;
using platform::Hwnd;

// kernel32
std::uint32_t GetDriveTypeA(const char* lpRootPathName);

// shell32
std::int32_t Shell_NotifyIconA(std::uint32_t dwMessage, platform::NotifyIconDataA* lpData);

// user32: menus, cursor, focus, keys
Hmenu CreatePopupMenu();
std::int32_t InsertMenuItemA(Hmenu hmenu, std::uint32_t item, std::int32_t fByPosition,
                             const platform::MenuItemInfoA* lpmi);
std::int32_t SetMenuItemBitmaps(Hmenu hMenu, std::uint32_t uPosition, std::uint32_t uFlags,
                                Hbitmap hBitmapUnchecked, Hbitmap hBitmapChecked);
std::int32_t GetCursorPos(platform::Point* lpPoint);
std::int32_t SetForegroundWindow(Hwnd hWnd);
std::int32_t TrackPopupMenu(Hmenu hMenu, std::uint32_t uFlags, std::int32_t x, std::int32_t y,
                            std::int32_t nReserved, Hwnd hWnd, const void* prcRect);
std::int32_t DestroyMenu(Hmenu hMenu);
std::int16_t GetAsyncKeyState(std::int32_t vKey);

// user32: layered windows (bound at first call)
std::int32_t GetWindowLongA(Hwnd hWnd, std::int32_t nIndex);
std::int32_t SetWindowLongA(Hwnd hWnd, std::int32_t nIndex, std::int32_t dwNewLong);
std::int32_t SetLayeredWindowAttributes(Hwnd hwnd, std::uint32_t crKey, std::uint8_t bAlpha,
                                        std::uint32_t dwFlags);

// gdi32 and user32: window regions (bound at first call)
Hrgn CreateRoundRectRgn(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        std::int32_t w, std::int32_t h);
std::int32_t SetWindowRgn(Hwnd hWnd, Hrgn hRgn, std::int32_t bRedraw);

// winmm
std::uint32_t mciSendStringA(const char* lpstrCommand, char* lpstrReturnString,
                             std::uint32_t uReturnLength, Hwnd hwndCallback);

}  // namespace api
