// Tells when the disc in a drive may have come, changed or gone, for panels
// that keep the menu they fetched: udev's events for the drives' block
// devices (sent once udev has probed the new medium, so its database already
// holds the new label), and for drives that are disc image files, a change
// of the file: written anew in place, or replaced (a new file under the
// name, so its folder is watched too). Changes that come together are
// reported once, a moment after the last.
#pragma once

#include <sys/types.h>

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/services/drives.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace services {

class MediaWatch : public QObject {
 public:
  static constexpr int kSettleMs = 300;

  MediaWatch(const DriveTable& table, std::function<void()> changed);
  ~MediaWatch() override;
  MediaWatch(const MediaWatch&) = delete;
  MediaWatch& operator=(const MediaWatch&) = delete;

 private:
  // What is known of an image file: a new file, or new content, changes it.
  struct Stamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long seconds = 0, nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Image {
    std::string path;
    Stamp stamp;
  };

  static Stamp StampOf(const std::string& path);
  void WatchUdev(const std::vector<dev_t>& devices);
  void TakeUdevEvents();
  void Watch(const Image& image);
  void Settled();

  std::function<void()> changed_;
  std::vector<dev_t> devices_;  // the drives' block device numbers
  std::vector<Image> images_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  QFileSystemWatcher files_;
  QTimer settle_;
  bool deviceChanged_ = false;
};

}  // namespace services
