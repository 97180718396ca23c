// Where the notification-area icon goes, decided again whenever the
// desktop's trays change while the program runs: a StatusNotifierItem
// while a watcher with a registered host owns
// org.kde.StatusNotifierWatcher, an XEmbed icon otherwise on X, and
// nowhere otherwise.
//
// Fed with what the session bus and the X server tell (the watcher's name
// changing owner, with or without a gap; the owner's answer whether a host
// is registered; StatusNotifierHostRegistered; an XEmbed tray taking the
// selection _NET_SYSTEM_TRAY_S<n>), it says when to ask the new watcher
// about its host and when the icons must move. Moving is what Explorer
// does when it restarts: the old icons go, and every window is told the
// taskbar was created so that it adds its icon again, which then lands
// where Where() says. An icon added before the first watcher has answered
// is held back (Pending) and placed once the answer comes, so start-up
// never waits for a watcher.
//
// An item stays on the bus when its watcher leaves: it registers with the
// next one. It moves to XEmbed only when a new XEmbed tray appears while no
// host is there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace linuxqt {

enum class TrayArea {
  None,     // no notification area: the icon is refused
  Pending,  // not known yet: the icon is held back
  XEmbed,
  Sni,
};

const char* AreaName(TrayArea area);

class TrayRoute {
 public:
  struct Step {
    bool askHost = false;  // ask the watcher's owner whether a host is registered
    bool move = false;     // the icons belong elsewhere now
  };

  explicit TrayRoute(bool onX) : onX_(onX) {}

  // What the start found: the watcher's owner ("" for none).
  Step Start(const std::string& watcherOwner);
  // The watcher's name has a new owner ("" when it was released).
  Step WatcherOwner(const std::string& owner);
  // The owner's answer whether a host is registered; none when it answered
  // with an error, a reply of the wrong shape, or not in time.
  Step HostAnswer(const std::string& owner, std::optional<bool> present);
  // StatusNotifierHostRegistered, sent by sender.
  Step HostRegistered(const std::string& sender);
  // An XEmbed tray announced that it took the selection (its window; 0
  // for none).
  Step TrayManager(std::uint32_t window);

  // Where an icon added now goes.
  TrayArea Where() const;
  // Where the icons are now: told after each add (None for a refused one)
  // and each move.
  void Shown(TrayArea area);

  const std::string& WatcherOwner() const { return owner_; }

 private:
  Step Settle(bool newTray) const;

  bool onX_;
  std::string owner_;
  bool decided_ = false;  // the watcher's owner (or its absence) has answered
  bool host_ = false;     // the owner has a registered host
  bool added_ = false;    // the program has tried to add an icon
  TrayArea shown_ = TrayArea::None;
};

}  // namespace linuxqt
