// Layered windows and window regions. Each window keeps the style values
// Windows would report; a layered window's alpha becomes the widget's
// opacity (_NET_WM_WINDOW_OPACITY) and a window region the widget's mask
// (the X shape extension), or, where a compositor blends windows by their
// alpha channel, both are painted (painted_alpha.h).
#include <QRegion>

#include "platform/api.h"
#include "platform/linux/live_handles.h"
#include "platform/linux/qt_backend.h"
#include "platform/linux/round_rect.h"
#include "platform/linux/trace.h"
#include "platform/win32_values.h"

namespace {

// Regions the program created and has not handed to a window.
linuxqt::LiveHandles<QRegion>& Regions() {
  static linuxqt::LiveHandles<QRegion> regions;
  return regions;
}

std::int32_t* StyleField(platform::NativeWindow& window, std::int32_t index) {
  if (index == w32::GWL_STYLE) return &window.style;
  if (index == w32::GWL_EXSTYLE) return &window.exStyle;
  return nullptr;
}

std::string Args(platform::Hwnd hwnd, std::int32_t index) {
  return trace::Hex(hwnd) + "," + std::to_string(index);
}

}  // namespace

namespace api {

std::int32_t GetWindowLongA(Hwnd hwnd, std::int32_t index) {
  trace::Call("GetWindowLongA", Args(hwnd, index));
  platform::NativeWindow* window = linuxqt::LiveWindow(hwnd);
  const std::int32_t* field = window != nullptr ? StyleField(*window, index) : nullptr;
  const std::int32_t value = field != nullptr ? *field : 0;
  trace::Ret("GetWindowLongA", std::to_string(value));
  return value;
}

std::int32_t SetWindowLongA(Hwnd hwnd, std::int32_t index, std::int32_t value) {
  trace::Call("SetWindowLongA", Args(hwnd, index) + "," + std::to_string(value));
  platform::NativeWindow* window = linuxqt::LiveWindow(hwnd);
  std::int32_t* field = window != nullptr ? StyleField(*window, index) : nullptr;
  std::int32_t previous = 0;
  if (field != nullptr) {
    previous = *field;
    *field = value;
    // Taking the layered style away drops the window's layered alpha.
    if (index == w32::GWL_EXSTYLE && (value & w32::WS_EX_LAYERED) == 0) window->alpha = 255;
    if (index == w32::GWL_EXSTYLE) linuxqt::ApplyOpacity(*window);
  }
  trace::Ret("SetWindowLongA", std::to_string(previous));
  return previous;
}

std::int32_t SetLayeredWindowAttributes(Hwnd hwnd, std::uint32_t key, std::uint8_t alpha,
                                        std::uint32_t flags) {
  trace::Call("SetLayeredWindowAttributes", trace::Hex(hwnd) + "," + std::to_string(key) + "," +
                                                std::to_string(alpha) + "," +
                                                std::to_string(flags));
  platform::NativeWindow* window = linuxqt::LiveWindow(hwnd);
  // Windows refuses windows without the layered style.
  const bool done = window != nullptr && (window->exStyle & w32::WS_EX_LAYERED) != 0;
  if (done && (flags & w32::LWA_ALPHA) != 0) {
    window->alpha = alpha;
    linuxqt::ApplyOpacity(*window);
  }
  if (done && (flags & w32::LWA_COLORKEY) != 0) trace::Note("layered colour key not supported");
  trace::Ret("SetLayeredWindowAttributes", done ? "1" : "0");
  return done ? 1 : 0;
}

Hrgn CreateRoundRectRgn(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        std::int32_t w, std::int32_t h) {
  trace::Call("CreateRoundRectRgn", std::to_string(x1) + "," + std::to_string(y1) + "," +
                                        std::to_string(x2) + "," + std::to_string(y2) + "," +
                                        std::to_string(w) + "," + std::to_string(h));
  auto* region = new QRegion;
  for (const linuxqt::Run& run : linuxqt::RoundRectRuns(x1, y1, x2, y2, w, h)) {
    *region += QRect(run.left, run.y, run.right - run.left, 1);
  }
  Regions().Add(region);
  trace::Ret("CreateRoundRectRgn", trace::Hex(region));
  return region;
}

std::int32_t SetWindowRgn(Hwnd hwnd, Hrgn hrgn, std::int32_t redraw) {
  trace::Call("SetWindowRgn",
              trace::Hex(hwnd) + "," + trace::Hex(hrgn) + "," + std::to_string(redraw));
  platform::NativeWindow* window = linuxqt::LiveWindow(hwnd);
  QRegion* region = Regions().Find(hrgn);
  const bool done = window != nullptr && (hrgn == nullptr || region != nullptr);
  if (done) {
    // From here on the window owns the region, and frees it with itself.
    Regions().Remove(region);
    window->region.reset(region);
    linuxqt::ApplyRegion(*window);
  }
  trace::Ret("SetWindowRgn", done ? "1" : "0");
  return done ? 1 : 0;
}

}  // namespace api
