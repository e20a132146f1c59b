// Running median of the raw pitch track: every raw pitch (cents, 0 = no pitch)
// goes through a median over the last 13 values before it is stored, which
// removes isolated octave errors and fills short dropouts. A voiced stretch shows
// only once 7 of the last 13 windows (about 52 ms) carried a pitch.
//
// The module-wide filter lives for the whole run and is never reset (not by a
// clear of the history, not by a restart of capture), so the first 13 values of a
// run are ranked against zeros. UI thread only.
#pragma once

#include <cstdint>

namespace stat_pkg {

// One running median of 13 values: a circular history and a sorted copy of it,
// both starting as 13 zeros. Constant work per value, no allocation.
class Median_filter {
 public:
  static constexpr int SIZE = 13;

  // Records value and returns the 7th smallest of the last 13 values.
  int16_t Next(int16_t value);

 private:
  // Slots 1..13 as in the classic description; index 0 is unused.
  int16_t history_[SIZE + 1] = {};
  int16_t sorted_[SIZE + 1] = {};
  int32_t position_ = 0;  // 0 before the first value, then the newest slot 1..13
};

// The program's filter: the median step of the analysis (pitch_median).
int16_t Median_13(int16_t value);

// Tests only: a fresh program-wide filter.
void Reset_for_tests();

}  // namespace stat_pkg
