#include "audio/pitch_path.h"

#include <algorithm>
#include <cmath>

#include "audio/pitch_median.h"
#include "support/debug_pkg.h"
#include "support/log.h"

namespace pitch_path {

namespace {

float voicing_peak = VOICING_PEAK;

int32_t Nearest(double x) {
  return static_cast<int32_t>(std::lround(x));
}

// The largest |value| of the window, at most 32767.
float Peak_of(const float* window, int32_t length) {
  float peak = 0;
  for (int32_t i = 0; i < length; ++i) {
    peak = std::max(peak, std::fabs(window[i]));
  }
  return std::min(peak, 32767.0f);
}

}  // namespace

void Analysis_buffer::Reset(int32_t rate, int32_t buffer_size_bytes) {
  fs = rate;
  values.assign(static_cast<size_t>(2 * std::max(buffer_size_bytes, 1)), 0.0f);
  w = 0;
  r = 0;
  e = -1;
  samples_consumed = 0;
  pace.Anchor(0);
  last_point_time = INT32_MIN;
  // 0.015 s held in single precision, the product formed in double precision.
  window_length = Nearest(static_cast<double>(rate) * static_cast<double>(0.015f));
  hop = window_length / 2;
  ms_per_sample = static_cast<float>(1000.0 / rate);
  detector->Prepare(rate, window_length);
}

float Analyse(int32_t band, Analysis_buffer& a) {
  const int32_t length = a.window_length;
  const int32_t reach = a.detector->Reach(band);
  const bool trace = debug_pkg::Debug_active("process");
  int32_t voiced = 0;
  double frequency_sum = 0;
  while (a.r + reach <= a.e) {
    const int64_t centre = a.samples_consumed + length / 2;
    const double microseconds =
        std::round(static_cast<double>(centre) * static_cast<double>(a.ms_per_sample) * 1000.0);
    const auto sample_us = static_cast<int64_t>(microseconds);
    const int64_t time_us = a.pace.Time_us(sample_us);
    a.pace.last_us = sample_us;
    a.pace.last_time_us = time_us;
    const int32_t time = Nearest(static_cast<double>(time_us) / 1000.0);
    if (a.analysis_time != nullptr) {
      a.analysis_time->store(time, std::memory_order_relaxed);
    }
    const float* window = a.values.data() + a.r;
    const float peak = Peak_of(window, length);
    period_search::Candidate candidate;
    int16_t level = 0;
    if (peak > voicing_peak) {
      level = static_cast<int16_t>(Nearest(peak));
      candidate = a.detector->Search(window, band);
      if (candidate.frequency > 0) {
        ++voiced;
        frequency_sum += candidate.frequency;
      }
    }
    int32_t point_time = time;
    if (a.latency_us != 0) {
      point_time =
          std::max(Nearest(static_cast<double>(a.pace.Time_us(sample_us - a.latency_us)) / 1000.0),
                   a.last_point_time);
      a.last_point_time = point_time;
    }
    const data_pkg::Sung_point stored = pitch_median::Smooth({point_time, candidate.pitch, level});
    if (a.to_history) {
      data_pkg::Add_sung_point(stored.time, stored.pitch, stored.level);
    }
    if (a.observer != nullptr) {
      a.observer(a.observer_context, stored);
    }
    if (trace) {
      logfile::Put_time_stamp();
      logfile::Put_integer(time);
      logfile::Put_integer(Nearest(peak));
      logfile::Put_integer(candidate.pitch);
      logfile::End_line();
    }
    a.samples_consumed += a.hop;
    a.r += a.hop;
  }
  return voiced > 0 ? static_cast<float>(frequency_sum / voiced) : 0.0f;
}

void Set_voicing_peak(float peak) {
  voicing_peak = peak;
}

float Voicing_peak() {
  return voicing_peak;
}

}  // namespace pitch_path
