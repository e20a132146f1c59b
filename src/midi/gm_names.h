// General MIDI program names and their sixteen families of eight, in the order
// and grouping of the General MIDI Level 1 sound set. The names are the program's
// own short forms and are shown exactly as written here (the melody-track and
// options dialogs). Constant; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace gm_names {

inline constexpr int PROGRAM_COUNT = 128;
inline constexpr int FAMILY_COUNT = 16;
inline constexpr int FAMILY_SIZE = 8;

// Program numbers 0..127, as carried by a program change.
extern const std::array<std::string_view, PROGRAM_COUNT> Program_names;
extern const std::array<std::string_view, FAMILY_COUNT> Family_names;

// The name of program p; "" for a number outside 0..127.
std::string_view Program_name(int32_t p);
// The name of family f; "" for a number outside 0..15.
std::string_view Family_name(int32_t f);

constexpr int32_t Family_of(int32_t program) {
  return program / FAMILY_SIZE;
}
constexpr int32_t Place_in_family(int32_t program) {
  return program % FAMILY_SIZE;
}
constexpr int32_t Program_of(int32_t family, int32_t place) {
  return family * FAMILY_SIZE + place;
}

}  // namespace gm_names
