// The time mapping of the pitch path: where an analysis window stands on the
// session's time line and where its sung point is stored. The window's centre
// on the sample clock goes through the song's pace (a song played slower or
// faster and the sung points share one time line) and, for the point, back by
// the latency of the devices, never before the point stored before it. Pure:
// the pace and the latency are inputs, kept by process_pkg today. Times in
// microseconds unless named in ms.
#pragma once

#include <cstdint>

namespace time_mapping {

// The song's pace: from the anchor on, a window's time runs at percent / 100
// of the sample clock (base_us of the sample clock stands for base_time_us
// of the time line), so a song played slower or faster and the sung points
// share one time line. At 100 with equal anchors the time line is the
// sample clock itself. Times in microseconds.
struct Pace {
  int32_t percent = 100;
  int64_t base_us = 0;
  int64_t base_time_us = 0;
  int64_t last_us = 0;  // the latest window, on both clocks
  int64_t last_time_us = 0;
  int64_t Time_us(int64_t us) const { return base_time_us + (us - base_us) * percent / 100; }
  // A new pace from the latest window on: the time line goes on from there.
  void Change(int32_t new_percent) {
    base_us = last_us;
    base_time_us = last_time_us;
    percent = new_percent;
  }
  // Both clocks stand at us from here (the sample count was set to match).
  void Anchor(int64_t us) { base_us = base_time_us = last_us = last_time_us = us; }
};

struct Window_time {
  int64_t sample_us = 0;   // the window's centre on the sample clock
  int64_t time_us = 0;     // the same on the time line
  int32_t time = 0;        // ms on the time line: the present moment of the analysis
  int32_t point_time = 0;  // ms at which the window's point is stored
};

// The window whose centre is `centre` samples after the start of the sample
// clock, at ms_per_sample (single precision, as the analysis holds it). With
// latency_us 0 the point carries the window's time; otherwise it is placed
// latency_us of real time earlier, converted at the pace, and not before
// last_point_time (the latest point stored with a latency; INT32_MIN: none).
Window_time Map(int64_t centre, float ms_per_sample, const Pace& pace, int64_t latency_us,
                int32_t last_point_time);

}  // namespace time_mapping
