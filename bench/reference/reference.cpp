// The smallest tray program with Dorvo's standing duty, as a yardstick for
// the benchmark: one hidden window, one notification-area icon, and a 1 ms
// window timer that reads F12 down to F8 and does nothing with them.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

namespace {

constexpr char kClassName[] = "DorvoReference";
constexpr UINT kTrayCallback = WM_APP;
constexpr UINT_PTR kPollTimer = 1;

NOTIFYICONDATAA g_icon{};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      for (int key = VK_F12; key >= VK_F8; --key) GetAsyncKeyState(key);
      return 0;
    case WM_ENDSESSION:
      if (wParam != 0) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  if (RegisterClassA(&wc) == 0) return 1;
  HWND hwnd = CreateWindowExA(0, kClassName, "Dorvo reference", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                              nullptr, instance, nullptr);
  if (hwnd == nullptr) return 1;

  g_icon.cbSize = NOTIFYICONDATAA_V1_SIZE;
  g_icon.hWnd = hwnd;
  g_icon.uID = 1;
  g_icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  g_icon.uCallbackMessage = kTrayCallback;
  g_icon.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
  lstrcpynA(g_icon.szTip, "Dorvo reference", sizeof g_icon.szTip);
  Shell_NotifyIconA(NIM_ADD, &g_icon);
  SetTimer(hwnd, kPollTimer, 1, nullptr);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Shell_NotifyIconA(NIM_DELETE, &g_icon);
  return 0;
}
