// The trace lines' records: every field by name, the texts as far as their
// NUL and escaped, so that tests outside the program can read them.
#include "platform/linux/trace_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Fills the tip with spaces before copying, so the only NUL in it is one that length includes.
// length must not exceed the size of szTip.
platform::NotifyIconDataA Tray(const char* tip, std::size_t length) {
  platform::NotifyIconDataA data{};
  data.cbSize = sizeof data;
  data.uID = 1;
  data.uFlags = 7;
  data.uCallbackMessage = 512;
  std::memset(data.szTip, ' ', sizeof data.szTip);
  std::memcpy(data.szTip, tip, length);
  return data;
}

TEST(TraceRecords, NotifyIconDataShowsTheTipUpToItsNul) {
  // 19 characters and the NUL make 20. The spaces after the NUL must not appear in the record.
  const platform::NotifyIconDataA data = Tray("Dorvo (Right Click)", 20);  // with its NUL
  EXPECT_EQ(trace::Record(&data), "{cbSize=" + std::to_string(sizeof data) +
                                      ",hWnd=0,uID=1,uFlags=7,uCallbackMessage=512,hIcon=0,"
                                      "szTip=\"Dorvo (Right Click)\"}");
}

TEST(TraceRecords, TipWithoutNulShowsAllSixtyFourCharacters) {
  const platform::NotifyIconDataA data = Tray("x", 1);  // then 63 spaces, no NUL
  const std::string record = trace::Record(&data);
  EXPECT_NE(record.find("szTip=\"x" + std::string(63, ' ') + "\"}"), std::string::npos) << record;
}

// Quotes and backslashes get a backslash, a tab becomes \t, and the byte E9 is written out as the
// four characters \xE9. The '&' passes through unchanged. A null text shows as NULL without
// quotes, which keeps it apart from a text that reads "NULL".
TEST(TraceRecords, MenuItemShowsEveryFieldAndEscapesItsText) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"E&xit", "\"E&xit\""},
      {"Say \"hi\"", "\"Say \\\"hi\\\"\""},
      {"caf\xE9\tA\\B", "\"caf\\xE9\\tA\\\\B\""},
      {nullptr, "NULL"},
  };
  for (const Case& c : cases) {
    platform::MenuItemInfoA item{};
    item.cbSize = sizeof item;
    item.fMask = 23;
    item.fType = 2048;
    item.fState = 8;
    item.wID = 1001;
    // The field is a pointer to writable characters, as in the Windows structure, hence the cast.
    item.dwTypeData = const_cast<char*>(c.text);
    // strlen must not be given a null pointer, so a missing text counts as length 0.
    item.cch = c.text != nullptr ? static_cast<std::uint32_t>(std::strlen(c.text)) : 0;
    EXPECT_EQ(trace::Record(&item),
              "{cbSize=" + std::to_string(sizeof item) +
                  ",fMask=23,fType=2048,fState=8,wID=1001,hSubMenu=0,hbmpChecked=0,"
                  "hbmpUnchecked=0,dwItemData=0,dwTypeData=" +
                  c.shown + ",cch=" + std::to_string(item.cch) + "}");
  }
}

TEST(TraceRecords, MissingRecordsShowAsNull) {
  // The casts say which kind of record is meant; a bare nullptr has no record type.
  EXPECT_EQ(trace::Record(static_cast<const platform::NotifyIconDataA*>(nullptr)), "NULL");
  EXPECT_EQ(trace::Record(static_cast<const platform::MenuItemInfoA*>(nullptr)), "NULL");
}

}  // namespace
