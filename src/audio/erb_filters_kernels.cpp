// The fast inner loops of the filter bank and of the period search.
//
// Both keep the exact arithmetic of the plain forms: every product and sum in
// double precision in the same order, every filter output rounded to single
// precision. Only the order of independent work changes: the filter runs four
// bands at once (the 40 bands are independent recurrences), and the period search
// sums four lags at once (each lag's sum still runs in order of i). Each
// function is compiled for AVX-512, AVX2 and the baseline and picked at load
// time; without contraction (-ffp-contract=off) all three give the same bits.
#include <cstring>

#include "audio/erb_filters.h"

namespace erb_filters {

namespace {

typedef double V4d __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));
constexpr int32_t LANES = 4;
static_assert(BANDS % LANES == 0);

[[gnu::always_inline]] inline V4d Load(const std::array<float, BANDS>& values, int32_t first) {
  V4f v;
  std::memcpy(&v, values.data() + first, sizeof v);
  return __builtin_convertvector(v, V4d);
}

[[gnu::always_inline]] inline void Store(std::array<float, BANDS>& values, int32_t first, V4d v) {
  V4f f = __builtin_convertvector(v, V4f);
  std::memcpy(values.data() + first, &f, sizeof f);
}

// Rounds each lane to single precision and back.
[[gnu::always_inline]] inline V4d Single(V4d v) {
  return __builtin_convertvector(__builtin_convertvector(v, V4f), V4d);
}

}  // namespace

__attribute__((target_clones("avx512f", "avx2", "default"))) void Fast_filter(Bank& bank,
                                                                              const float* input,
                                                                              int32_t n) {
  float* output = bank.output.data();
  for (int32_t g = 0; g < BANDS; g += LANES) {
    const V4d a0_gain = Load(bank.a0_gain, g), a11_gain = Load(bank.a11_gain, g);
    const V4d a0 = Load(bank.a0, g), a12 = Load(bank.a12, g), a13 = Load(bank.a13, g),
              a14 = Load(bank.a14, g), b1 = Load(bank.b1, g), b2 = Load(bank.b2, g);
    V4d l1 = Load(bank.last[0], g), s1 = Load(bank.second[0], g);
    V4d l2 = Load(bank.last[1], g), s2 = Load(bank.second[1], g);
    V4d l3 = Load(bank.last[2], g), s3 = Load(bank.second[2], g);
    V4d l4 = Load(bank.last[3], g), s4 = Load(bank.second[3], g);
    V4d peak = {0, 0, 0, 0};
    double x_before = bank.last_input;
    for (int32_t t = 0; t < n; ++t) {
      const double x = input[t];
      const V4d y1 = Single((a0_gain * x + a11_gain * x_before) - b1 * l1 - b2 * s1);
      const V4d y2 = Single((a0 * y1 + a12 * l1) - b1 * l2 - b2 * s2);
      const V4d y3 = Single((a0 * y2 + a13 * l2) - b1 * l3 - b2 * s3);
      const V4d y4 = Single((a0 * y3 + a14 * l3) - b1 * l4 - b2 * s4);
      s1 = l1;
      l1 = y1;
      s2 = l2;
      l2 = y2;
      s3 = l3;
      l3 = y3;
      s4 = l4;
      l4 = y4;
      x_before = x;
      const V4f out = __builtin_convertvector(y4, V4f);
      std::memcpy(output + static_cast<size_t>(t) * BANDS + g, &out, sizeof out);
      const V4d magnitude = y4 < 0 ? -y4 : y4;
      peak = magnitude > peak ? magnitude : peak;
    }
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
}

__attribute__((target_clones("avx512f", "avx2", "default"))) void Fast_distances(
    const float* a, int32_t length, int32_t lo, int32_t hi, double* d) {
  int32_t k = lo;
  // Sixteen lags per pass keep four independent sums in flight.
  for (; k + 4 * LANES - 1 <= hi; k += 4 * LANES) {
    V4d s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
    for (int32_t i = 0; i < length; ++i) {
      const double x = a[i];
      V4f f0, f1, f2, f3;
      std::memcpy(&f0, a + i + k, sizeof f0);
      std::memcpy(&f1, a + i + k + LANES, sizeof f1);
      std::memcpy(&f2, a + i + k + 2 * LANES, sizeof f2);
      std::memcpy(&f3, a + i + k + 3 * LANES, sizeof f3);
      const V4d e0 = x - __builtin_convertvector(f0, V4d);
      const V4d e1 = x - __builtin_convertvector(f1, V4d);
      const V4d e2 = x - __builtin_convertvector(f2, V4d);
      const V4d e3 = x - __builtin_convertvector(f3, V4d);
      s0 = s0 + e0 * e0;
      s1 = s1 + e1 * e1;
      s2 = s2 + e2 * e2;
      s3 = s3 + e3 * e3;
    }
    std::memcpy(d + (k - lo), &s0, sizeof s0);
    std::memcpy(d + (k - lo) + LANES, &s1, sizeof s1);
    std::memcpy(d + (k - lo) + 2 * LANES, &s2, sizeof s2);
    std::memcpy(d + (k - lo) + 3 * LANES, &s3, sizeof s3);
  }
  for (; k + LANES - 1 <= hi; k += LANES) {
    V4d s = {0, 0, 0, 0};
    for (int32_t i = 0; i < length; ++i) {
      V4f f;
      std::memcpy(&f, a + i + k, sizeof f);
      const V4d e = static_cast<double>(a[i]) - __builtin_convertvector(f, V4d);
      s = s + e * e;
    }
    std::memcpy(d + (k - lo), &s, sizeof s);
  }
  for (; k <= hi; ++k) {
    double s = 0;
    for (int32_t i = 0; i < length; ++i) {
      const double e = static_cast<double>(a[i]) - static_cast<double>(a[i + k]);
      s = s + e * e;
    }
    d[k - lo] = s;
  }
}

}  // namespace erb_filters
