// The period search of the pitch path: one analysis window of the chosen
// band's output in, a candidate pitch out, nothing else read or changed.
//
// A detector is a stage behind the small interface below, chosen once at the
// start of the analysis (process_pkg::Analysis_setup): another detector is one
// more class, and the filter bank, the median, the time mapping and the store
// around it stay as they are. The search the program has always used is the
// lag-distance search (Lag_distance). UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "audio/erb_filters.h"

namespace period_search {

struct Candidate {
  double frequency = 0;  // Hz; 0 = unvoiced
  int16_t pitch = 0;     // cents on the MIDI scale (A 440 Hz = 6900); 0 = unvoiced
};

class Detector {
 public:
  virtual ~Detector() = default;
  // The analysis starts at fs (one of erb_filters::RATES; any other leaves the
  // detector answering unvoiced) with windows of `length` values: what the
  // search needs is allocated here, never per window.
  virtual void Prepare(int32_t fs, int32_t length) = 0;
  // How far past a window's first value the search on band 2..38 reads: a
  // window starting at position r is searched once r + Reach(band) <= the last
  // valid position, which also paces the windows.
  virtual int32_t Reach(int32_t band) const = 0;
  // The candidate of the window starting at `window` on band 2..38. Called
  // only for windows louder than the voicing peak.
  virtual Candidate Search(const float* window, int32_t band) = 0;
};

// The window against itself shifted by every lag between the periods of the
// neighbouring bands' peaks (fs / peak of band + 1 .. fs / peak of band - 1):
// the lag of the least summed squared difference, refined by a parabola
// through its neighbours, is the period, when the largest distance is more
// than ten times the least. The distances go through the installed
// erb_filters distance kernel.
class Lag_distance final : public Detector {
 public:
  void Prepare(int32_t fs, int32_t length) override;
  int32_t Reach(int32_t band) const override;
  Candidate Search(const float* window, int32_t band) override;

 private:
  int32_t fs_ = 0;
  int32_t length_ = 0;
  // Per band 1..40 (index band): the lag range of its search, samples.
  std::array<int32_t, erb_filters::BANDS + 1> lo_{}, hi_{};
  std::vector<double> distances_;  // one per lag of the widest range
};

// The detector a start of the analysis uses unless told otherwise.
Detector& Default();

}  // namespace period_search
