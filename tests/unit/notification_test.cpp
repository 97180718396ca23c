/*
 * Follows the Form1 notification through its life on the virtual clock: it appears at alpha 10,
 * climbs to 200, holds, fades back to 10 and unloads itself. The tests read its three phase
 * timers, its Amount text and the alpha history that the simulated window records. They also show
 * it again in mid-cycle and after its unload, hold a hotkey down, and take the layered-window call
 * away.
 */
#include "feedback/Form1.h"
#include "hotkeys/Hotkeys.h"
#include "platform/win32_values.h"
#include "tests/unit/fixture.h"

namespace {

class NotificationTest : public DorvoTest {
 protected:
  // Show takes no virtual time, so the name holds only when the clock has not moved since the
  // reset. The window record belongs to the simulated machine and can still be read after the form
  // has gone.
  static sim::Window& ShowAt0() {
    fw::Show<Form1>();
    return *sim::WindowOf(fw::Loaded<Form1>()->hWnd());
  }
  static int EnabledTimers(const Form1& form) {
    return form.Timer1.Enabled() + form.Timer2.Enabled() + form.Timer3.Enabled();
  }
};

// 20 values up and 19 down make 39. The peak of 200 appears once because the hold sets no alpha of
// its own.
std::vector<int> ExpectedCycle() {
  std::vector<int> alphas;
  for (int a = 10; a <= 200; a += 10) alphas.push_back(a);
  for (int a = 190; a >= 10; a -= 10) alphas.push_back(a);
  return alphas;
}

TEST_F(NotificationTest, FirstShownAlreadyTranslucentAndRoundCornered) {
  sim::Window& window = ShowAt0();
  EXPECT_TRUE(window.shownOnce);
  EXPECT_EQ(window.alphaWhenFirstShown, 10);
  EXPECT_TRUE(window.regionWhenFirstShown);
  ASSERT_EQ(sim::M().regions.size(), 1u);
  const sim::Region& region = sim::M().regions[0];
  EXPECT_EQ(
      (std::vector<int>{region.x1, region.y1, region.x2, region.y2, region.width, region.height}),
      (std::vector<int>{10, 18, 218, 213, 45, 45}));
  EXPECT_EQ(region.owner, window.handle);
  EXPECT_EQ(sim::CallsStartingWith("SetWindowRgn(1)").size(), 1u) << "redraw flag is true";
  EXPECT_FALSE(window.design.border);
  EXPECT_FALSE(window.design.showInTaskbar);
  EXPECT_TRUE(window.design.centred);
  EXPECT_EQ(window.design.backColor, 0u);
  EXPECT_EQ(sim::CallsStartingWith("LoadBitmap(203)").size(), 1u);
}

TEST_F(NotificationTest, OneCycleHas39StepsAndUnloadsAt2380Ms) {
  sim::Window& window = ShowAt0();
  Form1& form = *fw::Loaded<Form1>();
  // The form starts at 10 and gains 10 every 10 ms, so 19 steps bring it to 200 at 190 ms.
  sim::Advance(190);
  EXPECT_EQ(form.Amount.Text, "200");
  EXPECT_TRUE(form.Timer2.Enabled());
  EXPECT_EQ(EnabledTimers(form), 1);
  sim::Advance(1999);  // 2189 ms: still holding
  EXPECT_EQ(window.alpha, 200);
  EXPECT_TRUE(form.Timer2.Enabled());
  sim::Advance(1);  // 2190 ms: the hold ends
  EXPECT_TRUE(form.Timer3.Enabled());
  EXPECT_EQ(EnabledTimers(form), 1);
  sim::Advance(189);  // 2379 ms
  ASSERT_EQ(fw::Loaded<Form1>(), &form);
  // The fade sets 190 at 2200 ms and 20 at 2370 ms. The step to 10, at 2380 ms, also unloads the
  // form.
  EXPECT_EQ(form.Amount.Text, "20");
  sim::Advance(1);  // 2380 ms
  EXPECT_EQ(fw::Loaded<Form1>(), nullptr);
  EXPECT_TRUE(window.destroyed);
  EXPECT_EQ(window.alphaHistory, ExpectedCycle());
  EXPECT_TRUE(sim::M().regions[0].released);
  EXPECT_EQ(sim::RunningTimerCount(), 0);
}

TEST_F(NotificationTest, AShowInAnyPhaseRestartsNothing) {
  for (std::uint64_t showAt : {50u, 1000u, 2300u}) {
    sim::Reset();
    ShowAt0();
    sim::Advance(showAt);
    fw::Show<Form1>();
    // Stops at 2379 ms whatever showAt was. Had the second Show restarted a phase, the form would
    // still be loaded one millisecond later.
    sim::Advance(2380 - showAt - 1);
    EXPECT_NE(fw::Loaded<Form1>(), nullptr) << "shown again at " << showAt;
    sim::Advance(1);
    EXPECT_EQ(fw::Loaded<Form1>(), nullptr) << "shown again at " << showAt;
    EXPECT_EQ(sim::CallsStartingWith("CreateWindow(Form1)").size(), 1u);
  }
}

TEST_F(NotificationTest, AShowAfterTheUnloadStartsAFreshCycleFrom10) {
  ShowAt0();
  sim::Advance(2380);
  sim::Window& second = ShowAt0();
  EXPECT_EQ(fw::Loaded<Form1>()->Amount.Text, "10");
  EXPECT_EQ(second.alphaHistory, std::vector<int>{10});
  EXPECT_EQ(EnabledTimers(*fw::Loaded<Form1>()), 1);
}

TEST_F(NotificationTest, AHeldHotkeyGivesBackToBackCycles) {
  sim::SetCdrom('d');
  fw::Load<Hotkeys>();
  sim::KeyDown(w32::VK_F12);
  sim::Advance(1);     // shown at 1 ms
  sim::Advance(2380);  // the first cycle's last step, at 2381 ms, meets a poll
  const auto& windows = sim::M().windows;
  const auto first = std::find_if(windows.begin(), windows.end(), [](const sim::Window& w) {
    return std::string(w.design.name) == "Form1";
  });
  ASSERT_NE(first, windows.end());
  EXPECT_TRUE(first->destroyed);
  EXPECT_EQ(first->alphaHistory, ExpectedCycle());
  // Whichever of the two runs first, the next cycle starts within one poll.
  sim::Advance(1);
  ASSERT_NE(fw::Loaded<Form1>(), nullptr);
  EXPECT_EQ(sim::CallsStartingWith("CreateWindow(Form1)").size(), 2u);
}

TEST_F(NotificationTest, WithoutLayeredWindowsEveryStepIsReportedAndTheCycleStillEnds) {
  sim::M().missingEntryPoints = {"SetLayeredWindowAttributes"};
  sim::Window& window = ShowAt0();
  sim::Advance(2380);
  // One box for each of the 39 alpha steps: a failed call is reported, but the timers go on to the
  // next step.
  EXPECT_EQ(sim::M().messageBoxes.size(), 39u);
  EXPECT_EQ(window.alpha, -1);
  EXPECT_TRUE(window.destroyed);
}

}  // namespace
