#include "hotkeys/Hotkeys.h"
#include "feedback/Form1.h"
#include "platform/win32_values.h"
#include "tests/unit/fixture.h"

namespace {

using Strings = std::vector<std::string>;

Strings OpenPair(const std::string& l) {
  return {"open " + l + ": type cdaudio alias Drive" + l + " wait", "set Drive" + l + " door open"};
}
Strings ClosePair(const std::string& l) {
  return {"set Drive" + l + " door closed", "close Drive" + l};
}

class HotkeysTest : public DorvoTest {
 protected:
  // Loads the monitor alone, at time 0; its first poll comes at 1 ms.
  static Hotkeys& LoadMonitor() { return fw::Load<Hotkeys>(); }
  static int Count(const Strings& commands, const std::string& command) {
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
  }
};

TEST_F(HotkeysTest, ListsCdromLettersHighestFirstAndHidesItself) {
  sim::SetDrive('c', 3);
  sim::SetCdrom('d');
  sim::SetCdrom('f');
  Hotkeys& monitor = LoadMonitor();
  EXPECT_EQ(monitor.Combo1.ListCount(), 2);
  EXPECT_EQ(monitor.Combo1.List(0), "f");
  EXPECT_EQ(monitor.Combo1.List(1), "d");
  EXPECT_EQ(monitor.txtalldrives.Text, "");
  EXPECT_FALSE(monitor.Visible());
  EXPECT_EQ(sim::CallsStartingWith("GetDriveTypeA(a:\\)").size(), 1u);
}

TEST_F(HotkeysTest, EachKeyActsOnItsEntryAndMissingEntriesGiveAnEmptyLetter) {
  sim::SetDrive('c', 3);
  sim::SetCdrom('d');
  sim::SetCdrom('f');
  LoadMonitor();
  const std::pair<int, std::string> cases[] = {{w32::VK_F12, "f"},
                                               {w32::VK_F11, "d"},
                                               {w32::VK_F10, ""},
                                               {w32::VK_F9, ""},
                                               {w32::VK_F8, ""}};
  for (const auto& [key, letter] : cases) {
    sim::M().mciCommands.clear();
    sim::KeyTap(key);
    sim::Advance(1);
    EXPECT_EQ(Mci(), OpenPair(letter)) << "key " << key;
  }
  EXPECT_NE(fw::Loaded<Form1>(), nullptr);
}

TEST_F(HotkeysTest, CloseTimersRunFreelyEveryTenSecondsEvenWithNoDrive) {
  LoadMonitor();
  sim::Advance(10000);  // armed by the first poll, at 1 ms
  EXPECT_TRUE(Mci().empty());
  sim::Advance(1);
  EXPECT_EQ(Count(Mci(), "close Drive"), 5);
  EXPECT_EQ(Count(Mci(), "set Drive door closed"), 5);
  // Disarmed at 10001 ms and re-armed by the next poll: the poll at 10001
  // or the one at 10002, as simultaneous timers happen to run. The next
  // round is 10 s later, plus at most one poll interval.
  sim::Advance(9999);
  EXPECT_EQ(Count(Mci(), "close Drive"), 5);
  sim::Advance(2);
  EXPECT_EQ(Count(Mci(), "close Drive"), 10);
}

TEST_F(HotkeysTest, APressDuringTheCountdownClosesAtTheTimersNextFiringNotTenSecondsLater) {
  sim::SetCdrom('d');
  LoadMonitor();
  sim::Advance(3001);  // Timer1 armed at 1 ms; F12 pressed 3 s into it
  sim::KeyTap(w32::VK_F12);
  sim::Advance(1);
  ASSERT_EQ(Mci(), OpenPair("d"));
  EXPECT_TRUE(sim::M().doorOpen[3]);
  sim::Advance(6998);  // 10000 ms after arming: one step short
  EXPECT_TRUE(sim::M().doorOpen[3]);
  sim::Advance(1);
  EXPECT_FALSE(sim::M().doorOpen[3]) << "closed 7 s after the press";
  const Strings all = Mci();
  const Strings close = ClosePair("d");
  EXPECT_NE(std::search(all.begin(), all.end(), close.begin(), close.end()), all.end());
  EXPECT_EQ(Count(all, "close Drived"), 1);
}

TEST_F(HotkeysTest, AHeldKeyReopensOnEveryPollAndClosesTenSecondsAfterRelease) {
  sim::SetCdrom('d');
  LoadMonitor();
  sim::Advance(1);  // Timer1 armed at 1 ms
  sim::KeyDown(w32::VK_F12);
  sim::Advance(15000);  // held from 1 ms to 15001 ms
  const Strings held = Mci();
  EXPECT_EQ(Count(held, "open d: type cdaudio alias Drived wait"), 15000);
  EXPECT_EQ(Count(held, "close Drived"), 1) << "Timer1 completes its countdown once";
  EXPECT_TRUE(sim::M().doorOpen[3]) << "the next poll reopened the door";

  sim::KeyUp(w32::VK_F12);
  sim::Advance(1);  // the first poll after the release arms Timer1 at 15002 ms
  sim::Advance(9999);
  EXPECT_TRUE(sim::M().doorOpen[3]);
  sim::Advance(1);
  EXPECT_FALSE(sim::M().doorOpen[3]);
  EXPECT_EQ(Count(Mci(), "close Drived"), 2);
}

TEST_F(HotkeysTest, TwoKeysInOnePollOpenBothDoorsF12First) {
  sim::SetCdrom('d');
  sim::SetCdrom('e');
  sim::SetCdrom('f');
  LoadMonitor();
  sim::KeyDown(w32::VK_F10);
  sim::KeyDown(w32::VK_F12);
  sim::Advance(1);
  Strings expected = OpenPair("f");
  for (const std::string& c : OpenPair("d")) expected.push_back(c);
  EXPECT_EQ(Mci(), expected);
}

TEST_F(HotkeysTest, ACloseTimerDisarmsOnlyItself) {
  Hotkeys& monitor = LoadMonitor();
  sim::KeyDown(w32::VK_F11);  // F11 down: Timer2 is never armed by the poll
  sim::Advance(10001);        // Timer1, 3, 4, 5 fire at 10001
  EXPECT_EQ(Count(Mci(), "close Drive"), 4);
  EXPECT_FALSE(monitor.Timer2.Enabled());
  EXPECT_TRUE(monitor.Keytimer.Enabled());
  sim::Advance(1);  // re-armed by a poll by now, whichever ran first at 10001
  EXPECT_TRUE(monitor.Timer1.Enabled());
  EXPECT_FALSE(monitor.Timer2.Enabled());
  EXPECT_EQ(Count(Mci(), "close Drive"), 4);
}

}  // namespace
