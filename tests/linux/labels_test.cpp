// Disc labels read from images that xorriso makes for each run, and from
// paths that hold no disc at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/services/labels.h"
#include "tests/linux/support.h"

namespace {

// Makes the images once for the whole suite and shares them through the static dir_, so that
// xorriso does not run again for each test. The tests only read the folder, so they can run in any
// order.
class LabelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    testsupport::MakeIso(*dir_ / "my_music.iso", "MY MUSIC");
    testsupport::MakeIso(*dir_ / "no_label.iso", "");
    // The label has 26 letters, an underscore and 5 digits: 32 characters, the full width of the
    // ISO 9660 volume identifier, with no padding left to trim.
    testsupport::MakeIso(*dir_ / "thirty_two.iso", "ABCDEFGHIJKLMNOPQRSTUVWXYZ_01234");
    testsupport::MakeIso(*dir_ / "ete.iso", "\xC3\x89T\xC3\x89");  // ÉTÉ
    // 65536 bytes reach past offset 32768 (sector 16 of 2048 bytes), where ISO 9660 puts its first
    // volume descriptor, so a reader meets zeros there and not the end of the file.
    std::ofstream(*dir_ / "zeros.bin", std::ios::binary) << std::string(65536, '\0');
    std::ofstream(*dir_ / "empty.bin", std::ios::binary);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static testsupport::TempDir* dir_;
};

testsupport::TempDir* LabelsTest::dir_ = nullptr;

TEST_F(LabelsTest, ImagesGiveTheirVolumeLabels) {
  struct Case {
    const char* file;
    const char* label;
  };
  const Case cases[] = {
      {"my_music.iso", "MY MUSIC"},
      {"no_label.iso", ""},  // 32 spaces: no label
      {"thirty_two.iso", "ABCDEFGHIJKLMNOPQRSTUVWXYZ_01234"},
      {"ete.iso", "\xC3\x89T\xC3\x89"},  // from the Joliet tree, in UTF-8
      {"zeros.bin", ""},                 // no file system
      {"empty.bin", ""},
      {"missing.iso", ""},
      {".", ""},  // a folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services::ReadLabel(*dir_ / c.file), c.label) << c.file;
  }
}

TEST_F(LabelsTest, DeviceThatIsNoDiscGivesNoLabel) {
  EXPECT_EQ(services::ReadLabel("/dev/null"), "");
  EXPECT_EQ(services::ReadLabel("/dev/zero"), "");
}

TEST_F(LabelsTest, LabelsByDriveLetter) {
  // E: is mapped to a file that does not exist, while F: and C: are not in the table; both ways
  // give an empty label.
  const services::DriveTable table = services::ParseDriveMapping("D=" + (*dir_ / "my_music.iso") +
                                                                 ";E=" + (*dir_ / "missing.iso"));
  struct Case {
    const char* drive;
    const char* label;
  };
  const Case cases[] = {
      {"D:", "MY MUSIC"}, {"d:", "MY MUSIC"}, {"E:", ""},   {"F:", ""},
      {"C:", ""},         {"D", ""},          {"D:\\", ""}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(services::LabelOf(table, c.drive), c.label) << c.drive;
}

}  // namespace
