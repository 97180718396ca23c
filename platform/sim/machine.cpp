// The simulated machine's state, clock and test controls.
#include <algorithm>
#include <list>

#include "platform/form.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_internal.h"

namespace sim {
namespace {

Machine& Storage() {
  static Machine machine;
  return machine;
}

struct TimerEntry {
  platform::NativeWindow* window;
  std::uintptr_t id;
  std::uint32_t interval;
  std::uint64_t due;
  std::uint64_t order;  // ties on the same millisecond go in start order
};

std::list<TimerEntry>& Timers() {
  static std::list<TimerEntry> timers;
  return timers;
}
std::uint64_t g_timerOrder = 0;

}  // namespace

Machine& M() {
  return Storage();
}

void Reset() {
  fw::DiscardAllForms();
  Timers().clear();
  Storage() = Machine{};
}

void SetDrive(char letter, std::uint32_t type, std::string label) {
  const int index = DriveIndex(letter);
  M().driveTypes[static_cast<std::size_t>(index)] = type;
  M().labels[static_cast<std::size_t>(index)] = std::move(label);
}

void SetCdrom(char letter, std::string label) {
  SetDrive(letter, 5, std::move(label));
}

void KeyDown(int virtualKey) {
  M().keyDown[static_cast<std::size_t>(virtualKey & 0xFF)] = true;
  M().keyPressedSinceQuery[static_cast<std::size_t>(virtualKey & 0xFF)] = true;
}

void KeyUp(int virtualKey) {
  M().keyDown[static_cast<std::size_t>(virtualKey & 0xFF)] = false;
}

void KeyTap(int virtualKey) {
  M().keyPressedSinceQuery[static_cast<std::size_t>(virtualKey & 0xFF)] = true;
}

void StartTimer(platform::NativeWindow* window, std::uintptr_t id, std::uint32_t interval) {
  StopTimer(window, id);
  const std::uint32_t step = std::max(interval, M().timerResolutionMs);
  Timers().push_back({window, id, step, M().now + step, g_timerOrder++});
}

void StopTimer(platform::NativeWindow* window, std::uintptr_t id) {
  Timers().remove_if([&](const TimerEntry& t) { return t.window == window && t.id == id; });
}

void StopTimers(platform::NativeWindow* window) {
  Timers().remove_if([&](const TimerEntry& t) { return t.window == window; });
}

int RunningTimerCount() {
  return static_cast<int>(Timers().size());
}

void Advance(std::uint64_t ms) {
  const std::uint64_t target = M().now + ms;
  for (;;) {
    auto next = Timers().end();
    for (auto it = Timers().begin(); it != Timers().end(); ++it) {
      if (it->due > target) continue;
      if (next == Timers().end() || it->due < next->due ||
          (it->due == next->due && it->order < next->order)) {
        next = it;
      }
    }
    if (next == Timers().end()) break;
    M().now = std::max(M().now, next->due);
    next->due += next->interval;  // the countdown goes on while the event runs
    HostOf(next->window)->NativeTimer(next->id);
  }
  M().now = std::max(M().now, target);
}

void Stall(std::uint64_t ms) {
  M().now += ms;
}

bool TrayEvent(std::uint32_t mouseMessage) {
  if (M().trayIcons.empty()) return false;
  Window* window = WindowOf(M().trayIcons.begin()->first);
  if (window == nullptr || window->destroyed) return false;
  window->host->NativeMouseMove(static_cast<std::int16_t>(mouseMessage & 0xFFFF));
  return true;
}

Window* WindowOf(platform::Hwnd handle) {
  for (Window& window : M().windows) {
    if (window.handle == handle) return &window;
  }
  return nullptr;
}

Menu* MenuOf(platform::Hmenu handle) {
  for (Menu& menu : M().menus) {
    if (menu.handle == handle) return &menu;
  }
  return nullptr;
}

Menu& LastMenu() {
  return M().menus.back();
}

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : M().calls) {
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  }
  return found;
}

int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

void Log(std::string call) {
  if (M().logCalls) M().calls.push_back(std::move(call));
}

}  // namespace sim
