// Labels from udev's database: its encoding of blkid's LABEL decoded back to
// the same bytes, what a drive's properties say about its disc, and the
// agreement of both sources on real images.
#include <blkid/blkid.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/linux/services/labels.h"
#include "platform/linux/services/udev_media.h"
#include "tests/linux/support.h"

namespace {

// The label as udev writes it into its database.
std::string Encoded(const std::string& label) {
  char encoded[1024];
  if (blkid_encode_string(label.c_str(), encoded, sizeof encoded) != 0) return "<too long>";
  return encoded;
}

TEST(UdevMediaTest, DecodesBlkidEscapes) {
  struct Case {
    const char* encoded;
    const char* decoded;
  };
  const Case cases[] = {
      {"MY\\x20MUSIC", "MY MUSIC"},
      {"ROCK\\x20\\x26\\x20ROLL", "ROCK & ROLL"},
      {"\\xc3\\x89T\\xc3\\x89", "\xC3\x89T\xC3\x89"},  // escaped bytes of ÉTÉ
      {"\xC3\x89T\xC3\x89", "\xC3\x89T\xC3\x89"},      // well-formed UTF-8 is kept as it is
      {"\\x4A\\x4b", "JK"},                            // either case of hex digit
      {"A\\x5cB", "A\\B"},                             // an escaped backslash
      {"A\\B", "A\\B"},                                // a backslash that starts no escape
      {"A\\x4", "A\\x4"},                              // cut short
      {"A\\x", "A\\x"},
      {"A\\xG1", "A\\xG1"},  // not hexadecimal
      {"A\\", "A\\"},
      {"AB\\x00CD", "AB"},  // the text ends at a NUL
      {"\\x00", ""},
      {"", ""},
      {"x20", "x20"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(services::DecodeUdevValue(c.encoded), c.decoded) << c.encoded;
}

// Every byte, alone and inside well-formed and broken UTF-8, comes back as
// it was through blkid's encoding: the label from udev is the label the
// reader gets.
TEST(UdevMediaTest, BlkidEncodingComesBackUnchanged) {
  std::vector<std::string> labels;
  for (int byte = 1; byte < 256; ++byte) {
    std::string alone(1, static_cast<char>(byte));
    std::string within = "A";
    within += alone;
    within += "\\x41";  // text that looks like an escape
    labels.push_back(alone);
    labels.push_back(within);
  }
  for (const char* text : {"\xC3\x89T\xC3\x89", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x92\xBF CD",
                           "\xC3", "\xE6\x97", "\xED\xA0\x80", "\xC0\xAF", "MY MUSIC  ", " \t\n"}) {
    labels.push_back(text);
  }
  for (const std::string& label : labels) {
    EXPECT_EQ(services::DecodeUdevValue(Encoded(label)), label) << Encoded(label);
  }
}

TEST(UdevMediaTest, PropertiesTellTheLabelOrThatTheDeviceMustBeRead) {
  using Properties = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Properties properties;
    std::optional<std::string> label;
  };
  const Properties drive = {{"ID_CDROM", "1"}, {"ID_CDROM_CD", "1"}};
  const auto with = [&drive](Properties more) {
    more.insert(drive.begin(), drive.end());
    return more;
  };
  const Case cases[] = {
      {"no disc", drive, ""},
      {"media 0", with({{"ID_CDROM_MEDIA", "0"}}), ""},
      {"no disc, stale file system", with({{"ID_FS_TYPE", "iso9660"}, {"ID_FS_LABEL_ENC", "OLD"}}),
       ""},
      {"data disc",
       with({{"ID_CDROM_MEDIA", "1"},
             {"ID_CDROM_MEDIA_TRACK_COUNT_DATA", "1"},
             {"ID_FS_TYPE", "iso9660"},
             {"ID_FS_LABEL", "MY_MUSIC"},
             {"ID_FS_LABEL_ENC", "MY\\x20MUSIC"}}),
       "MY MUSIC"},
      {"data disc with no label",
       with({{"ID_CDROM_MEDIA", "1"},
             {"ID_CDROM_MEDIA_TRACK_COUNT_DATA", "1"},
             {"ID_FS_TYPE", "iso9660"}}),
       ""},
      {"audio disc", with({{"ID_CDROM_MEDIA", "1"}, {"ID_CDROM_MEDIA_TRACK_COUNT_AUDIO", "12"}}),
       ""},
      {"blank disc", with({{"ID_CDROM_MEDIA", "1"}, {"ID_CDROM_MEDIA_STATE", "blank"}}), ""},
      {"data tracks 0", with({{"ID_CDROM_MEDIA", "1"}, {"ID_CDROM_MEDIA_TRACK_COUNT_DATA", "0"}}),
       ""},
      {"data disc not probed",
       with({{"ID_CDROM_MEDIA", "1"}, {"ID_CDROM_MEDIA_TRACK_COUNT_DATA", "1"}}), std::nullopt},
      {"data count not a number",
       with({{"ID_CDROM_MEDIA", "1"}, {"ID_CDROM_MEDIA_TRACK_COUNT_DATA", "1x"}}), ""},
      {"other block device with a file system",
       {{"ID_FS_TYPE", "udf"}, {"ID_FS_LABEL_ENC", "Backup\\x202026"}},
       "Backup 2026"},
      {"other block device, nothing probed", {{"DEVTYPE", "disk"}}, std::nullopt},
      {"empty type", {{"ID_FS_TYPE", ""}, {"ID_FS_LABEL_ENC", "X"}}, std::nullopt},
      {"nothing at all", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto property = [&c](const char* name) -> const char* {
      const auto found = c.properties.find(name);
      return found == c.properties.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(services::LabelFromProperties(property), c.label) << c.what;
  }
}

// Images and character devices are never udev's: their labels are read.
TEST(UdevMediaTest, WhatIsNoBlockDeviceIsRead) {
  testsupport::TempDir dir;
  testsupport::MakeIso(dir / "disc.iso", "MY MUSIC");
  struct Case {
    std::string path;
    const char* label;
  };
  const Case cases[] = {
      {dir / "disc.iso", "MY MUSIC"}, {"/dev/null", ""}, {dir / "missing.iso", ""}, {"/", ""}};
  for (const Case& c : cases) {
    EXPECT_FALSE(services::UdevLabel(c.path).has_value()) << c.path;
    const services::Label label = services::LabelAt(c.path);
    EXPECT_EQ(label.text, c.label) << c.path;
    EXPECT_EQ(label.source, services::LabelSource::kRead) << c.path;
  }
}

// The label the reader gets from each image, put through udev's encoding
// and decoded, is the same text: the menu shows one label for a disc
// whichever source answered.
TEST(UdevMediaTest, ReaderAndUdevEncodingAgreeOnImages) {
  testsupport::TempDir dir;
  const char* volumeIds[] = {
      "MY MUSIC",
      "",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ_01234",
      "\xC3\x89T\xC3\x89",                        // ÉTÉ, from the Joliet tree
      "Rock & Roll",                              // lower case, '&'
      "back\\slash",                              // the escape character itself
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E CD",  // 日本語 CD
      "A LABEL LONGER THAN JOLIET KEEPS",         // Joliet's 16 characters merged with ISO's
  };
  int index = 0;
  for (const char* volumeId : volumeIds) {
    const std::string image = dir / ("disc" + std::to_string(index++) + ".iso");
    testsupport::MakeIso(image, volumeId);
    const std::string read = services::ReadLabel(image);
    EXPECT_EQ(services::DecodeUdevValue(Encoded(read)), read) << volumeId;
  }
}

TEST(UdevMediaTest, PrefetchAnswersEachDriveOnceWithTheSameLabels) {
  testsupport::TempDir dir;
  testsupport::MakeIso(dir / "one.iso", "ONE");
  testsupport::MakeIso(dir / "two.iso", "TWO DISC");
  const services::DriveTable table = services::ParseDriveMapping(
      "D=" + (dir / "one.iso") + ";E=" + (dir / "two.iso") + ";F=" + (dir / "missing.iso"));
  const services::DriveTable other = services::ParseDriveMapping("D=" + (dir / "two.iso"));
  {
    services::LabelPrefetch prefetch(table);
    services::Label label;
    ASSERT_TRUE(prefetch.Take(table, 3, label));
    EXPECT_EQ(label.text, "ONE");
    EXPECT_EQ(label.source, services::LabelSource::kRead);
    EXPECT_FALSE(prefetch.Take(table, 3, label));  // once
    EXPECT_FALSE(prefetch.Take(other, 3, label));  // another table's drive
    EXPECT_FALSE(prefetch.Take(table, 6, label));  // no drive there
    EXPECT_EQ(services::LabelOf(table, "E:"), "TWO DISC");
    EXPECT_EQ(services::LabelOf(table, "F:"), "");
    EXPECT_EQ(services::LabelOf(table, "D:"), "ONE");  // read again
    EXPECT_EQ(services::LabelOf(other, "D:"), "TWO DISC");
  }
  EXPECT_EQ(services::LabelOf(table, "E:"), "TWO DISC");
}

}  // namespace
