/*
 * Tests time_mapping::Map, which turns a window's centre sample into times on the song's time
 * line. A Pace sets the scale: a percent taken from an anchor pair, base_us on the sample clock
 * and base_time_us on the time line. A latency moves the stored point time, and last_point_time
 * keeps it from going backwards.
 */
#include "audio/time_mapping.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using time_mapping::Pace;

// At 0.125 ms a sample (an exact single-precision value), centre 8000 is 1 s.
constexpr float MS_PER_SAMPLE = 0.125f;

// Builds a pace whose anchor maps sample time base_us onto time-line time base_time_us.
Pace Pace_at(int32_t percent, int64_t base_us, int64_t base_time_us) {
  Pace pace;
  pace.percent = percent;
  pace.base_us = base_us;
  pace.base_time_us = base_time_us;
  return pace;
}

TEST(TimeMapping, WindowsAndPointsOnTheTimeLine) {
  struct Case {
    const char* name;
    int64_t centre;
    Pace pace;
    int64_t latency_us;
    int32_t last_point_time;
    int32_t time, point_time;
  };
  // Worked rows: 11996 × 0.125 = 1499.5 ms rounds to 1500. At 150 %, 16000 is 2 s, 1 s past its
  // anchor, so 3000 + 1500 = 4500. A 200 ms latency at 50 % is 100 ms of time line, so 1000 − 100
  // = 900.
  const Case cases[] = {
      {"at 100 % the time line is the sample clock", 8000, Pace{}, 0, INT32_MIN, 1000, 1000},
      {"half a millisecond rounds up", 11996, Pace{}, 0, INT32_MIN, 1500, 1500},
      {"at 50 % from an anchor at 1 s", 16000, Pace_at(50, 1'000'000, 1'000'000), 0, INT32_MIN,
       1500, 1500},
      {"at 150 % from an anchor on another time", 16000, Pace_at(150, 1'000'000, 3'000'000), 0,
       INT32_MIN, 4500, 4500},
      {"a latency places the point earlier", 8000, Pace{}, 200'000, INT32_MIN, 1000, 800},
      {"a latency is real time, converted at the pace", 16000, Pace_at(50, 0, 0), 200'000,
       INT32_MIN, 1000, 900},
      {"a negative latency places it later", 8000, Pace{}, -100'000, INT32_MIN, 1000, 1100},
      {"never before the point stored before it", 8000, Pace{}, 200'000, 950, 1000, 950},
      {"without a latency the window's own time", 8000, Pace{}, 0, 1200, 1000, 1000},
  };
  for (const Case& c : cases) {
    const time_mapping::Window_time t =
        time_mapping::Map(c.centre, MS_PER_SAMPLE, c.pace, c.latency_us, c.last_point_time);
    EXPECT_EQ(t.time, c.time) << c.name;
    EXPECT_EQ(t.point_time, c.point_time) << c.name;
    EXPECT_EQ(t.sample_us, c.centre * 125) << c.name;
  }
}

// A change of pace continues the time line from the latest window.
TEST(TimeMapping, APaceChangeGoesOnFromTheLatestWindow) {
  Pace pace;
  pace.Anchor(0);
  const time_mapping::Window_time first = time_mapping::Map(8000, MS_PER_SAMPLE, pace, 0, 0);
  // Change continues from last_us and last_time_us, so the latest window must be stored in them
  // first.
  pace.last_us = first.sample_us;
  pace.last_time_us = first.time_us;
  pace.Change(50);
  // After Change(50) the same window still reads 1000, and a second of samples later adds only 500
  // ms.
  EXPECT_EQ(time_mapping::Map(8000, MS_PER_SAMPLE, pace, 0, 0).time, 1000);
  EXPECT_EQ(time_mapping::Map(16000, MS_PER_SAMPLE, pace, 0, 0).time, 1500);
  pace.Anchor(2'000'000);
  EXPECT_EQ(time_mapping::Map(24000, MS_PER_SAMPLE, pace, 0, 0).time, 2500);
}

}  // namespace
