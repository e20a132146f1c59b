// The filter bank of the pitch path: 40 gammatone band-pass filters spaced on
// the ERB scale from 60 Hz to about 1.18 kHz, the choice of one band per buffer
// (the band of the fundamental), and the inner loops of the bank and of the
// period search (period_search), replaceable by their plain forms for tests.
//
// Bands are numbered 1..40 by falling centre frequency: band 1 is about 1.18 kHz,
// band 40 is 60 Hz. Each band is a fourth-order gammatone filter realised as four
// two-pole one-zero sections (M. Slaney, "An Efficient Implementation of the
// Patterson-Holdsworth Auditory Filter Bank", Apple Technical Report 35, 1993),
// designed in double precision and held in single precision.
//
// Every result is defined by single-precision storage at each output sample of
// products and sums formed in double precision; the fast forms below are
// bit-identical to a plain per-band, per-sample evaluation (the tests keep that
// plain form and compare). UI thread only; nothing is allocated per buffer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace erb_filters {

inline constexpr int32_t BANDS = 40;
inline constexpr int32_t SECTIONS = 4;

// The three supported sampling frequencies.
inline constexpr std::array<int32_t, 3> RATES = {44100, 22050, 11025};
bool Is_supported_rate(int32_t fs);

// Coefficients of one band (before normalisation by gain).
struct Coefficients {
  float a0, a11, a12, a13, a14, b1, b2, gain;
};

// Design centre frequency of band 1..40 at fs, in Hz (double precision).
double Centre_frequency(int32_t fs, int32_t band);
// The band's coefficients at fs, computed in double precision, held as single.
Coefficients Design(int32_t fs, int32_t band);
// Where the band's digital response peaks, on a grid of fs/32768 Hz, as the
// program's table gives it. Band 1..40 at a supported fs.
float Band_peak_frequency(int32_t fs, int32_t band);
// The same at the rate selected by Build_filters.
float Band_peak_frequency(int32_t band);

// Selects the tables for common_types::Settings.Sampling_frequency and (re)creates
// the working state, all zero, for buffers of up to Settings.Buffer_size samples:
// twice what a capture buffer carries (Buffer_samples of those bytes).
// Throws common_types::Fatal_error "erb_filters:333" for any other rate.
void Build_filters();

// Runs the 40 bands over n samples (n <= Settings.Buffer_size at Build_filters)
// and updates the band peaks.
void Filter_buffer(const int16_t* samples, int32_t n);
// Band 1..40: the largest absolute output in the last buffer, 0..32767.
int16_t Band_peak(int32_t band);
// The band to analyse for this buffer (2..38): the lowest-frequency band that is a
// clear local maximum of the peaks and at least a quarter of the largest.
int32_t Select_band();
// The same rule over given peaks (index band - 1).
int32_t Select_band(const std::array<int16_t, BANDS>& peaks);
// Copies the band's output of the last buffer (count values; the meaningful part
// is the last buffer's sample count) to destination[0 ..].
void Copy_band_output(int32_t band, float* destination, int32_t count);
// Copies the band's output of the buffer before the last one to destination[0 ..]
// and returns how many values it copied (the last buffer's sample count).
int32_t Copy_band_previous(int32_t band, float* destination);
// The sample count of the last filtered buffer (0 after Build_filters).
int32_t Previous_count();

// Nearest MIDI note of a frequency F > 0, and its note (0 = C .. 11 = B) and
// octave (note number div 12 - 2).
struct Note_octave {
  int32_t note = 0;
  int32_t octave = 0;
};
Note_octave Note_of(float frequency);

// ---- The inner loops, replaceable so the tests can run their plain forms. ----

// The filter bank's working state. Per-band arrays are indexed band - 1.
struct Bank {
  int32_t capacity = 0;  // values per buffer
  // Section 1 takes A0 / gain and A11 / gain: quotients of the single-precision
  // coefficients kept in double precision, the precision of the products they
  // enter (rounding them to single first would move every output).
  std::array<double, BANDS> a0_gain{}, a11_gain{};
  std::array<float, BANDS> a0{}, a12{}, a13{}, a14{}, b1{}, b2{};
  // Per section, per band: the last and the second-to-last output.
  std::array<std::array<float, BANDS>, SECTIONS> last{}, second{};
  float last_input = 0;  // the previous buffer's last sample, shared by all bands
  // Band outputs of the last and of the previous buffer, interleaved by sample:
  // value t of band b is at [t * BANDS + b - 1].
  std::vector<float> output, previous;
  std::array<float, BANDS> peak{};  // largest |output| of the last buffer
};

// Filters n input samples (already single precision) through every band: writes
// bank.output rows 0..n-1, updates the memories and bank.peak. Leaves
// last_input to the caller.
using Filter_kernel = void (*)(Bank& bank, const float* input, int32_t n);
// d[k - lo] = sum over i = 0..length-1 of (a[i] - a[i + k])^2 in double
// precision, summed in order of i, for every lag k = lo..hi.
using Distance_kernel = void (*)(const float* a, int32_t length, int32_t lo, int32_t hi, double* d);
void Set_kernels(Filter_kernel filter, Distance_kernel distance);
// The installed distance kernel (the period search calls it).
void Distances(const float* a, int32_t length, int32_t lo, int32_t hi, double* d);
// The fast forms (what Build_filters installs at program start).
void Fast_filter(Bank& bank, const float* input, int32_t n);
void Fast_distances(const float* a, int32_t length, int32_t lo, int32_t hi, double* d);
void Use_fast_kernels();
// Every fast form this processor can run (AVX-512, AVX2, baseline), the one
// Fast_filter and Fast_distances use first.
struct Kernel_form {
  const char* name;
  Filter_kernel filter;
  Distance_kernel distance;
};
std::vector<Kernel_form> Fast_forms();

}  // namespace erb_filters
