#include "platform/convert.h"

#include <cmath>

#include "platform/failure.h"

// Written out rather than through strtod and printf: the texts are short
// decimal numbers, and the C runtime's general conversions would add more
// code to the program than everything else it converts.
namespace fw {

double TextToNumber(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  const std::size_t end = text.find_last_not_of(' ') + 1;
  if (i == std::string::npos) throw TypeMismatchFailure();
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  double value = 0;
  int digits = 0;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
  }
  if (i < end && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++digits, scale /= 10) {
      value += (text[i] - '0') * scale;
    }
  }
  if (digits == 0 || i != end || !std::isfinite(value)) throw TypeMismatchFailure();
  return negative ? -value : value;
}

std::string NumberToText(double value) {
  std::string text;
  double whole = std::trunc(std::fabs(value));
  double fraction = std::fabs(value) - whole;
  do {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(std::fmod(whole, 10))));
    whole = std::trunc(whole / 10);
  } while (whole >= 1);
  if (fraction > 0) {
    text += '.';
    for (int i = 0; i < 6 && fraction > 0; ++i) {
      fraction *= 10;
      const double digit = std::trunc(fraction);
      text += static_cast<char>('0' + static_cast<int>(digit));
      fraction -= digit;
    }
    text.erase(text.find_last_not_of('0') + 1);
  }
  if (value < 0) text.insert(text.begin(), '-');
  return text;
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
