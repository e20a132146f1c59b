/*
 * Turns fixed character arrays, ASCII letters and integers into text; each function stands alone
 * and keeps no state.
 */
#include "support/conversions.h"

#include <cstring>

namespace conversions {

std::string C_to_text(const char* chars, size_t capacity) {
  const void* nul = std::memchr(chars, 0, capacity);
  // memchr looks no further than capacity, so an array with no NUL ends at capacity bytes.
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - chars) : capacity;
  return std::string(chars, length);
}

std::string To_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

std::string Image(int64_t value) {
  std::string digits = std::to_string(value);
  return value >= 0 ? " " + digits : digits;
}

}  // namespace conversions
