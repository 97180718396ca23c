// Volume labels of discs in drives and of disc images, as UTF-8, or empty
// text when there is no disc, no label, or the label cannot be read. A
// drive's label is taken from udev's database where udev has probed the
// disc (udev_media.h), and read from the device with libblkid (ISO 9660,
// Joliet, UDF) only where udev holds nothing for it; both give blkid's
// LABEL, so a disc shows the same text either way.
#pragma once

#include <array>
#include <future>
#include <optional>
#include <string>

#include "platform/linux/services/drives.h"

namespace services {

// The label of the disc in the device at path, or of the image file there,
// read from it. A drive whose tray is open or that holds no disc answers at
// once.
std::string ReadLabel(const std::string& path);

// Where a label came from.
enum class LabelSource { kNone, kUdev, kRead };

struct Label {
  std::string text;
  LabelSource source = LabelSource::kNone;
};

// The label udev holds for the disc at path, or nothing where it holds
// none. A drive udev says holds a labelled disc is asked whether it still
// does (its tray may have been opened since), which reads nothing.
std::optional<Label> KnownLabel(const std::string& path);

// The label of the disc at path: from udev, or read where udev holds none.
Label LabelAt(const std::string& path);

// The label of the disc in the drive given as letter and colon ("D:").
std::string LabelOf(const DriveTable& table, const std::string& letterColon);

// The labels of all drives of a table, fetched at once while it lives: the
// drives that must be read are read side by side, so that a menu waits for
// the slowest drive rather than for all of them in turn. While it lives,
// LabelOf answers each of its drives once from it; prefetches nest, the
// latest answering.
class LabelPrefetch {
 public:
  explicit LabelPrefetch(const DriveTable& table);
  ~LabelPrefetch();
  LabelPrefetch(const LabelPrefetch&) = delete;
  LabelPrefetch& operator=(const LabelPrefetch&) = delete;

  // The label fetched for the drive at index, once; afterwards, or for a
  // drive it did not fetch, nothing.
  bool Take(const DriveTable& table, std::size_t index, Label& label);

 private:
  const DriveTable* table_;
  std::array<std::future<Label>, 26> labels_;
  LabelPrefetch* previous_;
};

}  // namespace services
