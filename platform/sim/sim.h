// The simulated machine behind the test backend: a virtual clock that ticks
// window timers in a chosen order, scripted drives, disc labels and keys, a
// shell, a menu manager, a multimedia service with aliases and doors, and a
// log of every call. Tests script it, drive it and read it back.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/handles.h"
#include "platform/mci/mci.h"

namespace sim {

struct Window {
  platform::Hwnd handle = nullptr;
  platform::WindowDesign design{};
  platform::WindowHost* host = nullptr;
  bool visible = false;
  bool destroyed = false;
  std::int32_t exStyle = 0;
  int alpha = -1;  // -1: no layered attributes applied
  std::uint32_t colorKey = 0;
  std::uint32_t layeredFlags = 0;
  std::vector<int> alphaHistory;
  platform::Hrgn region = nullptr;
  // How the window looked the first time it became visible.
  bool shownOnce = false;
  int alphaWhenFirstShown = -1;
  bool regionWhenFirstShown = false;
};

struct Region {
  int x1, y1, x2, y2, width, height;
  platform::Hwnd owner = nullptr;  // the window that owns it, once given
  bool released = false;           // freed with its window
};

struct MenuItem {
  std::uint32_t mask = 0, type = 0, state = 0, id = 0;
  std::string text;
  platform::Hbitmap unchecked = nullptr, checked = nullptr;
};

struct Menu {
  platform::Hmenu handle = nullptr;
  std::vector<MenuItem> items;  // in position order
  bool destroyed = false;
  bool tracked = false;
  std::uint32_t trackFlags = 0;
  platform::Point trackedAt{};
  platform::Hwnd owner = nullptr;
};

struct ShellCall {
  std::uint32_t message;
  std::vector<unsigned char> bytes;  // the record exactly as handed over
  std::int32_t result;
};

// The order in which timers due at the same instant fire. Windows fixes
// none, so tests must hold for either.
enum class TieOrder { Start, ReverseStart };

struct Machine {
  // --- the script ---
  std::array<std::uint32_t, 26> driveTypes{};  // 0 means "no root" (1)
  std::array<std::string, 26> labels;          // empty: no disc or no label
  std::set<std::string> missingEntryPoints;
  std::set<std::string> refusedWindows;  // by form name
  bool shellRefuses = false;
  bool mciFailsAll = false;
  platform::Point cursor{640, 480};
  std::uint32_t timerResolutionMs = 1;
  TieOrder tieOrder = TieOrder::Start;  // DORVO_SIM_TIE_ORDER=reverse flips it
  bool logCalls = true;
  // Answers TrackPopupMenu; may advance time and deliver tray events, as the
  // platform's modal menu loop does. Without it the menu is dismissed (0).
  std::function<std::int32_t(const Menu&)> onTrackPopupMenu;
  // Runs while a message box is open.
  std::function<void(const std::string&)> onMessageBox;

  // --- what happened ---
  std::uint64_t now = 0;
  std::vector<std::string> calls;
  std::vector<ShellCall> shellCalls;
  std::set<std::pair<platform::Hwnd, std::uint32_t>> trayIcons;
  std::deque<Menu> menus;
  std::vector<std::string> mciCommands;
  mci::Aliases mciAliases;  // lower-case alias -> drive index
  std::array<bool, 26> doorOpen{};
  std::vector<std::string> messageBoxes;
  std::deque<Window> windows;
  std::deque<Region> regions;
  int livePictures = 0;
  platform::Hwnd foreground = nullptr;
  bool quitRequested = false;
  std::array<bool, 256> keyDown{};
  std::array<bool, 256> keyPressedSinceQuery{};
};

Machine& M();

// A fresh machine; every form is dropped without running its handlers.
// Its tie order is the start order, or the reverse when the environment
// variable DORVO_SIM_TIE_ORDER is "reverse".
void Reset();

void SetDrive(char letter, std::uint32_t type, std::string label = "");
void SetCdrom(char letter, std::string label = "");

void KeyDown(int virtualKey);
void KeyUp(int virtualKey);
// A press and release between two queries: only the "pressed since" bit.
void KeyTap(int virtualKey);

// Runs the timers due within the next ms milliseconds of virtual time.
void Advance(std::uint64_t ms);
// Lets ms milliseconds pass while the thread is busy: no timer event is
// delivered until the next Advance.
void Stall(std::uint64_t ms);
int RunningTimerCount();

// The shell reports a mouse message over the tray icon: message 512 with
// the mouse message's number in lParam. Returns false if no icon is shown.
bool TrayEvent(std::uint32_t mouseMessage);

// The shell restarts: it forgets every icon, and every live window gets
// the taskbar's creation message.
void RestartShell();

Window* WindowOf(platform::Hwnd handle);
Menu* MenuOf(platform::Hmenu handle);
// The most recently created menu.
Menu& LastMenu();
std::vector<std::string> CallsStartingWith(const std::string& prefix);

}  // namespace sim
