// How fast a capture keeps up with the clock: a capture more than 5 % behind
// real time for a whole window is slow, one within the tolerance never is,
// a silent start is no slowness, and a capture that keeps up again is said to.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/wave_in/wave_in.h"

namespace {

constexpr uint32_t RATE = 44100;

// A stretch of capture: ms long, at percent of real time, delivered in blocks
// of `block` samples (what a device hands over at once).
struct Stretch {
  int64_t ms = 0;
  int32_t percent = 100;
};

struct Verdicts {
  bool ever_slow = false;
  int64_t first_slow_ms = -1;  // since the first sample
  wave_in::Pace last;
};

// Feeds the watch every 5 ms, as a delivery thread does.
Verdicts Capture(const std::vector<Stretch>& stretches, uint32_t block) {
  wave_in::Pace_watch watch;
  watch.Reset(RATE);
  Verdicts v;
  int64_t now = 0;
  double due = 0;          // samples the stretches have produced so far
  uint64_t delivered = 0;  // in whole blocks
  int64_t first_sample_ms = -1;
  for (const Stretch& s : stretches) {
    for (int64_t t = 0; t < s.ms; t += 5) {
      now += 5;
      due += 5.0 * RATE * s.percent / 100000.0;
      while (delivered + block <= due) {
        delivered += block;
      }
      if (delivered > 0 && first_sample_ms < 0) {
        first_sample_ms = now;
      }
      watch.Update(now, delivered);
      v.last = watch.Get();
      if (v.last.slow && !v.ever_slow) {
        v.ever_slow = true;
        v.first_slow_ms = now - first_sample_ms;
      }
    }
  }
  return v;
}

struct Case {
  const char* what;
  std::vector<Stretch> stretches;
  uint32_t block;
  bool ever_slow;
  bool slow_at_end;
};

TEST(Capture_pace, a_capture_behind_real_time_for_a_window_is_slow_and_said_back) {
  const Case cases[] = {
      {"real time, in SDL's blocks", {{6000, 100}}, 512, false, false},
      {"real time, in whole analysis buffers", {{6000, 100}}, 2048, false, false},
      {"4 % behind: within the tolerance", {{6000, 96}}, 512, false, false},
      {"10 % behind", {{6000, 90}}, 512, true, true},
      {"the loaded machine's 57 %", {{6000, 57}}, 512, true, true},
      {"a silent start, then real time", {{3000, 0}, {4000, 100}}, 512, false, false},
      {"behind for one second only", {{3000, 100}, {1000, 85}, {3000, 100}}, 512, false, false},
      {"behind, then back", {{4000, 80}, {4000, 100}}, 512, true, false},
      {"stalled after a good start", {{3000, 100}, {3000, 0}}, 512, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Verdicts v = Capture(c.stretches, c.block);
    EXPECT_EQ(v.ever_slow, c.ever_slow);
    EXPECT_EQ(v.last.slow, c.slow_at_end);
    EXPECT_TRUE(v.last.measured);
    if (v.ever_slow) {
      // Never judged on less than a whole window of delivery.
      EXPECT_GE(v.first_slow_ms, wave_in::PACE_WINDOW_MS);
    }
  }
}

TEST(Capture_pace, the_percent_is_that_of_the_last_window) {
  for (const int32_t percent : {57, 90, 100}) {
    SCOPED_TRACE(percent);
    EXPECT_NEAR(Capture({{5000, percent}}, 512).last.percent, percent, 1);
  }
  EXPECT_NEAR(Capture({{5000, 60}, {3000, 100}}, 512).last.percent, 100, 1);
}

TEST(Capture_pace, nothing_is_judged_before_a_whole_window) {
  const Verdicts v = Capture({{1900, 10}}, 512);
  EXPECT_FALSE(v.last.measured);
  EXPECT_FALSE(v.ever_slow);
}

}  // namespace
