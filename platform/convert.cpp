#include "platform/convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/failure.h"

namespace fw {

double TextToNumber(const std::string& text) {
  std::size_t begin = text.find_first_not_of(' ');
  std::size_t end = text.find_last_not_of(' ');
  if (begin == std::string::npos) throw TypeMismatchFailure();
  const std::string trimmed = text.substr(begin, end - begin + 1);
  char* stop = nullptr;
  const double value = std::strtod(trimmed.c_str(), &stop);
  if (stop != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) {
    throw TypeMismatchFailure();
  }
  return value;
}

std::string NumberToText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::int16_t ToInteger(double value) {
  const double rounded = std::nearbyint(value);  // the default mode: ties to even
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw OverflowFailure();
  return static_cast<std::int16_t>(rounded);
}

std::int16_t TextToInteger(const std::string& text) {
  return ToInteger(TextToNumber(text));
}

std::uint8_t ToByte(std::int16_t value) {
  if (value < 0 || value > 255) throw OverflowFailure();
  return static_cast<std::uint8_t>(value);
}

}  // namespace fw
