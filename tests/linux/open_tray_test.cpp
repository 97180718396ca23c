// The ways a door moves, chosen on scripted drives: real optical drives,
// mounted discs and udisks2 are not on these machines, so a script answers
// for them and records each step in order.
#include <gtest/gtest.h>
#include <limits.h>  // <linux/cdrom.h> uses INT_MAX without including it
#include <linux/cdrom.h>

#include <cerrno>
#include <string>

#include "platform/linux/services/doors.h"

namespace {

using services::udisks::Outcome;

// A drive's answers, and the steps taken on it.
struct Script {
  // The mounted file systems at the first look, and after udisks2 was asked.
  int mountedBefore = 0;
  // Counts only once EjectThroughUdisks has been called. 1 before and 0 after stands for a disc
  // that was unmounted although the eject did not follow.
  int mountedAfter = 0;
  // Cases that name no outcome get the answer of a system without udisks2.
  Outcome udisks = Outcome::kUnavailable;
  int openError = 0;  // 0: the device opens
  // False stands for an image file, which is not sent the unlock request.
  bool block = true;
  // Follows ioctl: -1 is a failure whose errno is in unlockError.
  int unlockAnswer = 0;
  int unlockError = 0;
  // 0 is a door that moved, -1 is a failure explained by moveError, and a positive value is a
  // refusal: the cases with 2 expect kDeviceNotReady.
  int moveAnswer = 0;  // CDROMEJECT's or CDROMCLOSETRAY's
  int moveError = 0;
};

// Each recorded call adds its name and a space to steps_, so one string comparison checks which
// calls were made, how often and in what order. IsBlockDevice and error only report and leave no
// step.
class ScriptedTray final : public services::TrayAccess {
 public:
  explicit ScriptedTray(const Script& script) : script_(script) {}

  std::vector<std::string> MountPoints() override {
    steps_ += "mounts ";
    // The answer changes once udisks2 has been asked, which lets a case tell a disc that is still
    // mounted from one that was unmounted.
    const int count = asked_udisks_ ? script_.mountedAfter : script_.mountedBefore;
    return std::vector<std::string>(static_cast<std::size_t>(count), "/media/u/DISC");
  }
  Outcome EjectThroughUdisks() override {
    steps_ += "udisks2 ";
    asked_udisks_ = true;
    return script_.udisks;
  }
  bool OpenDevice() override {
    steps_ += "open ";
    error_ = script_.openError;
    return error_ == 0;
  }
  bool IsBlockDevice() const override { return script_.block; }
  int Request(unsigned long request, const char* name, long argument) override {
    // A request other than the door lock counts as the movement, whether it is an eject or a
    // close.
    const bool unlock = request == CDROM_LOCKDOOR;
    steps_.append(name);
    // The argument is recorded for the lock alone, because it decides the meaning:
    // CDROM_LOCKDOOR=0 unlocks the door, and 1 would lock it.
    if (unlock) steps_.append("=").append(std::to_string(argument));
    steps_.append(" ");
    // Overwritten by each request, as the cases need: after an unlock refused with EBUSY, the
    // error that counts for the eject is moveError.
    error_ = unlock ? script_.unlockError : script_.moveError;
    return unlock ? script_.unlockAnswer : script_.moveAnswer;
  }
  int error() const override { return error_; }

  const std::string& steps() const { return steps_; }

 private:
  Script script_;
  std::string steps_;
  bool asked_udisks_ = false;
  int error_ = 0;
};

// One drive and what moving its door should do.
struct Case {
  const char* what;
  Script script;
  // Ends with a space, since ScriptedTray writes one after each step.
  std::string steps;
  std::uint32_t result;
};

// Moves each case's scripted tray with move; checks the answer and the steps.
template <std::size_t N>
void CheckEach(const Case (&cases)[N], std::uint32_t (*move)(services::TrayAccess&)) {
  // Each case gets a new tray, because the steps, the last error and the memory of having asked
  // udisks2 must not carry over.
  for (const Case& c : cases) {
    ScriptedTray tray(c.script);
    EXPECT_EQ(move(tray), c.result) << c.what;
    EXPECT_EQ(tray.steps(), c.steps) << c.what;
  }
}

TEST(OpenTrayTest, MountedDiscsGoThroughUdisksAndOthersToTheKernelUnlockedFirst) {
  // A field that a case leaves out keeps Script's default, so {} is an unmounted block device that
  // opens and obeys both requests. Where udisks2 was there to answer, the steps end with
  // "udisks2": neither its success nor its failure is followed by a request to the kernel. Only
  // kUnavailable leads to a second look at the mounts, and that look decides whether the door is
  // unlocked before CDROMEJECT.
  const Case cases[] = {
      {"an empty drive or an audio disc under udev's lock",
       {},
       "mounts open CDROM_LOCKDOOR=0 CDROMEJECT ",
       0},
      {"a door another program keeps locked: the unlock is refused, and so is the eject",
       {.unlockAnswer = -1, .unlockError = EBUSY, .moveAnswer = 2},
       "mounts open CDROM_LOCKDOOR=0 CDROMEJECT ",
       mci::kDeviceNotReady},
      {"a drive only held open: the unlock is refused, the unlocked door opens",
       {.unlockAnswer = -1, .unlockError = EBUSY},
       "mounts open CDROM_LOCKDOOR=0 CDROMEJECT ",
       0},
      {"a mounted disc: unmounted and ejected by udisks2, no request of our own",
       {.mountedBefore = 1, .udisks = Outcome::kEjected},
       "mounts udisks2 ",
       0},
      {"a busy file system stays mounted",
       {.mountedBefore = 1, .mountedAfter = 1, .udisks = Outcome::kBusy},
       "mounts udisks2 ",
       mci::kDeviceNotReady},
      {"udisks2 cut off by the bound",
       {.mountedBefore = 1, .mountedAfter = 1, .udisks = Outcome::kTimedOut},
       "mounts udisks2 ",
       mci::kDeviceNotReady},
      {"udisks2 fails otherwise",
       {.mountedBefore = 1, .udisks = Outcome::kFailed},
       "mounts udisks2 ",
       mci::kHardware},
      {"no udisks2 for a mounted disc: the kernel's request, never unlocked, refused",
       {.mountedBefore = 2, .mountedAfter = 2, .moveAnswer = 2},
       "mounts udisks2 mounts open CDROMEJECT ",
       mci::kDeviceNotReady},
      {"unmounted but not allowed to eject: unlocked, then the kernel's request",
       {.mountedBefore = 1, .mountedAfter = 0},
       "mounts udisks2 mounts open CDROM_LOCKDOOR=0 CDROMEJECT ",
       0},
      {"an image file: no lock to let go of",
       {.block = false, .moveAnswer = -1, .moveError = ENOTTY},
       "mounts open CDROMEJECT ",
       mci::kUnsupportedFunction},
      {"a device the user may not open", {.openError = EACCES}, "mounts open ", mci::kHardware},
  };
  CheckEach(cases, services::OpenTray);
}

TEST(OpenTrayTest, ClosingIsAlwaysTheKernelsRequest) {
  // The first case has a mounted file system, yet its steps hold neither "mounts" nor "udisks2":
  // closing does not look. There is no unlock either.
  const Case cases[] = {
      {"a tray that closes", {.mountedBefore = 1}, "open CDROMCLOSETRAY ", 0},
      {"a drive that refuses", {.moveAnswer = 2}, "open CDROMCLOSETRAY ", mci::kDeviceNotReady},
      {"a tray that only closes by hand",
       {.moveAnswer = -1, .moveError = ENOSYS},
       "open CDROMCLOSETRAY ",
       mci::kUnsupportedFunction},
      {"a missing device", {.openError = ENOENT}, "open ", mci::kHardware},
  };
  CheckEach(cases, services::CloseTray);
}

}  // namespace
