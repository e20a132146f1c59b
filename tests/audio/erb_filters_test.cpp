#include "audio/erb_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "core/common_types.h"

namespace {

using namespace erb_filters;

constexpr double PI = 3.14159265358979323846;

void Build_at(int32_t fs) {
  common_types::Settings.Sampling_frequency = fs;
  common_types::Settings.Buffer_size = common_types::Buffer_size_bytes(fs);
  Build_filters();
}

std::vector<int16_t> Tone(int32_t fs, double frequency, double amplitude, int32_t count) {
  std::vector<int16_t> samples(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    samples[static_cast<size_t>(i)] =
        static_cast<int16_t>(std::lround(amplitude * std::sin(2 * PI * frequency * i / fs)));
  }
  return samples;
}

// Feeds samples in buffers of half the buffer size, as capture delivers them.
void Filter_all(const std::vector<int16_t>& samples) {
  const int32_t n = common_types::Buffer_samples(common_types::Settings.Buffer_size);
  for (size_t at = 0; at + static_cast<size_t>(n) <= samples.size(); at += static_cast<size_t>(n)) {
    Filter_buffer(samples.data() + at, n);
  }
}

TEST(ErbFilters, CentreFrequenciesOfTheOuterBands) {
  struct Case {
    int32_t fs;
    double band1;
  };
  for (Case c : {Case{44100, 1178.90}, Case{22050, 1183.48}, Case{11025, 1138.26}}) {
    EXPECT_NEAR(Centre_frequency(c.fs, 1), c.band1, 0.005) << c.fs;
    EXPECT_NEAR(Centre_frequency(c.fs, 40), 60.0, 1e-9) << c.fs;
  }
}

// The digital response of the stored (single-precision) cascade peaks where the
// program's table says, to within one step of the fs/32768 grid, for every band
// at every rate. This is what shows the design rule is implemented right.
TEST(ErbFilters, ResponsePeaksMatchTheBandPeakTable) {
  for (int32_t fs : RATES) {
    const double step = fs / 32768.0;
    for (int32_t band = 1; band <= BANDS; ++band) {
      const Coefficients c = Design(fs, band);
      auto magnitude = [&](double f) {
        const std::complex<double> z_inv = std::polar(1.0, -2 * PI * f / fs);
        const std::complex<double> den = 1.0 + double(c.b1) * z_inv + double(c.b2) * z_inv * z_inv;
        std::complex<double> h = 1.0;
        for (float a1 : {c.a11, c.a12, c.a13, c.a14}) {
          h *= (double(c.a0) + double(a1) * z_inv) / den;
        }
        return std::abs(h) / c.gain;
      };
      int32_t best = 1;
      double best_value = 0;
      for (int32_t k = 1; k * step < 1500; ++k) {
        const double value = magnitude(k * step);
        if (value > best_value) {
          best_value = value;
          best = k;
        }
      }
      // The table gives grid frequencies rounded to 0.1 Hz: compare grid indices.
      const auto table_index = std::lround(Band_peak_frequency(fs, band) / step);
      EXPECT_LE(std::abs(best - table_index), 1)
          << "fs " << fs << " band " << band << ": " << best * step << " Hz";
      // Normalised: unit gain at the centre frequency (to single precision of
      // the coefficients).
      EXPECT_NEAR(magnitude(Centre_frequency(fs, band)), 1.0, 1e-3) << fs << " " << band;
    }
  }
}

TEST(ErbFilters, UnsupportedRateIsFatal) {
  common_types::Settings.Sampling_frequency = 48000;
  try {
    Build_filters();
    FAIL() << "no error";
  } catch (const common_types::Fatal_error& e) {
    EXPECT_EQ(e.Message(), "erb_filters:333");
  }
  Build_at(44100);
}

TEST(ErbFilters, ToneAtABandCentreComesOutAtItsLevel) {
  struct Case {
    int32_t fs;
    int32_t band;
  };
  for (Case c : {Case{44100, 19}, Case{22050, 5}, Case{11025, 35}, Case{44100, 38}}) {
    Build_at(c.fs);
    Filter_all(Tone(c.fs, Centre_frequency(c.fs, c.band), 10000, c.fs / 2));
    EXPECT_NEAR(Band_peak(c.band), 10000, 150) << c.fs << " band " << c.band;
    // Far bands are strongly attenuated.
    const int32_t far = c.band > 20 ? c.band - 15 : c.band + 15;
    EXPECT_LT(Band_peak(far), 1500) << c.fs << " band " << far;
  }
}

TEST(ErbFilters, SelectBandRules) {
  struct Case {
    std::vector<std::pair<int32_t, int16_t>> peaks;  // band, peak; others 0
    int32_t expected;
  };
  const Case cases[] = {
      {{}, 2},                                              // silence
      {{{18, 500}, {19, 4000}, {20, 600}}, 19},             // one clear maximum
      {{{18, 500}, {19, 4000}, {20, 600}, {29, 900}}, 19},  // 900 < 4000/4: too weak
      // A lower band at a quarter of the strongest wins (the fundamental).
      {{{18, 500}, {19, 4000}, {20, 600}, {29, 1000}}, 29},
      {{{39, 8000}, {40, 9000}}, 2},   // 39 and 40 are never chosen
      {{{1, 8000}, {2, 7000}}, 2},     // nor band 1; the default is 2
      {{{24, 3000}, {25, 3000}}, 25},  // plateau: the lower band of the pair
      {{{24, 3000}, {26, 3000}}, 2},   // each must exceed its second neighbour: neither does
      {{{10, 100}, {30, 100}, {31, 50}}, 30},
  };
  for (const Case& c : cases) {
    std::array<int16_t, BANDS> peaks{};
    for (auto [band, value] : c.peaks) {
      peaks[static_cast<size_t>(band - 1)] = value;
    }
    EXPECT_EQ(Select_band(peaks), c.expected);
  }
}

TEST(ErbFilters, EmptyBufferGivesZeroPeaksAndKeepsTheMemories) {
  Build_at(44100);
  Filter_all(Tone(44100, 440, 8000, 4096));
  ASSERT_GT(Band_peak(19), 1000);
  Filter_buffer(nullptr, 0);
  for (int32_t b = 1; b <= BANDS; ++b) {
    EXPECT_EQ(Band_peak(b), 0);
  }
  EXPECT_EQ(Previous_count(), 0);
}

TEST(ErbFilters, RestartAtALowerRateCopiesNothingIntoThePreviousOutputs) {
  Build_at(44100);
  Filter_all(Tone(44100, 440, 8000, 3 * 2048));
  Build_at(11025);
  EXPECT_EQ(Previous_count(), 0);
  const std::vector<int16_t> tone = Tone(11025, 440, 8000, 512);
  Filter_buffer(tone.data(), 512);
  std::vector<float> previous(512, 1.0f);
  ASSERT_EQ(Copy_band_previous(19, previous.data()), 512);
  for (float v : previous) {
    ASSERT_EQ(v, 0.0f);
  }
  // The next buffer's previous outputs are this buffer's outputs.
  std::vector<float> output(512);
  Copy_band_output(19, output.data(), 512);
  Filter_buffer(tone.data(), 512);
  ASSERT_EQ(Copy_band_previous(19, previous.data()), 512);
  EXPECT_EQ(previous, output);
}

// One band's cascade from rest, written out from its design: section 1 takes
// the quotients q0 = A0 / gain and q1 = A11 / gain, every section forms its
// products and sums in double precision and stores its output in single.
std::vector<float> Cascade(const Coefficients& c, double q0, double q1,
                           const std::vector<int16_t>& x) {
  const double a0[SECTIONS] = {q0, c.a0, c.a0, c.a0};
  const double a1[SECTIONS] = {q1, c.a12, c.a13, c.a14};
  std::vector<float> in(x.begin(), x.end());
  std::vector<float> out(x.size());
  for (int32_t k = 0; k < SECTIONS; ++k) {
    float x1 = 0, y1 = 0, y2 = 0;
    for (size_t t = 0; t < in.size(); ++t) {
      const double sum = a0[k] * in[t] + a1[k] * x1 - static_cast<double>(c.b1) * y1 -
                         static_cast<double>(c.b2) * y2;
      out[t] = static_cast<float>(sum);
      x1 = in[t];
      y2 = y1;
      y1 = out[t];
    }
    in = out;
  }
  return out;
}

// Section 1's quotients used to be rounded to single precision before they
// entered the double-precision products, which moved outputs of most bands.
TEST(ErbFilters, SectionOneKeepsTheGainQuotientsInDoublePrecision) {
  int differing_bands = 0;
  for (int32_t fs : RATES) {
    Build_at(fs);
    const std::vector<int16_t> x = Tone(fs, 300, 8000, 256);
    Filter_buffer(x.data(), static_cast<int32_t>(x.size()));
    for (int32_t band = 1; band <= BANDS; ++band) {
      const Coefficients c = Design(fs, band);
      const double q0 = static_cast<double>(c.a0) / static_cast<double>(c.gain);
      const double q1 = static_cast<double>(c.a11) / static_cast<double>(c.gain);
      const std::vector<float> expected = Cascade(c, q0, q1, x);
      std::vector<float> output(x.size());
      Copy_band_output(band, output.data(), static_cast<int32_t>(output.size()));
      ASSERT_EQ(output, expected) << fs << " band " << band;
      const float single_q0 = c.a0 / c.gain;
      const float single_q1 = c.a11 / c.gain;
      differing_bands += Cascade(c, single_q0, single_q1, x) != expected ? 1 : 0;
    }
  }
  // The two roundings are told apart: the test fails on the old form.
  EXPECT_GT(differing_bands, 10);
}

}  // namespace
