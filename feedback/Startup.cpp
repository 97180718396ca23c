#include "feedback/Startup.h"

#include "assets/resources.h"
#include "feedback/Module2.h"
#include "platform/win32_values.h"

namespace {

const platform::WindowDesign kDesign{
    .name = "Startup",
    .caption = "Form2",
    .width = 289,
    .height = 97,
    .border = false,
    .showInTaskbar = false,
    .centred = true,
};

constexpr std::uint32_t kGrey = w32::Rgb(128, 128, 128);
constexpr int kVerdana675PtPx = 9;  // 6.75 pt at 96 dots per inch

}  // namespace

Startup::Startup()
    : fw::Form(kDesign),
      Image1(*this, {-120, 0, 4500, 1500}, IDB_BANNER, fw::Image::Kind::Bitmap),
      Label1(*this, {120, 120, 4335, 255}, "Loading...", kGrey, "Verdana", kVerdana675PtPx),
      Shape1(*this, {0, 0, 4335, 1455}, kGrey),
      Timer1(*this, 2000, true, [this] { Timer1_Timer(); }) {}

void Startup::Form_Load() {
  // Before the banner is first shown, so it never appears fully opaque.
  Module2::SetWindowAlpha(hWnd(), 240);
}

void Startup::Timer1_Timer() {
  Hide();
  Timer1.SetEnabled(false);
}
