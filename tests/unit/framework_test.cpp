/*
 * Pins down the rules of the fw framework: when timers fire, how forms load, unload and end the
 * program, and how text and numbers are converted. The timer and form tests load TickForm, whose
 * timer adds one to ticks, and move the virtual clock by hand so that they can assert single
 * milliseconds.
 */
#include <stdexcept>

#include "platform/controls.h"
#include "platform/convert.h"
#include "platform/events.h"
#include "platform/form.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "tests/unit/fixture.h"

namespace {

// A form with one timer that counts its ticks, for the framework's rules.
class TickForm : public fw::Form {
 public:
  // The timer is created disabled, so each test chooses the moment at which the 1000 ms countdown
  // begins.
  TickForm()
      : fw::Form({.name = "TickForm",
                  .caption = "",
                  .width = 10,
                  .height = 10,
                  .border = false,
                  .showInTaskbar = false,
                  .centred = false}),
        Ticker(*this, 1000, false, [this] { ++ticks; }) {}
  fw::Timer Ticker;
  int ticks = 0;
  bool unloadInMouseMove = false;
  int afterUnload = 0;

 protected:
  void Form_MouseMove(std::int16_t, std::int16_t, float, float) override {
    if (!unloadInMouseMove) return;
    fw::Unload<TickForm>();
    afterUnload = 42;  // the object must still be alive here
  }
};

class FrameworkTest : public DorvoTest {};

TEST_F(FrameworkTest, TimerFiresOnlyOnceItsIntervalHasRunFromEnabling) {
  TickForm& form = fw::Load<TickForm>();
  // These 500 ms pass while the timer is off and must not count: the first tick is due at 1500 ms,
  // not at 1000.
  sim::Advance(500);
  form.Ticker.SetEnabled(true);
  sim::Advance(999);
  EXPECT_EQ(form.ticks, 0);
  sim::Advance(1);
  EXPECT_EQ(form.ticks, 1);
  sim::Advance(1000);
  EXPECT_EQ(form.ticks, 2);
}

TEST_F(FrameworkTest, EnablingAnEnabledTimerKeepsItsCountdown) {
  TickForm& form = fw::Load<TickForm>();
  form.Ticker.SetEnabled(true);
  sim::Advance(700);
  form.Ticker.SetEnabled(true);
  // 700 + 300 completes the first countdown. A restarted one would be due only at 1700 ms.
  sim::Advance(300);
  EXPECT_EQ(form.ticks, 1) << "re-enabling restarted the countdown";
}

TEST_F(FrameworkTest, ReEnablingAStoppedTimerStartsAFreshCountdown) {
  TickForm& form = fw::Load<TickForm>();
  form.Ticker.SetEnabled(true);
  sim::Advance(700);
  // Stopping throws away the 700 ms already counted, so the next tick comes a full 1000 ms after
  // the timer is enabled again.
  form.Ticker.SetEnabled(false);
  form.Ticker.SetEnabled(true);
  sim::Advance(999);
  EXPECT_EQ(form.ticks, 0);
  sim::Advance(1);
  EXPECT_EQ(form.ticks, 1);
}

TEST_F(FrameworkTest, NoTimerEventIsDeliveredWhileTheMessageBoxIsOpen) {
  TickForm& form = fw::Load<TickForm>();
  form.Ticker.SetEnabled(true);
  // The handler runs while the box is open and lets five whole intervals pass there.
  sim::M().onMessageBox = [](const std::string&) { sim::Advance(5000); };
  fw::MsgBox("report");
  EXPECT_EQ(form.ticks, 0);
  sim::M().onMessageBox = nullptr;
  sim::Advance(1000);
  // One tick, not six: the intervals that ended behind the box are not made up afterwards.
  EXPECT_EQ(form.ticks, 1);
}

TEST_F(FrameworkTest, UnloadingItsOwnFormInsideAnEventKeepsTheObjectUntilTheEventEnds) {
  TickForm& form = fw::Load<TickForm>();
  form.unloadInMouseMove = true;
  sim::Window* window = sim::WindowOf(form.hWnd());
  window->host->NativeMouseMove(0);  // the address sanitizer checks the write
  EXPECT_EQ(fw::Loaded<TickForm>(), nullptr);
  EXPECT_TRUE(window->destroyed);
  EXPECT_EQ(sim::RunningTimerCount(), 0);
}

TEST_F(FrameworkTest, TheProgramEndsWhenTheLastFormIsUnloaded) {
  fw::Load<TickForm>();
  EXPECT_FALSE(sim::M().quitRequested);
  fw::Unload<TickForm>();
  EXPECT_TRUE(sim::M().quitRequested);
  EXPECT_EQ(sim::M().livePictures, 0);
}

TEST_F(FrameworkTest, ShowLoadsOnceAndAReloadStartsFromTheDesignValues) {
  fw::Show<TickForm>();
  TickForm* first = fw::Loaded<TickForm>();
  // Marks this instance, so that the zero read after the reload proves that no state was carried
  // over.
  first->ticks = 7;
  fw::Show<TickForm>();
  EXPECT_EQ(fw::Loaded<TickForm>(), first);
  EXPECT_EQ(sim::CallsStartingWith("CreateWindow(TickForm)").size(), 1u);
  fw::Unload<TickForm>();
  fw::Load<TickForm>();
  EXPECT_EQ(fw::Loaded<TickForm>()->ticks, 0);
  EXPECT_FALSE(fw::Loaded<TickForm>()->Visible());
}

TEST_F(FrameworkTest, ListBoxInsertsAtAPositionAndReadsEmptyPastTheEnd) {
  fw::ListBox list;
  list.AddItem("d", 0);
  // Inserting at 0 again pushes "d" down to position 1.
  list.AddItem("f", 0);
  EXPECT_EQ(list.List(0), "f");
  EXPECT_EQ(list.List(1), "d");
  EXPECT_EQ(list.List(2), "");
  EXPECT_EQ(list.List(-1), "");
}

TEST_F(FrameworkTest, AStalledTimerFiresOnceAndCountsItsNextIntervalFromThatTick) {
  TickForm& form = fw::Load<TickForm>();
  form.Ticker.SetEnabled(true);
  sim::Stall(5500);  // five periods pass while the thread is busy
  sim::Advance(0);
  EXPECT_EQ(form.ticks, 1) << "missed periods were replayed";
  // The late tick came at 5500 ms, so the next is due at 6500 and not at 6000, where the old
  // rhythm would have put it.
  sim::Advance(999);
  EXPECT_EQ(form.ticks, 1);
  sim::Advance(1);
  EXPECT_EQ(form.ticks, 2);
}

TEST_F(FrameworkTest, ProperCaseStartsWordsOnlyAfterWhiteSpace) {
  // A capital follows white space and NUL, but not "_", "-", "&" or a digit: "2PAC" becomes
  // "2pac". The NUL case passes its length because a plain literal would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"MY MUSIC", "My Music"},
      {"MY_MUSIC", "My_music"},
      {"AUDIO CD", "Audio Cd"},
      {"x-ray 2PAC", "X-ray 2pac"},
      {"a\tb\nc\vd\fe\rf", "A\tB\nC\vD\fE\rF"},
      {"", ""},
      {"r&b", "R&b"},
      // Windows-1252 letters beyond ASCII: \xC9T\xC9 is "ÉTÉ", \x8A \x9A is Š š,
      // \xFF is ÿ (capital \x9F). The micro sign \xB5 and the florin \x83 keep
      // their case: their capitals are not in the code page.
      {"\xC9T\xC9", "\xC9t\xE9"},
      {"\xFF\xFF \x8A\x8A", "\x9F\xFF \x8A\x9A"},
      {"\xB5S \xB5 \x83X", "\xB5s \xB5 \x83x"},
      {"STRA\xDF\xC9", "Stra\xDF\xE9"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fw::ProperCase(in), out) << in;
}

TEST_F(FrameworkTest, ConversionsRoundTiesToEvenAndOverflowInsteadOfWrapping) {
  // Both values are ties and go to the even neighbour: 2.5 down to 2, 3.5 up to 4.
  EXPECT_EQ(fw::ToInteger(2.5), 2);
  EXPECT_EQ(fw::ToInteger(3.5), 4);
  EXPECT_EQ(fw::TextToInteger("200"), 200);
  EXPECT_EQ(fw::NumberToText(10.0 + 10), "20");
  EXPECT_EQ(fw::NumberToText(-10), "-10");
  EXPECT_EQ(fw::NumberToText(0), "0");
  EXPECT_EQ(fw::NumberToText(2.5), "2.5");
  EXPECT_EQ(fw::TextToNumber(" 190 "), 190);
  EXPECT_EQ(fw::TextToNumber("-2.5"), -2.5);
  // Spaces around a number are accepted, as " 190 " shows above. A space inside it, an exponent,
  // or a sign or point without digits is refused.
  for (const char* bad : {"ten", "", "-", "1 0", "1e3", "."}) {
    EXPECT_THROW(fw::TextToNumber(bad), fw::Failure) << bad;
  }
  // 32768 is one more than a signed 16-bit integer can hold.
  EXPECT_THROW(fw::ToInteger(32768), fw::Failure);
  EXPECT_EQ(fw::ToByte(255), 255);
  EXPECT_THROW(fw::ToByte(256), fw::Failure);
  EXPECT_THROW(fw::ToByte(-1), fw::Failure);
}

}  // namespace
