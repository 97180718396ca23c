// What a backend provides to the window framework: native windows, timers,
// pictures, the message box, the text services and the event loop. Exactly
// one backend is linked: platform/win32 for Windows, platform/sim for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"

namespace platform {

struct Rect {
  int left, top, width, height;
};

// What a visible window draws, from the back to the front.
struct Drawable {
  enum class Kind { Picture, Text, Frame } kind = Kind::Picture;
  Rect px{};
  void* picture = nullptr;  // Picture: a bitmap handle
  std::string text;         // Text
  std::uint32_t color = 0;  // Text and Frame: 0x00BBGGRR
  const char* font = nullptr;
  int fontHeightPx = 0;
};

struct WindowDesign {
  const char* name;     // the form's class name, for logs and fault scripts
  const char* caption;  // title text
  int width, height;    // client size in pixels
  bool border;          // sizable frame with caption, or none
  bool showInTaskbar;
  bool centred;  // centre on the screen; otherwise left/top, or the system's choice
  int left = -1, top = -1;
  std::uint32_t backColor = 0x00FFFFFF;
  int iconResource = 0;
};

// Implemented by the framework's forms; the backend calls it from its events.
class WindowHost {
 public:
  virtual void NativeMouseMove(std::int16_t x) = 0;
  virtual void NativeTimer(std::uintptr_t timerId) = 0;
  virtual void NativeClose(std::int16_t unloadMode) = 0;
  // The shell's taskbar was created afresh (the shell started or restarted)
  // and knows no notification-area icons.
  virtual void NativeTaskbarCreated() = 0;
  virtual const std::vector<Drawable>& NativeDrawables() const = 0;

 protected:
  ~WindowHost() = default;
};

struct NativeWindow;

// Creates the window hidden. Throws fw::Failure when the platform refuses.
NativeWindow* CreateNativeWindow(const WindowDesign& design, WindowHost* host);
void DestroyNativeWindow(NativeWindow* window);
Hwnd HandleOf(const NativeWindow* window);
void SetNativeVisible(NativeWindow* window, bool visible);

// Window timers: start the countdown afresh, or stop it.
void StartNativeTimer(NativeWindow* window, std::uintptr_t timerId, std::uint32_t intervalMs);
void StopNativeTimer(NativeWindow* window, std::uintptr_t timerId);

// Pictures from the program's resources.
void* LoadIconPicture(int resource, int widthPx, int heightPx);
void* LoadBitmapPicture(int resource);
void FreeIconPicture(void* icon);
void FreeBitmapPicture(void* bitmap);

void ShowMessageBox(const std::string& text, const char* caption);

// The label of the disc in a drive given as letter and colon; empty when
// there is no disc, no label, or the label cannot be read.
std::string VolumeLabel(const std::string& letterColon);
// The platform's text encoding (its ANSI code page) to and from UTF-16.
// Empty when the text cannot be converted.
std::u16string TextToUtf16(const std::string& text);
std::string Utf16ToText(const std::u16string& text);
// The platform's case mapping of one UTF-16 unit; a unit that is not a
// letter, or has no other case, comes back unchanged.
char16_t UpperCaseOf(char16_t c);
char16_t LowerCaseOf(char16_t c);

void RunEventLoop();
void QuitEventLoop();

}  // namespace platform
