// What udev learnt of a drive's disc when the disc came: udev probes every
// medium as it arrives and keeps the result in its database, which libudev
// reads without opening the device (no spin-up, no read access needed).
// The properties used:
//
//   ID_CDROM=1                the device is a CD drive (cdrom_id)
//   ID_CDROM_MEDIA=1          it holds a disc
//   ID_CDROM_MEDIA_TRACK_COUNT_DATA
//                             the disc's data tracks (none on an audio CD)
//   ID_FS_TYPE                the file system the probe found
//   ID_FS_LABEL_ENC           its label, in blkid's encoding: the bytes of
//                             blkid's LABEL with every byte that is not a
//                             letter, a digit, one of "#+-.:=@_" or part of
//                             a well-formed UTF-8 character written as \xNN
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace services {

// The bytes of a value in blkid's encoding. An escape is a backslash, 'x'
// and two hexadecimal digits; a backslash that starts no escape stays as it
// is. The text ends at an escaped NUL, as blkid's own text would.
std::string DecodeUdevValue(const std::string& encoded);

// One property of a device in udev's database, or null where it has none.
using UdevProperty = std::function<const char*(const char* name)>;

// The label that a device's properties give: empty text for a drive with no
// disc or a disc with no data track; nothing where udev holds no answer (no
// probe of the medium is recorded) and the device must be read instead.
std::optional<std::string> LabelFromProperties(const UdevProperty& property);

// The label udev holds for the block device at path, or nothing where it
// holds none: path is no block device, udev has no database entry for it
// (no udev running), or the medium has not been probed.
std::optional<std::string> UdevLabel(const std::string& path);

}  // namespace services
