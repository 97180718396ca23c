// Doors moved through the cdrom requests, on what these machines have: no
// optical drive, so images, folders and character devices stand in, and
// each must fail with its error number and nothing worse.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/linux/services/cdrom.h"
#include "platform/linux/services/doors.h"
#include "tests/linux/support.h"

namespace {

TEST(DoorsTest, ErrorNumbersByCause) {
  const std::pair<int, std::uint32_t> cases[] = {
      {ENOTTY, mci::kUnsupportedFunction},
      {EINVAL, mci::kUnsupportedFunction},
      {ENOSYS, mci::kUnsupportedFunction},
      {EOPNOTSUPP, mci::kUnsupportedFunction},
      {EBUSY, mci::kDeviceNotReady},
      {ENOMEDIUM, mci::kDeviceNotReady},
      {EAGAIN, mci::kDeviceNotReady},
      {ENOENT, mci::kHardware},
      {ENXIO, mci::kHardware},
      {EIO, mci::kHardware},
      {EACCES, mci::kHardware},
  };
  for (const auto& [error, number] : cases) {
    EXPECT_EQ(services::ErrorForErrno(error), number) << services::ErrnoName(error);
  }
}

// Only 0 means the door moved: a drive that refuses (a locked door, a
// mounted disc) makes the kernel answer with a positive number.
TEST(DoorsTest, OnlyAnAnswerOfZeroMeansTheDoorMoved) {
  struct Case {
    int answer;
    int error;
    std::uint32_t result;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, EBUSY, 0},  // a stale errno from an earlier request counts for nothing
      {2, 0, mci::kDeviceNotReady},
      {1, 0, mci::kDeviceNotReady},
      {-1, EBUSY, mci::kDeviceNotReady},
      {-1, ENOTTY, mci::kUnsupportedFunction},
      {-1, EIO, mci::kHardware},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services::ErrorForAnswer(c.answer, c.error), c.result)
        << c.answer << " " << services::ErrnoName(c.error);
  }
}

TEST(DoorsTest, TraysThatCannotMoveGiveErrors) {
  const testsupport::TempDir dir;
  std::ofstream(dir / "disc.iso") << "not really a disc";
  struct Case {
    std::string path;
    std::uint32_t result;
  };
  const Case cases[] = {
      {dir / "disc.iso", mci::kUnsupportedFunction},  // ENOTTY
      {dir.path().string(), mci::kUnsupportedFunction},
      {"/dev/null", mci::kUnsupportedFunction},
      {dir / "missing.iso", mci::kHardware},  // ENOENT
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services::MoveTray(c.path, true), c.result) << c.path;
    EXPECT_EQ(services::MoveTray(c.path, false), c.result) << c.path;
  }
}

// An image is a drive the service opens and closes; only its door fails.
TEST(DoorsTest, AnImageDriveOpensButItsDoorDoesNotMove) {
  const testsupport::TempDir dir;
  std::ofstream(dir / "disc.iso") << "not really a disc";
  const services::DriveTable table =
      services::ParseDriveMapping("D=" + (dir / "disc.iso") + ";E=" + (dir / "gone.iso"));
  services::TrayDrives drives(table);
  mci::Aliases aliases;
  struct Step {
    const char* command;
    std::uint32_t result;
  };
  const Step steps[] = {
      {"open D: type cdaudio alias DriveD wait", 0},
      {"set DriveD door open", mci::kUnsupportedFunction},
      {"set DriveD door closed", mci::kUnsupportedFunction},
      {"close DriveD", 0},
      {"open E: type cdaudio alias DriveE wait", 0},
      {"set DriveE door open", mci::kHardware},
      {"open F: type cdaudio alias DriveF wait", mci::kInvalidDeviceName},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(mci::Run(step.command, aliases, drives), step.result) << step.command;
  }
}

}  // namespace
