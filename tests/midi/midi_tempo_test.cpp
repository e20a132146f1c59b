// The song slowed down or sped up: the player on the analysis clock, which
// runs at the chosen pace, fed by captured buffers as the program feeds it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/data_pkg.h"
#include "audio/erb_filters.h"
#include "audio/process_pkg.h"
#include "audio/stat_pkg.h"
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

class Tempo_test : public Midi_fixture {
 protected:
  void SetUp() override {
    Midi_fixture::SetUp();
    common_types::Settings.Sampling_frequency = RATE;
    common_types::Settings.Buffer_size = common_types::Buffer_size_bytes(RATE);
    stat_pkg::Reset_for_tests();
    erb_filters::Build_filters();
    process_pkg::Init_analysis();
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

// A change of pace while the song plays takes the clock on from where it
// stands: no jump, no step back.
TEST_F(Tempo_test, AChangeOfPaceKeepsTheClockGoing) {
  const std::vector<int16_t> silence(STEP_SAMPLES, 0);
  // The first windows after a start set the clock again near 0.
  for (int32_t k = 0; k < 10; ++k) {
    process_pkg::Process_buffer(silence.data(), STEP_SAMPLES, nullptr, nullptr);
  }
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
