// What each source says of a drive's label, for the real-drive tests: for
// each path given, a line "udev HEX" with the bytes of the label udev holds
// (or "udev none" where it holds nothing) and a line "read HEX" with those
// read from the device.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/linux/services/labels.h"
#include "platform/linux/services/udev_media.h"

namespace {

std::string HexOf(const std::string& text) {
  std::string hex;
  for (const char c : text) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
    hex += byte;
  }
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::optional<std::string> known = services::UdevLabel(argv[i]);
    std::printf("udev %s\n", known ? HexOf(*known).c_str() : "none");
    std::printf("read %s\n", HexOf(services::ReadLabel(argv[i])).c_str());
  }
  return 0;
}
