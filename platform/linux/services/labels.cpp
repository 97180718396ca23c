#include "platform/linux/services/labels.h"

#include <blkid/blkid.h>
#include <limits.h>  // <linux/cdrom.h> uses INT_MAX without including it
#include <linux/cdrom.h>

#include <optional>

#include "platform/backend.h"
#include "platform/drive_letter.h"
#include "platform/linux/services/cdrom.h"
#include "platform/linux/services/udev_media.h"
#include "platform/linux/trace.h"

namespace services {
namespace {

// Whether a block device may be probed: a drive answers with its state, and
// only a drive with a disc in it is read. A device that is no CD drive
// refuses the request and is probed like any other.
bool HoldsDisc(Device& device) {
  if (!device.IsBlockDevice()) return true;
  const int status = device.Request(CDROM_DRIVE_STATUS, "CDROM_DRIVE_STATUS", CDSL_CURRENT);
  return status < 0 || status == CDS_DISC_OK;
}

std::string Probe(int fd) {
  blkid_probe probe = blkid_new_probe();
  if (probe == nullptr) return {};
  std::string label;
  if (blkid_probe_set_device(probe, fd, 0, 0) == 0 &&
      blkid_probe_enable_superblocks(probe, 1) == 0 &&
      blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL) == 0 &&
      blkid_do_safeprobe(probe) == 0) {
    const char* value = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 && value != nullptr) {
      label = value;  // length counts the terminating NUL
    }
  }
  blkid_free_probe(probe);
  return label;
}

LabelPrefetch* g_prefetch = nullptr;

const char* SourceName(LabelSource source) {
  switch (source) {
    case LabelSource::kUdev:
      return "udev";
    case LabelSource::kRead:
      return "read";
    default:
      return "none";
  }
}

}  // namespace

std::string ReadLabel(const std::string& path) {
  Device device(path);
  if (!device.IsOpen() || !HoldsDisc(device)) return {};
  return Probe(device.fd());
}

std::optional<Label> KnownLabel(const std::string& path) {
  std::optional<std::string> known = UdevLabel(path);
  if (!known) return std::nullopt;
  // udev learns that a disc has gone only when the kernel reports it, and
  // the kernel does not while a tray opened from outside stays open: a drive
  // that udev says holds a labelled disc is asked whether it still does, a
  // request that reads nothing from the disc.
  if (!known->empty()) {
    Device device(path);
    if (device.IsOpen() && !HoldsDisc(device)) known->clear();
  }
  return Label{std::move(*known), LabelSource::kUdev};
}

Label LabelAt(const std::string& path) {
  if (std::optional<Label> known = KnownLabel(path)) return std::move(*known);
  return {ReadLabel(path), LabelSource::kRead};
}

std::string LabelOf(const DriveTable& table, const std::string& letterColon) {
  const int index = platform::DriveIndexOfName(letterColon);
  if (index < 0 || table.paths[static_cast<std::size_t>(index)].empty()) return {};
  const auto at = static_cast<std::size_t>(index);
  Label label;
  const bool prefetched = g_prefetch != nullptr && g_prefetch->Take(table, at, label);
  if (!prefetched) label = LabelAt(table.paths[at]);
  trace::Note("label of " + table.paths[at] + " from " + SourceName(label.source) +
              (prefetched ? " (fetched ahead)" : ""));
  return label.text;
}

LabelPrefetch::LabelPrefetch(const DriveTable& table) : table_(&table), previous_(g_prefetch) {
  trace::Note("labels fetched ahead");
  for (std::size_t i = 0; i < table.paths.size(); ++i) {
    const std::string& path = table.paths[i];
    if (path.empty()) continue;
    // Each drive on a thread of its own, udev's database included, so that
    // the menu is built meanwhile and waits only where a label is not there
    // yet: for the slowest drive, not for all of them in turn.
    labels_[i] = std::async(std::launch::async, LabelAt, path);
  }
  g_prefetch = this;
}

LabelPrefetch::~LabelPrefetch() {
  g_prefetch = previous_;
}

bool LabelPrefetch::Take(const DriveTable& table, std::size_t index, Label& label) {
  if (&table != table_ || index >= labels_.size() || !labels_[index].valid()) return false;
  label = labels_[index].get();
  return true;
}

}  // namespace services

namespace platform {

std::string VolumeLabel(const std::string& letterColon) {
  // A disc's label is outside text: on the screen too, no control
  // character of it shows as it is.
  const std::string label = trace::Visible(services::LabelOf(services::Drives(), letterColon));
  trace::Note("VolumeLabel(" + letterColon + ")=" + trace::Quoted(label.c_str()));
  return label;
}

}  // namespace platform
