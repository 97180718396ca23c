// Conversions between text and numbers as the windows use them: a text read
// as a number, a number written as plain decimal text, and the narrowing
// of a number to a 16-bit integer or a byte, which fails with an overflow
// instead of wrapping or clamping.
#pragma once

#include <cstdint>
#include <string>

namespace fw {

// The text as a number; a text that is not a number is a type mismatch.
double TextToNumber(const std::string& text);
// A whole number as plain decimal digits with a leading minus if negative.
std::string NumberToText(double value);
// Rounded to nearest, ties to even; out of range is an overflow.
std::int16_t ToInteger(double value);
std::int16_t TextToInteger(const std::string& text);
std::uint8_t ToByte(std::int16_t value);

}  // namespace fw
