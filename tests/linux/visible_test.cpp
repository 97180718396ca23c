// Outside text as it is shown: control characters and bytes that are not
// UTF-8 written as \xNN, everything else as it came.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/linux/trace.h"

namespace {

// Checks trace::Visible on a table of named rows, each pairing raw bytes with the exact text
// expected back, and one loop compares them all. A failing row is reported by its name.
struct Case {
  const char* name;
  // A view carries its length, so with the sv suffix "a\0b" stays three bytes; a plain C string
  // would end at the NUL and test only "a".
  std::string_view text;
  std::string shown;
};

TEST(VisibleTest, ControlCharactersAndBrokenUtf8ShowAsHexEscapes) {
  using namespace std::string_view_literals;
  // Escapes are lower-case hex, one per byte: a broken sequence loses only its own bytes, so C3
  // followed by 'A' gives "\xc3A" with the letter kept.
  const Case cases[] = {
      {"plain text", "MY MUSIC (D:)"sv, "MY MUSIC (D:)"},
      {"empty", ""sv, ""},
      {"clear screen and colour", "\x1b[2J\x1b[31mred"sv, "\\x1b[2J\\x1b[31mred"},
      {"a carriage return forging a line", "F12\rdorvo: bound"sv, "F12\\x0ddorvo: bound"},
      {"newline and tab", "a\nb\tc"sv, "a\\x0ab\\x09c"},
      {"NUL inside", "a\0b"sv, "a\\x00b"},
      {"DEL", "a\x7f"sv, "a\\x7f"},
      {"UTF-8 kept", "\xc3\x89T\xc3\x89 \xe2\x82\xac \xf0\x9f\x92\xbf"sv,
       "\xc3\x89T\xc3\x89 \xe2\x82\xac \xf0\x9f\x92\xbf"},
      {"a C1 control (CSI)",
       "\xc2\x9b"
       "2J"sv,
       "\\xc2\\x9b2J"},
      {"the first character after the C1 block", "\xc2\xa0"sv, "\xc2\xa0"},
      {"a stray continuation byte", "a\x80z"sv, "a\\x80z"},
      {"a byte never in UTF-8", "\xff"sv, "\\xff"},
      {"a sequence cut short at the end", "ab\xe2\x82"sv, "ab\\xe2\\x82"},
      {"a sequence cut short by ASCII",
       "\xc3"
       "A"sv,
       "\\xc3A"},
      {"an overlong slash", "\xc0\xaf"sv, "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf"sv, "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80"sv, "\\xed\\xa0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80"sv, "\\xf4\\x90\\x80\\x80"},
      {"a backslash stays", "C:\\x1b"sv, "C:\\x1b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trace::Visible(c.text), c.shown) << c.name;
  }
}

}  // namespace
