// The mount table's parser over arbitrary text, looked up for the device
// number the text's first line names (or 11:0, a CD drive's).
//
// Faults: a crash; a mount point longer than the field it was decoded
// from could be (decoding only shortens); a mount point with a character
// the kernel would have escaped left raw, when the text had no such raw
// character either.
#include <sys/sysmacros.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/linux/services/mounts.h"
#include "tests/fuzz/bus_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  unsigned majorNumber = 11, minorNumber = 0;
  std::sscanf(text.c_str(), "%*s %*s %u:%u", &majorNumber, &minorNumber);
  for (const std::string& point :
       services::MountPointsIn(text, makedev(majorNumber, minorNumber))) {
    if (point.size() > text.size()) fuzzing::Fault("a mount point longer than the table");
    if (point.find('\n') != std::string::npos && text.find("\\012") == std::string::npos) {
      fuzzing::Fault("a line break in a mount point the table did not escape");
    }
  }
  return 0;
}
