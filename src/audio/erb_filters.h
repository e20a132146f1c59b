// Pitch detection: a bank of 40 gammatone band-pass filters spaced on the ERB
// scale from 60 Hz to about 1.18 kHz, the choice of one band per buffer (the band
// of the fundamental), and a time-domain period search on that band's output.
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
#include <atomic>
#include <cstdint>
#include <vector>

#include "history/data_pkg.h"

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

// The sliding analysis buffer of band outputs (owned by process_pkg). Positions
// are 0-based: `w` is the next write position, `r` the first value not yet
// analysed, `e` the last valid value.
struct Analysis_buffer {
  std::vector<float> values;  // 2 x Settings.Buffer_size (the byte count as a count of values)
  int32_t w = 0;
  int32_t r = 0;
  int32_t e = -1;
  int64_t samples_consumed = 0;  // band-output samples moved past; the time base
  int32_t fs = 44100;
  int32_t window_length = 661;  // fs x 0.015, nearest
  int32_t hop = 330;            // window_length div 2
  float ms_per_sample = 1000.0f / 44100.0f;
  std::atomic<int32_t>* analysis_time = nullptr;  // set to each window's time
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
  Pace pace;
  // The delay from the song's output to the analysis, measured for the devices
  // (real microseconds): each stored point is placed that much earlier on the
  // time line (converted at the pace), so a voice in time with the song draws
  // on its notes. The time of the window itself (analysis_time, the player's
  // clock) is unchanged. At 0 points carry their window's time.
  int64_t latency_us = 0;
  // The latest point stored with a latency: a latency raised while capture runs
  // must not send the points back behind it (the history is in time order).
  int32_t last_point_time = INT32_MIN;
  // False while the latency is measured inside the running program: the points
  // go through the median to the observer but not into the sung history.
  bool to_history = true;
  std::vector<double> distances;  // scratch, one per lag
  // Called with every stored point, after it went through the median.
  using Observer = void (*)(void* context, const data_pkg::Sung_point& stored);
  Observer observer = nullptr;
  void* observer_context = nullptr;

  // 2 x buffer_size_bytes zeros, positions 0, constants for fs, distances sized
  // for the widest lag range of the rate; the pace keeps its percent, anchored
  // at 0.
  void Reset(int32_t fs, int32_t buffer_size_bytes);
};

// A window is analysed for its pitch only when the largest |value| of its band
// output exceeds the voicing peak; quieter windows are unvoiced points of level
// 0. VOICING_PEAK is the rule while singing; the latency calibration lowers it
// while it measures (its notes come back through speakers and microphone far
// quieter than a voice sung into the microphone) and sets it back after.
// Lowering it is the same as a gain before the analysis that never clips: the
// period search does not depend on the scale of the values, only the stored
// level does, and that stays the band's own.
inline constexpr float VOICING_PEAK = 1000.0f;
void Set_voicing_peak(float peak);
float Voicing_peak();

// Analyses every complete window of the pending stretch on band j (2..38): one
// sung point per window through pitch_median::Smooth into the sung history,
// advancing r and samples_consumed by hop per window. Returns the mean frequency of the voiced
// windows in Hz, or 0 when none was voiced.
float Find_pitch(int32_t band, Analysis_buffer& a);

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
