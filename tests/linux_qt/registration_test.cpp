// When a tray item registers with the watcher again: the retries after
// refusals, their waits, their bound, and answers to calls made for an
// earlier watcher.
#include "platform/linux/sni/registration.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using std::chrono::milliseconds;

// One step: an answer to the attempt made `age` attempts ago (0: the
// latest), or a new round; and the wait it gives.
struct Step {
  enum Kind { Answer, NewRound } kind;
  bool failed = false;
  unsigned age = 0;
  std::optional<milliseconds> wait;
};

Step Failed(std::optional<milliseconds> wait, unsigned age = 0) {
  return {Step::Answer, true, age, wait};
}
Step Ok(unsigned age = 0) {
  return {Step::Answer, false, age, std::nullopt};
}
Step Round() {
  return {Step::NewRound, false, 0, std::nullopt};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  bool registered;
  int tries;
};

TEST(Registration, RetriesARefusalABoundedNumberOfTimes) {
  const Case cases[] = {
      {"taken at once", {Ok()}, true, 1},
      {"refused twice, then taken",
       {Failed(milliseconds(1000)), Failed(milliseconds(2000)), Ok()},
       true,
       3},
      {"refused every time: five calls in all, with growing waits",
       {Failed(milliseconds(1000)), Failed(milliseconds(2000)), Failed(milliseconds(4000)),
        Failed(milliseconds(8000)), Failed(std::nullopt)},
       false,
       5},
      {"a new watcher starts a new round",
       {Failed(milliseconds(1000)), Failed(milliseconds(2000)), Round(), Failed(milliseconds(1000)),
        Ok()},
       true,
       2},
      {"the old watcher's late refusal is dropped",
       {Round(), Failed(std::nullopt, 1), Ok()},
       true,
       1},
      {"the old watcher's late success does not count",
       {Failed(milliseconds(1000)), Round(), Ok(1)},
       false,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sni::Registration registration;
    std::vector<unsigned> attempts{registration.Begin()};
    for (const Step& step : c.steps) {
      if (step.kind == Step::NewRound) {
        attempts.push_back(registration.Begin());
        continue;
      }
      const unsigned attempt = attempts[attempts.size() - 1 - step.age];
      const std::optional<milliseconds> wait = registration.Answered(attempt, step.failed);
      EXPECT_EQ(wait, step.wait);
      if (wait) attempts.push_back(registration.Retry());
    }
    EXPECT_EQ(registration.Registered(), c.registered);
    EXPECT_EQ(registration.Tries(), c.tries);
  }
}

}  // namespace
