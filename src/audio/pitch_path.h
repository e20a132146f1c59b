// The pitch path over the pending stretch of one band's output, window by
// window, as stages: the window's time on the time line, the voicing peak, the
// period search (a replaceable period_search::Detector), the 13-value median
// (pitch_median) and the sung history (data_pkg), then the point observer and
// the trace. process_pkg owns the one Analysis_buffer and feeds it the chosen
// band's output of every buffer. UI thread only; nothing is allocated per
// buffer.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "audio/period_search.h"
#include "audio/time_mapping.h"
#include "history/data_pkg.h"

namespace pitch_path {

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
  // The song's pace, where the time line stands (time_mapping).
  time_mapping::Pace pace;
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
  // The period search, chosen at the start of the analysis.
  period_search::Detector* detector = &period_search::Default();
  // Called with every stored point, after it went through the median.
  using Observer = void (*)(void* context, const data_pkg::Sung_point& stored);
  Observer observer = nullptr;
  void* observer_context = nullptr;

  // 2 x buffer_size_bytes zeros, positions 0, constants for fs, the detector
  // prepared for the rate; the pace keeps its percent, anchored at 0.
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

// Analyses every complete window of the pending stretch on band j (2..38), the
// stages in order: the window's time, the voicing peak, the detector's period
// search, pitch_median, the sung history (when to_history), the observer and
// the "process" trace; r and samples_consumed advance by hop per window.
// Returns the mean frequency of the voiced windows in Hz, or 0 when none was
// voiced. No allocation.
float Analyse(int32_t band, Analysis_buffer& a);

}  // namespace pitch_path
