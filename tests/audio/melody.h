// Sung-like test signals: a melody of harmonic tones with vibrato and noise,
// with the pitch it carries at every moment. Deterministic for a given seed.
// Shared by the audio tests and the analysis benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace melody {

struct Note {
  double start = 0;     // s
  double duration = 0;  // s
  int32_t midi = 0;     // note number
};

struct Signal {
  int32_t fs = 44100;
  double vibrato_cents = 0;  // depth of the 5.5 Hz vibrato
  std::vector<int16_t> samples;
  std::vector<Note> notes;

  // The pitch sung at time t (s) in cents, or 0 between notes. Within margin
  // (s) of a note's edges the answer is -1 (onsets and releases are not judged).
  double Truth_cents(double t, double margin = 0.03) const {
    for (const Note& n : notes) {
      if (t >= n.start && t < n.start + n.duration) {
        if (t < n.start + margin || t > n.start + n.duration - margin) {
          return -1;
        }
        return n.midi * 100.0 +
               vibrato_cents * std::sin(2 * 3.14159265358979 * 5.5 * (t - n.start));
      }
    }
    return 0;
  }
};

constexpr double PI = 3.14159265358979323846;

// A tone of fixed frequency with harmonics (amplitudes relative to the first).
inline std::vector<int16_t> Tone(int32_t fs, double seconds, double frequency, double amplitude,
                                 const std::vector<double>& harmonics = {1.0}) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * fs));
  for (size_t i = 0; i < out.size(); ++i) {
    double v = 0;
    for (size_t h = 0; h < harmonics.size(); ++h) {
      v += harmonics[h] *
           std::sin(2 * PI * frequency * static_cast<double>(h + 1) * static_cast<double>(i) / fs);
    }
    out[i] = static_cast<int16_t>(std::lround(std::clamp(amplitude * v, -32768.0, 32767.0)));
  }
  return out;
}

// Notes of MIDI 45..74 (110..587 Hz) lasting 0.25..0.8 s with 0.05..0.15 s of
// rest between them, five harmonics, vibrato and white noise of the given
// amplitude.
inline Signal Make(int32_t fs, double seconds, uint32_t seed, double noise = 200,
                   double vibrato_cents = 30) {
  Signal s;
  s.fs = fs;
  s.vibrato_cents = vibrato_cents;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  double t = 0.1;
  while (t < seconds - 0.3) {
    Note n;
    n.start = t;
    n.duration = std::min(0.25 + 0.55 * uniform(random), seconds - t - 0.05);
    n.midi = 45 + static_cast<int32_t>(random() % 30);
    s.notes.push_back(n);
    t += n.duration + 0.05 + 0.1 * uniform(random);
  }
  s.samples.assign(static_cast<size_t>(seconds * fs), 0);
  const double harmonics[] = {1.0, 0.6, 0.4, 0.25, 0.15};
  for (const Note& n : s.notes) {
    const size_t first = static_cast<size_t>(n.start * fs);
    const size_t count = static_cast<size_t>(n.duration * fs);
    double phase = 0;
    for (size_t i = 0; i < count && first + i < s.samples.size(); ++i) {
      const double local = static_cast<double>(i) / fs;
      const double cents = n.midi * 100.0 + vibrato_cents * std::sin(2 * PI * 5.5 * local);
      const double f = 440.0 * std::pow(2.0, (cents - 6900.0) / 1200.0);
      phase += 2 * PI * f / fs;
      const double envelope = std::min({1.0, local / 0.02, (n.duration - local) / 0.02});
      double v = 0;
      for (size_t h = 0; h < 5; ++h) {
        v += harmonics[h] * std::sin(phase * static_cast<double>(h + 1));
      }
      s.samples[first + i] = static_cast<int16_t>(std::lround(5000.0 * envelope * v));
    }
  }
  std::uniform_real_distribution<double> noise_value(-noise, noise);
  for (int16_t& v : s.samples) {
    v = static_cast<int16_t>(std::clamp(std::lround(v + noise_value(random)), -32768L, 32767L));
  }
  return s;
}

// A 16-bit mono WAVE file.
inline bool Write_wav(const std::string& path, const std::vector<int16_t>& samples, int32_t fs) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  auto u32 = [&](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(bytes + 36);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(fs));
  u32(static_cast<uint32_t>(fs) * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (int16_t v : samples) {
    u16(static_cast<uint16_t>(v));
  }
  return std::fclose(f) == 0;
}

}  // namespace melody
