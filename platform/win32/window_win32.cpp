// Forms as top-level Win32 windows. The window procedure only translates:
// mouse moves, timer ticks, close requests, the end of the session and the
// taskbar's creation go to the form as plain events, and painting draws the form's controls.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "platform/backend.h"
#include "platform/failure.h"

namespace platform {

struct NativeWindow {
  HWND hwnd = nullptr;
  WindowHost* host = nullptr;
  std::uint32_t backColor = 0;
  bool activates = true;
  HFONT font = nullptr;
};

}  // namespace platform

namespace {

constexpr char kClassName[] = "DorvoForm";

// The program's few live windows. A plain list rather than the window's
// user data, so that the window-long calls stay bound at first call only.
std::vector<platform::NativeWindow*>& LiveWindows() {
  static std::vector<platform::NativeWindow*> windows;
  return windows;
}

platform::NativeWindow* NativeOf(HWND hwnd) {
  for (platform::NativeWindow* window : LiveWindows()) {
    if (window->hwnd == hwnd) return window;
  }
  return nullptr;
}

void DrawPicture(HDC dc, const platform::Drawable& d) {
  if (d.picture == nullptr) return;
  auto bitmap = static_cast<HBITMAP>(d.picture);
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  BitBlt(dc, d.px.left, d.px.top, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

void DrawLabel(HDC dc, platform::NativeWindow& window, const platform::Drawable& d) {
  if (window.font == nullptr) {
    window.font = CreateFontA(-d.fontHeightPx, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, d.font);
  }
  HGDIOBJ old = SelectObject(dc, window.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, d.color);
  RECT box{d.px.left, d.px.top, d.px.left + d.px.width, d.px.top + d.px.height};
  ::DrawTextA(dc, d.text.c_str(), static_cast<int>(d.text.size()), &box,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

void DrawFrame(HDC dc, const platform::Drawable& d) {
  HPEN pen = CreatePen(PS_SOLID, 1, d.color);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, d.px.left, d.px.top, d.px.left + d.px.width, d.px.top + d.px.height);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void Paint(HWND hwnd, platform::NativeWindow& window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  for (const platform::Drawable& d : window.host->NativeDrawables()) {
    switch (d.kind) {
      case platform::Drawable::Kind::Picture:
        DrawPicture(dc, d);
        break;
      case platform::Drawable::Kind::Text:
        DrawLabel(dc, window, d);
        break;
      case platform::Drawable::Kind::Frame:
        DrawFrame(dc, d);
        break;
    }
  }
  EndPaint(hwnd, &ps);
}

// Sent to every top-level window when the taskbar is created, so that tray
// programs can add their icons again.
UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageA("TaskbarCreated");
  return message;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    auto* window = static_cast<platform::NativeWindow*>(create->lpCreateParams);
    window->hwnd = hwnd;
    LiveWindows().push_back(window);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  platform::NativeWindow* window = NativeOf(hwnd);
  if (window == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_MOUSEMOVE:
      // The tray icon's callback arrives here too, its mouse message in x.
      window->host->NativeMouseMove(static_cast<std::int16_t>(LOWORD(lParam)));
      return 0;
    case WM_TIMER:
      window->host->NativeTimer(static_cast<std::uintptr_t>(wParam));
      return 0;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd, &client);
      HBRUSH brush = CreateSolidBrush(window->backColor);
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      DeleteObject(brush);
      return 1;
    }
    case WM_PAINT:
      Paint(hwnd, *window);
      return 0;
    case WM_MOUSEACTIVATE:
      if (!window->activates) return MA_NOACTIVATE;
      break;
    case WM_CLOSE:
      window->host->NativeClose(0);  // the form decides; it may unload
      return 0;
    case WM_ENDSESSION:
      if (wParam != 0) window->host->NativeClose(2);
      return 0;
    default:
      if (message != 0 && message == TaskbarCreatedMessage()) {
        window->host->NativeTaskbarCreated();
        return 0;
      }
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterFormClass(int iconResource) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = FormProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(iconResource));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.lpszClassName = kClassName;
  registered = RegisterClassExA(&wc) != 0;
}

}  // namespace

namespace platform {

NativeWindow* CreateNativeWindow(const WindowDesign& design, WindowHost* host) {
  RegisterFormClass(1);
  const DWORD style = design.border ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  // A tool window gets no taskbar button.
  const DWORD exStyle = design.showInTaskbar ? 0 : WS_EX_TOOLWINDOW;
  RECT outer{0, 0, design.width, design.height};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (design.centred) {
    x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  } else if (design.left >= 0) {
    x = design.left;
    y = design.top;
  }
  auto* window = new NativeWindow{nullptr, host, design.backColor, design.border, nullptr};
  // The window is listed from WM_NCCREATE on, so its first messages find it.
  HWND created = CreateWindowExA(exStyle, kClassName, design.caption, style, x, y, width, height,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), window);
  if (created == nullptr) {
    std::erase(LiveWindows(), window);
    delete window;
    throw fw::PlatformFailure(std::string("The window ") + design.name + " could not be created");
  }
  return window;
}

void DestroyNativeWindow(NativeWindow* window) {
  // No message reaches the form once it is being destroyed.
  std::erase(LiveWindows(), window);
  DestroyWindow(window->hwnd);  // also frees the window's region and timers
  if (window->font != nullptr) DeleteObject(window->font);
  delete window;
}

Hwnd HandleOf(const NativeWindow* window) {
  return window->hwnd;
}

void SetNativeVisible(NativeWindow* window, bool visible) {
  if (!visible) {
    ShowWindow(window->hwnd, SW_HIDE);
    return;
  }
  // Notifications appear without taking the focus from the user's window.
  ShowWindow(window->hwnd, window->activates ? SW_SHOW : SW_SHOWNOACTIVATE);
  UpdateWindow(window->hwnd);
}

void StartNativeTimer(NativeWindow* window, std::uintptr_t timerId, std::uint32_t intervalMs) {
  SetTimer(window->hwnd, timerId, intervalMs, nullptr);
}

void StopNativeTimer(NativeWindow* window, std::uintptr_t timerId) {
  KillTimer(window->hwnd, timerId);
}

}  // namespace platform
