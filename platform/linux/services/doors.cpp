#include "platform/linux/services/doors.h"

#include <limits.h>  // <linux/cdrom.h> uses INT_MAX without including it
#include <linux/cdrom.h>

#include <cerrno>

#include "platform/linux/services/cdrom.h"

namespace services {

std::uint32_t ErrorForErrno(int error) {
  switch (error) {
    case ENOTTY:
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
      return mci::kUnsupportedFunction;
    case EBUSY:
    case EAGAIN:
    case ENOMEDIUM:
      return mci::kDeviceNotReady;
    default:
      return mci::kHardware;
  }
}

std::uint32_t MoveTray(const std::string& path, bool open) {
  Device device(path);
  if (!device.IsOpen()) return ErrorForErrno(device.error());
  const int result = open ? device.Request(CDROMEJECT, "CDROMEJECT")
                          : device.Request(CDROMCLOSETRAY, "CDROMCLOSETRAY");
  return result < 0 ? ErrorForErrno(device.error()) : 0;
}

bool TrayDrives::IsCdDrive(int drive) const {
  return !table_.paths[static_cast<std::size_t>(drive)].empty();
}

std::uint32_t TrayDrives::MoveDoor(int drive, bool open) {
  return MoveTray(table_.paths[static_cast<std::size_t>(drive)], open);
}

}  // namespace services
