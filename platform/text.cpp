#include "platform/text.h"

#include "platform/backend.h"

namespace fw {

std::string VolumeLabel(const std::string& letterColon) {
  return platform::VolumeLabel(letterColon);
}

namespace {

bool StartsWord(char16_t previous) {
  return previous == ' ' || previous == '\t' || previous == '\n' || previous == '\v' ||
         previous == '\f' || previous == '\r' || previous == '\0';
}

// The platform's mapping of c, if the code page can hold the result:
// otherwise the conversion back would put a different letter (a best fit)
// or a question mark in the label.
char16_t Representable(char16_t c, char16_t mapped) {
  if (mapped == c) return c;
  const std::u16string one(1, mapped);
  return platform::TextToUtf16(platform::Utf16ToText(one)) == one ? mapped : c;
}

}  // namespace

std::string ProperCase(const std::string& text) {
  std::u16string wide = platform::TextToUtf16(text);
  if (wide.empty()) return text;
  bool wordStart = true;
  for (char16_t& c : wide) {
    const char16_t original = c;
    c = Representable(c, wordStart ? platform::UpperCaseOf(c) : platform::LowerCaseOf(c));
    wordStart = StartsWord(original);
  }
  return platform::Utf16ToText(wide);
}

}  // namespace fw
