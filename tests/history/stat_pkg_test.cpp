/*
 * Tests the running median of the last 13 values against fixed cases and a sorted-copy reference.
 * A fresh Median_filter acts as if 13 zeros came before its first value, so its output only leaves
 * zero once seven values are in. Median_13 keeps one filter for the whole program across calls.
 */
#include "history/stat_pkg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace {

using stat_pkg::Median_filter;

// The median by sorting the last 13 values (zeros before the first value).
int16_t Reference_median(const std::deque<int16_t>& last13) {
  std::vector<int16_t> sorted(last13.begin(), last13.end());
  std::sort(sorted.begin(), sorted.end());
  // Index 6 is the middle of 13 sorted values.
  return sorted[6];
}

TEST(Median13, SixValuesFromAFreshStartGiveZeroTheSeventhTheSmallest) {
  Median_filter filter;
  const int16_t values[] = {6900, 7000, 6800, 7200, 6950, 7100, 7050};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(filter.Next(values[i]), 0) << "value " << i;
  }
  // Six zeros remain in the window, so the smallest of the seven values (6800) lands at index 6.
  EXPECT_EQ(filter.Next(values[6]), 6800);
}

TEST(Median13, EqualValuesAndOneOutlier) {
  Median_filter filter;
  for (int i = 0; i < 13; ++i) {
    filter.Next(5000);
  }
  EXPECT_EQ(filter.Next(5000), 5000);
  EXPECT_EQ(filter.Next(9000), 5000);  // an octave jump is removed
  EXPECT_EQ(filter.Next(5000), 5000);
}

TEST(Median13, SixZerosDoNotReachTheMedianSevenDo) {
  struct Case {
    int zeros;
    bool reaches;
  };
  for (Case c : {Case{6, false}, Case{7, true}}) {
    Median_filter filter;
    for (int i = 0; i < 30; ++i) {
      filter.Next(6000);
    }
    int16_t result = 0;
    for (int i = 0; i < c.zeros; ++i) {
      result = filter.Next(0);
    }
    // Six zeros still sit below index 6; the seventh zero reaches it.
    EXPECT_EQ(result == 0, c.reaches) << c.zeros << " zeros";
  }
}

TEST(Median13, MatchesASortedCopyOnRandomValuesWithManyTies) {
  std::mt19937 random(7);
  Median_filter filter;
  // Starts as 13 zeros, the fresh filter's window.
  std::deque<int16_t> last13(13, 0);
  for (int i = 0; i < 20000; ++i) {
    // Few distinct values (negatives too) so ties are frequent.
    int16_t value = static_cast<int16_t>(static_cast<int>(random() % 9) * 700 - 1400);
    last13.pop_front();
    last13.push_back(value);
    ASSERT_EQ(filter.Next(value), Reference_median(last13)) << "step " << i;
  }
}

TEST(Median13, ProgramFilterKeepsItsStateAcrossCalls) {
  // The shared filter may hold values from earlier calls, so it is reset first.
  stat_pkg::Reset_for_tests();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(stat_pkg::Median_13(100), 0);
  }
  EXPECT_EQ(stat_pkg::Median_13(100), 100);
}

}  // namespace
