/*
 * Holds one band's filtered values with a write, read and end position, steps a half-overlapping
 * window through them and turns each window into one stored point. Reset must run first: it sizes
 * the buffer, derives the window length and hop from the rate and prepares the detector. Analyse
 * maps each window's centre sample to a time, searches only windows louder than the voicing peak,
 * passes every window through the median, then stores it or hands it to the observer. voicing_peak
 * is file-level state that Set_voicing_peak changes and every window reads.
 */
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
  // Clamped so that the level still fits an int16_t.
  return std::min(peak, 32767.0f);
}

}  // namespace

void Analysis_buffer::Reset(int32_t rate, int32_t buffer_size_bytes) {
  fs = rate;
  // At least two values, even for a size of zero or less.
  values.assign(static_cast<size_t>(2 * std::max(buffer_size_bytes, 1)), 0.0f);
  w = 0;
  r = 0;
  // No valid position yet, so Analyse finds no window until e is moved.
  e = -1;
  samples_consumed = 0;
  pace.Anchor(0);
  last_point_time = INT32_MIN;
  // 0.015 s held in single precision, the product formed in double precision.
  window_length = Nearest(static_cast<double>(rate) * static_cast<double>(0.015f));
  // At 11025 Hz the window is 165 values and the hop 82.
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
  // A window is searched only once every value its search reads up to r + reach is valid; the rest
  // waits for the next buffer.
  while (a.r + reach <= a.e) {
    // The window's time is that of its middle sample.
    const time_mapping::Window_time t = time_mapping::Map(
        a.samples_consumed + length / 2, a.ms_per_sample, a.pace, a.latency_us, a.last_point_time);
    a.pace.last_us = t.sample_us;
    a.pace.last_time_us = t.time_us;
    // last_point_time is carried into the next Map call only with a nonzero latency.
    if (a.latency_us != 0) {
      a.last_point_time = t.point_time;
    }
    if (a.analysis_time != nullptr) {
      a.analysis_time->store(t.time, std::memory_order_relaxed);
    }
    const float* window = a.values.data() + a.r;
    const float peak = Peak_of(window, length);
    period_search::Candidate candidate;
    int16_t level = 0;
    // A quiet window keeps pitch and level 0, so it enters the median as unvoiced.
    if (peak > voicing_peak) {
      level = static_cast<int16_t>(Nearest(peak));
      candidate = a.detector->Search(window, band);
      if (candidate.frequency > 0) {
        ++voiced;
        frequency_sum += candidate.frequency;
      }
    }
    // Every window goes through the median, voiced or not, so it sees each window in order.
    const data_pkg::Sung_point stored =
        pitch_median::Smooth({t.point_time, candidate.pitch, level});
    if (a.to_history) {
      data_pkg::Add_sung_point(stored.time, stored.pitch, stored.level);
    }
    if (a.observer != nullptr) {
      a.observer(a.observer_context, stored);
    }
    if (trace) {
      logfile::Put_time_stamp();
      logfile::Put_integer(t.time);
      logfile::Put_integer(Nearest(peak));
      logfile::Put_integer(candidate.pitch);
      logfile::End_line();
    }
    a.samples_consumed += a.hop;
    a.r += a.hop;
  }
  // The mean of the raw candidate frequencies before the median, or 0 when no window was voiced.
  return voiced > 0 ? static_cast<float>(frequency_sum / voiced) : 0.0f;
}

void Set_voicing_peak(float peak) {
  voicing_peak = peak;
}

float Voicing_peak() {
  return voicing_peak;
}

}  // namespace pitch_path
