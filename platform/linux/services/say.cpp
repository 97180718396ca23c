/*
 * Writes messages for the user to standard error and remembers, for the whole process, which kinds
 * were already said.
 */
#include "platform/linux/services/say.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/linux/trace.h"

namespace services {

void Say(const std::string& line) {
  std::fprintf(stderr, "dorvo: %s\n", trace::Visible(line).c_str());
  std::fflush(stderr);
}

void SayOnce(const std::string& kind, const std::string& line) {
  static std::mutex mutex;
  static std::set<std::string> said;
  bool first = false;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    first = said.insert(kind).second;
  }
  // The lock is released by now, so slow output blocks no other caller.
  trace::Note(line);
  if (first) Say(line);
}

}  // namespace services
