// Drive doors for the multimedia service's "set ... door" commands, moved
// the way a desktop moves them:
//
// - A disc with mounted file systems (a desktop mounts every data disc) is
//   ejected through udisks2: its file systems are unmounted, then the drive
//   is ejected. A busy file system stays mounted and the door stays shut.
// - Any other disc, and an empty drive, gets the kernel's request directly:
//   CDROM_LOCKDOOR 0 first, to let go of the lock udev puts on the door of
//   a drive with a disc in it, as the system's eject command does, then
//   CDROMEJECT.
// - Without a system bus or udisks2, or when udisks2 does not allow it, the
//   direct request is made instead, and the kernel has the last word.
// - Closing is always CDROMCLOSETRAY (udisks2 has no way to close a tray).
//
// The device is opened for each movement and closed again at once. Only a
// kernel answer of 0 means the door moved: a drive that refuses (a locked
// door, a mounted disc) makes the kernel answer with a positive number and
// leaves the tray where it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/services/drives.h"
#include "platform/linux/services/udisks.h"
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

// The error number for udisks2's outcome when a mounted disc was ejected
// through it: 0 when ejected; MCIERR_DEVICE_NOT_READY for a busy file system
// or drive and for a call cut off by its bound; MCIERR_HARDWARE for any
// other refusal (and for unavailable, which OpenTray never asks about: the
// direct request follows it).
std::uint32_t ErrorForOutcome(udisks::Outcome outcome);

// What moving a tray takes from the system: the real drive, or a test's
// script of one.
class TrayAccess {
 public:
  // The file systems mounted from the drive's disc now.
  virtual std::vector<std::string> MountPoints() = 0;
  virtual udisks::Outcome EjectThroughUdisks() = 0;
  // Opens the device; false, with error() set, when it cannot be opened.
  virtual bool OpenDevice() = 0;
  virtual bool IsBlockDevice() const = 0;
  // A cdrom request on the open device: the kernel's answer, or -1 with
  // error() set.
  virtual int Request(unsigned long request, const char* name, long argument) = 0;
  virtual int error() const = 0;

 protected:
  ~TrayAccess() = default;
};

// The ways of opening and closing described above, on a tray.
std::uint32_t OpenTray(TrayAccess& tray);
std::uint32_t CloseTray(TrayAccess& tray);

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
