// Drive doors moved through the kernel's cdrom requests (CDROMEJECT,
// CDROMCLOSETRAY), for the multimedia service's "set ... door" commands.
// The device is opened for each movement and closed again at once.
//
// Only an answer of 0 means the door moved. A drive that refuses (a locked
// door, a mounted disc) makes the kernel answer with a positive number and
// leaves the tray where it was.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/services/drives.h"
#include "platform/mci/mci.h"

namespace services {

// Opens or closes the tray of the drive at path: 0, or the multimedia
// service's error number for the failure.
std::uint32_t MoveTray(const std::string& path, bool open);

// The error number for a failed open or cdrom request:
// - the device cannot do it (an image file, a disk that is no CD drive, a
//   tray that only closes by hand): MCIERR_UNSUPPORTED_FUNCTION;
// - the drive is busy or locked (a mounted disc): MCIERR_DEVICE_NOT_READY;
// - anything else, a missing device included: MCIERR_HARDWARE.
std::uint32_t ErrorForErrno(int error);

// The error number for the kernel's answer to a door request: 0 for 0 (the
// door moved), ErrorForErrno(error) for -1, and MCIERR_DEVICE_NOT_READY for
// a positive answer (the drive refused: its door is locked).
std::uint32_t ErrorForAnswer(int answer, int error);

// The drives of a table as the multimedia service sees them.
class TrayDrives final : public mci::Drives {
 public:
  explicit TrayDrives(const DriveTable& table) : table_(table) {}
  bool IsCdDrive(int drive) const override;
  std::uint32_t MoveDoor(int drive, bool open) override;

 private:
  const DriveTable& table_;
};

}  // namespace services
