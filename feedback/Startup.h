// The splash banner shown while the program starts: slightly translucent,
// with "Loading..." over the banner picture and a thin grey frame. It hides
// itself two seconds after its load and is not seen again.
#pragma once

#include "platform/controls.h"
#include "platform/form.h"
#include "platform/timer.h"

class Startup : public fw::Form {
 public:
  Startup();

  // Drawn in this order: picture, caption, frame.
  fw::Image Image1;
  fw::Label Label1;
  fw::Shape Shape1;
  fw::Timer Timer1;

 protected:
  void Form_Load() override;

 private:
  void Timer1_Timer();
};
