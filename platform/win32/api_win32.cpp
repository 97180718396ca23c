// The Win32 calls of the window logic, forwarded to Windows. The five
// layered-window and region calls are looked up by name at their first
// use, so that a Windows without them still runs the rest of the program.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// clang-format off
#include <mmsystem.h>
#include <shellapi.h>
// clang-format on

#include <cstddef>
#include <cstring>

#include "platform/api.h"
#include "platform/failure.h"

// The logic's records must match Windows' own, field for field.
static_assert(sizeof(platform::NotifyIconDataA) == NOTIFYICONDATAA_V1_SIZE);
static_assert(offsetof(platform::NotifyIconDataA, hIcon) == offsetof(NOTIFYICONDATAA, hIcon));
static_assert(offsetof(platform::NotifyIconDataA, szTip) == offsetof(NOTIFYICONDATAA, szTip));
static_assert(sizeof(platform::MenuItemInfoA) == offsetof(MENUITEMINFOA, hbmpItem));
static_assert(offsetof(platform::MenuItemInfoA, hSubMenu) == offsetof(MENUITEMINFOA, hSubMenu));
static_assert(offsetof(platform::MenuItemInfoA, dwItemData) == offsetof(MENUITEMINFOA, dwItemData));
static_assert(offsetof(platform::MenuItemInfoA, cch) == offsetof(MENUITEMINFOA, cch));
static_assert(sizeof(platform::Point) == sizeof(POINT));

namespace {

// The module of a system library, looked up once: the program links both
// libraries, so GetModuleHandleA finds them without raising their reference
// count, and a failed lookup is not repeated on every later call.
HMODULE Library(const char* library) {
  struct Entry {
    const char* name;
    HMODULE module;
    bool looked;
  };
  static Entry entries[] = {{"user32", nullptr, false}, {"gdi32", nullptr, false}};
  for (Entry& entry : entries) {
    if (std::strcmp(entry.name, library) != 0) continue;
    if (!entry.looked) {
      entry.module = GetModuleHandleA(library);
      if (entry.module == nullptr) entry.module = LoadLibraryA(library);
      entry.looked = true;
    }
    return entry.module;
  }
  return nullptr;
}

// Finds library!name at the first call; a missing entry point fails the
// calling step, this time and every later time.
template <class Fn>
Fn Bound(Fn& cache, const char* library, const char* name) {
  if (cache == nullptr) {
    HMODULE module = Library(library);
    FARPROC proc = module != nullptr ? GetProcAddress(module, name) : nullptr;
    if (proc == nullptr) throw fw::MissingEntryPointFailure(name, library);
    std::memcpy(&cache, &proc, sizeof cache);
  }
  return cache;
}

HWND W(void* handle) {
  return static_cast<HWND>(handle);
}
HMENU M(void* handle) {
  return static_cast<HMENU>(handle);
}

}  // namespace

namespace api {

std::uint32_t GetDriveTypeA(const char* root) {
  return ::GetDriveTypeA(root);
}

std::int32_t Shell_NotifyIconA(std::uint32_t message, platform::NotifyIconDataA* data) {
  return ::Shell_NotifyIconA(message, reinterpret_cast<NOTIFYICONDATAA*>(data));
}

Hmenu CreatePopupMenu() {
  return ::CreatePopupMenu();
}

std::int32_t InsertMenuItemA(Hmenu menu, std::uint32_t item, std::int32_t byPosition,
                             const platform::MenuItemInfoA* info) {
  return ::InsertMenuItemA(M(menu), item, byPosition, reinterpret_cast<const MENUITEMINFOA*>(info));
}

std::int32_t SetMenuItemBitmaps(Hmenu menu, std::uint32_t position, std::uint32_t flags,
                                Hbitmap unchecked, Hbitmap checked) {
  return ::SetMenuItemBitmaps(M(menu), position, flags, static_cast<HBITMAP>(unchecked),
                              static_cast<HBITMAP>(checked));
}

std::int32_t GetCursorPos(platform::Point* point) {
  return ::GetCursorPos(reinterpret_cast<POINT*>(point));
}

std::int32_t SetForegroundWindow(Hwnd hwnd) {
  return ::SetForegroundWindow(W(hwnd));
}

std::int32_t TrackPopupMenu(Hmenu menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                            std::int32_t reserved, Hwnd owner, const void* rect) {
  return ::TrackPopupMenu(M(menu), flags, x, y, reserved, W(owner), static_cast<const RECT*>(rect));
}

std::int32_t DestroyMenu(Hmenu menu) {
  return ::DestroyMenu(M(menu));
}

std::int16_t GetAsyncKeyState(std::int32_t key) {
  return ::GetAsyncKeyState(key);
}

std::int32_t GetWindowLongA(Hwnd hwnd, std::int32_t index) {
  static decltype(&::GetWindowLongA) fn = nullptr;
  return Bound(fn, "user32", "GetWindowLongA")(W(hwnd), index);
}

std::int32_t SetWindowLongA(Hwnd hwnd, std::int32_t index, std::int32_t value) {
  static decltype(&::SetWindowLongA) fn = nullptr;
  return Bound(fn, "user32", "SetWindowLongA")(W(hwnd), index, value);
}

std::int32_t SetLayeredWindowAttributes(Hwnd hwnd, std::uint32_t key, std::uint8_t alpha,
                                        std::uint32_t flags) {
  static decltype(&::SetLayeredWindowAttributes) fn = nullptr;
  return Bound(fn, "user32", "SetLayeredWindowAttributes")(W(hwnd), key, alpha, flags);
}

Hrgn CreateRoundRectRgn(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        std::int32_t w, std::int32_t h) {
  static decltype(&::CreateRoundRectRgn) fn = nullptr;
  return Bound(fn, "gdi32", "CreateRoundRectRgn")(x1, y1, x2, y2, w, h);
}

std::int32_t SetWindowRgn(Hwnd hwnd, Hrgn region, std::int32_t redraw) {
  static decltype(&::SetWindowRgn) fn = nullptr;
  return Bound(fn, "user32", "SetWindowRgn")(W(hwnd), static_cast<HRGN>(region), redraw);
}

std::uint32_t mciSendStringA(const char* command, char* returnText, std::uint32_t returnLength,
                             Hwnd callback) {
  return ::mciSendStringA(command, returnText, returnLength, W(callback));
}

}  // namespace api
