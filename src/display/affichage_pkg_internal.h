// Shared between the source files of affichage_pkg; not part of its interface.
#pragma once

#include <cmath>
#include <cstdint>

#include "display/affichage_pkg.h"

namespace affichage_pkg::internal {

extern Object_access Objects;
extern Song_access Song;

// The surface of a display; false (and nothing to draw) before the objects'
// access table is installed or when the surface has no DC.
bool Target(Object_id id, Display_target* target);
void Refresh(Object_id id);
void Set_text(Object_id id, std::string_view text);

// The integer nearest to v, halves away from zero, kept within +-2^30 so that
// pixel arithmetic on the result cannot overflow.
inline int32_t Nearest(double v) {
  constexpr double LIMIT = 1073741824.0;
  if (!(v > -LIMIT)) {  // also NaN
    return v != v ? 0 : static_cast<int32_t>(-LIMIT);
  }
  if (v > LIMIT) {
    return static_cast<int32_t>(LIMIT);
  }
  return static_cast<int32_t>(std::lround(v));
}

void Reset_texte_for_tests();

}  // namespace affichage_pkg::internal
