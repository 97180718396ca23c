/*
 * Answers what label a disc has from udev's database. UdevLabel finds the device by number and
 * lends its property lookup to LabelFromProperties, which decides without touching libudev itself.
 * Empty text is a final answer, while nothing sends the caller elsewhere.
 */
#include "platform/linux/services/udev_media.h"

#include <libudev.h>

#include <cstring>

#include "platform/linux/services/mounts.h"

namespace services {
namespace {

// Takes either case, 'b' and 'B' both giving 11; -1 lets the decoder keep a malformed escape as
// plain text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Is(const char* value, const char* expected) {
  return value != nullptr && std::strcmp(value, expected) == 0;
}

// A count written in decimal that is above zero.
bool Positive(const char* value) {
  // Looks at digits without converting them, so a long number cannot overflow: "10" passes, "00"
  // and "2a" do not.
  if (value == nullptr || *value == '\0') return false;
  bool nonZero = false;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    nonZero = nonZero || *p != '0';
  }
  return nonZero;
}

}  // namespace

std::string DecodeUdevValue(const std::string& encoded) {
  std::string decoded;
  decoded.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x') {
      const int high = HexDigit(encoded[i + 2]);
      const int low = HexDigit(encoded[i + 3]);
      if (high >= 0 && low >= 0) {
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') break;
        decoded += byte;
        // With the loop's own step this passes all four characters: "a\x20b" becomes "a b".
        i += 3;
        continue;
      }
    }
    decoded += encoded[i];
  }
  return decoded;
}

std::optional<std::string> LabelFromProperties(const UdevProperty& property) {
  const bool cdDrive = Is(property("ID_CDROM"), "1");
  if (cdDrive && !Is(property("ID_CDROM_MEDIA"), "1")) return std::string();  // no disc
  const char* type = property("ID_FS_TYPE");
  if (type != nullptr && *type != '\0') {
    const char* label = property("ID_FS_LABEL_ENC");
    // A file system without a label is still an answer.
    return label != nullptr ? DecodeUdevValue(label) : std::string();
  }
  // udev probes a disc only for its data tracks: an audio or blank disc
  // has no file system to read.
  if (cdDrive && !Positive(property("ID_CDROM_MEDIA_TRACK_COUNT_DATA"))) return std::string();
  return std::nullopt;
}

std::optional<std::string> UdevLabel(const std::string& path) {
  const std::optional<dev_t> number = BlockDeviceNumber(path);
  if (!number) return std::nullopt;
  udev* context = udev_new();
  if (context == nullptr) return std::nullopt;
  std::optional<std::string> label;
  if (udev_device* device = udev_device_new_from_devnum(context, 'b', *number)) {
    if (udev_device_get_is_initialized(device) > 0) {
      // The property pointers belong to the device, so the label is copied out before the unref
      // below.
      label = LabelFromProperties(
          [device](const char* name) { return udev_device_get_property_value(device, name); });
    }
    udev_device_unref(device);
  }
  udev_unref(context);
  return label;
}

}  // namespace services
