#include "audio/period_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/process_pkg.h"
#include "melody.h"
#include "pipeline_support.h"

namespace {

// The band whose peak lies nearest f: its search range holds f's period.
int32_t Band_for(int32_t fs, double f) {
  int32_t best = 2;
  for (int32_t b = 2; b <= erb_filters::BANDS - 2; ++b) {
    if (std::fabs(erb_filters::Band_peak_frequency(fs, b) - f) <
        std::fabs(erb_filters::Band_peak_frequency(fs, best) - f)) {
      best = b;
    }
  }
  return best;
}

// A window of a sine (or of one value) as long as the search on band reads.
std::vector<float> Window(const period_search::Detector& d, int32_t fs, int32_t band, double f,
                          float amplitude) {
  std::vector<float> w(static_cast<size_t>(d.Reach(band)));
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < w.size(); ++i) {
    w[i] = f > 0 ? static_cast<float>(amplitude * std::sin(2 * pi * f * i / fs)) : amplitude;
  }
  return w;
}

TEST(PeriodSearch, LagDistanceFindsThePeriodOfASine) {
  struct Case {
    int32_t fs;
    double f;
  };
  for (Case c : {Case{44100, 110}, Case{44100, 440}, Case{44100, 880}, Case{22050, 196},
                 Case{22050, 523.25}, Case{11025, 130.81}, Case{11025, 659.26}}) {
    period_search::Lag_distance search;
    const int32_t length = static_cast<int32_t>(std::lround(c.fs * 0.015));
    search.Prepare(c.fs, length);
    const int32_t band = Band_for(c.fs, c.f);
    const std::vector<float> w = Window(search, c.fs, band, c.f, 5000);
    const period_search::Candidate got = search.Search(w.data(), band);
    const double cents = 1200 * std::log2(c.f / 440.0) + 6900;
    EXPECT_NEAR(got.frequency, c.f, c.f * 0.003) << c.fs << " " << c.f;
    EXPECT_NEAR(got.pitch, cents, 5) << c.fs << " " << c.f;
    // The scale of the values does not matter to the search.
    const std::vector<float> quiet = Window(search, c.fs, band, c.f, 5);
    EXPECT_EQ(search.Search(quiet.data(), band).pitch, got.pitch) << c.fs << " " << c.f;
  }
}

TEST(PeriodSearch, LagDistanceGivesNoPitchWithoutAPeriod) {
  period_search::Lag_distance search;
  search.Prepare(22050, 331);
  for (float value : {0.0f, 3000.0f}) {  // silence, then a constant
    const std::vector<float> w = Window(search, 22050, 20, 0, value);
    const period_search::Candidate got = search.Search(w.data(), 20);
    EXPECT_EQ(got.pitch, 0) << value;
    EXPECT_EQ(got.frequency, 0) << value;
  }
}

// A second detector is chosen at the start of the analysis and nothing else:
// its candidates go through the median into the history, windows as far apart
// as its reach allows.
class Fixed_detector : public period_search::Detector {
 public:
  void Prepare(int32_t, int32_t length) override { length_ = length; }
  int32_t Reach(int32_t) const override { return length_; }
  period_search::Candidate Search(const float*, int32_t band) override {
    ++searches;
    bands_seen |= band >= 2 && band <= erb_filters::BANDS - 2;
    return {261.63, 6000};
  }
  int searches = 0;
  bool bands_seen = false;

 private:
  int32_t length_ = 0;
};

TEST(PeriodSearch, ADetectorChosenAtTheStartFeedsThePath) {
  Fixed_detector fixed;
  data_pkg::Init();
  stat_pkg::Reset_for_tests();
  process_pkg::Start_analysis({.fs = 22050, .detector = &fixed});
  const pipeline_support::Analysis_run run =
      pipeline_support::Analyse(melody::Tone(22050, 0.5, 440, 8000));
  ASSERT_GT(fixed.searches, 20);
  EXPECT_TRUE(fixed.bands_seen);
  ASSERT_GE(run.points.size(), static_cast<size_t>(fixed.searches));
  int32_t at_6000 = 0;
  for (const data_pkg::Sung_point& p : run.points) {
    at_6000 += p.pitch == 6000 ? 1 : 0;
  }
  EXPECT_GT(at_6000, fixed.searches - 10);
  EXPECT_FLOAT_EQ(run.buffers.back().frequency, 261.63f);
  // The next start without one is back on the lag-distance search.
  pipeline_support::Start_analysis(22050);
  const pipeline_support::Analysis_run plain =
      pipeline_support::Analyse(melody::Tone(22050, 0.5, 440, 8000));
  EXPECT_EQ(plain.points.back().pitch, 6900);
}

}  // namespace
