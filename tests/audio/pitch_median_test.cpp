#include "audio/pitch_median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "history/stat_pkg.h"

namespace {

// Candidate pitches from a fresh start and the pitches the step passes on.
TEST(PitchMedian, SmoothsTheCandidatesOverTheLastThirteen) {
  struct Case {
    const char* name;
    std::vector<int16_t> candidates;
    std::vector<int16_t> smoothed;
  };
  // Thirteen windows at 6000 from a fresh start, then the case's own; the
  // stretch shows from the seventh window on.
  auto after_steady = [](std::vector<int16_t> tail, bool smoothed) {
    std::vector<int16_t> all(13, 6000);
    std::fill_n(all.begin(), smoothed ? 6 : 0, int16_t{0});
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const Case cases[] = {
      {"a voiced start shows at the seventh window",
       {6900, 6900, 6900, 6900, 6900, 6900, 6900},
       {0, 0, 0, 0, 0, 0, 6900}},
      {"a lone octave slip is removed", after_steady({7200, 6000}, false),
       after_steady({6000, 6000}, true)},
      {"a short dropout is filled", after_steady({0, 0, 0, 6000}, false),
       after_steady({6000, 6000, 6000, 6000}, true)},
      {"seven unvoiced windows end the stretch", after_steady({0, 0, 0, 0, 0, 0, 0}, false),
       after_steady({6000, 6000, 6000, 6000, 6000, 6000, 0}, true)},
  };
  for (const Case& c : cases) {
    stat_pkg::Reset_for_tests();
    std::vector<int16_t> out;
    for (size_t i = 0; i < c.candidates.size(); ++i) {
      const auto time = static_cast<int32_t>(100 + 7 * i);
      const data_pkg::Sung_point p = pitch_median::Smooth({time, c.candidates[i], 1234});
      EXPECT_EQ(p.time, time) << c.name;
      EXPECT_EQ(p.level, 1234) << c.name;
      out.push_back(p.pitch);
    }
    EXPECT_EQ(out, c.smoothed) << c.name;
  }
}

// The step is the program's one running median: what went through it before
// counts, whoever asked.
TEST(PitchMedian, CarriesOnTheProgramsMedian) {
  stat_pkg::Reset_for_tests();
  for (int i = 0; i < 7; ++i) {
    stat_pkg::Median_13(5000);
  }
  EXPECT_EQ(pitch_median::Smooth({0, 0, 0}).pitch, 5000);
}

}  // namespace
