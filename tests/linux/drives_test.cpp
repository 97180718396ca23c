// The drive letters: optical drives found in a fake sysfs folder, the
// explicit mapping with good and bad entries, and GetDriveTypeA's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/services/drives.h"
#include "tests/linux/support.h"

namespace {

using services::DriveTable;

// "D=/dev/sr0,E=/x.iso": the letters in the table, in letter order.
std::string Describe(const DriveTable& table) {
  std::string text;
  for (std::size_t i = 0; i < table.paths.size(); ++i) {
    // An empty path marks a letter without a drive. Index 0 is A, so index 3 is written as D.
    if (table.paths[i].empty()) continue;
    if (!text.empty()) text += ",";
    text += std::string(1, static_cast<char>('A' + i)) + "=" + table.paths[i];
  }
  return text;
}

// A folder laid out like /sys/class/block, with optical drives and others.
class FakeSysfs {
 public:
  // The entries are empty folders: the tests rely on their names alone.
  explicit FakeSysfs(const std::vector<std::string>& names) {
    for (const std::string& name : names) std::filesystem::create_directory(dir_ / name);
  }
  std::string path() const { return dir_.path().string(); }

 private:
  // The folder belongs to this object, which must therefore live as long as its path is in use.
  testsupport::TempDir dir_;
};

TEST(DrivesTest, OpticalDrivesAreTheSrEntriesInNumberOrder) {
  // The names are given out of order, and sr10 must come after sr9, where sorting as text would
  // put it before sr2. "sr", "srx", "sr1a" and "xsr3" are near misses: only "sr" followed by
  // nothing but digits counts.
  const FakeSysfs sysfs({"sda", "sda1", "sr10", "sr2", "loop0", "sr0", "sr9", "sr1", "sr", "srx",
                         "sr1a", "nvme0n1", "xsr3"});
  EXPECT_EQ(
      services::OpticalDrives(sysfs.path(), "/dev"),
      (std::vector<std::string>{"/dev/sr0", "/dev/sr1", "/dev/sr2", "/dev/sr9", "/dev/sr10"}));
}

TEST(DrivesTest, NoSysfsFolderMeansNoDrives) {
  const testsupport::TempDir dir;
  // A folder that cannot be listed gives an empty result, not an exception.
  EXPECT_TRUE(services::OpticalDrives(dir / "missing", "/dev").empty());
}

TEST(DrivesTest, AutomaticLettersRunFromDUpward) {
  struct Case {
    int count;
    const char* described;
    std::size_t problems;
  };
  const Case cases[] = {
      {0, "", 0},
      {1, "D=/dev/sr0", 0},
      {3, "D=/dev/sr0,E=/dev/sr1,F=/dev/sr2", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> devices;
    for (int i = 0; i < c.count; ++i) devices.push_back("/dev/sr" + std::to_string(i));
    const DriveTable table = services::AutomaticDrives(devices);
    EXPECT_EQ(Describe(table), c.described);
    EXPECT_EQ(table.problems.size(), c.problems);
  }
}

TEST(DrivesTest, AutomaticLettersStopAtZ) {
  std::vector<std::string> devices;
  // D to Z are 23 letters, so of the devices sr0 to sr24 the last to get one is sr22, at index 25.
  // The remaining two, sr23 and sr24, must each be reported as a problem.
  for (int i = 0; i < 25; ++i) devices.push_back("/dev/sr" + std::to_string(i));
  const DriveTable table = services::AutomaticDrives(devices);
  EXPECT_EQ(table.paths[3], "/dev/sr0");
  EXPECT_EQ(table.paths[25], "/dev/sr22");
  // A, B and C are never given out automatically, even when letters run short.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table.paths[static_cast<std::size_t>(i)], "");
  ASSERT_EQ(table.problems.size(), 2u);
  EXPECT_NE(table.problems[0].find("/dev/sr23"), std::string::npos) << table.problems[0];
  EXPECT_NE(table.problems[1].find("/dev/sr24"), std::string::npos) << table.problems[1];
}

TEST(DrivesTest, ExplicitMappingTakesGoodEntriesAndReportsBadOnes) {
  struct Case {
    const char* mapping;
    const char* described;
    std::vector<std::string> problemsMention;
  };
  // Blanks around the letter and the path are dropped but kept inside a path, and empty entries
  // are skipped without a problem. The first equals sign splits, so "D=/x=y.iso" keeps the second
  // in its path. When a letter comes twice the first entry stays, and a bad entry does not stop
  // the good ones around it.
  const Case cases[] = {
      {"D=/dev/sr0;E=/home/u/x.iso", "D=/dev/sr0,E=/home/u/x.iso", {}},
      {" d = /dev/sr1 ; ;E=/music/a b.iso;", "D=/dev/sr1,E=/music/a b.iso", {}},
      {"", "", {}},
      {";;", "", {}},
      {"Q=/dev/sr0;a=/img.iso;Z=/z.iso", "A=/img.iso,Q=/dev/sr0,Z=/z.iso", {}},
      {"D=/x=y.iso", "D=/x=y.iso", {}},
      {"D", "", {"\"D\"", "letter=path"}},
      {"DD=/x.iso", "", {"\"DD=/x.iso\"", "drive letter"}},
      {"1=/x.iso", "", {"\"1=/x.iso\"", "drive letter"}},
      {"=/x.iso", "", {"\"=/x.iso\"", "drive letter"}},
      {"C=/dev/sr0", "", {"\"C=/dev/sr0\"", "C:"}},
      {"c=/dev/sr0", "", {"\"c=/dev/sr0\"", "C:"}},
      {"D=x.iso", "", {"\"D=x.iso\"", "absolute"}},
      {"D=", "", {"\"D=\"", "absolute"}},
      {"D=/a.iso;d=/b.iso", "D=/a.iso", {"\"d=/b.iso\"", "D: a second time"}},
      {"D=/dev/sr0;bad;E=/e.iso", "D=/dev/sr0,E=/e.iso", {"\"bad\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapping);
    const DriveTable table = services::ParseDriveMapping(c.mapping);
    EXPECT_EQ(Describe(table), c.described);
    if (c.problemsMention.empty()) {
      // front() is evaluated only when the check fails, which is when there is a problem to show.
      EXPECT_TRUE(table.problems.empty()) << table.problems.front();
    } else {
      // ASSERT, not EXPECT, because the loop below reads problems[0], which must exist.
      ASSERT_EQ(table.problems.size(), 1u);
      for (const std::string& part : c.problemsMention) {
        EXPECT_NE(table.problems[0].find(part), std::string::npos) << table.problems[0];
      }
    }
  }
}

TEST(DrivesTest, AnExplicitMappingReplacesTheAutomaticOne) {
  const FakeSysfs sysfs({"sr0", "sr1"});
  struct Case {
    const char* mapping;  // nullptr: DORVO_DRIVES is not set
    const char* described;
  };
  // Unset and empty differ: without a mapping the drives found in sysfs are used, while an empty
  // one means no drives at all. A mapping with nothing but bad entries does not fall back to the
  // automatic letters either.
  const Case cases[] = {
      {nullptr, "D=/devices/sr0,E=/devices/sr1"},
      {"", ""},
      {"F=/x.iso", "F=/x.iso"},
      {"bad", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(services::ChooseDrives(c.mapping, sysfs.path(), "/devices")), c.described)
        << (c.mapping ? c.mapping : "(not set)");
  }
}

TEST(DrivesTest, DriveTypesByRootPath) {
  const DriveTable table = services::ParseDriveMapping("D=/dev/sr0;E=/x.iso;A=/a.iso");
  struct Case {
    const char* root;
    std::uint32_t type;
  };
  // Only a letter, a colon and a backslash, with nothing after them, name a root; "D:" and "D:/"
  // answer 1 although D is mapped. A null root answers 3, like C:. "@" and "[" are the ASCII
  // neighbours of A and Z, so they catch a letter range that is off by one.
  const Case cases[] = {
      {"D:\\", 5}, {"d:\\", 5}, {"E:\\", 5},  {"e:\\", 5},  {"A:\\", 5}, {"a:\\", 5},
      {"C:\\", 3}, {"c:\\", 3}, {nullptr, 3}, {"B:\\", 1},  {"b:\\", 1}, {"F:\\", 1},
      {"z:\\", 1}, {"D:", 1},   {"D:/", 1},   {"D:\\x", 1}, {"D", 1},    {"", 1},
      {"1:\\", 1}, {"\\\\", 1}, {"@:\\", 1},  {"[:\\", 1},
  };
  for (const Case& c : cases) {
    // The null root is replaced in the message, as a null pointer must not be streamed as text.
    EXPECT_EQ(services::DriveType(table, c.root), c.type) << (c.root ? c.root : "(null)");
  }
}

}  // namespace
