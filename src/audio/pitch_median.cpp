/*
 * Passes time and level through and replaces the pitch by the shared 13-point running median.
 */
#include "audio/pitch_median.h"

#include "history/stat_pkg.h"

namespace pitch_median {

data_pkg::Sung_point Smooth(const data_pkg::Sung_point& candidate) {
  return {candidate.time, stat_pkg::Median_13(candidate.pitch), candidate.level};
}

}  // namespace pitch_median
