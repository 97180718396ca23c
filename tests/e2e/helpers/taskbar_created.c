// Plays a shell that has just restarted, to see the program put its tray icon
// back. A restarted shell starts with an empty notification area: given an
// icon (its owner window in hex and its id), this helper first takes that icon
// out of the tray, so that the shell holds no icon of the program, as a new
// one would not. Then it does what every shell does when its taskbar comes
// up: it registers the window message "TaskbarCreated" and sends it to every
// top-level window. Each step is reported on stdout, one line each.
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

#include <shellapi.h>

static void RemoveIcon(const wchar_t* window, const wchar_t* id) {
  NOTIFYICONDATAA icon;
  ZeroMemory(&icon, sizeof icon);
  icon.cbSize = NOTIFYICONDATAA_V1_SIZE;
  icon.hWnd = (HWND)(UINT_PTR)wcstoull(window, NULL, 16);
  icon.uID = (UINT)wcstoul(id, NULL, 10);
  BOOL removed = Shell_NotifyIconA(NIM_DELETE, &icon);
  printf("taskbar-created: removed icon %u of window %p: %s\n", icon.uID, (void*)icon.hWnd,
         removed ? "yes" : "no");
  fflush(stdout);
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 1 && argc != 3) {
    printf("taskbar-created: usage: taskbar_created [WINDOW-HEX ICON-ID]\n");
    return 2;
  }
  if (argc == 3) RemoveIcon(argv[1], argv[2]);

  UINT message = RegisterWindowMessageA("TaskbarCreated");
  DWORD_PTR answer = 0;
  LRESULT sent =
      SendMessageTimeoutA(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 30000, &answer);
  if (!sent) {
    printf("taskbar-created: broadcast of message 0x%x failed (error %lu)\n", message,
           GetLastError());
    return 1;
  }
  printf("taskbar-created: broadcast message 0x%x\n", message);
  fflush(stdout);
  return 0;
}
