// Small text and number conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace conversions {

// The characters before the first NUL of a fixed array, or all of them.
std::string C_to_text(const char* chars, size_t capacity);

// 'A'..'Z' become 'a'..'z'; every other byte, accented letters included, stays.
std::string To_lower(std::string_view text);

// The value with its 16-bit halves exchanged.
constexpr uint32_t Swap_halves(uint32_t value) {
  return (value << 16) | (value >> 16);
}

// Decimal image of an integer with a leading blank when it is not negative
// (" 5", "-5"): the form every message and label uses.
std::string Image(int64_t value);

}  // namespace conversions
