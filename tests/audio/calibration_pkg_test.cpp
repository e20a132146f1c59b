#include "audio/calibration_pkg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using calibration_pkg::Result;
using calibration_pkg::Sent_note;
using calibration_pkg::Verdict;
using data_pkg::Sung_point;

constexpr int32_t N = calibration_pkg::SEQUENCE_NOTES;

// How one note comes back: its own delay on top of the common one, missed,
// an octave away, detuned, or heard as another pitch class.
struct Echo {
  int32_t extra_ms = 0;
  bool missed = false;
  int32_t octaves = 0;
  int32_t cents = 0;
  int32_t wrong_semitones = 0;
};

struct Case {
  const char* name;
  int32_t delay_ms;
  std::array<Echo, N> echoes;
  double noise;  // share of the points outside the echoes that are voiced at random
  Verdict verdict;
  int32_t heard;
  int32_t sent = N;  // the notes sent of the N planned: fewer when the run was cut short
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Points as the analysis makes them, alternately 7 and 8 ms apart: the echo of
// each note sounds from its start plus its delay to its end plus the delay and
// a 60 ms release; elsewhere, noise at random pitches.
std::vector<Sung_point> Track(const Case& c) {
  const auto sequence = calibration_pkg::Sequence();
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> chance(0, 1);
  std::uniform_int_distribution<int32_t> any_pitch(3600, 8400);
  std::vector<Sung_point> track;
  for (int32_t t = 0, k = 0; t < calibration_pkg::Listen_ms(); t += (k++ % 2 == 0) ? 7 : 8) {
    Sung_point p{t, 0, 0};
    for (size_t i = 0; i < sequence.size(); ++i) {
      const Echo& e = c.echoes[i];
      if (static_cast<int32_t>(i) >= c.sent) {
        continue;  // never sent, never heard
      }
      const int32_t from = sequence[i].start + c.delay_ms + e.extra_ms;
      if (!e.missed && t >= from && t < sequence[i].end + c.delay_ms + e.extra_ms + 60) {
        p.pitch = static_cast<int16_t>((sequence[i].note + e.wrong_semitones) * 100 +
                                       e.octaves * 1200 + e.cents);
      }
    }
    if (p.pitch == 0 && chance(random) < c.noise) {
      p.pitch = static_cast<int16_t>(any_pitch(random));
    }
    p.level = p.pitch > 0 ? 5000 : 0;
    track.push_back(p);
  }
  return track;
}

constexpr std::array<Echo, N> CLEAN{};
constexpr Echo MISS{0, true};

constexpr std::array<Echo, N> With(std::array<Echo, N> echoes, size_t at, Echo e) {
  echoes[at] = e;
  return echoes;
}

const Case CASES[] = {
    {"clean", 150, CLEAN, 0, Verdict::ACCEPTED, 8},
    {"no_delay", 0, CLEAN, 0, Verdict::ACCEPTED, 8},
    {"slightly_early", -60, CLEAN, 0, Verdict::ACCEPTED, 8},
    {"long_delay", 420, CLEAN, 0, Verdict::ACCEPTED, 8},
    {"near_the_longest", 940, CLEAN, 0, Verdict::ACCEPTED, 8},
    {"one_missed", 230, With(CLEAN, 3, MISS), 0, Verdict::ACCEPTED, 7},
    {"first_and_last_missed", 230, With(With(CLEAN, 0, MISS), 7, MISS), 0, Verdict::ACCEPTED, 6},
    {"octave_errors",
     310,
     {{{0, false, 1}, {0, false, -1}, {}, {0, false, 2}, {}, {0, false, -1}, {}, {0, false, 1}}},
     0,
     Verdict::ACCEPTED,
     8},
    {"detuned",
     180,
     {{{0, false, 0, 40}, {0, false, 0, -45}, {}, {}, {0, false, 0, 30}, {}, {}, {}}},
     0,
     Verdict::ACCEPTED,
     8},
    {"noise_between", 270, CLEAN, 0.3, Verdict::ACCEPTED, 8},
    {"one_late_echo_left_out", 200, With(CLEAN, 5, Echo{250}), 0, Verdict::ACCEPTED, 7},
    {"heard_as_a_neighbour", 200, With(CLEAN, 2, Echo{0, false, 0, 0, 3}), 0, Verdict::ACCEPTED, 7},
    {"nothing_heard", 0, {MISS, MISS, MISS, MISS, MISS, MISS, MISS, MISS}, 0, Verdict::NO_SOUND, 0},
    {"three_missed", 200, With(With(With(CLEAN, 1, MISS), 4, MISS), 6, MISS), 0, Verdict::FEW_NOTES,
     5},
    {"unsteady", 200, {{{0}, {40}, {-40}, {50}, {-50}, {30}, {-30}, {0}}}, 0, Verdict::SPREAD, 8},
    // Few notes found: what remains after the outliers is never empty, and
    // the latency and spread are those of the notes that remain.
    {"a_single_note",
     240,
     {MISS, MISS, MISS, {0}, MISS, MISS, MISS, MISS},
     0,
     Verdict::FEW_NOTES,
     1},
    {"two_notes_far_apart",
     240,
     {{{0}, {200}, MISS, MISS, MISS, MISS, MISS, MISS}},
     0,
     Verdict::FEW_NOTES,
     1},
    {"every_note_far_from_the_others",
     240,
     {{{-130}, {0}, {130}, {260}, MISS, MISS, MISS, MISS}},
     0,
     Verdict::FEW_NOTES,
     1},
    // Cut short: every note sent was heard, but the notes never sent count
    // against the whole sequence.
    {"cut_short_after_two", 221, CLEAN, 0, Verdict::FEW_NOTES, 2, 2},
    {"cut_short_after_five", 221, CLEAN, 0, Verdict::FEW_NOTES, 5, 5},
    {"cut_short_after_six", 221, CLEAN, 0, Verdict::ACCEPTED, 6, 6},
};

class Measure_test : public testing::TestWithParam<Case> {};

TEST_P(Measure_test, FindsTheDelay) {
  const Case& c = GetParam();
  const auto sequence = calibration_pkg::Sequence();
  const std::vector<Sung_point> track = Track(c);
  const Result r =
      calibration_pkg::Measure(std::span(sequence).first(static_cast<size_t>(c.sent)), N, track);
  EXPECT_EQ(r.verdict, c.verdict);
  EXPECT_EQ(r.heard, c.heard);
  EXPECT_EQ(r.sent, N);
  if (c.heard > 0) {
    // The onset is the first point at or after the echo's start: 0..8 ms late.
    EXPECT_GE(r.latency_ms, c.delay_ms);
    EXPECT_LE(r.latency_ms, c.delay_ms + 8);
  }
  if (c.verdict == Verdict::ACCEPTED || c.heard == 1) {
    EXPECT_LE(r.spread_ms, 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, Measure_test, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Noise alone, however dense, is not taken for the sequence.
TEST(Measure, NoiseAloneIsNoMeasurement) {
  for (double noise : {0.2, 0.6, 1.0}) {
    Case c{"noise",           0, {MISS, MISS, MISS, MISS, MISS, MISS, MISS, MISS}, noise,
           Verdict::NO_SOUND, 0};
    const Result r = calibration_pkg::Measure(calibration_pkg::Sequence(), N, Track(c));
    EXPECT_NE(r.verdict, Verdict::ACCEPTED) << noise;
  }
}

TEST(Measure, EmptyTrackIsNoSound) {
  const Result r = calibration_pkg::Measure(calibration_pkg::Sequence(), N, {});
  EXPECT_EQ(r.verdict, Verdict::NO_SOUND);
  EXPECT_EQ(r.heard, 0);
}

TEST(Sequence, DistinctPitchClassesInTheVoiceRangeWithRests) {
  const auto sequence = calibration_pkg::Sequence();
  std::set<int32_t> classes;
  for (size_t i = 0; i < sequence.size(); ++i) {
    const Sent_note& n = sequence[i];
    classes.insert(n.note % 12);
    EXPECT_GE(n.note, 55);
    EXPECT_LE(n.note, 72);
    EXPECT_EQ(n.end - n.start, calibration_pkg::NOTE_MS);
    if (i > 0) {
      EXPECT_EQ(n.start - sequence[i - 1].end, calibration_pkg::REST_MS);
      EXPECT_GE(std::abs(n.note - sequence[i - 1].note), 3);
    }
  }
  EXPECT_EQ(classes.size(), sequence.size());
  EXPECT_GE(calibration_pkg::Listen_ms(), sequence.back().end + calibration_pkg::MAX_DELAY_MS);
}

struct Text_case {
  Result result;
  const char* text;
};

TEST(Describe, ResultLineOrReason) {
  const Text_case cases[] = {
      {{Verdict::ACCEPTED, 143, 4, 7, 8}, "latency 143 ms (spread 4 ms, 7 of 8 notes heard)"},
      {{Verdict::ACCEPTED, -20, 0, 8, 8}, "latency -20 ms (spread 0 ms, 8 of 8 notes heard)"},
      {{Verdict::NO_SOUND, 0, 0, 0, 8},
       "No sound came back: turn the speakers up or hold the microphone near them"},
      {{Verdict::FEW_NOTES, 200, 3, 4, 8},
       "Only 4 of 8 notes were heard: turn the speakers up or hold the microphone nearer"},
      {{Verdict::SPREAD, 200, 37, 8, 8},
       "The delay varied too much (spread 37 ms): keep the room quiet and measure again"},
      {{Verdict::MICROPHONE_LOST, 221, 4, 2, 8},
       "Microphone lost: the measurement was cut short, measure again once it is back"},
  };
  for (const Text_case& c : cases) {
    EXPECT_EQ(calibration_pkg::Describe(c.result), c.text);
  }
}

TEST(Clamp_latency, KeepsTheManualRange) {
  const std::array<std::array<int32_t, 2>, 5> cases = {
      {{-501, -500}, {-500, -500}, {0, 0}, {1000, 1000}, {5000, 1000}}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(calibration_pkg::Clamp_latency(in), out) << in;
  }
}

}  // namespace
