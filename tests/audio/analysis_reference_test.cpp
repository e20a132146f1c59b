// The fast filter bank and period search against their plain forms: the same
// sung points, bit for bit, on several signals at every rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/erb_filters.h"
#include "melody.h"
#include "pipeline_support.h"

namespace {

using erb_filters::BANDS;
using erb_filters::Bank;
using erb_filters::SECTIONS;
using namespace pipeline_support;

// Band by band, section by section, sample by sample: each output is the sum of
// the double-precision products in the written order, stored in single precision.
void Plain_filter(Bank& bank, const float* input, int32_t n) {
  // The input is copied so the caller's buffer is left untouched. out is scratch space that each
  // section overwrites in turn.
  std::vector<float> in(input, input + n), out(static_cast<size_t>(n));
  for (int32_t b = 0; b < BANDS; ++b) {
    const auto i = static_cast<size_t>(b);
    // Section 1 has its own gains a0_gain and a11_gain. Sections 2 to 4 share a0 but each has its
    // own second input coefficient. All four sections share the feedback coefficients b1 and b2.
    const double a0[SECTIONS] = {bank.a0_gain[i], bank.a0[i], bank.a0[i], bank.a0[i]};
    const double a1[SECTIONS] = {bank.a11_gain[i], bank.a12[i], bank.a13[i], bank.a14[i]};
    // Each section's previous input is the previous section's last output as the
    // previous buffer left it (the shared last sample for section 1).
    float previous_input[SECTIONS] = {bank.last_input, bank.last[0][i], bank.last[1][i],
                                      bank.last[2][i]};
    // x starts as the band's input. After each section it becomes that section's output, and it
    // feeds the next section.
    std::vector<float> x(in);
    for (int32_t k = 0; k < SECTIONS; ++k) {
      // The state is carried over from the previous buffer: last holds the section's previous
      // output, and second holds the output before that.
      float y1 = bank.last[static_cast<size_t>(k)][i];
      float y2 = bank.second[static_cast<size_t>(k)][i];
      float x1 = previous_input[k];
      for (int32_t t = 0; t < n; ++t) {
        // The recurrence y = a0*x + a1*x1 - b1*y1 - b2*y2 is computed in double and rounded to
        // float on every sample. That per-sample rounding is what every fast form must reproduce
        // bit for bit.
        const double sum = a0[k] * x[static_cast<size_t>(t)] + a1[k] * x1 -
                           static_cast<double>(bank.b1[i]) * y1 -
                           static_cast<double>(bank.b2[i]) * y2;
        const float y = static_cast<float>(sum);
        x1 = x[static_cast<size_t>(t)];
        y2 = y1;
        y1 = y;
        out[static_cast<size_t>(t)] = y;
      }
      // Stored back, so that the next call continues the recurrence without a break.
      bank.last[static_cast<size_t>(k)][i] = y1;
      bank.second[static_cast<size_t>(k)][i] = y2;
      x = out;
    }
    // The peak is the largest absolute value of the last section's output. With n = 0 it stays 0.
    float peak = 0;
    for (int32_t t = 0; t < n; ++t) {
      // Outputs are interleaved: sample t of band i is stored at t * BANDS + i.
      bank.output[static_cast<size_t>(t) * BANDS + i] = x[static_cast<size_t>(t)];
      peak = std::max(peak, std::fabs(x[static_cast<size_t>(t)]));
    }
    bank.peak[i] = peak;
  }
}

// For each lag k from lo to hi, sums the squared differences of a[i] and a[i + k] over i below
// length, in double. The result goes to d[k - lo]. The array a must hold length + hi samples.
void Plain_distances(const float* a, int32_t length, int32_t lo, int32_t hi, double* d) {
  for (int32_t k = lo; k <= hi; ++k) {
    double sum = 0;
    for (int32_t i = 0; i < length; ++i) {
      const double e = static_cast<double>(a[i]) - static_cast<double>(a[i + k]);
      sum += e * e;
    }
    d[k - lo] = sum;
  }
}

// Restores the fast kernels when the test leaves its scope, including by a failed ASSERT. Later
// tests then never run with the plain kernels or with one particular form.
struct Kernels_guard {
  ~Kernels_guard() { erb_filters::Use_fast_kernels(); }
};

// The frequency is compared with memcmp, so the two results must match bit for bit, not only
// compare equal as floats.
bool Same(const process_pkg::Buffer_result& a, const process_pkg::Buffer_result& b) {
  return a.level == b.level && std::memcmp(&a.frequency, &b.frequency, sizeof(float)) == 0 &&
         a.note == b.note && a.octave == b.octave && a.band == b.band && a.windows == b.windows;
}

// Every fast form the processor runs (AVX-512, AVX2, baseline), against the plain
// forms.
TEST(AnalysisReference, FastFormsGiveBitIdenticalSungPoints) {
  Kernels_guard guard;
  const auto forms = erb_filters::Fast_forms();
  // With no forms, the loop below would check nothing and the test would pass.
  ASSERT_FALSE(forms.empty());
  struct Case {
    int32_t fs;
    uint32_t seed;
    double noise;
  };
  const Case cases[] = {{44100, 1, 200}, {44100, 2, 2000}, {22050, 3, 200},
                        {22050, 4, 0},   {11025, 5, 200},  {11025, 6, 3000}};
  for (const Case& c : cases) {
    const melody::Signal s = melody::Make(c.fs, 2.0, c.seed, c.noise);
    // The plain kernels run first and give the reference. Start_analysis runs before every run, so
    // each kernel starts from the same state.
    erb_filters::Set_kernels(Plain_filter, Plain_distances);
    Start_analysis(c.fs);
    const Analysis_run plain = Analyse(s.samples);
    for (const auto& form : forms) {
      SCOPED_TRACE(form.name);
      erb_filters::Set_kernels(form.filter, form.distance);
      Start_analysis(c.fs);
      const Analysis_run fast = Analyse(s.samples);
      ASSERT_EQ(fast.points.size(), plain.points.size()) << c.fs << " seed " << c.seed;
      int voiced = 0;
      for (size_t k = 0; k < fast.points.size(); ++k) {
        const auto& f = fast.points[k];
        const auto& p = plain.points[k];
        ASSERT_TRUE(f.time == p.time && f.pitch == p.pitch && f.level == p.level)
            << c.fs << " seed " << c.seed << " point " << k << ": " << f.time << "," << f.pitch
            << "," << f.level << " vs " << p.time << "," << p.pitch << "," << p.level;
        voiced += f.pitch > 0 ? 1 : 0;
      }
      // More than half the points must be voiced, so the comparison covers sung pitches and not
      // only silence.
      EXPECT_GT(voiced, static_cast<int>(fast.points.size()) / 2) << c.fs << " seed " << c.seed;
      ASSERT_EQ(fast.buffers.size(), plain.buffers.size());
      for (size_t b = 0; b < fast.buffers.size(); ++b) {
        ASSERT_TRUE(Same(fast.buffers[b], plain.buffers[b])) << c.fs << " buffer " << b;
      }
    }
  }
}

// The band outputs themselves, for every band, on a loud noisy signal that
// exercises the whole range of the recurrences.
TEST(AnalysisReference, FastFilterMatchesPlainFilterOnEveryBand) {
  Kernels_guard guard;
  for (int32_t fs : erb_filters::RATES) {
    const melody::Signal s = melody::Make(fs, 1.0, 9, 8000);
    // n is the number of samples in one buffer at this rate's buffer size.
    const int32_t n = common_types::Buffer_samples(common_types::Buffer_size_bytes(fs));
    const auto forms = erb_filters::Fast_forms();
    // One slot per fast form, plus a last slot, index forms.size(), that holds the plain kernel's
    // outputs.
    std::vector<std::vector<std::vector<float>>> outputs(forms.size() + 1);
    for (size_t form = 0; form <= forms.size(); ++form) {
      if (form < forms.size()) {
        erb_filters::Set_kernels(forms[form].filter, forms[form].distance);
      } else {
        erb_filters::Set_kernels(Plain_filter, Plain_distances);
      }
      Start_analysis(fs);
      // Only whole buffers are filtered; a tail shorter than n is skipped.
      for (size_t at = 0; at + static_cast<size_t>(n) <= s.samples.size();
           at += static_cast<size_t>(n)) {
        erb_filters::Filter_buffer(s.samples.data() + at, n);
        for (int32_t band = 1; band <= BANDS; ++band) {
          std::vector<float> out(static_cast<size_t>(n));
          erb_filters::Copy_band_output(band, out.data(), n);
          outputs[form].push_back(std::move(out));
        }
      }
    }
    const auto& plain = outputs.back();
    for (size_t form = 0; form < forms.size(); ++form) {
      ASSERT_EQ(outputs[form].size(), plain.size());
      for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(
            std::memcmp(outputs[form][i].data(), plain[i].data(), plain[i].size() * sizeof(float)),
            0)
            << forms[form].name << " " << fs << " buffer " << i / BANDS << " band "
            << i % BANDS + 1;
      }
    }
  }
}

// Buffers shorter than the skew between the sections, and odd lengths.
TEST(AnalysisReference, FastFilterMatchesOnShortBuffers) {
  Kernels_guard guard;
  const melody::Signal s = melody::Make(22050, 0.2, 4, 3000);
  const auto forms = erb_filters::Fast_forms();
  std::vector<std::vector<float>> outputs(forms.size() + 1);
  for (size_t form = 0; form <= forms.size(); ++form) {
    if (form < forms.size()) {
      erb_filters::Set_kernels(forms[form].filter, forms[form].distance);
    } else {
      erb_filters::Set_kernels(Plain_filter, Plain_distances);
    }
    Start_analysis(22050);
    size_t at = 0;
    // These lengths sum to 2058 samples, well within the 4410 of 0.2 s at 22050 Hz. They include 0
    // and 1, and the filter state carries across calls, so a wrong carry shows up in the buffers
    // that follow.
    for (int32_t n : {1, 2, 3, 0, 4, 5, 7, 1, 1000, 3, 2, 1024, 6}) {
      erb_filters::Filter_buffer(s.samples.data() + at, n);
      at += static_cast<size_t>(n);
      for (int32_t band = 1; band <= BANDS; ++band) {
        std::vector<float> out(static_cast<size_t>(n));
        erb_filters::Copy_band_output(band, out.data(), n);
        outputs[form].insert(outputs[form].end(), out.begin(), out.end());
        // Each band's peak is appended after its samples, so the peaks are compared as well.
        outputs[form].push_back(erb_filters::Band_peak(band));
      }
    }
  }
  for (size_t form = 0; form < forms.size(); ++form) {
    EXPECT_EQ(outputs[form], outputs.back()) << forms[form].name;
  }
}

TEST(AnalysisReference, FastDistancesMatchForEveryLagRangeWidth) {
  std::vector<float> a(4000);
  for (size_t i = 0; i < a.size(); ++i) {
    // Integer arithmetic in i * i % 9973 gives an irregular but repeatable signal within ±20000.
    a[i] = static_cast<float>(20000 * std::sin(0.0137 * static_cast<double>(i * i % 9973)));
  }
  for (const auto& form : erb_filters::Fast_forms()) {
    // Every lag count from 1 to 80, so leftover lags that do not fill a whole vector are covered.
    // With lo = 93 and length 661, reads go up to index 833 of 4000.
    for (int32_t width = 1; width <= 80; ++width) {
      std::vector<double> fast(static_cast<size_t>(width)), plain(static_cast<size_t>(width));
      form.distance(a.data(), 661, 93, 93 + width - 1, fast.data());
      Plain_distances(a.data(), 661, 93, 93 + width - 1, plain.data());
      // The comparison is bitwise on the doubles, so the fast sum must add its terms in the plain
      // loop's order.
      ASSERT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(double)), 0)
          << form.name << " " << width;
    }
  }
}

}  // namespace
