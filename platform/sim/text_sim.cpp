// The simulated machine's text: Windows-1252 as its ANSI code page, as on
// a Western European Windows, with the simple case mapping of the letters
// that code page holds (and of the two whose other case it cannot hold).
#include <array>
#include <utility>

#include "platform/backend.h"

namespace {

// Bytes 0x80 to 0x9F; the five Windows leaves undefined map to the C1
// controls of the same number, as MultiByteToWideChar maps them.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Upper and lower case pairs outside the two Latin-1 runs below.
constexpr std::pair<char16_t, char16_t> kPairs[] = {
    {0x0160, 0x0161}, {0x0152, 0x0153}, {0x017D, 0x017E},
    {0x0178, 0x00FF}, {0x039C, 0x00B5},  // the micro sign's capital is Greek, outside the code page
    {0x0191, 0x0192},                    // so is the florin's
};

char16_t Decode(unsigned char b) {
  return b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : static_cast<char16_t>(b);
}

// The code page's byte for c, or '?' (Windows' default character).
char Encode(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

bool InLatin1Upper(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
bool InLatin1Lower(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

}  // namespace

namespace platform {

std::u16string TextToUtf16(const std::string& text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (char c : text) wide.push_back(Decode(static_cast<unsigned char>(c)));
  return wide;
}

std::string Utf16ToText(const std::u16string& text) {
  std::string result;
  result.reserve(text.size());
  for (char16_t c : text) result.push_back(Encode(c));
  return result;
}

char16_t UpperCaseOf(char16_t c) {
  if (InLatin1Lower(c)) return static_cast<char16_t>(c - 0x20);
  for (const auto& [upper, lower] : kPairs) {
    if (c == lower) return upper;
  }
  return c;
}

char16_t LowerCaseOf(char16_t c) {
  if (InLatin1Upper(c)) return static_cast<char16_t>(c + 0x20);
  for (const auto& [upper, lower] : kPairs) {
    if (c == upper) return lower;
  }
  return c;
}

}  // namespace platform
