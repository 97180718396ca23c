// The Linux edition's text: UTF-8, as disc labels come from libblkid and as
// the desktop shows text. Decoding is strict: a byte sequence that is not
// well-formed UTF-8 (a stray or missing continuation byte, an overlong
// form, an encoded surrogate, a value past U+10FFFF) cannot be decoded, and
// the text services leave such text as it is rather than lose or split a
// byte of it. Characters outside the Basic Multilingual Plane become
// surrogate pairs. The case of a UTF-16 unit is mapped with the C
// library's Unicode tables (the C.UTF-8 locale).
#include <locale.h>
#include <wctype.h>

#include "platform/backend.h"

namespace {

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// The locale whose character classes cover Unicode, or none: then only the
// ASCII letters change case.
locale_t UnicodeLocale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {
        return made;
      }
    }
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

template <class Map>
char16_t MapCase(char16_t c, Map map, char16_t asciiFrom, char16_t asciiTo) {
  if (IsSurrogate(c)) return c;
  if (const locale_t locale = UnicodeLocale()) {
    const wint_t mapped = map(static_cast<wint_t>(c), locale);
    // A unit maps to one unit only: a result outside the plane (there is
    // none in the tables today) or a surrogate leaves c as it is.
    if (mapped > 0xFFFF || IsSurrogate(static_cast<char32_t>(mapped))) return c;
    return static_cast<char16_t>(mapped);
  }
  return c >= asciiFrom && c < asciiFrom + 26 ? static_cast<char16_t>(c - asciiFrom + asciiTo) : c;
}

}  // namespace

namespace platform {

std::u16string TextToUtf16(const std::string& text) {
  std::u16string wide;
  wide.reserve(text.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      return {};
    }
    if (i + static_cast<std::size_t>(length) > text.size()) return {};
    for (int k = 1; k < length; ++k) {
      const unsigned char next = byte(i + static_cast<std::size_t>(k));
      if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return {};
      c = (c << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    if (c >= 0x10000) {
      c -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(c));
    }
  }
  return wide;
}

std::string Utf16ToText(const std::u16string& text) {
  std::string result;
  result.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return {};  // a trailing half alone
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      result += static_cast<char>(c);
    } else if (c < 0x800) {
      result += static_cast<char>(0xC0 | (c >> 6));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      result += static_cast<char>(0xE0 | (c >> 12));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      result += static_cast<char>(0xF0 | (c >> 18));
      result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return result;
}

char16_t UpperCaseOf(char16_t c) {
  return MapCase(c, towupper_l, u'a', u'A');
}

char16_t LowerCaseOf(char16_t c) {
  return MapCase(c, towlower_l, u'A', u'a');
}

}  // namespace platform
