// The process entry point on Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "app/lifetime.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Reading the label of an empty drive must never make Windows ask for a
  // disc in a dialog: the label is simply empty.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  app::Main();
  return 0;
}
