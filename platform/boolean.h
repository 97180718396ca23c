// Booleans as the windows keep them: 16-bit, -1 for true and 0 for false.
// Negation inverts all 16 bits, so a value that is -1 or 0 stays -1 or 0.
#pragma once

#include <cstdint>

namespace fw {

using Boolean = std::int16_t;
constexpr Boolean kTrue = -1;
constexpr Boolean kFalse = 0;

constexpr Boolean Not(Boolean value) {
  return static_cast<Boolean>(~value);
}

}  // namespace fw
