#include "audio/process_pkg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "audio/erb_filters.h"
#include "melody.h"
#include "pipeline_support.h"
#include "support/debug_pkg.h"
#include "support/log.h"
#include "testlib/temp_dir.h"

namespace {

using namespace pipeline_support;

// The time stamp of window k after a start: the window's centre in ms.
int32_t Window_time(int32_t fs, int64_t k) {
  const int32_t length = static_cast<int32_t>(std::lround(fs * static_cast<double>(0.015f)));
  const double ms_per_sample = static_cast<float>(1000.0 / fs);
  const double us =
      std::round(static_cast<double>(k * (length / 2) + length / 2) * ms_per_sample * 1000.0);
  return static_cast<int32_t>(std::lround(us / 1000.0));
}

TEST(ProcessPkg, AnalysisConstantsPerRate) {
  struct Case {
    int32_t fs, length, hop;
  };
  for (Case c : {Case{44100, 661, 330}, Case{22050, 331, 165}, Case{11025, 165, 82}}) {
    Start_analysis(c.fs);
    Analysis_run run = Analyse(std::vector<int16_t>(static_cast<size_t>(c.fs), 0));
    ASSERT_FALSE(run.points.empty());
    // Window k's centre is at k x hop + length / 2 samples.
    for (size_t k = 0; k < run.points.size(); ++k) {
      ASSERT_EQ(run.points[k].time, Window_time(c.fs, static_cast<int64_t>(k))) << c.fs << " " << k;
    }
    EXPECT_EQ(process_pkg::Samples_consumed(), static_cast<int64_t>(run.points.size()) * c.hop);
    EXPECT_EQ(process_pkg::Analysis_time(), run.points.back().time);
  }
}

TEST(ProcessPkg, TonesGiveTheirPitchBandNoteAndOctave) {
  struct Case {
    int32_t fs;
    double frequency;
    std::vector<double> harmonics;
    int32_t cents;  // expected raw pitch
    int32_t note, octave;
  };
  const Case cases[] = {
      {44100, 440, {1.0}, 6900, 9, 3},
      {22050, 440, {1.0}, 6900, 9, 3},
      {11025, 440, {1.0}, 6900, 9, 3},
      // The fundamental wins over a stronger second harmonic.
      {44100, 220, {1.0, 1.5}, 5700, 9, 2},
      {22050, 220, {1.0, 1.5}, 5700, 9, 2},
      {44100, 261.63, {1.0, 0.5, 0.3}, 6000, 0, 3},  // middle C
      {11025, 110, {1.0, 0.8, 0.6}, 4500, 9, 1},
  };
  for (const Case& c : cases) {
    Start_analysis(c.fs);
    Analysis_run run = Analyse(melody::Tone(c.fs, 1.0, c.frequency, 6000, c.harmonics));
    const process_pkg::Buffer_result& last = run.buffers.back();
    EXPECT_EQ(last.note, c.note) << c.fs << " " << c.frequency;
    EXPECT_EQ(last.octave, c.octave) << c.fs << " " << c.frequency;
    EXPECT_NEAR(1200 * std::log2(last.frequency / c.frequency), 0, 5) << c.fs << " " << c.frequency;
    // After the median has filled, every stored point is within 5 cents.
    for (size_t k = run.points.size() / 2; k < run.points.size(); ++k) {
      ASSERT_NEAR(run.points[k].pitch, c.cents, 5) << c.fs << " " << c.frequency << " " << k;
      ASSERT_GT(run.points[k].level, 1000);
    }
  }
}

TEST(ProcessPkg, A440At44100UsesBand19AndLags93To104) {
  Start_analysis(44100);
  Analysis_run run = Analyse(melody::Tone(44100, 0.5, 440, 8000));
  EXPECT_EQ(run.buffers.back().band, 19);
  EXPECT_EQ(std::lround(44100 / double(erb_filters::Band_peak_frequency(18))), 93);
  EXPECT_EQ(std::lround(44100 / double(erb_filters::Band_peak_frequency(20))), 104);
}

TEST(ProcessPkg, SilenceStoresSilentPointsAndNoFrequency) {
  Start_analysis(44100);
  Analysis_run run = Analyse(std::vector<int16_t>(44100, 0));
  ASSERT_GT(run.points.size(), 100u);
  for (const auto& p : run.points) {
    ASSERT_EQ(p.pitch, 0);
    ASSERT_EQ(p.level, 0);
  }
  for (const auto& b : run.buffers) {
    EXPECT_EQ(b.frequency, 0.0f);
    EXPECT_EQ(b.note, 0);
    EXPECT_EQ(b.octave, 0);
    EXPECT_EQ(b.band, 2);
  }
}

// A loud tone above the bank: the raw level is high, but no band output exceeds
// 1000, so every window is silent.
TEST(ProcessPkg, WindowWithQuietBandOutputIsSilent) {
  Start_analysis(44100);
  Analysis_run run = Analyse(melody::Tone(44100, 0.5, 4000, 20000));
  EXPECT_GT(run.buffers.back().level, 19000);
  for (const auto& p : run.points) {
    ASSERT_EQ(p.level, 0);
    ASSERT_EQ(p.pitch, 0);
  }
}

// A melody changes band often; the pending stretch keeps its length across each
// change, so the windows' time stamps stay on the grid of hop samples.
TEST(ProcessPkg, BandChangesKeepPendingCountAndTimeStamps) {
  for (int32_t fs : {44100, 11025}) {
    Start_analysis(fs);
    const melody::Signal s = melody::Make(fs, 4.0, 3);
    const size_t n =
        static_cast<size_t>(common_types::Buffer_samples(common_types::Settings.Buffer_size));
    int changes = 0;
    int32_t band = 0;
    size_t stored = 0;
    Analysis_run run;
    process_pkg::Set_point_observer(Collect, &run);
    for (size_t at = 0; at + n <= s.samples.size(); at += n) {
      const int32_t pending = process_pkg::Pending_count();
      const auto r = process_pkg::Process_buffer(s.samples.data() + at, static_cast<int32_t>(n),
                                                 nullptr, nullptr);
      const int32_t hop = fs == 44100 ? 330 : 82;
      ASSERT_EQ(process_pkg::Pending_count(), pending + static_cast<int32_t>(n) - r.windows * hop);
      changes += band != 0 && band != r.band ? 1 : 0;
      band = r.band;
      stored += static_cast<size_t>(r.windows);
    }
    process_pkg::Set_point_observer(nullptr, nullptr);
    EXPECT_GT(changes, 5) << fs;
    ASSERT_EQ(run.points.size(), stored);
    for (size_t k = 0; k < run.points.size(); ++k) {
      ASSERT_EQ(run.points[k].time, Window_time(fs, static_cast<int64_t>(k))) << fs << " " << k;
    }
  }
}

TEST(ProcessPkg, EmptyBufferHasLevelZeroAndAnalysesNothing) {
  Start_analysis(44100);
  Analyse(melody::Tone(44100, 0.3, 440, 8000));
  const int32_t pending = process_pkg::Pending_count();
  const int32_t time = process_pkg::Analysis_time();
  const auto r = process_pkg::Process_buffer(nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(r.level, 0);
  EXPECT_EQ(r.windows, 0);
  EXPECT_EQ(process_pkg::Analysis_time(), time);
  EXPECT_EQ(process_pkg::Pending_count(), pending);
  // The pipeline carries on afterwards.
  Analysis_run after = Analyse(melody::Tone(44100, 0.3, 440, 8000));
  EXPECT_GT(after.points.size(), 30u);
  EXPECT_GT(after.points.front().time, time);
}

// A buffer too short to carry the pending stretch over to its new band (an
// empty one always is: it selects band 2) used to drop the stretch while the
// sample count went on, so every later time stamp came about 19.5 ms early.
TEST(ProcessPkg, ShortOrEmptyBufferAtABandChangeKeepsTheTimeStampsOnTheGrid) {
  const std::vector<std::vector<int32_t>> odd_buffers = {{0}, {0, 1}, {0, 100}, {0, 0, 300}};
  for (const auto& sizes : odd_buffers) {
    Start_analysis(44100);
    Analysis_run before = Analyse(melody::Tone(44100, 0.3, 440, 8000));
    ASSERT_EQ(before.buffers.back().band, 19);
    int64_t windows = static_cast<int64_t>(before.points.size());
    const std::vector<int16_t> tone = melody::Tone(44100, 0.1, 440, 8000);
    int changes = 0;
    int32_t band = 19;
    for (const int32_t n : sizes) {
      const int32_t pending = process_pkg::Pending_count();
      const auto r = process_pkg::Process_buffer(tone.data(), n, nullptr, nullptr);
      changes += r.band != band ? 1 : 0;
      band = r.band;
      ASSERT_EQ(process_pkg::Pending_count(), pending + n - r.windows * 330) << n;
      windows += r.windows;
    }
    EXPECT_GE(changes, 1);
    Analysis_run after = Analyse(melody::Tone(44100, 0.5, 440, 8000));
    ASSERT_GT(after.points.size(), 30u);
    for (size_t k = 0; k < after.points.size(); ++k) {
      ASSERT_EQ(after.points[k].time, Window_time(44100, windows + static_cast<int64_t>(k)))
          << sizes.size() << " " << k;
    }
  }
}

// With a latency the points of the same sound are stored earlier by it, at
// the pace in force (real time converted to the time line), pitch and level
// unchanged, while the analysis clock (the player's) reads as without; at 0
// they are exactly as before. Back at 0 every field matches again.
TEST(ProcessPkg, LatencyPlacesThePointsEarlierAtThePace) {
  struct Case {
    int32_t latency_ms;
    int32_t percent;
    int32_t shift_ms;  // on the time line
  };
  const Case cases[] = {
      {0, 100, 0}, {120, 100, 120}, {300, 50, 150}, {200, 150, 300}, {-40, 100, -40}};
  const std::vector<int16_t> tone = melody::Tone(44100, 0.6, 300, 6000);
  for (const Case& c : cases) {
    Start_analysis(44100);
    process_pkg::Set_tempo(c.percent);
    const Analysis_run plain = Analyse(tone);
    const int32_t plain_clock = process_pkg::Analysis_time();
    Start_analysis(44100);
    process_pkg::Set_tempo(c.percent);
    process_pkg::Set_latency(c.latency_ms);
    const Analysis_run shifted = Analyse(tone);
    EXPECT_EQ(process_pkg::Analysis_time(), plain_clock) << c.latency_ms;
    process_pkg::Set_latency(0);
    process_pkg::Set_tempo(100);
    ASSERT_EQ(shifted.points.size(), plain.points.size());
    for (size_t i = 0; i < plain.points.size(); ++i) {
      EXPECT_NEAR(plain.points[i].time - shifted.points[i].time, c.shift_ms, 1)
          << c.latency_ms << " at " << i;
      EXPECT_EQ(plain.points[i].pitch, shifted.points[i].pitch);
      EXPECT_EQ(plain.points[i].level, shifted.points[i].level);
    }
  }
}

// A latency raised while capture runs never sends a point behind the ones
// stored before it.
TEST(ProcessPkg, RaisingTheLatencyKeepsTheHistoryInOrder) {
  Start_analysis(22050);
  process_pkg::Set_latency(50);
  const Analysis_run before = Analyse(melody::Tone(22050, 0.3, 300, 6000));
  process_pkg::Set_latency(400);
  const Analysis_run after = Analyse(melody::Tone(22050, 0.6, 300, 6000));
  process_pkg::Set_latency(0);
  ASSERT_FALSE(before.points.empty());
  int32_t last = before.points.back().time;
  for (const data_pkg::Sung_point& p : after.points) {
    EXPECT_GE(p.time, last);
    last = p.time;
  }
  EXPECT_EQ(
      after.points.back().time,
      Window_time(22050, static_cast<int64_t>(before.points.size() + after.points.size() - 1)) -
          400);
}

TEST(ProcessPkg, ClearAllDuringCaptureKeepsTimeGoingForward) {
  Start_analysis(22050);
  Analysis_run before = Analyse(melody::Tone(22050, 0.5, 300, 6000));
  data_pkg::Clear_all();
  Analysis_run after = Analyse(melody::Tone(22050, 0.2, 300, 6000));
  ASSERT_FALSE(after.points.empty());
  EXPECT_GT(after.points.front().time, before.points.back().time);
  EXPECT_EQ(data_pkg::First_sung_time(), after.points.front().time);
}

TEST(ProcessPkg, RestartBeginsTheTimeBaseAgain) {
  Start_analysis(44100);
  Analyse(melody::Tone(44100, 0.5, 300, 6000));
  const int32_t before = process_pkg::Analysis_time();
  process_pkg::Start_analysis({.fs = 11025});
  EXPECT_EQ(process_pkg::Analysis_time(), before);  // until a window is analysed
  Analysis_run run = Analyse(melody::Tone(11025, 0.2, 300, 6000));
  ASSERT_FALSE(run.points.empty());
  EXPECT_EQ(run.points.front().time, Window_time(11025, 0));
}

// Without capture the time base runs on the steady clock (a song plays without
// a microphone), stands while frozen, and hands over to the analysis without
// ever going back; the windows after the gap carry times from there.
TEST(ProcessPkg, StoppedCaptureKeepsTheClockGoingAndResumesWithoutGoingBack) {
  using std::chrono::milliseconds;
  Start_analysis(22050);
  const Analysis_run before = Analyse(melody::Tone(22050, 0.3, 300, 6000));
  ASSERT_FALSE(before.points.empty());
  const int32_t at_loss = process_pkg::Analysis_time();

  process_pkg::Capture_stopped();
  EXPECT_TRUE(process_pkg::Capture_is_stopped());
  std::this_thread::sleep_for(milliseconds(200));
  const int32_t running = process_pkg::Analysis_time();
  EXPECT_GE(running - at_loss, 190);
  EXPECT_LT(running - at_loss, 2000);  // a generous bound on a loaded machine

  process_pkg::Freeze_capture();
  const int32_t frozen = process_pkg::Analysis_time();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(process_pkg::Analysis_time(), frozen) << "frozen, the clock stands";
  process_pkg::Unfreeze_capture();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_GE(process_pkg::Analysis_time() - frozen, 90);

  process_pkg::Capture_resumed();
  EXPECT_FALSE(process_pkg::Capture_is_stopped());
  const int32_t resumed = process_pkg::Analysis_time();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(process_pkg::Analysis_time(), resumed) << "the analysis has the clock again";
  const Analysis_run after = Analyse(melody::Tone(22050, 0.2, 300, 6000));
  ASSERT_FALSE(after.points.empty());
  EXPECT_GT(after.points.front().time, resumed);
  EXPECT_LT(after.points.front().time, resumed + 50);
  EXPECT_GE(process_pkg::Analysis_time(), resumed);
}

// One start for every user: the rate's buffer size, a fresh analysis on
// filters built for the rate, and only then the capture, whose answer and
// reason come back to the caller.
struct Capture_seen {
  int32_t buffer_size = 0;
  int32_t pending = -1;
  int32_t filtered = -1;
  int calls = 0;
};
Capture_seen capture_seen;

bool Refused_capture(std::string* reason) {
  capture_seen = {common_types::Settings.Buffer_size, process_pkg::Pending_count(),
                  erb_filters::Previous_count(), capture_seen.calls + 1};
  *reason = "no device";
  return false;
}

TEST(ProcessPkg, StartAnalysisSizesForTheRateThenStartsCapture) {
  for (int32_t fs : erb_filters::RATES) {
    Start_analysis(fs);
    Analyse(melody::Tone(fs, 0.2, 300, 6000));  // leaves a pending stretch
    ASSERT_GT(process_pkg::Pending_count(), 0);
    capture_seen = {};
    std::string reason;
    EXPECT_FALSE(
        process_pkg::Start_analysis({.fs = fs, .start_capture = Refused_capture}, &reason));
    EXPECT_EQ(reason, "no device");
    EXPECT_EQ(capture_seen.calls, 1);
    EXPECT_EQ(common_types::Settings.Sampling_frequency, fs);
    EXPECT_EQ(capture_seen.buffer_size, common_types::Buffer_size_bytes(fs)) << fs;
    EXPECT_EQ(capture_seen.pending, 0) << "the analysis starts empty before capture";
    EXPECT_EQ(capture_seen.filtered, 0) << "the filters are fresh before capture";
    EXPECT_TRUE(process_pkg::Start_analysis({.fs = fs}));
  }
  // A rate the filters do not have: nothing is captured.
  capture_seen = {};
  EXPECT_THROW(process_pkg::Start_analysis({.fs = 48000, .start_capture = Refused_capture}),
               common_types::Fatal_error);
  EXPECT_EQ(capture_seen.calls, 0);
  Start_analysis(44100);
}

// A start of capture takes the clock back from a time base that ran alone, at
// the value it had reached.
TEST(ProcessPkg, AStartAfterRunningAloneKeepsTheValueReached) {
  Start_analysis(22050);
  process_pkg::Capture_stopped();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int32_t reached = process_pkg::Analysis_time();
  process_pkg::Init_analysis();
  EXPECT_FALSE(process_pkg::Capture_is_stopped());
  EXPECT_GE(process_pkg::Analysis_time(), reached);
  const int32_t held = process_pkg::Analysis_time();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(process_pkg::Analysis_time(), held) << "capture owns the clock again";
}

// With the "process" trace category each analysed window writes one log line:
// time stamp, then the window's time, peak and pitch.
TEST(ProcessPkg, ProcessTraceWritesOneLinePerWindow) {
  std::vector<std::string> traced;
  Analysis_run run;
  {
    const testlib::Temp_dir folder;  // the working directory: debug.txt and log.txt
    std::ofstream("debug.txt") << "process\n";
    debug_pkg::Load_debug_categories();
    logfile::Reset_for_tests();
    logfile::Open_log();
    Start_analysis(44100);
    run = Analyse(melody::Tone(44100, 0.3, 440, 8000));
    logfile::Close_log();
    debug_pkg::Reset_for_tests();
    std::ifstream log("log.txt");
    for (std::string line; std::getline(log, line);) {
      if (std::count(line.begin(), line.end(), '\t') >= 3) {
        traced.push_back(line);
      }
    }
  }
  ASSERT_EQ(traced.size(), run.points.size());
  // The last window: voiced, its raw pitch near 6900.
  std::istringstream fields(traced.back().substr(traced.back().find('\t') + 1));
  int32_t time = 0, peak = 0, cents = 0;
  fields >> time >> peak >> cents;
  EXPECT_EQ(time, run.points.back().time);
  EXPECT_GT(peak, 1000);
  EXPECT_NEAR(cents, 6900, 5);
}

// Division by zero, invalid operations and overflow trap: the pipeline meets
// none on silence, clipping, noise, a melody and an empty buffer.
TEST(ProcessPkg, NoFloatingPointFaultsUnderTraps) {
  std::vector<int16_t> input(22050, 0);
  const auto clipped = melody::Tone(22050, 0.5, 300, 60000);
  input.insert(input.end(), clipped.begin(), clipped.end());
  const melody::Signal song = melody::Make(22050, 2.0, 8, 5000);
  input.insert(input.end(), song.samples.begin(), song.samples.end());
  std::vector<int16_t> extremes(4096);
  for (size_t i = 0; i < extremes.size(); ++i) {
    extremes[i] = i % 2 == 0 ? int16_t{-32768} : int16_t{32767};
  }
  input.insert(input.end(), extremes.begin(), extremes.end());
  for (int32_t fs : {44100, 22050, 11025}) {
    Start_analysis(fs);
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    Analysis_run run = Analyse(input);
    process_pkg::Process_buffer(nullptr, 0, nullptr, nullptr);
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_GT(run.points.size(), 100u) << fs;
  }
}

TEST(ProcessPkg, NoteOfFrequencies) {
  struct Case {
    float f;
    int32_t note, octave;
  };
  for (Case c : {Case{440, 9, 3}, Case{261.63f, 0, 3}, Case{220, 9, 2}, Case{123.47f, 11, 1},
                 Case{452.5f, 9, 3}, Case{453.5f, 10, 3}, Case{0, 0, 0}}) {
    const auto no = erb_filters::Note_of(c.f);
    EXPECT_EQ(no.note, c.note) << c.f;
    EXPECT_EQ(no.octave, c.octave) << c.f;
  }
}

}  // namespace
