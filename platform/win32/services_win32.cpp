// Pictures, the message box, the text services and the event loop on Win32.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/backend.h"
#include "platform/text.h"

namespace platform {

void* LoadIconPicture(int resource, int widthPx, int heightPx) {
  return LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource), IMAGE_ICON, widthPx,
                    heightPx, LR_DEFAULTCOLOR);
}

void* LoadBitmapPicture(int resource) {
  return LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource), IMAGE_BITMAP, 0, 0,
                    LR_DEFAULTCOLOR);
}

void FreeIconPicture(void* icon) {
  DestroyIcon(static_cast<HICON>(icon));
}

void FreeBitmapPicture(void* bitmap) {
  DeleteObject(static_cast<HBITMAP>(bitmap));
}

void ShowMessageBox(const std::string& text, const char* caption) {
  MessageBoxA(nullptr, text.c_str(), caption, MB_OK | MB_TASKMODAL);
}

std::string VolumeLabel(const std::string& letterColon) {
  const std::string root = letterColon + "\\";
  char label[MAX_PATH + 1] = "";
  if (!GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr,
                             0)) {
    return {};
  }
  return label;
}

// The word rule runs on UTF-16 so that letters of any ANSI code page,
// single- or double-byte, are mapped by Windows' own case tables.
std::string ProperCase(const std::string& text) {
  if (text.empty()) return text;
  const int inLength = static_cast<int>(text.size());
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.data(), inLength, nullptr, 0);
  if (wideLength <= 0) return text;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), inLength, wide.data(), wideLength);
  auto map = [](wchar_t c, decltype(&CharUpperW) convert) {
    // A character in the low word converts that character alone.
    return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(
        convert(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<unsigned short>(c))))));
  };
  fw::ApplyProperCase(
      wide.data(), wide.size(), [&](wchar_t c) { return map(c, CharUpperW); },
      [&](wchar_t c) { return map(c, CharLowerW); });
  const int outLength =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (outLength <= 0) return text;
  std::string result(static_cast<std::size_t>(outLength), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, result.data(), outLength, nullptr,
                      nullptr);
  return result;
}

void RunEventLoop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void QuitEventLoop() {
  PostQuitMessage(0);
}

}  // namespace platform
