// Handle types and the two records the program hands to Windows, declared
// without <windows.h> so that the window logic builds on any platform.
// The layouts follow the Win32 ABI of the target: 32-bit handles in the
// release build, 64-bit in the 64-bit build that runs under Wine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using Hwnd = void*;
using Hmenu = void*;
using Hbitmap = void*;
using Hicon = void*;
using Hrgn = void*;

struct Point {
  std::int32_t x;
  std::int32_t y;
};

// NOTIFYICONDATAA in its first form (no version negotiated with the shell).
struct NotifyIconDataA {
  std::uint32_t cbSize;
  Hwnd hWnd;
  std::uint32_t uID;
  std::uint32_t uFlags;
  std::uint32_t uCallbackMessage;
  Hicon hIcon;
  char szTip[64];
};

// MENUITEMINFOA without hbmpItem: the form every version of Windows accepts.
struct MenuItemInfoA {
  std::uint32_t cbSize;
  std::uint32_t fMask;
  std::uint32_t fType;
  std::uint32_t fState;
  std::uint32_t wID;
  Hmenu hSubMenu;
  Hbitmap hbmpChecked;
  Hbitmap hbmpUnchecked;
  std::uintptr_t dwItemData;
  char* dwTypeData;
  std::uint32_t cch;
};

// The shell and the menu manager read these records byte for byte; in the
// 32-bit release build they must have exactly the classic sizes.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(NotifyIconDataA) == 88, "NOTIFYICONDATAA first form is 88 bytes");
static_assert(offsetof(NotifyIconDataA, hWnd) == 4);
static_assert(offsetof(NotifyIconDataA, uID) == 8);
static_assert(offsetof(NotifyIconDataA, uFlags) == 12);
static_assert(offsetof(NotifyIconDataA, uCallbackMessage) == 16);
static_assert(offsetof(NotifyIconDataA, hIcon) == 20);
static_assert(offsetof(NotifyIconDataA, szTip) == 24);
static_assert(sizeof(MenuItemInfoA) == 44, "MENUITEMINFOA without hbmpItem is 44 bytes");
static_assert(offsetof(MenuItemInfoA, wID) == 16);
static_assert(offsetof(MenuItemInfoA, dwTypeData) == 36);
static_assert(offsetof(MenuItemInfoA, cch) == 40);
#endif

}  // namespace platform
