// The program's popup menu while a panel shows it. The program's window
// logic builds its menu and waits in TrackPopupMenu for the choice, as on
// Windows; a StatusNotifierItem host instead shows the menu the item exports
// (dbusmenu) whenever the user asks, and reports what happens to it. This
// joins the two:
//
// - The host asking for the menu (AboutToShow of the root, or its "opened"
//   event) becomes a right-click on the icon for the program. Its
//   TrackPopupMenu then publishes the items, with labels read just now,
//   answers the host's AboutToShow and waits, dispatching events as
//   Windows' modal menu loop does, until the host reports a click or
//   closes the menu.
// - Hosts send "closed" before "clicked" when a click closes the menu
//   (Qt's and GTK's menus hide first), so a close ends the wait only when
//   no click follows within kCloseGraceMs.
// - A click that finds no menu waiting (it came later still, or the host
//   showed the items it already held) is replayed: the program gets a
//   right-click, rebuilds its menu and is answered with that choice at once.
// - A click counts only for an item of the layout last published that has
//   a command, and, once a panel has said when it shows the menu (AboutToShow
//   or "opened"), only once for each showing: a second click answers
//   nothing. Panels that never say so (they show the layout they hold) are
//   answered at every click, each replayed.
// - The panel that asked for the showing leaving the bus ends the wait with
//   no choice, as an Esc would.
// - A new request while the menu waits ends that wait with no choice and
//   starts afresh, so the labels are read at every showing, also with hosts
//   that never say the menu closed.
// - Some panels only fetch the layout, at their first look, and never say
//   they are about to show it. When a disc comes, changes or goes, the
//   program's menu is built again as at a first look and republished; its
//   TrackPopupMenu is answered at once with no choice, so nothing moves, and
//   a click on the republished items is replayed as above. For such panels
//   a choice is followed by a republishing too, for the check marks.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/linux/sni/menu_items.h"

class QEventLoop;

namespace sni {

class MenuSession : public QObject {
 public:
  static constexpr int kCloseGraceMs = 500;
  // Panels send both AboutToShow and "opened" for one showing, in either
  // order: the second, if it comes this soon after the first, is taken as
  // part of the same showing.
  static constexpr int kSameShowingMs = 1000;

  using Answer = std::function<void(bool layoutChanged)>;

  MenuSession(std::function<void()> requestMenu,
              std::function<void(const std::vector<MenuEntry>&)> publish);
  ~MenuSession() override;

  // From the host. answer, when given, is called once the items the
  // program builds are out (or with false if it builds none). A first look
  // at the menu (a panel reading it before any showing) is no showing.
  void OpenRequested(Answer answer, bool showing = true);
  void Closed();
  void Clicked(int itemId);  // the item's id in the published layout
  // The panel that asked for the showing left the bus.
  void AskerLeft();

  // From the program.
  bool Wanted() const { return pending_; }
  std::uint32_t Track(std::vector<MenuEntry> entries);
  // The right-click asked for has been handled, with or without a menu.
  void DeliveryDone();
  // The icon is going away: a waiting menu ends with no choice.
  void Withdraw();
  // What the menu shows has changed: once a panel holds a layout, the menu
  // is built again and republished (a waiting menu ends with no choice).
  void Refresh();

 private:
  void Request(bool showing, bool refresh = false);
  void Finish(std::uint32_t command);
  void AnswerAll(bool layoutChanged);
  std::uint32_t CommandOf(int itemId) const;

  std::function<void()> requestMenu_;
  std::function<void(const std::vector<MenuEntry>&)> publish_;
  std::vector<MenuEntry> entries_;
  std::vector<Answer> answers_;
  bool pending_ = false;  // a right-click is on its way to the program
  bool restart_ = false;  // ask again once the waiting menu has ended
  bool restartShowing_ = false;
  bool restartRefresh_ = false;
  bool refresh_ = false;    // the request republishes: the menu is not waited on
  bool stale_ = false;      // a refresh to make once the menu being built is out
  bool published_ = false;  // a panel holds a layout
  bool showing_ = false;    // the request came from a showing, not a first look
  bool partnered_ = false;  // the showing's second request has come
  QElapsedTimer requested_;
  bool announced_ = false;      // a panel says when it shows the menu
  bool answered_ = false;       // a click answered the layout last published
  std::optional<int> replay_;   // the click the next menu is answered with
  QEventLoop* loop_ = nullptr;  // while the program waits for the choice
  std::uint32_t choice_ = 0;
  QTimer closeGrace_;
};

}  // namespace sni
