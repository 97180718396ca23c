// A notification-area host that turns every request away, to see how the
// program copes when the shell will not take its icon. It registers the
// shell's tray window class and makes a topmost window of it, which comes
// before Wine's own tray window when Shell_NotifyIcon looks for one; then it
// starts the program named on its command line and answers every
// WM_COPYDATA (the form Shell_NotifyIcon's requests arrive in) with FALSE.
// Everything it does is reported on stdout, one line each, for the tests.
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <windows.h>

static LRESULT CALLBACK TrayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lParam;
    printf("refusing-shell: refused request %lu\n", (unsigned long)data->dwData);
    fflush(stdout);
    return FALSE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    printf("refusing-shell: usage: refusing_shell PROGRAM\n");
    return 2;
  }
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = TrayProc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = L"Shell_TrayWnd";
  RegisterClassW(&wc);
  HWND tray = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0,
                              0, 0, 0, NULL, NULL, wc.hInstance, NULL);
  HWND first = FindWindowExW(NULL, NULL, wc.lpszClassName, NULL);
  int count = 0;
  for (HWND w = first; w != NULL; w = FindWindowExW(NULL, w, wc.lpszClassName, NULL)) ++count;
  printf("refusing-shell: window %p, first of its class %p, %d of its class\n", (void*)tray,
         (void*)first, count);
  fflush(stdout);

  STARTUPINFOW startup = {0};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(argv[1], NULL, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    printf("refusing-shell: cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
