/*
 * Checks Module2::SetWindowAlpha against simulated windows. The fixture loads a bare, borderless
 * form and hands out the simulator's record of its window; a test calls the function on that
 * window's handle, then reads back the recorded style, opacity and message boxes. The cases cover
 * accepted values, values out of range, a missing system function and a handle whose form is gone.
 */
#include "feedback/Module2.h"
#include "platform/form.h"
#include "tests/unit/fixture.h"

namespace {

class Plain : public fw::Form {
 public:
  Plain()
      : fw::Form({.name = "Plain",
                  .caption = "",
                  .width = 10,
                  .height = 10,
                  .border = false,
                  .showInTaskbar = false,
                  .centred = false}) {}
};

class TranslucencyTest : public DorvoTest {
 protected:
  sim::Window& Window() { return *sim::WindowOf(fw::Load<Plain>().hWnd()); }
};

TEST_F(TranslucencyTest, AnyAlphaFromZeroTo255MakesTheWindowLayeredWithThatAlpha) {
  for (std::int16_t alpha : {0, 10, 200, 255}) {
    // A fresh simulator for each value, so neither the style nor a message box carries over from
    // the previous pass.
    sim::Reset();
    sim::Window& window = Window();
    window.exStyle = 0x100;  // other extended styles stay as they are
    Module2::SetWindowAlpha(window.handle, alpha);
    // The layered bit 0x80000 joins the 0x100 already there, which gives 0x80100.
    EXPECT_EQ(window.exStyle, 0x80100);
    EXPECT_EQ(window.alpha, alpha);
    EXPECT_EQ(window.layeredFlags, 2u) << "alpha only, no colour key";
    EXPECT_EQ(window.colorKey, 0x00FFFFu);
    EXPECT_TRUE(sim::M().messageBoxes.empty());
  }
}

TEST_F(TranslucencyTest, AnAlphaOutOfRangeReportsAnOverflowAndLeavesTheOpacity) {
  for (std::int16_t alpha : {256, 300, -1}) {
    sim::Reset();
    sim::Window& window = Window();
    // A valid call first sets the opacity to 100, the value the refused call has to leave alone.
    Module2::SetWindowAlpha(window.handle, 100);
    Module2::SetWindowAlpha(window.handle, alpha);
    EXPECT_EQ(window.alpha, 100) << alpha;
    EXPECT_EQ(window.exStyle & 0x80000, 0x80000);
    ASSERT_EQ(sim::M().messageBoxes.size(), 1u);
    EXPECT_EQ(sim::M().messageBoxes[0], "Arithmetic overflow Source : Dorvo");
    // sizeof counts the terminating NUL, so one less strips exactly the prefix.
    EXPECT_EQ(sim::CallsStartingWith("MessageBox(")[0].substr(sizeof "MessageBox(" - 1),
              "Arithmetic overflow Source : Dorvo,Dorvo)");
  }
}

TEST_F(TranslucencyTest, AMissingEntryPointIsReportedOnEveryCallAndTheWindowStaysOpaque) {
  sim::M().missingEntryPoints = {"SetLayeredWindowAttributes"};
  sim::Window& window = Window();
  Module2::SetWindowAlpha(window.handle, 10);
  Module2::SetWindowAlpha(window.handle, 20);
  // -1 is what the record holds while no alpha has been applied.
  EXPECT_EQ(window.alpha, -1);
  ASSERT_EQ(sim::M().messageBoxes.size(), 2u);
  const std::string& report = sim::M().messageBoxes[0];
  EXPECT_NE(report.find("SetLayeredWindowAttributes"), std::string::npos);
  EXPECT_NE(report.find("user32"), std::string::npos);
  EXPECT_TRUE(report.ends_with(" Source : Dorvo"));
}

TEST_F(TranslucencyTest, AStaleWindowHandleIsIgnoredSilently) {
  Plain& plain = fw::Load<Plain>();
  const platform::Hwnd stale = plain.hWnd();
  fw::Unload<Plain>();
  Module2::SetWindowAlpha(stale, 100);
  EXPECT_TRUE(sim::M().messageBoxes.empty());
  EXPECT_EQ(sim::WindowOf(stale)->alpha, -1);
}

}  // namespace
