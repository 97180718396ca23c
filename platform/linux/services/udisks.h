// Ejecting a drive the way desktop programs do: through udisks2
// (org.freedesktop.UDisks2 on the system bus). Each mounted file system of
// the drive is unmounted (Filesystem.Unmount, never forced or lazy), then
// the drive is ejected (Drive.Eject, which refuses while anything of the
// drive is mounted). Every step is written to the call trace, for instance
//
//   Note udisks2 GetManagedObjects()=ok
//   Note udisks2 Unmount(/org/freedesktop/UDisks2/block_devices/sr0)=ok
//   Note udisks2 Eject(/org/freedesktop/UDisks2/drives/QEMU_DVD_ROM)=ok
//
// The calls block the calling thread, each for at most its bound; they need
// no running event loop, but a QCoreApplication.
#pragma once

#include <string>

namespace services::udisks {

// How long one call to the system bus may take. On a real machine an
// unmount or an eject takes a second or two; much longer means the service
// is stuck, and the tray, its menu and the hotkeys wait meanwhile.
inline constexpr int kCallBoundMs = 6000;

// The bound for a setting of DORVO_UDISKS_TIMEOUT: whole seconds from 1 to
// 120, for a machine slower than any real one (an emulated one takes up to
// about 5 s a call when busy); kCallBoundMs for anything else, unset
// included.
int CallBoundMs(const char* setting);
// The bound for this process, from its environment.
int CallBoundMs();

enum class Outcome {
  kEjected,      // the drive's file systems were unmounted and the drive ejected
  kBusy,         // a file system or the drive is in use: it stays mounted, the door shut
  kFailed,       // udisks2 refused for another reason
  kTimedOut,     // a call had no answer within its bound
  kUnavailable,  // no system bus, no udisks2, a device it does not know, or not allowed
};

const char* OutcomeName(Outcome outcome);

// Unmounts the file systems of the drive behind device (a path such as
// /dev/sr0) and ejects it, each call bounded by boundMs.
Outcome EjectDrive(const std::string& device, int boundMs = kCallBoundMs);

}  // namespace services::udisks
