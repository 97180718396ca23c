// The cost of the hotkey poll on Linux: a loop that wakes every period and
// reads F12 to F8 as the hotkey monitor does, for a number of seconds, then
// prints the CPU time the process used. The source is "raw" (XInput 2 raw
// events read without a request), "keymap" (one key-vector request to the
// X server per poll) or "none" (the same wake-ups, no key read).
//
//   key_poll_bench SOURCE SECONDS PERIOD_MS
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/services/keys.h"
#include "platform/win32_values.h"

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s raw|keymap|none SECONDS PERIOD_MS\n", argv[0]);
    return 2;
  }
  const char* source = argv[1];
  const double seconds = std::atof(argv[2]);
  const long periodNs = std::atol(argv[3]) * 1000000L;
  std::unique_ptr<services::KeyboardState> keys;
  if (std::strcmp(source, "none") != 0) {
    const bool keymap = std::strcmp(source, "keymap") == 0;
    keys = std::make_unique<services::KeyboardState>(
        nullptr, keymap ? services::KeySource::KeymapQueries : services::KeySource::RawEvents);
    if (keys->source() == services::KeySource::Off) {
      std::fprintf(stderr, "no keys: %s\n", keys->problem().c_str());
      return 1;
    }
  }

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long polls = static_cast<long>(seconds * 1e9 / static_cast<double>(periodNs));
  unsigned pressed = 0;
  for (long i = 0; i < polls; ++i) {
    next.tv_nsec += periodNs;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    if (keys) {
      for (int vk = w32::VK_F12; vk >= w32::VK_F8; --vk) pressed += keys->Query(vk) != 0 ? 1 : 0;
    }
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const double cpu = Seconds(after.ru_utime) - Seconds(before.ru_utime) + Seconds(after.ru_stime) -
                     Seconds(before.ru_stime);
  std::printf("source=%s polls=%ld period_ms=%ld cpu_ms=%.0f cpu_percent=%.3f keys_seen=%u\n",
              source, polls, periodNs / 1000000L, cpu * 1000.0, cpu * 100.0 / seconds, pressed);
  return 0;
}
