// A passage played over and over: what each pass sends, what the seam between
// two passes sends, and what each pass leaves in the histories.
#include <gtest/gtest.h>

#include <algorithm>

#include "history/data_pkg.h"
#include "midi/midi_pkg.h"
#include "midi_fixture.h"

namespace {

using namespace midi_pkg;
using midi_test::clock_ms;
using midi_test::Message;
using midi_test::Midi_fixture;
using Messages = std::vector<Message>;

int stops_received = 0;
intptr_t Main_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == common_types::UI_BUTTON_CLICKED && p == common_types::STOP_ID) {
    ++stops_received;
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

// Four 2000 ms bars (division 480, 500 ms per quarter, 4/4).
// Track 1, the melody on channel 0: program 20, then one note a second, 60 62
// 64 65 67 69 71 72. Track 2 on channel 1: program 5 and volume 80 at 0, note
// 48 over the first bar, a bend at 2500, volume 100 at 3000, and note 50 from
// 5000 to 7000, which still sounds when a passage ending at 6000 ends.
smf::Bytes Passage_song() {
  smf::Track melody, second;
  melody.Program(0, 0, 20);
  for (uint8_t note : {60, 62, 64, 65, 67, 69, 71, 72}) {
    melody.Note(0, 0, note, 960);
  }
  melody.End();
  second.Program(0, 1, 5)
      .Raw(0, {0xB1, 7, 80})
      .Note(0, 1, 48, 1920)
      .Raw(480, {0xE1, 0x00, 0x50})
      .Raw(480, {0xB1, 7, 100})
      .Raw(1920, {0x91, 50, 90})
      .Raw(1920, {0x81, 50, 0})
      .End();
  return smf::File({melody, second});
}

// Bars 2 and 3, song ms 2000 to 6000, as the step sends them when its clock
// meets every event on time: track 1 before track 2 within a step.
const Messages PASS = {
    {0x80, 62, 0},   {0x90, 64, 100}, {0x81, 48, 0},   // 2000
    {0xE1, 0, 0x50},                                   // 2500
    {0x80, 64, 0},   {0x90, 65, 100}, {0xB1, 7, 100},  // 3000
    {0x80, 65, 0},   {0x90, 67, 100},                  // 4000
    {0x80, 67, 0},   {0x90, 69, 100}, {0x91, 50, 90},  // 5000
};
// At 6000 the melody's 69 (its note-off falls on the passage's end) and the
// second track's 50 still sound.
const Messages RELEASE = {{0x80, 69, 0}, {0x81, 50, 0}};
// The state at 2000: the programs and volume set before it, and the bend,
// which the passage moves, at its centre.
const Messages CHASE = {{0xC0, 20, 0}, {0xC1, 5, 0}, {0xB1, 7, 80}, {0xE1, 0x00, 0x40}};

Messages Join(std::initializer_list<Messages> parts) {
  Messages out;
  for (const Messages& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

class Loop_test : public Midi_fixture {
 protected:
  void SetUp() override {
    Midi_fixture::SetUp();
    stops_received = 0;
    if (!window::Is_class_registered("Loop_main")) {
      window::Register_class("Loop_main", Main_proc);
    }
    main_ = window::Create_window("Loop_main", "main", 0, 0, 0, 100, 100, nullptr);
    Set_main_window(main_);
    ASSERT_TRUE(Load(Passage_song(), 1));
    ASSERT_EQ(Measures().size(), 4u);
    ASSERT_EQ(Measures()[1].start, 2000);
    ASSERT_EQ(Measures()[2].end, 6000);
  }
  // Steps every 10 ms of the clock from `from` to `to` (inclusive); the clock
  // time of every message that went out is kept in times_.
  Messages Run(int32_t from, int32_t to) {
    Messages out;
    for (int32_t ms = from; ms <= to; ms += 10) {
      clock_ms = ms;
      Tick();
      for (const Message& m : New_messages()) {
        out.push_back(m);
        times_.push_back(ms);
      }
    }
    return out;
  }
  window::Window* main_ = nullptr;
  std::vector<int32_t> times_;
};

// Three passes send the passage three times, a note-off for every note left
// sounding at each seam and the passage's starting state after it; the next
// pass's first notes go out in the same step as the seam.
TEST_F(Loop_test, ThreePassesRepeatThePassageWithoutGapOrStuckNote) {
  ASSERT_TRUE(Set_loop(1, 2));
  const Loop loop = Current_loop();
  EXPECT_EQ(loop.start, 2000);
  EXPECT_EQ(loop.end, 6000);
  EXPECT_EQ(New_messages(), CHASE);
  // Song time = clock + 2030 (a jump resumes 30 ms after its place): the seams
  // fall at clock 3970, 7970 and 11970.
  const Messages sent = Run(0, 11970);
  const Messages next_start(PASS.begin(), PASS.begin() + 3);
  EXPECT_EQ(sent,
            Join({PASS, RELEASE, CHASE, PASS, RELEASE, CHASE, PASS, RELEASE, CHASE, next_start}));
  // Every pass runs on the clock 4000 ms after the one before (the first one
  // started 30 ms into the passage): the note-on of 64, second message of a
  // pass, goes out in the same step as the seam before it.
  const size_t per_pass = PASS.size() + RELEASE.size() + CHASE.size();
  EXPECT_EQ(times_[1], 0);
  for (size_t k = 1; k < 4; ++k) {
    EXPECT_EQ(times_[k * per_pass + 1], static_cast<int32_t>(4000 * k - 30)) << "pass " << k + 1;
  }
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(times_[k * per_pass + PASS.size()], static_cast<int32_t>(4000 * k + 3970));
  }
  EXPECT_EQ(stops_received, 0);
  EXPECT_EQ(Get_player_state(), PLAYING);
}

// Each pass records its bars and melody notes, one pass after the other on
// the analysis clock, so that a frozen view shows them in turn.
TEST_F(Loop_test, EveryPassIsRecordedInTheHistories) {
  ASSERT_TRUE(Set_loop(2, 1));  // the order of the two bars does not matter
  Run(0, 11970);
  std::vector<int16_t> numbers;
  std::vector<int32_t> starts;
  data_pkg::For_each_measure(-10000, 20000, [&](const data_pkg::Played_measure& m) {
    numbers.push_back(m.number);
    starts.push_back(m.start);
  });
  EXPECT_EQ(numbers, (std::vector<int16_t>{2, 3, 2, 3, 2, 3, 2}));
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 1970, 3970, 5970, 7970, 9970, 11970}));
  std::vector<int16_t> notes;
  data_pkg::For_each_note(-10000, 20000,
                          [&](const data_pkg::Played_note& n) { notes.push_back(n.pitch); });
  EXPECT_EQ(notes, (std::vector<int16_t>{6400, 6500, 6700, 6900, 6400, 6500, 6700, 6900, 6400, 6500,
                                         6700, 6900, 6400}));
}

// Stop keeps the passage: Play starts at its first bar with its starting
// state. Clearing it lets the song run on to its end.
TEST_F(Loop_test, StopKeepsThePassageAndClearingItLetsTheSongEnd) {
  ASSERT_TRUE(Set_loop(1, 2));
  Run(0, 500);
  Stop();
  EXPECT_TRUE(Current_loop().Active());
  New_messages();
  clock_ms = 20000;
  Play();
  EXPECT_EQ(New_messages(), CHASE);
  times_.clear();
  EXPECT_EQ(Run(20000, 20000), Messages(PASS.begin(), PASS.begin() + 3));
  Clear_loop();
  EXPECT_FALSE(Current_loop().Active());
  const Messages rest = Run(20010, 30000);
  EXPECT_NE(std::find(rest.begin(), rest.end(), Message{0x90, 72, 100}), rest.end());
  window::Pump_until_idle();
  EXPECT_EQ(stops_received, 1);
}

TEST_F(Loop_test, ANewSongClearsThePassage) {
  ASSERT_TRUE(Set_loop(0, 1));
  ASSERT_TRUE(Load(Passage_song(), 1));
  EXPECT_FALSE(Current_loop().Active());
}

// With a forced melody instrument a pass keeps it: the melody's own program is
// not sent again.
TEST_F(Loop_test, AForcedInstrumentOutlivesEveryPass) {
  Set_change_instrument(true);
  ASSERT_TRUE(Set_loop(1, 2));
  EXPECT_EQ(New_messages(), Messages(CHASE.begin() + 1, CHASE.end()));
}

TEST_F(Loop_test, BarsThatDoNotExistSetNoPassage) {
  struct Case {
    int32_t first, last;
  };
  for (const Case& c : {Case{-1, 1}, Case{0, 4}, Case{4, 4}, Case{NONE, NONE}}) {
    EXPECT_FALSE(Set_loop(c.first, c.last)) << c.first << ".." << c.last;
    EXPECT_FALSE(Current_loop().Active());
  }
  EXPECT_EQ(Get_player_state(), STOPPED);
  EXPECT_TRUE(New_messages().empty());
}

TEST_F(Loop_test, MeasureIndexAtFindsTheBarStartingThere) {
  EXPECT_EQ(Measure_index_at(0), 0);
  EXPECT_EQ(Measure_index_at(4000), 2);
  EXPECT_EQ(Measure_index_at(4001), NONE);
}

}  // namespace
