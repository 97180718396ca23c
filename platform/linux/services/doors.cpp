#include "platform/linux/services/doors.h"

#include <limits.h>  // <linux/cdrom.h> uses INT_MAX without including it
#include <linux/cdrom.h>

#include <cerrno>
#include <optional>

#include "platform/linux/services/cdrom.h"
#include "platform/linux/services/mounts.h"
#include "platform/linux/trace.h"

namespace services {
namespace {

// The drive at a path, as this machine has it.
class SystemTray final : public TrayAccess {
 public:
  explicit SystemTray(const std::string& path) : path_(path) {}

  std::vector<std::string> MountPoints() override {
    const std::optional<dev_t> number = BlockDeviceNumber(path_);
    if (!number) return {};
    std::vector<std::string> points = MountPointsOf(*number);
    if (trace::Enabled()) {
      std::string note = "mounts(";
      note.append(path_).append(")=").append(std::to_string(points.size()));
      for (const std::string& point : points) note.append(" ").append(trace::Quoted(point.c_str()));
      trace::Note(note);
    }
    return points;
  }

  udisks::Outcome EjectThroughUdisks() override {
    const udisks::Outcome outcome = udisks::EjectDrive(path_, udisks::CallBoundMs());
    trace::Note("udisks2 eject(" + path_ + ")=" + udisks::OutcomeName(outcome));
    return outcome;
  }

  bool OpenDevice() override {
    device_.emplace(path_);
    return device_->IsOpen();
  }
  // The device is open from here on.
  bool IsBlockDevice() const override { return device_->IsBlockDevice(); }
  int Request(unsigned long request, const char* name, long argument) override {
    return device_->Request(request, name, argument);
  }
  int error() const override { return device_->error(); }

 private:
  std::string path_;
  std::optional<Device> device_;
};

}  // namespace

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

std::uint32_t ErrorForOutcome(udisks::Outcome outcome) {
  switch (outcome) {
    case udisks::Outcome::kEjected:
      return 0;
    case udisks::Outcome::kBusy:
    case udisks::Outcome::kTimedOut:
      return mci::kDeviceNotReady;
    case udisks::Outcome::kFailed:
    case udisks::Outcome::kUnavailable:
      break;
  }
  return mci::kHardware;
}

std::uint32_t OpenTray(TrayAccess& tray) {
  bool mounted = !tray.MountPoints().empty();
  if (mounted) {
    const udisks::Outcome outcome = tray.EjectThroughUdisks();
    if (outcome != udisks::Outcome::kUnavailable) return ErrorForOutcome(outcome);
    trace::Note("udisks2 unavailable: the kernel's request instead");
    mounted = !tray.MountPoints().empty();  // udisks2 may have unmounted some
  }
  if (!tray.OpenDevice()) return ErrorForErrno(tray.error());
  // udev locks the door of a drive with a disc in it; let go of that lock
  // first, as the system's eject command does. The kernel refuses an
  // ordinary user's unlock while another program holds the drive open (a
  // burner locks the door while it writes): that lock then stays, and the
  // drive refuses the eject. A mounted disc keeps its lock too: only its
  // unmount may release it, or the tray would open under a mounted file
  // system (the kernel lets the superuser unlock any door).
  if (tray.IsBlockDevice() && !mounted) {
    tray.Request(CDROM_LOCKDOOR, "CDROM_LOCKDOOR", 0);
  }
  const int answer = tray.Request(CDROMEJECT, "CDROMEJECT", 0);
  return ErrorForAnswer(answer, tray.error());
}

std::uint32_t CloseTray(TrayAccess& tray) {
  if (!tray.OpenDevice()) return ErrorForErrno(tray.error());
  const int answer = tray.Request(CDROMCLOSETRAY, "CDROMCLOSETRAY", 0);
  return ErrorForAnswer(answer, tray.error());
}

std::uint32_t MoveTray(const std::string& path, bool open) {
  SystemTray tray(path);
  return open ? OpenTray(tray) : CloseTray(tray);
}

bool TrayDrives::IsCdDrive(int drive) const {
  return !table_.paths[static_cast<std::size_t>(drive)].empty();
}

std::uint32_t TrayDrives::MoveDoor(int drive, bool open) {
  return MoveTray(table_.paths[static_cast<std::size_t>(drive)], open);
}

}  // namespace services
