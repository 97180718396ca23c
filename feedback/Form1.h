// The eject notification: a borderless, round-cornered eject picture in the
// middle of the screen that fades in, holds for two seconds, fades out and
// unloads itself. The current alpha is kept as text in Amount; the phase is
// whichever of the three timers is enabled.
#pragma once

#include "platform/controls.h"
#include "platform/form.h"
#include "platform/timer.h"

class Form1 : public fw::Form {
 public:
  Form1();

  fw::Image Image1;
  fw::TextBox Amount{"10"};
  fw::Timer Timer1;  // fade in, 10 ms
  fw::Timer Timer2;  // hold, 2000 ms
  fw::Timer Timer3;  // fade out, 10 ms

 protected:
  void Form_Load() override;

 private:
  void Timer1_Timer();
  void Timer2_Timer();
  void Timer3_Timer();
  // Moves Amount by delta, applies it and returns the new text.
  const std::string& StepAlpha(double delta);
};
