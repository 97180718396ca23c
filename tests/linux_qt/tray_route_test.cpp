// Where the tray icon goes as the desktop's trays come, go and change: a
// table of event sequences, each with where a new icon would go and
// whether the icons move after each event.
#include "platform/linux/tray_route.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using linuxqt::TrayArea;
using linuxqt::TrayRoute;

struct Event {
  std::function<TrayRoute::Step(TrayRoute&)> happen;
  bool askHost;
  bool move;
  TrayArea where;
};

// The icon is added where the route says, as the tray does.
Event Added(TrayArea where) {
  return {[where](TrayRoute& route) {
            route.Shown(where);
            return TrayRoute::Step{};
          },
          false, false, where};
}
Event Start(std::string owner, bool ask, TrayArea where) {
  return {[=](TrayRoute& r) { return r.Start(owner); }, ask, false, where};
}
Event Owner(std::string owner, bool move, TrayArea where) {
  return {[=](TrayRoute& r) { return r.WatcherOwner(owner); }, !owner.empty(), move, where};
}
Event Answer(std::string owner, std::optional<bool> present, bool move, TrayArea where) {
  return {[=](TrayRoute& r) { return r.HostAnswer(owner, present); }, false, move, where};
}
Event Host(std::string sender, bool move, TrayArea where) {
  return {[=](TrayRoute& r) { return r.HostRegistered(sender); }, false, move, where};
}
Event Tray(std::uint32_t window, bool move, TrayArea where) {
  return {[=](TrayRoute& r) { return r.TrayManager(window); }, false, move, where};
}

struct Case {
  const char* name;
  bool onX;
  std::vector<Event> events;
};

constexpr auto kNone = TrayArea::None;
constexpr auto kPending = TrayArea::Pending;
constexpr auto kXEmbed = TrayArea::XEmbed;
constexpr auto kSni = TrayArea::Sni;

TEST(TrayRoute, FollowsTheDesktopsTrays) {
  const Case cases[] = {
      {"nothing at start, then a watcher with a host",
       true,
       {Start("", false, kXEmbed), Added(kXEmbed), Owner(":1.7", false, kXEmbed),
        Answer(":1.7", true, true, kSni), Added(kSni)}},
      {"off X nothing at start: refused, then a watcher whose host comes later",
       false,
       {Start("", false, kNone), Added(kNone), Owner(":1.7", false, kNone),
        Answer(":1.7", false, false, kNone), Host(":1.7", true, kSni), Added(kSni)}},
      {"a watcher at start: held back until it answers",
       true,
       {Start(":1.3", true, kPending), Added(kPending), Answer(":1.3", true, true, kSni),
        Added(kSni)}},
      {"a watcher with no host at start, the host later",
       true,
       {Start(":1.3", true, kPending), Added(kPending), Answer(":1.3", false, true, kXEmbed),
        Added(kXEmbed), Host(":1.3", true, kSni), Added(kSni)}},
      {"a watcher that does not answer: XEmbed",
       true,
       {Start(":1.3", true, kPending), Added(kPending), Answer(":1.3", std::nullopt, true, kXEmbed),
        Added(kXEmbed)}},
      {"a watcher replaced without a gap asks the new one; the old one's answer is dropped",
       true,
       {Start(":1.3", true, kPending), Added(kPending), Owner(":1.9", false, kPending),
        Answer(":1.3", true, false, kPending), Answer(":1.9", true, true, kSni), Added(kSni),
        Owner(":1.12", false, kXEmbed), Answer(":1.12", true, false, kSni)}},
      {"a host registered with another sender's signal is not believed",
       true,
       {Start(":1.3", true, kPending), Added(kPending), Answer(":1.3", false, true, kXEmbed),
        Added(kXEmbed), Host(":1.66", false, kXEmbed), Host("", false, kXEmbed)}},
      {"a host registered before an answer that says none",
       true,
       {Start(":1.3", true, kPending), Added(kPending), Host(":1.3", true, kSni),
        Answer(":1.3", false, true, kSni)}},
      {"an item stays on the bus while its watcher is away",
       true,
       {Start(":1.3", true, kPending), Added(kPending), Answer(":1.3", true, true, kSni),
        Added(kSni), Owner("", false, kXEmbed), Owner(":1.4", false, kXEmbed),
        Answer(":1.4", true, false, kSni)}},
      {"each XEmbed tray that takes the selection docks the icon again, also one whose window"
       " has an earlier tray's id",
       true,
       {Start("", false, kXEmbed), Added(kXEmbed), Tray(0x200, true, kXEmbed), Added(kXEmbed),
        Tray(0x400, true, kXEmbed), Added(kXEmbed), Tray(0, false, kXEmbed)}},
      {"a new XEmbed tray while a host is there: the item stays",
       true,
       {Start(":1.3", true, kPending), Added(kPending), Answer(":1.3", true, true, kSni),
        Added(kSni), Tray(0x400, false, kSni)}},
      {"a new XEmbed tray after the watcher left: to XEmbed",
       true,
       {Start(":1.3", true, kPending), Added(kPending), Answer(":1.3", true, true, kSni),
        Added(kSni), Owner("", false, kXEmbed), Tray(0x400, true, kXEmbed)}},
      {"no XEmbed off X, whatever tray is announced",
       false,
       {Start("", false, kNone), Added(kNone), Tray(0x400, false, kNone)}},
      {"nothing moves before the program adds an icon",
       true,
       {Start("", false, kXEmbed), Owner(":1.7", false, kXEmbed), Answer(":1.7", true, false, kSni),
        Tray(0x400, false, kSni)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrayRoute route(c.onX);
    int index = 0;
    for (const Event& event : c.events) {
      SCOPED_TRACE("event " + std::to_string(index++));
      const TrayRoute::Step step = event.happen(route);
      EXPECT_EQ(step.askHost, event.askHost);
      EXPECT_EQ(step.move, event.move);
      EXPECT_EQ(linuxqt::AreaName(route.Where()), std::string(linuxqt::AreaName(event.where)));
    }
  }
}

}  // namespace
