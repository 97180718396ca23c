/*
 * Shows a picture that fades in, holds and fades out, driven by three timers that hand over to one
 * another: Timer1 raises the alpha, Timer2 waits, Timer3 lowers it and unloads the form. Both
 * fades go through StepAlpha, which keeps the alpha as text in Amount.
 */
#include "feedback/Form1.h"

#include "assets/resources.h"
#include "feedback/Module2.h"
#include "platform/api.h"
#include "platform/convert.h"

namespace {

const platform::WindowDesign kDesign{
    .name = "Form1",
    .caption = "Form1",
    .width = 293,
    .height = 267,
    .border = false,
    .showInTaskbar = false,
    .centred = true,
    .backColor = 0x000000,
};

constexpr platform::Rect kPicture{120, 120, 3465, 3330};  // 8, 8, 231 x 222 px

}  // namespace

Form1::Form1()
    : fw::Form(kDesign),
      Image1(*this, kPicture, IDB_EJECT, fw::Image::Kind::Bitmap),
      Timer1(*this, 10, false, [this] { Timer1_Timer(); }),
      Timer2(*this, 2000, false, [this] { Timer2_Timer(); }),
      Timer3(*this, 10, false, [this] { Timer3_Timer(); }) {}

void Form1::Form_Load() {
  // Runs before the window is shown: it appears at alpha 10, already round.
  Module2::SetWindowAlpha(hWnd(), fw::TextToInteger(Amount.Text));
  Timer1.SetEnabled(true);
  platform::Hrgn region = api::CreateRoundRectRgn(10, 18, 218, 213, 45, 45);
  // The window owns the region from here on and frees it itself.
  api::SetWindowRgn(hWnd(), region, 1);
}

const std::string& Form1::StepAlpha(double delta) {
  Amount.Text = fw::NumberToText(fw::TextToNumber(Amount.Text) + delta);
  Module2::SetWindowAlpha(hWnd(), fw::TextToInteger(Amount.Text));
  return Amount.Text;
}

void Form1::Timer1_Timer() {
  // From "10" the text reads "20", "30" and so on, reaching "200" on the nineteenth tick. The
  // match is on exact text, so a start or step that skips 200 would leave Timer1 running.
  if (StepAlpha(+10) == "200") {
    Timer2.SetEnabled(true);
    Timer1.SetEnabled(false);
  }
}

void Form1::Timer2_Timer() {
  Timer3.SetEnabled(true);
  Timer2.SetEnabled(false);
}

void Form1::Timer3_Timer() {
  if (StepAlpha(-10) == "10") {
    Timer3.SetEnabled(false);
    Hide();
    fw::Unload<Form1>();
  }
}
