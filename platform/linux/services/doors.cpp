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

std::uint32_t ErrorForAnswer(int answer, int error) {
  if (answer == 0) return 0;
  return answer < 0 ? ErrorForErrno(error) : mci::kDeviceNotReady;
}

std::uint32_t MoveTray(const std::string& path, bool open) {
  Device device(path);
  if (!device.IsOpen()) return ErrorForErrno(device.error());
  // udev locks the door of a drive with a disc in it; let go of that lock
  // first, as the system's eject command does. The kernel refuses an
  // ordinary user's unlock while another program holds the drive open (a
  // burner locks the door while it writes): that lock then stays, and the
  // drive refuses the eject below.
  if (open && device.IsBlockDevice()) device.Request(CDROM_LOCKDOOR, "CDROM_LOCKDOOR", 0);
  const int answer = open ? device.Request(CDROMEJECT, "CDROMEJECT")
                          : device.Request(CDROMCLOSETRAY, "CDROMCLOSETRAY");
  return ErrorForAnswer(answer, device.error());
}

bool TrayDrives::IsCdDrive(int drive) const {
  return !table_.paths[static_cast<std::size_t>(drive)].empty();
}

std::uint32_t TrayDrives::MoveDoor(int drive, bool open) {
  return MoveTray(table_.paths[static_cast<std::size_t>(drive)], open);
}

}  // namespace services
