// UTF-8 text: decoding to UTF-16 and back, the case of one unit, and the
// shared proper-case rule on top of them.
#include <gtest/gtest.h>

#include <string>

#include "platform/backend.h"
#include "platform/text.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    text += digits[c >> 4];
    text += digits[c & 15];
    text += ' ';
  }
  return text;
}

struct Decoding {
  const char* utf8;
  std::u16string utf16;
};

const Decoding kWellFormed[] = {
    {"", u""},
    {"My Music", u"My Music"},
    {"\xC3\x89T\xC3\x89", u"\u00C9T\u00C9"},  // ÉTÉ
    {"\xE2\x82\xAC 5", u"\u20AC 5"},          // € 5
    {"\xF0\x9F\x8E\xB5", u"\xD83C\xDFB5"},    // U+1F3B5 as a pair
    {"a\xF4\x8F\xBF\xBF"
     "b",
     u"a\xDBFF\xDFFF"
     "b"},                                                    // U+10FFFF
    {"\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},            // either side of the surrogates
    {"\xC2\x80\xDF\xBF\xE0\xA0\x80", u"\u0080\u07FF\u0800"},  // the shortest forms
};

TEST(TextTest, WellFormedUtf8DecodesAndEncodesBack) {
  for (const Decoding& d : kWellFormed) {
    EXPECT_EQ(platform::TextToUtf16(d.utf8), d.utf16) << Hex(d.utf8);
    EXPECT_EQ(platform::Utf16ToText(d.utf16), d.utf8) << Hex(d.utf8);
  }
  const std::string withNul("a\0b", 3);
  EXPECT_EQ(platform::TextToUtf16(withNul), std::u16string(u"a\0b", 3));
}

TEST(TextTest, MalformedUtf8CannotBeDecoded) {
  const char* cases[] = {
      "\xC3",                  // cut short
      "caf\xC3",               // cut short at the end
      "\xF0\x9F\x8E",          // a four-byte character cut short
      "\x89",                  // a continuation byte alone
      "a\xC3(b",               // a continuation byte missing
      "\xC0\xAF",              // overlong '/'
      "\xC1\xBF",              // overlong
      "\xE0\x80\xAF",          // overlong
      "\xF0\x8F\xBF\xBF",      // overlong
      "\xED\xA0\x80",          // an encoded surrogate
      "\xED\xBF\xBF",          // an encoded surrogate
      "\xF4\x90\x80\x80",      // past U+10FFFF
      "\xF5\x80\x80\x80",      // past U+10FFFF
      "\xF8\x88\x80\x80\x80",  // five bytes
      "\xFE",
      "\xFF",
      "CAF\xC9 OL\xC9",  // Latin-1, not UTF-8
  };
  for (const char* text : cases) EXPECT_EQ(platform::TextToUtf16(text), u"") << Hex(text);
}

TEST(TextTest, UnpairedSurrogatesCannotBeEncoded) {
  const std::u16string cases[] = {u"\xD83C", u"a\xD83C", u"\xDFB5", u"\xDFB5\xD83C",
                                  u"\xD83C"
                                  "b"};
  for (const std::u16string& text : cases) EXPECT_EQ(platform::Utf16ToText(text), "");
}

TEST(TextTest, CaseOfOneUnit) {
  struct Case {
    char16_t c, upper, lower;
  };
  const Case cases[] = {
      {u'a', u'A', u'a'},
      {u'Z', u'Z', u'z'},
      {u'1', u'1', u'1'},
      {u' ', u' ', u' '},
      {u'\u00E9', u'\u00C9', u'\u00E9'},  // é
      {u'\u00C9', u'\u00C9', u'\u00E9'},  // É
      {u'\u00FF', u'\u0178', u'\u00FF'},  // ÿ Ÿ
      {u'\u00DF', u'\u00DF', u'\u00DF'},  // ß has no single capital
      {u'\u03C3', u'\u03A3', u'\u03C3'},  // σ Σ
      {u'\u0416', u'\u0416', u'\u0436'},  // Ж ж
      {u'\u20AC', u'\u20AC', u'\u20AC'},  // €
      {u'\xD83C', u'\xD83C', u'\xD83C'},  // half of a pair
      {u'\xDFB5', u'\xDFB5', u'\xDFB5'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::UpperCaseOf(c.c), c.upper) << static_cast<int>(c.c);
    EXPECT_EQ(platform::LowerCaseOf(c.c), c.lower) << static_cast<int>(c.c);
  }
}

TEST(TextTest, ProperCaseOfUtf8Labels) {
  struct Case {
    const char* text;
    const char* proper;
  };
  const Case cases[] = {
      {"", ""},
      {"MY MUSIC", "My Music"},
      {"my_music", "My_music"},
      {"\xC3\x89T\xC3\x89 \xC3\x80 PARIS", "\xC3\x89t\xC3\xA9 \xC3\x80 Paris"},  // Été À Paris
      {"\xC3\xA9LAN VITAL", "\xC3\x89lan Vital"},                                // Élan Vital
      {"\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91 2004",
       "\xCE\x91\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1 2004"},  // ΑΘΗΝΑ -> Αθηνα
      {"STRA\xC3\x9F"
       "E",
       "Stra\xC3\x9F"
       "e"},  // ß keeps its only form
      // Four-byte characters pass whole, at a word's start and inside one.
      {"\xF0\x9F\x8E\xB5 SONGS \xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5 Songs \xF0\x9F\x8E\xB5"},
      {"A\xF0\x9F\x8E\xB5"
       "B",
       "A\xF0\x9F\x8E\xB5"
       "b"},
      {"\xF0\x90\x90\x80\xF0\x90\x90\x80 ABC", "\xF0\x90\x90\x80\xF0\x90\x90\x80 Abc"},
      // Text that is not UTF-8 comes back as it was, byte for byte.
      {"CAF\xC9 OL\xC9", "CAF\xC9 OL\xC9"},
      {"MY \xF0\x9F\x8E MUSIC", "MY \xF0\x9F\x8E MUSIC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::ProperCase(c.text), c.proper) << Hex(c.text);
  }
}

}  // namespace
