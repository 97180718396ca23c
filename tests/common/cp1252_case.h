// What proper case must do to each byte of a label on the simulated machine
// (Windows-1252): the byte pairs of its upper- and lower-case letters,
// written out byte by byte, independently of the code under test. Bytes
// outside these pairs (digits, signs, and letters such as the micro sign
// whose other case the code page cannot hold) never change.
#pragma once

#include <optional>
#include <string>

namespace cp1252 {

struct CasePair {
  unsigned char upper, lower;
};

// The pair that byte b belongs to, if it is a letter with two cases.
inline std::optional<CasePair> PairOf(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return CasePair{b, static_cast<unsigned char>(b + 0x20)};
  if (b >= 'a' && b <= 'z') return CasePair{static_cast<unsigned char>(b - 0x20), b};
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return CasePair{b, static_cast<unsigned char>(b + 0x20)};
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return CasePair{static_cast<unsigned char>(b - 0x20), b};
  constexpr CasePair kOthers[] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
  for (const CasePair& p : kOthers) {
    if (b == p.upper || b == p.lower) return p;
  }
  return std::nullopt;
}

inline bool SeparatesWords(unsigned char b) {
  return b == ' ' || (b >= '\t' && b <= '\r') || b == '\0';
}

// The proper case of a label, byte by byte.
inline std::string ProperCase(const std::string& text) {
  std::string out = text;
  bool wordStart = true;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (const auto pair = PairOf(b)) c = static_cast<char>(wordStart ? pair->upper : pair->lower);
    wordStart = SeparatesWords(b);
  }
  return out;
}

}  // namespace cp1252
