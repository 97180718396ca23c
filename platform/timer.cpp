#include "platform/timer.h"

#include "platform/events.h"
#include "platform/form.h"

namespace fw {

Timer::Timer(Form& owner, std::uint32_t intervalMs, bool enabled, std::function<void()> onTimer)
    : owner_(owner), interval_(intervalMs), enabled_(enabled), onTimer_(std::move(onTimer)) {
  owner_.timers_.push_back(this);
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;  // an enabled timer keeps its countdown
  enabled_ = enabled;
  if (owner_.native_ == nullptr) return;
  if (enabled_) {
    platform::StartNativeTimer(owner_.native_, Id(), interval_);
  } else {
    platform::StopNativeTimer(owner_.native_, Id());
  }
}

void Timer::Start() {
  if (enabled_) platform::StartNativeTimer(owner_.native_, Id(), interval_);
}

void Timer::Tick() {
  // A tick already queued when the timer was stopped, or one that falls
  // while the error report is open, is not delivered.
  if (!enabled_ || MessageBoxOpen()) return;
  onTimer_();
}

}  // namespace fw
