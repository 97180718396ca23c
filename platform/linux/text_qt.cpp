// The program's ANSI text as Qt strings, through the platform's own text
// encoding, so that a label shows in the menu as the label service read it.
#include "platform/linux/qt_backend.h"

namespace linuxqt {

QString ToQString(const std::string& text) {
  if (text.empty()) return {};
  const std::u16string wide = platform::TextToUtf16(text);
  // Text the encoding cannot take is shown byte for byte rather than lost.
  if (wide.empty()) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  return QString::fromStdU16String(wide);
}

QString ToQString(const char* text, std::size_t length) {
  if (text == nullptr) return {};
  return ToQString(std::string(text, length));
}

}  // namespace linuxqt
