// Pictures, the message box, the text services and the event loop on Win32.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/backend.h"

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

// Windows' ANSI code page, single- or double-byte, through UTF-16, so that
// letters of any code page are mapped by Windows' own case tables.
std::u16string TextToUtf16(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (wideLength <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), wideLength);
  return std::u16string(wide.begin(), wide.end());
}

std::string Utf16ToText(const std::u16string& text) {
  const std::wstring wide(text.begin(), text.end());
  const int wideLength = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, result.data(), length, nullptr, nullptr);
  return result;
}

namespace {

char16_t MapCase(char16_t c, decltype(&CharUpperW) convert) {
  // A pointer whose high word is zero converts the character in its low word.
  const auto in = static_cast<ULONG_PTR>(c);
  return static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(convert(reinterpret_cast<LPWSTR>(in))));
}

}  // namespace

char16_t UpperCaseOf(char16_t c) {
  return MapCase(c, CharUpperW);
}

char16_t LowerCaseOf(char16_t c) {
  return MapCase(c, CharLowerW);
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
