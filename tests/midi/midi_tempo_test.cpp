// The song slowed down or sped up: the player on the analysis clock, which
// runs at the chosen pace, fed by captured buffers as the program feeds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/erb_filters.h"
#include "audio/process_pkg.h"
#include "display/affichage_pkg.h"
#include "history/data_pkg.h"
#include "history/stat_pkg.h"
#include "midi/midi_pkg.h"
#include "midi_fixture.h"

namespace {

using namespace midi_pkg;
using midi_test::Message;
using midi_test::Midi_fixture;

constexpr int32_t RATE = 44100;
constexpr int32_t STEP_SAMPLES = RATE / 100;  // the clock's 10 ms step

// Melody on channel 0: 60 62 64 65 of 250, 500, 750 and 1000 ms; channel 1:
// a program, and 48 over the whole.
smf::Bytes Song() {
  smf::Track melody, second;
  melody.Note(0, 0, 60, 240).Note(0, 0, 62, 480).Note(0, 0, 64, 720).Note(0, 0, 65, 960).End();
  second.Program(0, 1, 7).Note(0, 1, 48, 2400).End();
  return smf::File({melody, second});
}

struct Sent {
  Message message;
  double real_ms;  // captured time when it went out
};

// The score and the strip as plain off-screen surfaces.
struct Surface {
  gdi::Dc* dc = nullptr;
  int32_t w = 0, h = 0;
};
Surface score, strip;
affichage_pkg::Display_target Display(common_types::Object_id id) {
  const Surface& s = id == common_types::SCORE_ID ? score : strip;
  return {s.dc, s.w, s.h, affichage_pkg::Brush_white};
}
Surface Make(int32_t w, int32_t h) {
  Surface s{gdi::Create_compatible_dc(nullptr), w, h};
  gdi::Select_object(s.dc, gdi::Create_compatible_bitmap(nullptr, w, h));
  gdi::Select_object(s.dc, affichage_pkg::Font_18_bold);
  gdi::Set_bk_mode(s.dc, gdi::TRANSPARENT);
  return s;
}
std::vector<uint32_t> Pixels(const Surface& s) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < s.h; ++y) {
    for (int32_t x = 0; x < s.w; ++x) {
      out.push_back(gdi::Get_pixel(s.dc, x, y));
    }
  }
  return out;
}

class Tempo_test : public Midi_fixture {
 protected:
  void SetUp() override {
    Midi_fixture::SetUp();
    common_types::Settings.Sampling_frequency = RATE;
    common_types::Settings.Buffer_size = common_types::Buffer_size_bytes(RATE);
    stat_pkg::Reset_for_tests();
    erb_filters::Build_filters();
    process_pkg::Init_analysis();
    // The first windows after a start set the clock again near 0: a song
    // started before them would take its origin from the previous count.
    const std::vector<int16_t> silence(STEP_SAMPLES, 0);
    for (int32_t k = 0; k < 10; ++k) {
      process_pkg::Process_buffer(silence.data(), STEP_SAMPLES, nullptr, nullptr);
    }
    midi_pkg::Set_time_source(process_pkg::Analysis_time);
    ASSERT_TRUE(Load(Song(), 1));
  }
  void TearDown() override {
    process_pkg::Set_tempo(100);
    Midi_fixture::TearDown();
  }
  // Plays the whole song at percent: 10 ms of silence is captured and
  // analysed, then the clock steps, until the song ends.
  std::vector<Sent> Play_at(int32_t percent) {
    process_pkg::Set_tempo(percent);
    Play();
    origin_ = Origin();
    std::vector<Sent> sent;
    const std::vector<int16_t> silence(STEP_SAMPLES, 0);
    for (int32_t step = 1; step < 1000 && Get_player_state() == PLAYING; ++step) {
      process_pkg::Process_buffer(silence.data(), STEP_SAMPLES, nullptr, nullptr);
      Tick();
      for (const Message& m : New_messages()) {
        sent.push_back({m, step * 10.0});
      }
      if (!sent.empty() && sent.back().message == Message{0x81, 48, 0}) {
        break;  // the last event of the song
      }
    }
    Stop();
    New_messages();
    return sent;
  }
  int32_t origin_ = 0;  // of the last Play_at
};

// The song's messages with their song times.
const std::vector<Message> MESSAGES = {
    {0x90, 60, 100}, {0xC1, 7, 0},  {0x91, 48, 100}, {0x80, 60, 0}, {0x90, 62, 100}, {0x80, 62, 0},
    {0x90, 64, 100}, {0x80, 64, 0}, {0x90, 65, 100}, {0x80, 65, 0}, {0x81, 48, 0}};
const std::vector<int32_t> SONG_MS = {0, 0, 0, 250, 250, 750, 750, 1500, 1500, 2500, 2500};

// The same messages go out at every pace; the real time between any of them
// and the first is the song's time between them x 100 / percent (at 50 % the
// times between events are doubled, at 150 % two thirds), within one step of
// the clock and one analysis window.
TEST_F(Tempo_test, ThePaceStretchesTheTimesAndKeepsTheNotes) {
  struct Case {
    int32_t percent;
  };
  for (const Case& c : {Case{100}, Case{50}, Case{150}, Case{75}}) {
    const std::vector<Sent> paced = Play_at(c.percent);
    ASSERT_EQ(paced.size(), MESSAGES.size()) << c.percent;
    for (size_t i = 0; i < paced.size(); ++i) {
      EXPECT_EQ(paced[i].message, MESSAGES[i]) << c.percent << " #" << i;
      const double expected = SONG_MS[i] * 100.0 / c.percent;
      EXPECT_NEAR(paced[i].real_ms - paced[0].real_ms, expected, 10.0 + 7.5 + 1.0)
          << c.percent << " #" << i;
    }
  }
}

// Whether every pixel of a has its colour in b on its row within one column,
// and the other way round: the same picture but for where a step of the clock
// fell (the player records a note when the step sends it, 5 to 15 ms of the
// time line apart at these paces, one pixel at most).
bool Same_within_a_column(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                          int32_t w) {
  auto covered = [w](const std::vector<uint32_t>& p, const std::vector<uint32_t>& q) {
    for (size_t i = 0; i < p.size(); ++i) {
      const auto x = static_cast<int32_t>(i % static_cast<size_t>(w));
      bool found = false;
      for (int32_t dx = -1; dx <= 1 && !found; ++dx) {
        found = x + dx >= 0 && x + dx < w && q[i + static_cast<size_t>(dx)] == p[i];
      }
      if (!found) {
        return false;
      }
    }
    return true;
  };
  return a.size() == b.size() && covered(a, b) && covered(b, a);
}

// The score draws a passage from the histories on the song's own time line:
// its picture at 2.6 s of song time is the same at every pace.
TEST_F(Tempo_test, TheScoreShowsTheSamePictureAtEveryPace) {
  affichage_pkg::Create_palette();
  affichage_pkg::Reset_for_tests();
  affichage_pkg::Init_display();
  score = Make(622, 275);
  strip = Make(622, 18);
  affichage_pkg::Object_access objects;
  objects.Display = Display;
  affichage_pkg::Set_object_access(objects);
  std::vector<std::vector<uint32_t>> scores, strips;
  for (int32_t percent : {100, 50, 150}) {
    data_pkg::Clear_all();
    Play_at(percent);
    affichage_pkg::Draw_score(origin_ + 2600);
    scores.push_back(Pixels(score));
    strips.push_back(Pixels(strip));
  }
  affichage_pkg::Set_object_access({});
  constexpr uint32_t TEAL = 0x15C0A8;  // the played notes
  ASSERT_GT(std::count_if(scores[0].begin(), scores[0].end(),
                          [&](uint32_t p) { return (p & 0xFFFFFFu) == TEAL; }),
            100)
      << "the played notes are drawn";
  for (size_t k : {1u, 2u}) {
    EXPECT_TRUE(Same_within_a_column(scores[k], scores[0], score.w)) << "score, run " << k;
    EXPECT_TRUE(Same_within_a_column(strips[k], strips[0], strip.w)) << "strip, run " << k;
  }
}

// A change of pace while the song plays takes the clock on from where it
// stands: no jump, no step back.
TEST_F(Tempo_test, AChangeOfPaceKeepsTheClockGoing) {
  const std::vector<int16_t> silence(STEP_SAMPLES, 0);
  int32_t before = process_pkg::Analysis_time();
  for (int32_t percent : {100, 50, 150, 55, 100}) {
    process_pkg::Set_tempo(percent);
    EXPECT_EQ(process_pkg::Tempo(), percent);
    const int32_t start = process_pkg::Analysis_time();
    EXPECT_EQ(start, before);
    for (int32_t k = 0; k < 100; ++k) {  // one second
      process_pkg::Process_buffer(silence.data(), STEP_SAMPLES, nullptr, nullptr);
    }
    before = process_pkg::Analysis_time();
    EXPECT_NEAR(before - start, 10 * percent, 8) << percent;
  }
}

// Without capture the time base runs on the steady clock, at the pace too.
TEST_F(Tempo_test, WithoutCaptureTheClockRunsAtThePace) {
  using std::chrono::steady_clock;
  for (int32_t percent : {50, 150}) {
    process_pkg::Set_tempo(percent);
    process_pkg::Capture_stopped();
    const auto t0 = steady_clock::now();
    const int32_t start = process_pkg::Analysis_time();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int32_t advanced = process_pkg::Analysis_time() - start;
    const auto real =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - t0).count();
    EXPECT_NEAR(advanced, real * percent / 100, 15) << percent << " % over " << real << " ms";
    process_pkg::Capture_resumed();
  }
}

TEST_F(Tempo_test, ThePaceStaysWithinItsRange) {
  struct Case {
    int32_t asked, kept;
  };
  for (const Case& c : {Case{10, 50}, Case{45, 50}, Case{155, 150}, Case{1000, 150}}) {
    process_pkg::Set_tempo(c.asked);
    EXPECT_EQ(process_pkg::Tempo(), c.kept) << c.asked;
  }
}

}  // namespace
