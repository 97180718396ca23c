// What it costs to learn whether a drive's disc is mounted before each
// eject, two ways: this process's mount table (/proc/self/mountinfo, by the
// device number), and asking udisks2 on the system bus (a connection and
// GetManagedObjects, as udisks::EjectDrive makes them, for a device it does
// not know so that nothing is unmounted).
//
//   dorvo_mounts_bench [ROUNDS]    # default 1000; bench/mounts/run.sh runs it
//
// prints one line per way: rounds, and the mean and slowest call in
// microseconds.
#include <sys/stat.h>

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/linux/services/mounts.h"
#include "platform/linux/services/udisks.h"

namespace {

void Measure(const char* way, int rounds, const std::function<void()>& call) {
  using Clock = std::chrono::steady_clock;
  double total = 0;
  double slowest = 0;
  for (int i = 0; i < rounds; ++i) {
    const Clock::time_point began = Clock::now();
    call();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - began).count();
    total += us;
    slowest = std::max(slowest, us);
  }
  std::printf("%-10s rounds=%d mean_us=%.1f max_us=%.1f\n", way, rounds, total / rounds, slowest);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
  struct stat root {};
  if (rounds <= 0 || stat("/", &root) != 0) return 2;
  std::size_t found = 0;
  Measure("mountinfo", rounds, [&] { found += services::MountPointsOf(root.st_dev).size(); });
  if (found == 0) return 1;  // the root file system must have been found
  Measure("udisks2", rounds, [] {
    if (services::udisks::EjectDrive("/dev/dorvo-bench-none") !=
        services::udisks::Outcome::kUnavailable) {
      std::exit(1);
    }
  });
  return 0;
}
