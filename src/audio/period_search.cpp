/*
 * Prepares, per band, the lag range to search from the peak frequencies of the two neighbouring
 * bands, then scores each window against itself at every lag of that range through the installed
 * distance kernel. Prepare must run before Reach and Search, and sizes the one distance buffer to
 * the widest range so that a search allocates nothing. The least distance gives the period,
 * refined by a parabola when it has neighbours, and the period becomes Hz and cents. Default hands
 * out one function-local Lag_distance.
 */
#include "audio/period_search.h"

#include <algorithm>
#include <cmath>

namespace period_search {

namespace {

int32_t Nearest(double x) {
  return static_cast<int32_t>(std::lround(x));
}

}  // namespace

// At an unsupported rate every range stays 1..1, so Search sees a single distance with d_min equal
// to d_max and answers unvoiced.
void Lag_distance::Prepare(int32_t fs, int32_t length) {
  fs_ = fs;
  length_ = length;
  lo_.fill(1);
  hi_.fill(1);
  int32_t widest = 1;
  if (erb_filters::Is_supported_rate(fs)) {
    // Bands 1, 39 and 40 lack a neighbour on one side and keep 1..1.
    for (int32_t j = 2; j <= erb_filters::BANDS - 2; ++j) {
      const auto i = static_cast<size_t>(j);
      // The higher band gives the shorter period: a peak at 441 Hz at 44100 Hz gives lo = 100.
      lo_[i] = Nearest(fs / static_cast<double>(erb_filters::Band_peak_frequency(fs, j - 1)));
      hi_[i] = Nearest(fs / static_cast<double>(erb_filters::Band_peak_frequency(fs, j + 1)));
      widest = std::max(widest, hi_[i] - lo_[i] + 1);
    }
  }
  distances_.assign(static_cast<size_t>(widest), 0.0);
}

int32_t Lag_distance::Reach(int32_t band) const {
  return length_ + hi_[static_cast<size_t>(band)];
}

Candidate Lag_distance::Search(const float* window, int32_t band) {
  const int32_t lo = lo_[static_cast<size_t>(band)];
  const int32_t hi = hi_[static_cast<size_t>(band)];
  double* d = distances_.data();
  erb_filters::Distances(window, length_, lo, hi, d);
  int32_t k_min = lo;
  double d_min = d[0];
  double d_max = d[0];
  for (int32_t k = lo + 1; k <= hi; ++k) {
    const double value = d[k - lo];
    if (value < d_min) {
      d_min = value;
      k_min = k;
    }
    d_max = std::max(d_max, value);
  }
  // d_max / d_min > 10, without dividing by a zero distance.
  const bool is_voiced = d_min > 0 ? d_max / d_min > 10.0 : d_max > 0;
  if (!is_voiced) {
    return {};
  }
  double lag = k_min;
  // Example: before 4, d_min 1, after 2 gives curvature 4 and lag k_min + 0.25.
  if (lo < k_min && k_min < hi) {
    const double before = d[k_min - 1 - lo];
    const double after = d[k_min + 1 - lo];
    const double curvature = after + before - 2 * d_min;
    if (curvature > 0) {
      lag = k_min + (before - after) / (2 * curvature);
    }
  }
  const double f = fs_ / lag;
  // 880 Hz gives 3986.3137 * log10(2) + 6900, which is 8100 cents.
  const float cents = 3986.3137f * std::log10(static_cast<float>(f / 440.0)) + 6900.0f;
  return {f, static_cast<int16_t>(Nearest(cents))};
}

Detector& Default() {
  static Lag_distance lag_distance;
  return lag_distance;
}

}  // namespace period_search
