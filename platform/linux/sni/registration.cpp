#include "platform/linux/sni/registration.h"

namespace sni {

unsigned Registration::Begin() {
  tries_ = 1;
  registered_ = false;
  return ++attempt_;
}

std::optional<std::chrono::milliseconds> Registration::Answered(unsigned attempt, bool failed) {
  if (attempt != attempt_) return std::nullopt;
  registered_ = !failed;
  if (!failed || tries_ >= kTries) return std::nullopt;
  // 1 s, 2 s, 4 s, 8 s: a watcher still starting gets some fifteen seconds.
  return kFirstWait * (1 << (tries_ - 1));
}

unsigned Registration::Retry() {
  ++tries_;
  return ++attempt_;
}

}  // namespace sni
