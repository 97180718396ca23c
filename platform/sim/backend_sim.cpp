// The framework's backend on the simulated machine.

#include "platform/backend.h"
#include "platform/drive_letter.h"
#include "platform/failure.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_internal.h"

namespace sim {

// Carries out the framework's window, timer, picture and message box calls on the simulated
// machine. A NativeWindow holds just an index into M().windows, so entries there are marked
// destroyed and never erased, which would shift the others. Timers are handed to the machine's
// clock, which reaches a window's host through HostOf.
platform::WindowHost* HostOf(platform::NativeWindow* window) {
  return M().windows[window->index].host;
}

void* NewHandle(std::uintptr_t kind) {
  // Shared by all kinds and not restarted by Reset, so a handle kept from an earlier machine does
  // not match a new one.
  static std::uintptr_t serial = 0;
  // The kind sits above bit 24 and the serial below it: if the first handle is a menu (0x31), it
  // is 0x31000010. Handles stay distinct while the serial is below 2^20.
  return reinterpret_cast<void*>((kind << 24) | (++serial << 4));
}

}  // namespace sim

namespace platform {

NativeWindow* CreateNativeWindow(const WindowDesign& design, WindowHost* host) {
  sim::Log(std::string("CreateWindow(") + design.name + ")");
  // Checked before anything is stored, so a refused window leaves only its log line.
  if (sim::M().refusedWindows.count(design.name) != 0) {
    throw fw::PlatformFailure(std::string("The window ") + design.name + " could not be created");
  }
  sim::Window window;
  window.handle = sim::NewHandle(0x11);
  window.design = design;
  window.host = host;
  sim::M().windows.push_back(window);
  // The caller owns this object until it passes it to DestroyNativeWindow, which deletes it.
  return new NativeWindow{sim::M().windows.size() - 1};
}

void DestroyNativeWindow(NativeWindow* native) {
  sim::Window& window = sim::M().windows[native->index];
  sim::Log(std::string("DestroyWindow(") + window.design.name + ")");
  // Timer entries hold this pointer, so they must go before the delete below, or Advance would
  // follow a dangling one.
  sim::StopTimers(native);
  window.destroyed = true;
  window.visible = false;
  // A window frees the region it owns when it is destroyed.
  for (sim::Region& region : sim::M().regions) {
    if (region.owner == window.handle) region.released = true;
  }
  if (sim::M().foreground == window.handle) sim::M().foreground = nullptr;
  delete native;
}

Hwnd HandleOf(const NativeWindow* native) {
  return sim::M().windows[native->index].handle;
}

void SetNativeVisible(NativeWindow* native, bool visible) {
  sim::Window& window = sim::M().windows[native->index];
  sim::Log(std::string(visible ? "ShowWindow(" : "HideWindow(") + window.design.name + ")");
  window.visible = visible;
  if (visible && !window.shownOnce) {
    window.shownOnce = true;
    // A window without the layered style counts as opaque, 255. A layered one without attributes
    // yet keeps -1, which shows that it appeared too early.
    window.alphaWhenFirstShown = (window.exStyle & 0x80000) != 0 ? window.alpha : 255;
    window.regionWhenFirstShown = window.region != nullptr;
  }
}

void StartNativeTimer(NativeWindow* window, std::uintptr_t timerId, std::uint32_t intervalMs) {
  sim::StartTimer(window, timerId, intervalMs);
}

void StopNativeTimer(NativeWindow* window, std::uintptr_t timerId) {
  sim::StopTimer(window, timerId);
}

void* LoadIconPicture(int resource, int widthPx, int heightPx) {
  sim::Log("LoadIcon(" + std::to_string(resource) + "," + std::to_string(widthPx) + "x" +
           std::to_string(heightPx) + ")");
  // Icons and bitmaps share this count, which is back at 0 once each loaded picture has been
  // freed.
  ++sim::M().livePictures;
  return sim::NewHandle(0x21);
}

void* LoadBitmapPicture(int resource) {
  sim::Log("LoadBitmap(" + std::to_string(resource) + ")");
  ++sim::M().livePictures;
  return sim::NewHandle(0x22);
}

void FreeIconPicture(void*) {
  --sim::M().livePictures;
}
void FreeBitmapPicture(void*) {
  --sim::M().livePictures;
}

void ShowMessageBox(const std::string& text, const char* caption) {
  sim::Log(std::string("MessageBox(") + text + "," + caption + ")");
  sim::M().messageBoxes.push_back(text);
  // Runs before the call returns, as a modal box holds up its caller.
  if (sim::M().onMessageBox) sim::M().onMessageBox(text);
}

std::string VolumeLabel(const std::string& letterColon) {
  sim::Log("VolumeLabel(" + letterColon + ")");
  const int index = platform::DriveIndexOfName(letterColon);
  if (index < 0) return {};
  return sim::M().labels[static_cast<std::size_t>(index)];
}

// Tests drive the simulated clock themselves; there is no loop to run.
void RunEventLoop() {}

void QuitEventLoop() {
  sim::Log("PostQuitMessage");
  sim::M().quitRequested = true;
}

}  // namespace platform
