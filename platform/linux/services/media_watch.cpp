#include "platform/linux/services/media_watch.h"

#include <libudev.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>

#include "platform/linux/services/mounts.h"
#include "platform/linux/trace.h"

namespace services {

MediaWatch::MediaWatch(const DriveTable& table, std::function<void()> changed)
    : changed_(std::move(changed)) {
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, [this] { Settled(); });
  std::vector<dev_t> devices;
  for (const std::string& path : table.paths) {
    if (path.empty()) continue;
    if (const std::optional<dev_t> number = BlockDeviceNumber(path)) {
      devices.push_back(*number);
      continue;
    }
    struct stat status {};
    // A device node that is missing now is no image; anything else may
    // become one.
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) continue;
    images_.push_back({path, StampOf(path)});
  }
  for (const Image& image : images_) Watch(image);
  connect(&files_, &QFileSystemWatcher::fileChanged, this, [this] { settle_.start(kSettleMs); });
  connect(&files_, &QFileSystemWatcher::directoryChanged, this,
          [this] { settle_.start(kSettleMs); });
  if (!devices.empty()) WatchUdev(devices);
}

MediaWatch::~MediaWatch() {
  delete notifier_;
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_unref(udev_);
}

MediaWatch::Stamp MediaWatch::StampOf(const std::string& path) {
  struct stat status {};
  Stamp stamp;
  if (stat(path.c_str(), &status) != 0) return stamp;
  stamp.exists = true;
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = static_cast<unsigned long long>(status.st_size);
  stamp.seconds = status.st_mtim.tv_sec;
  stamp.nanoseconds = status.st_mtim.tv_nsec;
  return stamp;
}

void MediaWatch::Watch(const Image& image) {
  const QString path = QString::fromStdString(image.path);
  // The watch on a file ends when the file is removed or replaced: it is
  // set again each time. The folder's watch sees a file put in its place.
  if (image.stamp.exists && !files_.files().contains(path)) files_.addPath(path);
  const QString folder = QFileInfo(path).absolutePath();
  if (!files_.directories().contains(folder) && QFileInfo(folder).isDir()) files_.addPath(folder);
}

void MediaWatch::WatchUdev(const std::vector<dev_t>& devices) {
  udev_ = udev_new();
  if (udev_ == nullptr) return;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (monitor_ == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", "disk") < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    trace::Note("media watch: no udev monitor");
    return;
  }
  devices_ = devices;
  notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { TakeUdevEvents(); });
}

void MediaWatch::TakeUdevEvents() {
  // libudev takes only messages from udev itself (the sender's credentials)
  // and checks their form; what a device's event says is checked here.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const dev_t number = udev_device_get_devnum(device);
    const char* action = udev_device_get_action(device);
    const bool ours = std::find(devices_.begin(), devices_.end(), number) != devices_.end();
    if (ours && action != nullptr &&
        (std::strcmp(action, "change") == 0 || std::strcmp(action, "add") == 0 ||
         std::strcmp(action, "remove") == 0)) {
      const char* name = udev_device_get_sysname(device);
      trace::Note(std::string("media watch: udev ") + action + " " +
                  (name != nullptr ? name : "?"));
      deviceChanged_ = true;
      settle_.start(kSettleMs);
    }
    udev_device_unref(device);
  }
}

void MediaWatch::Settled() {
  bool changed = deviceChanged_;
  deviceChanged_ = false;
  for (Image& image : images_) {
    const Stamp now = StampOf(image.path);
    if (!(now == image.stamp)) {
      trace::Note("media watch: image " + image.path + " changed");
      image.stamp = now;
      changed = true;
    }
    Watch(image);
  }
  if (changed) changed_();
}

}  // namespace services
