// What a user who may not open a drive is told: once per device, with what
// to do.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/linux/services/device_access.h"
#include "platform/linux/services/doors.h"
#include "platform/linux/services/labels.h"
#include "tests/linux/support.h"

namespace {

TEST(DeviceAccessTest, OnlyALackOfPermissionIsReportedAndOncePerDevice) {
  services::AccessReports reports;
  struct Step {
    const char* path;
    int error;
    bool reported;
  };
  // The order matters, since one AccessReports serves all steps: ENOENT on /dev/sr0 leaves its one
  // report unspent, EACCES then spends it, and EPERM on the same path stays silent, while /dev/sr1
  // still has its own.
  const Step steps[] = {
      {"/dev/sr0", ENOENT, false}, {"/dev/sr0", EACCES, true}, {"/dev/sr0", EACCES, false},
      {"/dev/sr0", EPERM, false},  {"/dev/sr1", EPERM, true},  {"/dev/sr1", EIO, false},
  };
  for (const Step& step : steps) {
    std::string out;
    EXPECT_EQ(reports.Report(step.path, step.error, out), step.reported)
        << step.path << " " << step.error;
    // The string is new for each step, so a step that reports nothing must also leave it empty.
    EXPECT_EQ(out, step.reported ? services::NoAccessAdvice(step.path) + "\n" : "");
  }
}

TEST(DeviceAccessTest, TheAdviceNamesTheDeviceTheSeatAndTheGroup) {
  const std::string advice = services::NoAccessAdvice("/dev/sr0");
  for (const char* part : {"/dev/sr0", "active seat", "cdrom group"}) {
    EXPECT_NE(advice.find(part), std::string::npos) << part;
  }
}

// A drive the user may not open, its door moved and its label read as the
// program does, by a user who is not the superuser: one message.
TEST(DeviceAccessTest, ADeviceTheUserMayNotOpenIsReportedOnceOnStandardError) {
  const testsupport::TempDir dir;
  const std::string drive = dir / "drive";
  const std::string errors = dir / "stderr";
  std::ofstream(drive) << "a drive";
  ASSERT_EQ(chmod(drive.c_str(), 0), 0);
  // Others need to search the directory, so that the refusal comes from the drive's own mode 0.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  // The child takes the redirected standard error and the dropped identity with it; the test
  // process keeps its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || dup2(out, STDERR_FILENO) < 0) _exit(10);
    const uid_t nobody = 65534;
    // Mode 0 does not stop the superuser. The groups go first, because after setuid the process
    // may no longer change them.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
      _exit(11);
    }
    const bool refused = services::MoveTray(drive, true) == mci::kHardware &&
                         services::MoveTray(drive, false) == mci::kHardware &&
                         services::ReadLabel(drive).empty();
    // _exit skips the exit handlers and stream buffers copied from the parent; 10, 11 and 12 tell
    // which stage failed.
    _exit(refused ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Three refused attempts must leave exactly one line, so a repeated message fails here.
  EXPECT_EQ(text, services::NoAccessAdvice(drive) + "\n");
}

}  // namespace
