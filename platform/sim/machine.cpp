// The simulated machine's state, clock and test controls.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

#include "platform/drive_letter.h"
#include "platform/form.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_internal.h"

namespace sim {
namespace {

// Keeps the one Machine that M() hands out, with its timers in a separate list, and lets tests
// script and drive it. Time moves only through Advance and Stall; Advance fires due timers one by
// one into the window hosts. TrayEvent and RestartShell call the hosts directly. Reset must clear
// both the machine and the timer list.
Machine& Storage() {
  static Machine machine;
  return machine;
}

struct TimerEntry {
  platform::NativeWindow* window;
  std::uintptr_t id;
  std::uint32_t interval;
  // Absolute virtual time in milliseconds, on the same scale as M().now.
  std::uint64_t due;
  std::uint64_t order;  // start order, to break ties as the machine is told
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

TieOrder DefaultTieOrder() {
  // Lets a whole test run flip the order of simultaneous timers.
  const char* order = std::getenv("DORVO_SIM_TIE_ORDER");
  return order != nullptr && std::strcmp(order, "reverse") == 0 ? TieOrder::ReverseStart
                                                                : TieOrder::Start;
}

void Reset() {
  // Comes before the state is replaced, since a NativeWindow's index has meaning only in the
  // machine that created it.
  fw::DiscardAllForms();
  Timers().clear();
  Storage() = Machine{};
  Storage().tieOrder = DefaultTieOrder();
}

void SetDrive(char letter, std::uint32_t type, std::string label) {
  // The letter must name a drive: the index is used unchecked on arrays of 26.
  const int index = platform::DriveIndex(letter);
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
  // The pressed bit stays set, so a key released before the next query is still reported once.
  M().keyDown[static_cast<std::size_t>(virtualKey & 0xFF)] = false;
}

void KeyTap(int virtualKey) {
  M().keyPressedSinceQuery[static_cast<std::size_t>(virtualKey & 0xFF)] = true;
}

void StartTimer(platform::NativeWindow* window, std::uintptr_t id, std::uint32_t interval) {
  StopTimer(window, id);
  // A resolution of at least 1 keeps the step above 0; with a step of 0, Advance would fire the
  // same timer forever.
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
  const bool reverse = M().tieOrder == TieOrder::ReverseStart;
  for (;;) {
    // Searched afresh for each tick, because a handler may start or stop timers. With a 10 ms
    // timer started at 0, Advance(25) fires at 10 and 20 and leaves it due at 30.
    auto next = Timers().end();
    for (auto it = Timers().begin(); it != Timers().end(); ++it) {
      if (it->due > target) continue;
      // Start orders are unique, so the comparison with reverse flips ties cleanly: of orders 3
      // and 5, Start picks 3 and ReverseStart picks 5.
      if (next == Timers().end() || it->due < next->due ||
          (it->due == next->due && (it->order < next->order) != reverse)) {
        next = it;
      }
    }
    if (next == Timers().end()) break;
    // After Stall(35) a 10 ms timer is overdue; it fires at 35, not back at 10, and is next due at
    // 45.
    M().now = std::max(M().now, next->due);
    // A timer holds at most one pending tick: after a stall it fires once,
    // and its next tick is one interval after this one. The countdown goes
    // on while the event runs.
    next->due = M().now + next->interval;
    // Must come last: the handler may stop this timer, which erases the entry next points to.
    HostOf(next->window)->NativeTimer(next->id);
  }
  // A handler may itself call Advance and pass the target; the clock must not run back.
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

void RestartShell() {
  Log("TaskbarCreated");
  // Cleared before the message goes out, so a host that adds its icon again succeeds.
  M().trayIcons.clear();
  // By index: a handler may create windows while the message goes round.
  for (std::size_t i = 0; i < M().windows.size(); ++i) {
    if (!M().windows[i].destroyed) M().windows[i].host->NativeTaskbarCreated();
  }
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
  // At least one menu must have been created; back() on an empty deque is undefined.
  return M().menus.back();
}

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : M().calls) {
    // Searching backwards from position 0 can match only at the start. An empty prefix returns the
    // whole log.
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  }
  return found;
}

void Log(std::string call) {
  if (M().logCalls) M().calls.push_back(std::move(call));
}

}  // namespace sim
