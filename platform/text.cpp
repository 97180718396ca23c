#include "platform/text.h"

#include "platform/backend.h"

namespace fw {

std::string VolumeLabel(const std::string& letterColon) {
  return platform::VolumeLabel(letterColon);
}

namespace {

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
  if (text.empty()) return text;
  std::u16string wide = platform::TextToUtf16(text);
  if (wide.empty()) return text;
  ApplyProperCase(
      wide.data(), wide.size(),
      [](char16_t c) { return Representable(c, platform::UpperCaseOf(c)); },
      [](char16_t c) { return Representable(c, platform::LowerCaseOf(c)); });
  return platform::Utf16ToText(wide);
}

}  // namespace fw
