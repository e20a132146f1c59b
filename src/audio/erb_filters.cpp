/*
 * Builds a bank of BANDS filters for the configured sampling rate and runs each capture buffer
 * through it. Build_filters designs every band from ERB-spaced centre frequencies, resets all
 * filter state and sizes the buffers; it must run before Filter_buffer. Filter_buffer converts the
 * samples, swaps the last output into the previous area, runs the filter kernel that was set, and
 * keeps each band's peak. Band_peak, Select_band and the Copy functions then read that file-level
 * state until the next buffer. Note_of is a separate frequency-to-note conversion.
 */
#include "audio/erb_filters.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/common_types.h"

namespace erb_filters {

namespace {

// Where each band's digital response peaks, on a grid of fs/32768 Hz, per band
// (1..40) for 44100, 22050 and 11025 Hz. They set the lag range of the period
// search and differ slightly from the design centre frequencies.
constexpr float PEAK_TABLE[BANDS][3] = {
    {1178.9f, 1183.0f, 1138.6f},  // 1
    {1122.4f, 1127.8f, 1084.7f},  // 2
    {1068.6f, 1072.6f, 1033.6f},  // 3
    {1017.4f, 1021.5f, 984.5f},   // 4
    {969.0f, 971.7f, 936.7f},     // 5
    {920.5f, 923.2f, 890.9f},     // 6
    {874.8f, 877.5f, 847.2f},     // 7
    {831.7f, 833.1f, 805.5f},     // 8
    {788.7f, 791.3f, 765.1f},     // 9
    {748.3f, 751.0f, 726.1f},     // 10
    {707.9f, 711.9f, 689.1f},     // 11
    {672.9f, 674.3f, 652.7f},     // 12
    {635.2f, 637.9f, 618.4f},     // 13
    {600.2f, 602.9f, 585.4f},     // 14
    {567.9f, 570.6f, 553.8f},     // 15
    {535.6f, 538.3f, 522.9f},     // 16
    {506.0f, 507.4f, 493.9f},     // 17
    {476.4f, 477.8f, 465.7f},     // 18
    {449.5f, 449.5f, 438.1f},     // 19
    {422.6f, 422.6f, 412.5f},     // 20
    {395.7f, 397.0f, 386.9f},     // 21
    {371.4f, 371.4f, 363.4f},     // 22
    {347.2f, 348.6f, 339.8f},     // 23
    {323.0f, 325.7f, 317.6f},     // 24
    {301.5f, 302.8f, 296.1f},     // 25
    {279.9f, 281.3f, 275.9f},     // 26
    {261.1f, 261.1f, 256.4f},     // 27
    {242.2f, 242.2f, 236.9f},     // 28
    {223.4f, 223.4f, 218.7f},     // 29
    {204.6f, 204.6f, 201.2f},     // 30
    {188.4f, 188.4f, 184.4f},     // 31
    {169.6f, 170.9f, 168.2f},     // 32
    {156.1f, 154.8f, 152.8f},     // 33
    {140.0f, 140.0f, 137.9f},     // 34
    {123.8f, 125.2f, 123.8f},     // 35
    {110.4f, 111.7f, 109.7f},     // 36
    {96.9f, 96.9f, 96.9f},        // 37
    {83.4f, 84.8f, 84.1f},        // 38
    {72.7f, 71.3f, 72.0f},        // 39
    {59.2f, 59.2f, 59.9f},        // 40
};

// Channels of the full ERB-spaced bank from 60 Hz to fs/2; the program keeps the
// 40 lowest.
int32_t Channel_count(int32_t fs) {
  switch (fs) {
    case 44100:
      return 107;
    case 22050:
      return 90;
    default:
      return 75;
  }
}

// Any rate other than 44100 or 22050 falls into column 2, the 11025 Hz column of PEAK_TABLE.
int32_t Rate_column(int32_t fs) {
  return fs == 44100 ? 0 : fs == 22050 ? 1 : 2;
}

// Glasberg and Moore's ERB, order 1.
constexpr double EAR_Q = 9.26449;
constexpr double MIN_BW = 24.7;

int32_t Nearest(double x) {
  return static_cast<int32_t>(std::lround(x));
}

// State shared by every function here. bank.output and bank.previous interleave the bands: band b
// of sample t sits at t*BANDS + b - 1.
Bank bank;
int32_t current_fs = 0;
int32_t previous_count = 0;
std::array<int16_t, BANDS> band_peak{};
std::vector<float> input_buffer;
// Fast kernels by default; Set_kernels and Use_fast_kernels swap them for every later call.
Filter_kernel filter_kernel = Fast_filter;
Distance_kernel distance_kernel = Fast_distances;

}  // namespace

bool Is_supported_rate(int32_t fs) {
  return std::find(RATES.begin(), RATES.end(), fs) != RATES.end();
}

// Band BANDS maps to channel k = m, and the expression then gives exactly 60 Hz. Each lower band
// number is one ERB step higher, so band 1 is the highest of the 40 kept bands.
double Centre_frequency(int32_t fs, int32_t band) {
  const double q = EAR_Q * MIN_BW;
  const double half = fs / 2.0;
  const int32_t m = Channel_count(fs);
  const int32_t k = m - BANDS + band;
  return -q + std::exp(k * (std::log(60.0 + q) - std::log(half + q)) / m) * (half + q);
}

// Four numerator sections a0 + a1k·z^-1 share the same second-order denominator. gain is the
// magnitude of their product at the centre frequency, for Build_filters to normalise by.
Coefficients Design(int32_t fs, int32_t band) {
  const double pi = std::acos(-1.0);
  const double t = 1.0 / fs;
  const double cf = Centre_frequency(fs, band);
  const double erb = cf / EAR_Q + MIN_BW;
  const double b = 1.019 * 2 * pi * erb;
  const double c = std::cos(2 * pi * cf * t);
  const double s = std::sin(2 * pi * cf * t);
  const double e = std::exp(b * t);
  const double plus = std::sqrt(3 + std::pow(2.0, 1.5));
  const double minus = std::sqrt(3 - std::pow(2.0, 1.5));
  const double a0 = t;
  const double a11 = -(2 * t * c / e + 2 * plus * t * s / e) / 2;
  const double a12 = -(2 * t * c / e - 2 * plus * t * s / e) / 2;
  const double a13 = -(2 * t * c / e + 2 * minus * t * s / e) / 2;
  const double a14 = -(2 * t * c / e - 2 * minus * t * s / e) / 2;
  const double b1 = -2 * c / e;
  const double b2 = std::exp(-2 * b * t);
  // Magnitude of the unnormalised cascade at the centre frequency.
  const std::complex<double> z_inv = std::polar(1.0, -2 * pi * cf * t);
  const std::complex<double> denominator = 1.0 + b1 * z_inv + b2 * z_inv * z_inv;
  std::complex<double> h = 1.0;
  for (double a1 : {a11, a12, a13, a14}) {
    h *= (a0 + a1 * z_inv) / denominator;
  }
  return {static_cast<float>(a0),  static_cast<float>(a11),        static_cast<float>(a12),
          static_cast<float>(a13), static_cast<float>(a14),        static_cast<float>(b1),
          static_cast<float>(b2),  static_cast<float>(std::abs(h))};
}

float Band_peak_frequency(int32_t fs, int32_t band) {
  return PEAK_TABLE[band - 1][Rate_column(fs)];
}

float Band_peak_frequency(int32_t band) {
  return Band_peak_frequency(current_fs, band);
}

void Build_filters() {
  const int32_t fs = common_types::Settings.Sampling_frequency;
  // Only the rates in RATES have a channel count and a PEAK_TABLE column.
  if (!Is_supported_rate(fs)) {
    throw common_types::Fatal_error("erb_filters:333");
  }
  current_fs = fs;
  // At least 1, so the input, output and previous buffers are never empty.
  const int32_t capacity = std::max<int32_t>(common_types::Settings.Buffer_size, 1);
  bank.capacity = capacity;
  for (int32_t b = 0; b < BANDS; ++b) {
    const Coefficients c = Design(fs, b + 1);
    // Dividing only the first section's numerator by gain scales the whole cascade to unity at the
    // centre frequency.
    bank.a0_gain[b] = static_cast<double>(c.a0) / static_cast<double>(c.gain);
    bank.a11_gain[b] = static_cast<double>(c.a11) / static_cast<double>(c.gain);
    bank.a0[b] = c.a0;
    bank.a12[b] = c.a12;
    bank.a13[b] = c.a13;
    bank.a14[b] = c.a14;
    bank.b1[b] = c.b1;
    bank.b2[b] = c.b2;
  }
  // Every section's history is zeroed, so a rebuilt bank starts from silence and not from the old
  // rate's state.
  for (int32_t k = 0; k < SECTIONS; ++k) {
    bank.last[k].fill(0);
    bank.second[k].fill(0);
  }
  bank.last_input = 0;
  bank.output.assign(static_cast<size_t>(capacity) * BANDS, 0.0f);
  bank.previous.assign(static_cast<size_t>(capacity) * BANDS, 0.0f);
  bank.peak.fill(0);
  input_buffer.assign(static_cast<size_t>(capacity), 0.0f);
  band_peak.fill(0);
  previous_count = 0;
}

void Filter_buffer(const int16_t* samples, int32_t n) {
  // Samples beyond capacity are dropped. A negative count is treated as an empty buffer.
  n = std::clamp(n, 0, bank.capacity);
  for (int32_t t = 0; t < n; ++t) {
    input_buffer[static_cast<size_t>(t)] = samples[t];
  }
  // The previous buffer's output becomes the previous-output of every band. The
  // two areas trade places instead of copying; only the first previous_count
  // values of either are ever read.
  if (previous_count > 0) {
    bank.output.swap(bank.previous);
  }
  filter_kernel(bank, input_buffer.data(), n);
  // Peaks are rounded and capped at 32767 to fit int16_t. An empty buffer gives 0 in every band
  // and leaves previous_count 0, so the next call does not swap.
  for (int32_t b = 0; b < BANDS; ++b) {
    band_peak[static_cast<size_t>(b)] =
        n == 0 ? int16_t{0}
               : static_cast<int16_t>(std::min(Nearest(bank.peak[static_cast<size_t>(b)]), 32767));
  }
  previous_count = n;
  if (n > 0) {
    bank.last_input = input_buffer[static_cast<size_t>(n - 1)];
  }
}

int16_t Band_peak(int32_t band) {
  return band_peak[static_cast<size_t>(band - 1)];
}

int32_t Select_band() {
  return Select_band(band_peak);
}

int32_t Select_band(const std::array<int16_t, BANDS>& peaks) {
  auto peak = [&peaks](int32_t band) { return peaks[static_cast<size_t>(band - 1)]; };
  int16_t largest = 0;
  for (int32_t b = 1; b <= BANDS; ++b) {
    largest = std::max(largest, peak(b));
  }
  // Integer quarter of the loudest band. A candidate must reach it, so a weak low ripple cannot
  // win.
  const int32_t quarter = largest / 4;
  // Scans from the lowest frequencies (high band numbers) upward. The first band that is at least
  // its neighbours one away and strictly above those two away wins.
  for (int32_t j = BANDS - 2; j >= 3; --j) {
    const int16_t p = peak(j);
    if (p >= quarter && p >= peak(j + 1) && p > peak(j + 2) && p >= peak(j - 1) &&
        p > peak(j - 2)) {
      return j;
    }
  }
  // Reached when no band qualifies. For example, all peaks 0 give quarter 0, but the strict
  // comparisons fail, so band 2 is returned.
  return 2;
}

void Copy_band_output(int32_t band, float* destination, int32_t count) {
  count = std::clamp(count, 0, bank.capacity);
  const float* source = bank.output.data() + (band - 1);
  for (int32_t t = 0; t < count; ++t) {
    // Reads across the interleaved output with a stride of BANDS.
    destination[t] = source[static_cast<size_t>(t) * BANDS];
  }
}

int32_t Copy_band_previous(int32_t band, float* destination) {
  const float* source = bank.previous.data() + (band - 1);
  // destination must hold Previous_count() floats.
  for (int32_t t = 0; t < previous_count; ++t) {
    destination[t] = source[static_cast<size_t>(t) * BANDS];
  }
  return previous_count;
}

int32_t Previous_count() {
  return previous_count;
}

Note_octave Note_of(float frequency) {
  if (!(frequency > 0)) {
    return {};
  }
  // 3986.3137 is 1200/log10(2), giving MIDI cents. Example: 440 Hz gives 6900 cents, so m = 69 and
  // the result is note 9, octave 3.
  const float cents = 3986.3137f * std::log10(frequency / 440.0f) + 6900.0f;
  const int32_t m = Nearest(cents / 100.0f);
  // Double modulo keeps the pitch class in 0..11 even for a negative m.
  const int32_t note = ((m % 12) + 12) % 12;
  const int32_t octave = (m - note) / 12 - 2;
  return {note, octave};
}

void Set_kernels(Filter_kernel filter, Distance_kernel distance) {
  filter_kernel = filter;
  distance_kernel = distance;
}

void Distances(const float* a, int32_t length, int32_t lo, int32_t hi, double* d) {
  distance_kernel(a, length, lo, hi, d);
}

void Use_fast_kernels() {
  Set_kernels(Fast_filter, Fast_distances);
}

}  // namespace erb_filters
