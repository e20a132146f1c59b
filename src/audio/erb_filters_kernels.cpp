// The fast inner loops of the filter bank and of the period search.
//
// Both keep the exact arithmetic of the plain forms: every product and sum in
// double precision in the same order, every filter output rounded to single
// precision. Only the order of independent work changes: the filter runs eight
// or four bands at once (the 40 bands are independent recurrences), and the period
// search sums several lags at once (each lag's sum still runs in order of i).
// Each is compiled for AVX-512, AVX2 and the baseline and picked at the first
// call; without contraction (-ffp-contract=off) all give the same bits.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "audio/erb_filters.h"

namespace erb_filters {

namespace {

typedef double V4d __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));
static_assert(BANDS % 8 == 0);

// W bands at once (V holds W doubles, F W floats): coefficients, the four
// sections' memories and the running peak.
//
// The sections are skewed by one sample each: step i computes section 1 at
// sample i, section 2 at i - 1, section 3 at i - 2 and section 4 at i - 3, all
// from the state the previous step left. Section k's input at sample t and t - 1
// is then exactly section k - 1's last and second-to-last output, and the four
// recurrences of a step are independent, so their latencies overlap instead of
// adding up. Each section still computes ((a0 x + a1 x') - b1 y' - b2 y'') in
// double precision and rounds to single precision, as the plain form does.
template <class V, class F>
struct Group {
  static constexpr int32_t W = sizeof(F) / sizeof(float);
  int32_t g;
  V a0_gain, a11_gain, a0, a12, a13, a14, b1, b2;
  V l1, s1, l2, s2, l3, s3, l4, s4, peak;

  [[gnu::always_inline]] static V Load(const std::array<float, BANDS>& values, int32_t g) {
    F f;
    std::memcpy(&f, values.data() + g, sizeof f);
    return __builtin_convertvector(f, V);
  }
  [[gnu::always_inline]] static V Load(const std::array<double, BANDS>& values, int32_t g) {
    V v;
    std::memcpy(&v, values.data() + g, sizeof v);
    return v;
  }
  [[gnu::always_inline]] static void Store(std::array<float, BANDS>& values, int32_t g, V v) {
    const F f = __builtin_convertvector(v, F);
    std::memcpy(values.data() + g, &f, sizeof f);
  }
  [[gnu::always_inline]] static V Single(V v) {
    return __builtin_convertvector(__builtin_convertvector(v, F), V);
  }

  [[gnu::always_inline]] void Begin(const Bank& bank, int32_t first) {
    g = first;
    a0_gain = Load(bank.a0_gain, g);
    a11_gain = Load(bank.a11_gain, g);
    a0 = Load(bank.a0, g);
    a12 = Load(bank.a12, g);
    a13 = Load(bank.a13, g);
    a14 = Load(bank.a14, g);
    b1 = Load(bank.b1, g);
    b2 = Load(bank.b2, g);
    l1 = Load(bank.last[0], g);
    s1 = Load(bank.second[0], g);
    l2 = Load(bank.last[1], g);
    s2 = Load(bank.second[1], g);
    l3 = Load(bank.last[2], g);
    s3 = Load(bank.second[2], g);
    l4 = Load(bank.last[3], g);
    s4 = Load(bank.second[3], g);
    peak = l1 - l1;
  }

  // One step; section k runs when on[k]. out receives section 4's output.
  template <bool ALL>
  [[gnu::always_inline]] void Step(double x, double x_before, float* out, bool on1, bool on2,
                                   bool on3, bool on4) {
    const V y1 = Single((a0_gain * x + a11_gain * x_before) - b1 * l1 - b2 * s1);
    const V y2 = Single((a0 * l1 + a12 * s1) - b1 * l2 - b2 * s2);
    const V y3 = Single((a0 * l2 + a13 * s2) - b1 * l3 - b2 * s3);
    const V y4 = Single((a0 * l3 + a14 * s3) - b1 * l4 - b2 * s4);
    if (ALL || on4) {
      s4 = l4;
      l4 = y4;
      const F f = __builtin_convertvector(y4, F);
      std::memcpy(out, &f, sizeof f);
      const V magnitude = y4 < 0 ? -y4 : y4;
      peak = magnitude > peak ? magnitude : peak;
    }
    if (ALL || on3) {
      s3 = l3;
      l3 = y3;
    }
    if (ALL || on2) {
      s2 = l2;
      l2 = y2;
    }
    if (ALL || on1) {
      s1 = l1;
      l1 = y1;
    }
  }

  [[gnu::always_inline]] void End(Bank& bank) const {
    Store(bank.last[0], g, l1);
    Store(bank.second[0], g, s1);
    Store(bank.last[1], g, l2);
    Store(bank.second[1], g, s2);
    Store(bank.last[2], g, l3);
    Store(bank.second[2], g, s3);
    Store(bank.last[3], g, l4);
    Store(bank.second[3], g, s4);
    Store(bank.peak, g, peak);
  }
};

// One step at either end of a buffer, where some of the four sections have no
// sample yet or none left: section k is active at step i when 0 <= i - k < n.
template <class V, class F, int G>
[[gnu::always_inline]] inline void Edge_step(Group<V, F> (&groups)[G], const float* input,
                                             int32_t n, int32_t i, float* output,
                                             double& x_before) {
  auto on = [n](int32_t i, int32_t k) { return i - k >= 0 && i - k < n; };
  const double x = on(i, 0) ? static_cast<double>(input[i]) : 0.0;
  const size_t row = static_cast<size_t>(i - 3) * BANDS;
  for (int q = 0; q < G; ++q) {
    groups[q].template Step<false>(x, x_before, output + row + groups[q].g, on(i, 0), on(i, 1),
                                   on(i, 2), on(i, 3));
  }
  if (on(i, 0)) {
    x_before = x;
  }
}

// G groups share each step, so that their recurrences overlap too.
template <class V, class F, int G>
[[gnu::always_inline]] inline void Filter_set(Bank& bank, const float* input, int32_t n,
                                              int32_t first) {
  constexpr int32_t W = Group<V, F>::W;
  Group<V, F> groups[G];
  for (int q = 0; q < G; ++q) {
    groups[q].Begin(bank, first + q * W);
  }
  float* output = bank.output.data();
  double x_before = bank.last_input;
  // Every section is active from step 3 to step n - 1.
  int32_t i = 0;
  for (; i < n + 3 && !(i >= 3 && i < n); ++i) {
    Edge_step(groups, input, n, i, output, x_before);
  }
  for (; i < n; ++i) {
    const double x = input[i];
    const size_t row = static_cast<size_t>(i - 3) * BANDS;
#pragma GCC unroll 8
    for (int q = 0; q < G; ++q) {
      groups[q].template Step<true>(x, x_before, output + row + groups[q].g, true, true, true,
                                    true);
    }
    x_before = x;
  }
  for (; i < n + 3; ++i) {
    Edge_step(groups, input, n, i, output, x_before);
  }
  for (int q = 0; q < G; ++q) {
    groups[q].End(bank);
  }
}

// Sums for `count` consecutive lags from k, C vectors of W lags each, in one pass
// over i: each lane is one lag's sum in order of i.
template <class V, class F, int C>
[[gnu::always_inline]] inline void Lag_block(const float* a, int32_t length, int32_t k, double* d) {
  constexpr int32_t W = sizeof(F) / sizeof(float);
  V sums[C];
  for (int c = 0; c < C; ++c) {
    sums[c] = V{} - V{};
  }
  for (int32_t i = 0; i < length; ++i) {
    const double x = a[i];
    for (int c = 0; c < C; ++c) {
      F f;
      std::memcpy(&f, a + i + k + c * W, sizeof f);
      const V e = x - __builtin_convertvector(f, V);
      sums[c] = sums[c] + e * e;
    }
  }
  for (int c = 0; c < C; ++c) {
    std::memcpy(d + c * W, &sums[c], sizeof sums[c]);
  }
}

// Up to three lags from k, summed side by side.
[[gnu::always_inline]] inline void Lag_tail(const float* a, int32_t length, int32_t k,
                                            int32_t count, double* d) {
  double s0 = 0, s1 = 0, s2 = 0;
  for (int32_t i = 0; i < length; ++i) {
    const double x = a[i];
    const double e0 = x - static_cast<double>(a[i + k]);
    s0 = s0 + e0 * e0;
    if (count > 1) {
      const double e1 = x - static_cast<double>(a[i + k + 1]);
      s1 = s1 + e1 * e1;
    }
    if (count > 2) {
      const double e2 = x - static_cast<double>(a[i + k + 2]);
      s2 = s2 + e2 * e2;
    }
  }
  d[0] = s0;
  if (count > 1) {
    d[1] = s1;
  }
  if (count > 2) {
    d[2] = s2;
  }
}

template <class V, class F>
[[gnu::always_inline]] inline void Distances(const float* a, int32_t length, int32_t lo, int32_t hi,
                                             double* d) {
  constexpr int32_t W = sizeof(F) / sizeof(float);
  int32_t k = lo;
  for (; k + 4 * W - 1 <= hi; k += 4 * W) {
    Lag_block<V, F, 4>(a, length, k, d + (k - lo));
  }
  for (; k + W - 1 <= hi; k += W) {
    Lag_block<V, F, 1>(a, length, k, d + (k - lo));
  }
  if constexpr (W > 4) {
    typedef double V4 __attribute__((vector_size(32)));
    typedef float F4 __attribute__((vector_size(16)));
    for (; k + 3 <= hi; k += 4) {
      Lag_block<V4, F4, 1>(a, length, k, d + (k - lo));
    }
  }
  if (k <= hi) {
    Lag_tail(a, length, k, hi - k + 1, d + (k - lo));
  }
}

typedef double V8d __attribute__((vector_size(64)));
typedef float V8f __attribute__((vector_size(32)));

__attribute__((target("avx512f"))) void Filter_avx512(Bank& bank, const float* input, int32_t n) {
  // All 40 bands in one pass: five groups of eight.
  Filter_set<V8d, V8f, 5>(bank, input, n, 0);
}

__attribute__((target("avx2"))) void Filter_avx2(Bank& bank, const float* input, int32_t n) {
  for (int32_t g = 0; g < BANDS; g += 8) {
    Filter_set<V4d, V4f, 2>(bank, input, n, g);
  }
}

__attribute__((target("avx512f"))) void Distances_avx512(const float* a, int32_t length, int32_t lo,
                                                         int32_t hi, double* d) {
  Distances<V8d, V8f>(a, length, lo, hi, d);
}

__attribute__((target("avx2"))) void Distances_avx2(const float* a, int32_t length, int32_t lo,
                                                    int32_t hi, double* d) {
  Distances<V4d, V4f>(a, length, lo, hi, d);
}

void Distances_baseline(const float* a, int32_t length, int32_t lo, int32_t hi, double* d) {
  Distances<V4d, V4f>(a, length, lo, hi, d);
}

void Filter_baseline(Bank& bank, const float* input, int32_t n) {
  for (int32_t g = 0; g < BANDS; g += 8) {
    Filter_set<V4d, V4f, 2>(bank, input, n, g);
  }
}

// Every form, the widest first, with the processor feature it needs.
struct Form_choice {
  Kernel_form form;
  bool (*runs)();
};
constexpr Form_choice FORMS[] = {
    {{"avx512f", Filter_avx512, Distances_avx512},
     [] { return __builtin_cpu_supports("avx512f") != 0; }},
    {{"avx2", Filter_avx2, Distances_avx2}, [] { return __builtin_cpu_supports("avx2") != 0; }},
    {{"baseline", Filter_baseline, Distances_baseline}, [] { return true; }},
};

bool Runs(const Form_choice& choice) {
  __builtin_cpu_init();
  return choice.runs();
}

// Every form this processor runs, the widest first.
std::vector<Kernel_form> Forms() {
  std::vector<Kernel_form> forms;
  for (const Form_choice& choice : FORMS) {
    if (Runs(choice)) {
      forms.push_back(choice.form);
    }
  }
  return forms;
}

// The widest form, chosen once without allocating (the first buffer calls it).
const Kernel_form& Best() {
  static const Kernel_form& best = std::find_if(std::begin(FORMS), std::end(FORMS), Runs)->form;
  return best;
}

}  // namespace

void Fast_filter(Bank& bank, const float* input, int32_t n) {
  Best().filter(bank, input, n);
}

void Fast_distances(const float* a, int32_t length, int32_t lo, int32_t hi, double* d) {
  Best().distance(a, length, lo, hi, d);
}

std::vector<Kernel_form> Fast_forms() {
  return Forms();
}

}  // namespace erb_filters
