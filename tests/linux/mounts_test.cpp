// The file systems mounted from a device, found in a mount table by the
// device's number.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "platform/linux/services/mounts.h"
#include "tests/linux/support.h"

namespace {

// A desktop's table: a data disc in sr0 (11:0) mounted twice, once under a
// name with a space, a tab and a backslash; sr1 (11:1) mounted too.
constexpr char kMountinfo[] =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:1 / / rw,relatime - ext4 /dev/vda1 rw\n"
    "40 28 11:0 / /media/u/MY\\040DISC rw,nosuid,nodev,relatime - iso9660 /dev/sr0 ro\n"
    "41 28 11:1 / /media/u/OTHER ro - udf /dev/sr1 ro\n"
    "42 28 11:0 / /mnt/a\\011b\\134c ro - iso9660 /dev/sr0 ro\n"
    "43 28 1:10 / /mnt/x ro - iso9660 /dev/x ro\n";

TEST(MountsTest, TheMountPointsOfOneDeviceNumberDecoded) {
  struct Case {
    dev_t device;
    std::vector<std::string> points;
  };
  const Case cases[] = {
      {makedev(11, 0), {"/media/u/MY DISC", "/mnt/a\tb\\c"}},
      {makedev(11, 1), {"/media/u/OTHER"}},
      {makedev(11, 2), {}},
      {makedev(1, 1), {}},  // "1:10" is not "1:1"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services::MountPointsIn(kMountinfo, c.device), c.points)
        << major(c.device) << ":" << minor(c.device);
  }
}

TEST(MountsTest, OnlyBlockDevicesHaveANumberToLookFor) {
  const testsupport::TempDir dir;
  EXPECT_FALSE(services::BlockDeviceNumber(dir.path().string()));
  EXPECT_FALSE(services::BlockDeviceNumber("/dev/null"));
  EXPECT_FALSE(services::BlockDeviceNumber(dir / "missing"));
}

// This process's own table: the root folder's file system is mounted on /.
TEST(MountsTest, ThisProcessesTableListsTheRootFileSystem) {
  struct stat root {};
  ASSERT_EQ(stat("/", &root), 0);
  const std::vector<std::string> points = services::MountPointsOf(root.st_dev);
  EXPECT_NE(std::find(points.begin(), points.end(), "/"), points.end());
}

}  // namespace
