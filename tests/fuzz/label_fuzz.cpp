// Disc labels from arbitrary bytes: the bytes as a disc image (at the
// image's start, or where ISO 9660 keeps its volume descriptors, 32 KiB in,
// chosen by the first byte) read with ReadLabel through libblkid, as a
// drive's disc or an image file is; then the label as the menu's text
// takes it. The text conversion is also given the raw bytes, since a label
// may hold whatever a disc's author wrote.
//
// Faults: a crash; text that decodes and does not come back byte for byte
// from UTF-16; decoded text of more UTF-16 units than it had bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/linux/services/labels.h"
#include "tests/fuzz/bus_peer.h"

namespace {

constexpr off_t kDescriptors = 16 * 2048;  // ISO 9660's system area comes first

void CheckText(const std::string& text) {
  const std::u16string wide = platform::TextToUtf16(text);
  if (wide.size() > text.size()) fuzzing::Fault("more UTF-16 units than bytes");
  if (!wide.empty() && platform::Utf16ToText(wide) != text) {
    fuzzing::Fault("text did not come back from UTF-16 as it was");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  CheckText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

  static const int fd = memfd_create("disc", 0);
  if (fd < 0) fuzzing::Fault("no memory file for the image");
  const off_t at = (data[0] & 1) != 0 ? kDescriptors : 0;
  if (ftruncate(fd, 0) != 0 || ftruncate(fd, at + static_cast<off_t>(size - 1)) != 0 ||
      pwrite(fd, data + 1, size - 1, at) != static_cast<ssize_t>(size - 1)) {
    fuzzing::Fault("the image could not be written");
  }
  const std::string label = services::ReadLabel("/proc/self/fd/" + std::to_string(fd));
  CheckText(label);
  return 0;
}
