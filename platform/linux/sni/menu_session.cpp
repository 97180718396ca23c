#include "platform/linux/sni/menu_session.h"

#include <QEventLoop>
#include <string>

#include "platform/linux/trace.h"

namespace sni {

MenuSession::MenuSession(std::function<void()> requestMenu,
                         std::function<void(const std::vector<MenuEntry>&)> publish)
    : requestMenu_(std::move(requestMenu)), publish_(std::move(publish)) {
  closeGrace_.setSingleShot(true);
  connect(&closeGrace_, &QTimer::timeout, this, [this] { Finish(0); });
}

MenuSession::~MenuSession() {
  AnswerAll(false);
}

void MenuSession::Request(bool showing, bool refresh) {
  pending_ = true;
  showing_ = showing;
  refresh_ = refresh;
  partnered_ = false;
  requested_.start();
  requestMenu_();
}

void MenuSession::OpenRequested(Answer answer, bool showing) {
  if (answer) answers_.push_back(std::move(answer));
  announced_ = announced_ || showing;
  const bool partner = showing && showing_ && !partnered_ && !closeGrace_.isActive() &&
                       requested_.elapsed() < kSameShowingMs;
  if (pending_) {  // the program is about to build the menu
    partnered_ = partnered_ || partner;
    showing_ = showing_ || showing;  // a first look that a showing joins
    // A panel's own look at a menu being republished waits for the choice
    // as any other.
    refresh_ = false;
    return;
  }
  if (loop_ != nullptr) {
    if (partner) {
      partnered_ = true;
      AnswerAll(true);  // the items just sent are this showing's
      return;
    }
    if (restart_) return;  // already ending, for the other request of this showing
    trace::Note("dbusmenu asked again while the menu waits: it ends with no choice");
    restart_ = true;
    restartShowing_ = showing;
    restartRefresh_ = false;
    Finish(0);
    return;
  }
  Request(showing);
}

void MenuSession::Closed() {
  if (loop_ != nullptr && !closeGrace_.isActive()) closeGrace_.start(kCloseGraceMs);
  // Id 0 matches no item, so Track will return 0 at once instead of waiting. A click arriving
  // before then overwrites it.
  if (pending_) replay_ = 0;  // closed before the items were even out
}

void MenuSession::Clicked(int itemId) {
  if (CommandOf(itemId) == 0) {
    trace::Note("dbusmenu click on item " + std::to_string(itemId) +
                ", which the menu last published has not or cannot choose: ignored");
    return;
  }
  if (announced_ && answered_) {
    trace::Note("dbusmenu click on item " + std::to_string(itemId) +
                " after this showing's click: ignored");
    return;
  }
  answered_ = true;
  if (loop_ != nullptr) {
    Finish(CommandOf(itemId));
    return;
  }
  replay_ = itemId;
  if (!pending_) {
    trace::Note("dbusmenu click on item " + std::to_string(itemId) +
                " with no menu waiting: the menu is built again for it");
    Request(true);
  }
}

void MenuSession::AskerLeft() {
  if (loop_ != nullptr) {
    trace::Note("dbusmenu the menu ends with no choice: its panel left");
    Finish(0);
  } else if (pending_) {
    replay_ = 0;  // the menu on its way ends at once, with no choice
  }
}

std::uint32_t MenuSession::CommandOf(int itemId) const {
  // Ids start at 1: with three entries, 1 to 3 are valid and id 3 reads entries_[2].
  if (itemId < 1 || static_cast<std::size_t>(itemId) > entries_.size()) return 0;
  const MenuEntry& entry = entries_[static_cast<std::size_t>(itemId) - 1];
  return entry.separator || !entry.enabled ? 0 : entry.command;
}

void MenuSession::AnswerAll(bool layoutChanged) {
  std::vector<Answer> answers;
  // Emptying the list first means each answer runs once, even if a callback queues another.
  answers.swap(answers_);
  for (Answer& answer : answers) answer(layoutChanged);
}

std::uint32_t MenuSession::Track(std::vector<MenuEntry> entries) {
  pending_ = false;
  published_ = true;
  entries_ = std::move(entries);
  // A menu republished for a change is no new showing: a click already
  // made in this showing stays its one.
  if (!refresh_) answered_ = replay_.has_value();
  publish_(entries_);
  AnswerAll(true);
  if (replay_) {
    const std::uint32_t command = CommandOf(*replay_);
    replay_.reset();
    refresh_ = false;
    // A panel that never says it shows the menu keeps the layout it has:
    // it is sent the new one (a door's check mark) once the program has
    // acted on the choice. Others fetch it again at their next showing,
    // and a republishing while their menu closes can be lost (GNOME).
    stale_ = stale_ || (command != 0 && !announced_);
    return command;
  }
  if (refresh_) {
    refresh_ = false;
    trace::Note("dbusmenu menu republished: no choice waited for");
    return 0;
  }
  QEventLoop loop;
  loop_ = &loop;
  choice_ = 0;
  // Timers and the bus go on being served, as in Windows' modal menu loop.
  loop.exec();
  loop_ = nullptr;
  closeGrace_.stop();
  stale_ = stale_ || (choice_ != 0 && !announced_);
  return choice_;
}

void MenuSession::Finish(std::uint32_t command) {
  if (loop_ == nullptr) return;
  choice_ = command;
  closeGrace_.stop();
  loop_->exit();
}

void MenuSession::DeliveryDone() {
  if (restart_) {
    restart_ = false;
    Request(restartShowing_, restartRefresh_);
    return;
  }
  if (pending_) {  // the program showed no menu for this click
    pending_ = false;
    refresh_ = false;
    replay_.reset();
    AnswerAll(false);
  }
  if (stale_ && loop_ == nullptr) {
    stale_ = false;
    Refresh();
  }
}

void MenuSession::Refresh() {
  if (!published_) return;  // no panel has looked at the menu yet
  if (pending_ || restart_) {
    // The menu on its way may hold what was there before.
    stale_ = true;
    return;
  }
  if (loop_ != nullptr) {
    trace::Note("dbusmenu menu out of date while it waits: it ends with no choice");
    restart_ = true;
    restartShowing_ = false;
    restartRefresh_ = true;
    Finish(0);
    return;
  }
  trace::Note("dbusmenu menu out of date: built again");
  Request(false, true);
}

void MenuSession::Withdraw() {
  pending_ = false;
  restart_ = false;
  refresh_ = false;
  stale_ = false;
  published_ = false;
  replay_.reset();
  Finish(0);
  AnswerAll(false);
}

}  // namespace sni
