/*
 * Turns an analysis window's centre on the sample clock into times on the session's time line
 * through the pace, placing its point earlier by the latency but never before the previous point.
 */
#include "audio/time_mapping.h"

#include <algorithm>
#include <cmath>

namespace time_mapping {

namespace {

// Rounds half away from zero: 2.5 ms gives 3.
int32_t Nearest(double x) {
  return static_cast<int32_t>(std::lround(x));
}

}  // namespace

Window_time Map(int64_t centre, float ms_per_sample, const Pace& pace, int64_t latency_us,
                int32_t last_point_time) {
  Window_time t;
  t.sample_us = static_cast<int64_t>(
      std::round(static_cast<double>(centre) * static_cast<double>(ms_per_sample) * 1000.0));
  t.time_us = pace.Time_us(t.sample_us);
  t.time = Nearest(static_cast<double>(t.time_us) / 1000.0);
  t.point_time = t.time;
  if (latency_us != 0) {
    t.point_time =
        std::max(Nearest(static_cast<double>(pace.Time_us(t.sample_us - latency_us)) / 1000.0),
                 last_point_time);
  }
  return t;
}

}  // namespace time_mapping
