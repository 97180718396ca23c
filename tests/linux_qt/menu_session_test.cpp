// The menu a panel shows, as the program sees it: which clicks choose an
// item, and how a wait for the choice ends. A stand-in for the program
// builds its menu whenever the session asks (as TrackPopupMenu does, in a
// nested event loop), and each step of a case runs from the event loop, so
// that it reaches the session while the program waits in its menu.
#include "platform/linux/sni/menu_session.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using sni::MenuEntry;
using sni::MenuSession;

// D: (command 11), a separator, E: disabled (12), Exit (13): ids 1 to 4.
std::vector<MenuEntry> Entries() {
  MenuEntry d{false, QStringLiteral("My Music (D:)"), true, 0, {}, 11};
  MenuEntry separator;
  separator.separator = true;
  MenuEntry e{false, QStringLiteral("No Disc (E:)"), false, -1, {}, 12};
  MenuEntry exit{false, QStringLiteral("E&xit"), true, -1, {}, 13};
  return {d, separator, e, exit};
}

class Program {
 public:
  Program()
      : session_([this] { QTimer::singleShot(0, &context_, [this] { ShowMenu(); }); },
                 [this](const std::vector<MenuEntry>&) { ++published_; }) {}

  MenuSession& session() { return session_; }
  // What each menu the program showed returned, in order.
  const std::vector<std::uint32_t>& choices() const { return choices_; }
  int published() const { return published_; }
  bool waiting() const { return waiting_; }

  // Runs the steps one after the other from the event loop, then ends any
  // menu still waiting (with no choice, not counted) and returns.
  void Run(const std::vector<std::function<void()>>& steps) {
    QEventLoop outer;
    std::size_t next = 0;
    std::function<void()> step = [&] {
      if (next == steps.size()) {
        counting_ = false;
        session_.Withdraw();
        outer.quit();
        return;
      }
      steps[next++]();
      QTimer::singleShot(0, step);
    };
    QTimer::singleShot(0, step);
    outer.exec();
  }

 private:
  // The right-click comes through the event loop, as the tray's does; by
  // then the icon may have gone, and with it the request.
  void ShowMenu() {
    if (!session_.Wanted()) return;
    waiting_ = true;
    const std::uint32_t choice = session_.Track(Entries());
    waiting_ = false;
    session_.DeliveryDone();
    if (counting_) choices_.push_back(choice);
  }

  QObject context_;  // a right-click still on its way dies with the program
  MenuSession session_;
  std::vector<std::uint32_t> choices_;
  int published_ = 0;
  bool waiting_ = false;
  bool counting_ = true;
};

struct ClickCase {
  const char* name;
  std::vector<std::function<void(MenuSession&)>> steps;
  std::vector<std::uint32_t> choices;  // what the program's menus returned
};

void Show(MenuSession& s) {
  s.OpenRequested(nullptr);  // AboutToShow, or "opened"
}

TEST(MenuSessionTest, AClickChoosesOnlyAnItemOfTheLayoutShownOncePerShowing) {
  const std::vector<ClickCase> cases = {
      {"a click on D: while the menu waits", {Show, [](MenuSession& s) { s.Clicked(1); }}, {11}},
      {"a click before any menu was published", {[](MenuSession& s) { s.Clicked(1); }}, {}},
      {"a click on an id the layout does not hold",
       {Show, [](MenuSession& s) { s.Clicked(9); }, [](MenuSession& s) { s.Clicked(-1); },
        [](MenuSession& s) { s.Clicked(0); }},
       {}},
      {"a click on the separator or a disabled item",
       {Show, [](MenuSession& s) { s.Clicked(2); }, [](MenuSession& s) { s.Clicked(3); }},
       {}},
      {"a second click in one showing",
       {Show, [](MenuSession& s) { s.Clicked(1); }, [](MenuSession& s) { s.Clicked(1); },
        [](MenuSession& s) { s.Clicked(4); }},
       {11}},
      {"a click in each of two showings",
       {Show, [](MenuSession& s) { s.Clicked(1); }, Show, [](MenuSession& s) { s.Clicked(1); }},
       {11, 11}},
      {"a click after the panel closed the menu and left: replayed",
       {Show, [](MenuSession& s) { s.AskerLeft(); }, [](MenuSession& s) { s.Clicked(4); }},
       {0, 13}},
      {"a second click after a replayed one",
       {Show, [](MenuSession& s) { s.AskerLeft(); }, [](MenuSession& s) { s.Clicked(4); },
        [](MenuSession& s) { s.Clicked(1); }},
       {0, 13}},
      {"a panel that never says it shows the menu: each click replayed",
       {[](MenuSession& s) { s.OpenRequested(nullptr, false); },
        [](MenuSession& s) { s.Clicked(1); }, [](MenuSession& s) { s.Clicked(1); }},
       {11, 11}},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    Program program;
    std::vector<std::function<void()>> steps;
    for (const auto& step : c.steps) steps.push_back([&program, step] { step(program.session()); });
    program.Run(steps);
    EXPECT_EQ(program.choices(), c.choices);
  }
}

// The panel that asked for the menu leaves the bus while it waits: the
// menu ends with no choice, and the next panel's request is served.
TEST(MenuSessionTest, TheMenuEndsWhenItsPanelLeaves) {
  Program program;
  bool waitedWhenLeft = false, waitingAfter = true;
  int publishedBefore = 0;
  std::vector<bool> answers;
  program.Run({
      [&] { program.session().OpenRequested([&](bool changed) { answers.push_back(changed); }); },
      [&] {
        waitedWhenLeft = program.waiting();
        program.session().AskerLeft();
      },
      [&] {
        waitingAfter = program.waiting();
        publishedBefore = program.published();
        program.session().OpenRequested([&](bool changed) { answers.push_back(changed); });
      },
      [&] { program.session().Clicked(1); },
  });
  EXPECT_TRUE(waitedWhenLeft);
  EXPECT_FALSE(waitingAfter) << "the menu ended when its panel left";
  EXPECT_EQ(program.choices(), (std::vector<std::uint32_t>{0, 11}));
  EXPECT_EQ(program.published(), publishedBefore + 1) << "a new menu for the next panel";
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
}

// A panel that leaves before the program's menu is out: that menu ends at
// once with no choice.
TEST(MenuSessionTest, APanelThatLeavesBeforeTheMenuIsOutGetsNoChoiceMade) {
  Program program;
  program.Run({
      [&] {
        Show(program.session());
        program.session().AskerLeft();  // the program has not built the menu yet
      },
      [&] { program.session().Clicked(1); },
  });
  EXPECT_EQ(program.choices(), (std::vector<std::uint32_t>{0}));
}

}  // namespace
