// When an item asks the watcher to take it (RegisterStatusNotifierItem):
// at once whenever a watcher takes the name, with or without a gap after
// the previous one, and whenever a host registers with the watcher; and
// again after the watcher answered with an error (a watcher that is still
// starting, as a restarted kded6 answered NoReply), a bounded number of
// times with growing waits between them.
//
// Each call carries the attempt number Begin or Retry gave it, so that the
// answer to a call made for an earlier watcher is told apart and dropped.
#pragma once

#include <chrono>
#include <optional>

namespace sni {

class Registration {
 public:
  // Calls per round: the first and the retries after it.
  static constexpr int kTries = 5;
  static constexpr std::chrono::milliseconds kFirstWait{1000};

  // A new round (a new watcher, a host registered): the attempt to make now.
  unsigned Begin();
  // The answer to an attempt. Returns how long to wait before the next
  // attempt; none when the watcher took the item, when the answer is for
  // an attempt other than the latest, or when the round's tries are spent.
  std::optional<std::chrono::milliseconds> Answered(unsigned attempt, bool failed);
  // The wait is over: the attempt to make now.
  unsigned Retry();

  bool Registered() const { return registered_; }
  // The round's calls so far.
  int Tries() const { return tries_; }

 private:
  unsigned attempt_ = 0;
  int tries_ = 0;
  bool registered_ = false;
};

}  // namespace sni
