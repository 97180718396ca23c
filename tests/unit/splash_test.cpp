/*
 * Runs the splash window on a simulated desktop and checks its opacity, its two-second life and
 * what it paints. Each test starts the program, then takes the loaded Startup form for its state
 * and the simulated window behind it for what the system saw. Time moves only through sim::Advance
 * and sim::Stall, so the results don't depend on real delays.
 */
#include "feedback/Startup.h"
#include "tests/unit/fixture.h"

namespace {

class SplashTest : public DorvoTest {};

TEST_F(SplashTest, ShownTranslucentThenHiddenAt2000MsForGood) {
  StartProgram();
  Startup& splash = *fw::Loaded<Startup>();
  sim::Window& window = *sim::WindowOf(splash.hWnd());
  EXPECT_EQ(window.alphaWhenFirstShown, 240);
  EXPECT_TRUE(splash.Visible());
  // 1999 + 1 lands exactly on 2000 ms, so a timer one millisecond short or long fails one of the
  // two checks.
  sim::Advance(1999);
  EXPECT_TRUE(splash.Visible());
  sim::Advance(1);
  EXPECT_FALSE(splash.Visible());
  EXPECT_FALSE(splash.Timer1.Enabled());
  sim::Advance(60000);
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(fw::Loaded<Startup>(), &splash) << "it stays loaded";
  EXPECT_EQ(sim::CallsStartingWith("ShowWindow(Startup)").size(), 1u);
}

TEST_F(SplashTest, DrawsTheBannerThenTheCaptionThenTheFrame) {
  StartProgram();
  const sim::Window& window = *sim::WindowOf(fw::Loaded<Startup>()->hWnd());
  EXPECT_FALSE(window.design.border);
  EXPECT_FALSE(window.design.showInTaskbar);
  EXPECT_EQ(window.design.width, 289);
  EXPECT_EQ(window.design.height, 97);
  const auto& drawn = window.host->NativeDrawables();
  ASSERT_EQ(drawn.size(), 3u);
  using Kind = platform::Drawable::Kind;
  EXPECT_EQ(drawn[0].kind, Kind::Picture);
  // The picture starts 8 pixels left of the window and ends at -8 + 300 = 292, past the 289-pixel
  // width, so no gap shows at either side.
  EXPECT_EQ((std::vector<int>{drawn[0].px.left, drawn[0].px.top, drawn[0].px.width}),
            (std::vector<int>{-8, 0, 300}));
  EXPECT_NE(drawn[0].picture, nullptr);
  EXPECT_EQ(drawn[1].kind, Kind::Text);
  EXPECT_EQ(drawn[1].text, "Loading...");
  EXPECT_EQ(drawn[1].color, 0x808080u);
  EXPECT_EQ(drawn[1].px.left, 8);
  EXPECT_EQ(drawn[2].kind, Kind::Frame);
  EXPECT_EQ(drawn[2].px.width, 289);
}

TEST_F(SplashTest, WorkThatHoldsTheThreadPastTwoSecondsKeepsTheBannerUntilItEnds) {
  StartProgram();
  Startup& splash = *fw::Loaded<Startup>();
  sim::Stall(3000);  // a handler keeps the thread busy: no event is delivered
  EXPECT_TRUE(splash.Visible());
  sim::Advance(0);  // the late tick comes as soon as the thread is free
  EXPECT_FALSE(splash.Visible());
}

}  // namespace
