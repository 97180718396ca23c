// The Win32 calls answered by the simulated machine.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/api.h"
#include "platform/drive_letter.h"
#include "platform/failure.h"
#include "platform/mci/mci.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_internal.h"

namespace sim {

// Answers Win32 calls from the state in sim::M(), changes that state and logs the calls for tests
// to read back. The window-style, layering and region calls first pass through RequireEntryPoint,
// which throws for a name in missingEntryPoints before the call has changed anything. Window and
// menu handles are looked up with WindowOf and MenuOf, and an unknown or destroyed one makes the
// call return 0. Multimedia commands go to mci::Run, where SimDrives turns door moves into flags.
void RequireEntryPoint(const char* name, const char* library) {
  if (M().missingEntryPoints.count(name) != 0) {
    Log(std::string("missing entry point ") + name);
    throw fw::MissingEntryPointFailure(name, library);
  }
}

namespace {

// The simulated drives behind the multimedia service: the scripted drive
// types, and a door flag per drive.
class SimDrives final : public mci::Drives {
 public:
  bool IsCdDrive(int drive) const override {
    // 5 is DRIVE_CDROM, the type SetCdrom scripts. The index is not checked here, so it must be 0
    // to 25.
    return M().driveTypes[static_cast<std::size_t>(drive)] == 5;
  }
  std::uint32_t MoveDoor(int drive, bool open) override {
    M().doorOpen[static_cast<std::size_t>(drive)] = open;
    return 0;
  }
};

// A service that refuses everything answers as if no device were known.
std::uint32_t RunMci(const std::string& command) {
  // The command is not even parsed then, so aliases and doors stay as they were.
  if (M().mciFailsAll) return mci::kInvalidDeviceName;
  // SimDrives holds no state, so one per command will do. The aliases live in the machine, which
  // lets a later command find a device that an earlier one opened.
  SimDrives drives;
  return mci::Run(command, M().mciAliases, drives);
}

std::string Hex(const void* handle) {
  std::ostringstream out;
  // The standard library decides how a pointer is spelled, so tests should not rely on one exact
  // form.
  out << handle;
  return out.str();
}

}  // namespace
}  // namespace sim

namespace api {

std::uint32_t GetDriveTypeA(const char* root) {
  const std::string path = root ? root : "";
  std::uint32_t type = 1;  // DRIVE_NO_ROOT_DIR
  const int drive = platform::DriveIndexOfRoot(path);
  // A letter scripted as 5 answers 5, while an unscripted one holds 0 and keeps the answer 1, as
  // does a path that yields no drive index.
  if (drive >= 0 && sim::M().driveTypes[static_cast<std::size_t>(drive)] != 0) {
    type = sim::M().driveTypes[static_cast<std::size_t>(drive)];
  }
  sim::Log("GetDriveTypeA(" + path + ")=" + std::to_string(type));
  return type;
}

std::int32_t Shell_NotifyIconA(std::uint32_t message, platform::NotifyIconDataA* data) {
  sim::ShellCall call{message, {}, 0};
  call.bytes.resize(sizeof *data);
  // Keeps the record byte for byte, so tests can check its layout and still read it after the
  // caller's own copy is gone.
  std::memcpy(call.bytes.data(), data, sizeof *data);
  // The shell tells icons apart by window and ID together, so one window may show several.
  const auto key = std::make_pair(data->hWnd, data->uID);
  auto& icons = sim::M().trayIcons;
  if (sim::M().shellRefuses) {
    call.result = 0;
  } else if (message == 0) {
    // Message 0 is NIM_ADD: adding an icon that is already there fails with 0. Message 2 below is
    // NIM_DELETE, which fails for an icon that is not there.
    call.result = icons.insert(key).second ? 1 : 0;
  } else if (message == 2) {
    call.result = icons.erase(key) != 0 ? 1 : 0;
  }
  sim::Log("Shell_NotifyIconA(" + std::to_string(message) + ")=" + std::to_string(call.result));
  sim::M().shellCalls.push_back(std::move(call));
  // The record was moved into the list, so the result is read from there.
  return sim::M().shellCalls.back().result;
}

Hmenu CreatePopupMenu() {
  sim::Menu menu;
  menu.handle = sim::NewHandle(0x31);
  sim::M().menus.push_back(menu);
  sim::Log("CreatePopupMenu()=" + sim::Hex(menu.handle));
  return menu.handle;
}

std::int32_t InsertMenuItemA(Hmenu hmenu, std::uint32_t item, std::int32_t byPosition,
                             const platform::MenuItemInfoA* info) {
  sim::Menu* menu = sim::MenuOf(hmenu);
  // Only insertion by position is accepted, and cbSize must match the structure exactly. The log
  // line below reads info even when the call is refused, so info must not be null.
  const bool valid = menu != nullptr && !menu->destroyed && byPosition != 0 &&
                     info->cbSize == sizeof(platform::MenuItemInfoA);
  sim::Log("InsertMenuItemA(" + std::to_string(item) + "," + std::to_string(info->wID) + "," +
           (info->dwTypeData ? info->dwTypeData : "") + ")");
  if (!valid) return 0;
  sim::MenuItem entry;
  entry.mask = info->fMask;
  entry.type = info->fType;
  entry.state = info->fState;
  entry.id = info->wID;
  // Takes exactly cch characters, so cch must not exceed the buffer that dwTypeData points to.
  entry.text = info->dwTypeData ? std::string(info->dwTypeData, info->cch) : "";
  // A position past the end appends: 0xFFFFFFFF in a menu of three items becomes 3.
  const std::size_t at = std::min<std::size_t>(item, menu->items.size());
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), entry);
  return 1;
}

std::int32_t SetMenuItemBitmaps(Hmenu hmenu, std::uint32_t position, std::uint32_t flags,
                                Hbitmap unchecked, Hbitmap checked) {
  sim::Log("SetMenuItemBitmaps(" + std::to_string(position) + "," + std::to_string(flags) + ")");
  sim::Menu* menu = sim::MenuOf(hmenu);
  if (menu == nullptr || menu->destroyed) return 0;
  sim::MenuItem* target = nullptr;
  // 0x400 is MF_BYPOSITION: position is then a zero-based index. Without it, position is a command
  // ID, compared with the entries' IDs.
  if ((flags & 0x400) != 0) {
    if (position < menu->items.size()) target = &menu->items[position];
  } else {
    for (sim::MenuItem& entry : menu->items) {
      if (entry.id == position) target = &entry;
    }
  }
  if (target == nullptr) return 0;
  target->unchecked = unchecked;
  target->checked = checked;
  return 1;
}

std::int32_t GetCursorPos(platform::Point* point) {
  *point = sim::M().cursor;
  sim::Log("GetCursorPos");
  return 1;
}

std::int32_t SetForegroundWindow(Hwnd hwnd) {
  sim::Log("SetForegroundWindow");
  sim::Window* window = sim::WindowOf(hwnd);
  if (window == nullptr || window->destroyed) return 0;
  // Only a live window gets here; DestroyNativeWindow clears the field again when that window
  // goes.
  sim::M().foreground = hwnd;
  return 1;
}

std::int32_t TrackPopupMenu(Hmenu hmenu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                            std::int32_t, Hwnd owner, const void*) {
  sim::Log("TrackPopupMenu(" + std::to_string(flags) + ")");
  sim::Menu* menu = sim::MenuOf(hmenu);
  if (menu == nullptr || menu->destroyed) return 0;
  // Recorded before the callback is looked for, so tests can see where and how the menu was shown
  // even when nothing answers it.
  menu->tracked = true;
  menu->trackFlags = flags;
  menu->trackedAt = {x, y};
  menu->owner = owner;
  if (!sim::M().onTrackPopupMenu) return 0;
  // Copy: the callback may create further menus and move the deque.
  const sim::Menu shown = *menu;
  // The callback's return value stands for the user's choice, and 0 means the menu was dismissed.
  return sim::M().onTrackPopupMenu(shown);
}

std::int32_t DestroyMenu(Hmenu hmenu) {
  sim::Log("DestroyMenu");
  sim::Menu* menu = sim::MenuOf(hmenu);
  if (menu == nullptr || menu->destroyed) return 0;
  // The entry stays in the list, so tests can still inspect it and a second DestroyMenu returns 0.
  menu->destroyed = true;
  return 1;
}

std::int16_t GetAsyncKeyState(std::int32_t key) {
  // Keeps the index within the 256 entries: 0x141 is read as 0x41.
  const auto k = static_cast<std::size_t>(key & 0xFF);
  std::uint16_t state = 0;
  if (sim::M().keyDown[k]) state |= 0x8000;
  if (sim::M().keyPressedSinceQuery[k]) state |= 0x0001;
  // Reading uses up the pressed bit. After KeyDown the first query gives 0x8001 and the next
  // 0x8000; after KeyTap they give 0x0001 and 0.
  sim::M().keyPressedSinceQuery[k] = false;
  // Polled every few milliseconds: build the log line only when logging.
  if (sim::M().logCalls) sim::Log("GetAsyncKeyState(" + std::to_string(key) + ")");
  return static_cast<std::int16_t>(state);
}

std::int32_t GetWindowLongA(Hwnd hwnd, std::int32_t index) {
  sim::RequireEntryPoint("GetWindowLongA", "user32");
  sim::Log("GetWindowLongA(" + std::to_string(index) + ")");
  sim::Window* window = sim::WindowOf(hwnd);
  // -20 is GWL_EXSTYLE, the one index simulated. A result of 0 can also be a window's real style,
  // so it does not prove a failure.
  if (window == nullptr || window->destroyed || index != -20) return 0;
  return window->exStyle;
}

std::int32_t SetWindowLongA(Hwnd hwnd, std::int32_t index, std::int32_t value) {
  sim::RequireEntryPoint("SetWindowLongA", "user32");
  sim::Log("SetWindowLongA(" + std::to_string(index) + "," + std::to_string(value) + ")");
  sim::Window* window = sim::WindowOf(hwnd);
  if (window == nullptr || window->destroyed || index != -20) return 0;
  // As on Windows, the old value is returned, so 0 is also the normal answer for a window that had
  // no extended style.
  const std::int32_t previous = window->exStyle;
  window->exStyle = value;
  return previous;
}

std::int32_t SetLayeredWindowAttributes(Hwnd hwnd, std::uint32_t key, std::uint8_t alpha,
                                        std::uint32_t flags) {
  sim::RequireEntryPoint("SetLayeredWindowAttributes", "user32");
  sim::Log("SetLayeredWindowAttributes(" + std::to_string(alpha) + "," + std::to_string(flags) +
           ")");
  sim::Window* window = sim::WindowOf(hwnd);
  // 0x80000 is WS_EX_LAYERED. The style must be set through SetWindowLongA first, or the
  // attributes are refused.
  if (window == nullptr || window->destroyed || (window->exStyle & 0x80000) == 0) return 0;
  window->colorKey = key;
  window->layeredFlags = flags;
  // 2 is LWA_ALPHA. Without it the alpha argument is ignored and the history gets no entry.
  if ((flags & 2) != 0) {
    window->alpha = alpha;
    window->alphaHistory.push_back(alpha);
  }
  return 1;
}

Hrgn CreateRoundRectRgn(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        std::int32_t w, std::int32_t h) {
  sim::RequireEntryPoint("CreateRoundRectRgn", "gdi32");
  sim::Log("CreateRoundRectRgn(" + std::to_string(x1) + "," + std::to_string(y1) + "," +
           std::to_string(x2) + "," + std::to_string(y2) + "," + std::to_string(w) + "," +
           std::to_string(h) + ")");
  sim::M().regions.push_back({x1, y1, x2, y2, w, h});
  // The handle is the element's own address. Appending to a deque does not move its elements, so
  // earlier handles stay valid until the machine is reset; a vector would break them.
  return &sim::M().regions.back();
}

std::int32_t SetWindowRgn(Hwnd hwnd, Hrgn hrgn, std::int32_t redraw) {
  sim::RequireEntryPoint("SetWindowRgn", "user32");
  sim::Log("SetWindowRgn(" + std::to_string(redraw) + ")");
  sim::Window* window = sim::WindowOf(hwnd);
  if (window == nullptr || window->destroyed) return 0;
  auto* region = static_cast<sim::Region*>(hrgn);
  // The window frees the region it had; the new one is the window's now.
  if (sim::Region* old = static_cast<sim::Region*>(window->region)) old->released = true;
  window->region = hrgn;
  // DestroyNativeWindow finds the regions to release by this owner. A null region just leaves the
  // window without one.
  if (region != nullptr) region->owner = hwnd;
  return 1;
}

std::uint32_t mciSendStringA(const char* command, char* returnText, std::uint32_t returnLength,
                             Hwnd callback) {
  const std::string text = command ? command : "";
  const std::uint32_t result = sim::RunMci(text);
  // Recorded whatever the result, so refused commands show up in the list too.
  sim::M().mciCommands.push_back(text);
  sim::Log("mciSendStringA(" + text + "," + (returnText ? "buffer" : "null") + "," +
           std::to_string(returnLength) + "," + (callback ? "hwnd" : "null") +
           ")=" + std::to_string(result));
  return result;
}

}  // namespace api
