#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "core/utils_pkg.h"
#include "history/data_pkg.h"
#include "midi/midi_pkg.h"
#include "midi/timer_pkg.h"
#include "midi_fixture.h"
#include "platform/window/messages.h"

namespace {

using namespace midi_pkg;
using midi_test::All_sound_off;
using midi_test::clock_ms;
using midi_test::Message;
using midi_test::Midi_fixture;

// Messages that reach the test's main window.
std::vector<window::Message> received;
intptr_t Main_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == common_types::UI_BUTTON_CLICKED || msg == messages::WM_TIMER ||
      msg == WM_MIDI_DEVICE_LOST) {
    received.push_back(window::Message{w, msg, p, q});
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

class Player : public Midi_fixture {
 protected:
  void SetUp() override {
    Midi_fixture::SetUp();
    received.clear();
    if (!window::Is_class_registered("Test_main")) {
      window::Register_class("Test_main", Main_proc);
    }
    main_ = window::Create_window("Test_main", "main", 0, 0, 0, 100, 100, nullptr);
    Set_main_window(main_);
  }
  // Ticks at analysis-clock time ms and returns what went out.
  std::vector<Message> Tick_at(int32_t ms) {
    clock_ms = ms;
    Tick();
    return New_messages();
  }
  int Stops_received() {
    window::Pump_until_idle();
    int count = 0;
    for (const auto& m : received) {
      count += m.msg == common_types::UI_BUTTON_CLICKED && m.p == common_types::STOP_ID;
    }
    return count;
  }
  window::Window* main_ = nullptr;
};

// Melody (track 1, channel 0): 60 at 0-1000 ms, 62 at 1000-2000 ms (division
// 480, 500 ms per quarter). Track 2 on channel 1 is a one-voice accompaniment.
smf::Bytes Simple_song() {
  smf::Track melody, second;
  melody.Note(0, 0, 60, 960).Note(0, 0, 62, 960).End();
  second.Note(0, 1, 48, 1920).End();
  return smf::File({melody, second});
}

// A MIDI output that cannot be opened used to be reported with the audio
// input's texts ("The audio input device cannot be started.").
TEST_F(Player, AMidiOpenFailureIsToldWithTheMidiOutputsOwnText) {
  utils_pkg::Set_mm_error_text([](uint32_t) { return std::string("an audio input text"); });
  Close_midi_device();
  headless::Clear_journal();
  common_types::Settings.Midi_out_device = midi_out::Get_num_devs() + 3;
  EXPECT_THROW(Open_midi_device(), common_types::Fatal_error);
  utils_pkg::Set_mm_error_text(nullptr);
  const auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, "Error !");
  EXPECT_EQ(journal[0].text, midi_out::Error_text(midi_out::MMSYSERR_BADDEVICEID));
  EXPECT_EQ(journal[0].text, "There is no MIDI output device with this number.");
}

TEST_F(Player, TranspositionSkipsThePercussionChannel) {
  smf::Track melody;
  melody.On(0, 0, 60).On(0, 9, 60).Off(960, 0, 60).Off(0, 9, 60).End();
  ASSERT_TRUE(Load(smf::File({melody})));
  EXPECT_EQ(Transpose_up(), 1);
  EXPECT_EQ(Transpose_up(), 2);
  New_messages();
  Play();
  EXPECT_EQ(Tick_at(0), (std::vector<Message>{{0x90, 62, 100}, {0x99, 60, 100}}));
  EXPECT_EQ(Tick_at(1000), (std::vector<Message>{{0x80, 62, 0}, {0x89, 60, 0}}));
}

TEST_F(Player, TransposeStopsAtElevenAndSilencesFirst) {
  for (int i = 1; i <= 11; ++i) {
    EXPECT_EQ(Transpose_up(), i);
    EXPECT_EQ(New_messages(), All_sound_off()) << i;
  }
  EXPECT_EQ(Transpose_up(), 11);
  EXPECT_TRUE(New_messages().empty());
  for (int i = 10; i >= -11; --i) {
    EXPECT_EQ(Transpose_down(), i);
  }
  New_messages();
  EXPECT_EQ(Transpose_down(), -11);
  EXPECT_TRUE(New_messages().empty());
}

TEST_F(Player, TransposedNoteOutOfRangeIsDropped) {
  smf::Track melody;
  melody.Note(0, 0, 125, 960).End();
  ASSERT_TRUE(Load(smf::File({melody})));
  for (int i = 0; i < 5; ++i) {
    Transpose_up();
  }
  New_messages();
  Play();
  EXPECT_TRUE(Tick_at(0).empty());
}

TEST_F(Player, ChannelMessagesAreBuiltFromTheirKind) {
  smf::Track melody;
  melody.Raw(0, {0xE3, 0x00, 0x40})
      .Raw(0, {0xB3, 7, 99})
      .Raw(0, {0xD3, 44})
      .Raw(0, {0xA3, 60, 12})
      .Note(0, 3, 60, 960)
      .End();
  ASSERT_TRUE(Load(smf::File({melody})));
  Play();
  EXPECT_EQ(
      Tick_at(0),
      (std::vector<Message>{
          {0xE3, 0x00, 0x40}, {0xB3, 7, 99}, {0xD3, 44, 0}, {0xA3, 60, 12}, {0x93, 60, 100}}));
}

TEST_F(Player, PauseShiftsTheRestOfTheSongAndDoesNotResound) {
  ASSERT_TRUE(Load(Simple_song(), 1));
  Play();
  EXPECT_EQ(Tick_at(0), (std::vector<Message>{{0x90, 60, 100}, {0x91, 48, 100}}));
  clock_ms = 500;
  Pause();
  EXPECT_EQ(Get_player_state(), PAUSED);
  EXPECT_EQ(New_messages(), All_sound_off());
  EXPECT_TRUE(Tick_at(3000).empty());
  clock_ms = 5500;
  Pause();
  EXPECT_EQ(Get_player_state(), PLAYING);
  EXPECT_TRUE(Tick_at(5500).empty());  // 60 was cut by the pause and stays cut
  EXPECT_TRUE(Tick_at(5999).empty());
  EXPECT_EQ(Tick_at(6000), (std::vector<Message>{{0x80, 60, 0}, {0x90, 62, 100}}));
  // The second melody note is recorded where it was really played.
  data_pkg::Played_note last{};
  data_pkg::For_each_note(6000, 6000, [&](const data_pkg::Played_note& n) { last = n; });
  EXPECT_EQ(last.start, 6000);
  EXPECT_EQ(last.end, 7000);
  EXPECT_EQ(last.pitch, 6200);
}

// The rule sends a negative song time to the fatal path; it happens when the
// analysis clock starts again (a parameters restart) under a song whose origin
// is on the old count. Before, the step waited for the new count to catch up,
// silent for as long as the old one had run: the song goes on where it stood.
TEST_F(Player, AnAnalysisClockThatStartsAgainContinuesTheSongWhereItStood) {
  ASSERT_TRUE(Load(Simple_song(), 1));
  clock_ms = 100000;
  Play();
  EXPECT_EQ(Tick_at(100000), (std::vector<Message>{{0x90, 60, 100}, {0x91, 48, 100}}));
  EXPECT_TRUE(Tick_at(100400).empty());
  EXPECT_TRUE(Tick_at(7).empty());  // the new capture's first window
  EXPECT_EQ(Get_player_state(), PLAYING);
  EXPECT_EQ(Get_song_time(), 400);
  EXPECT_TRUE(Tick_at(606).empty());
  EXPECT_EQ(Tick_at(607), (std::vector<Message>{{0x80, 60, 0}, {0x90, 62, 100}}));
  EXPECT_EQ(Get_song_time(), 1000);
}

TEST_F(Player, SeekWhileStoppedStartsFromT) {
  ASSERT_TRUE(Load(Simple_song(), 1));
  clock_ms = 100;
  Seek(1000);
  EXPECT_EQ(Get_player_state(), PLAYING);
  EXPECT_TRUE(New_messages().empty());  // nothing was sounding
  EXPECT_EQ(Tick_at(100), (std::vector<Message>{{0x80, 60, 0}, {0x90, 62, 100}}));
  EXPECT_EQ(Get_song_time(), 1030);
  EXPECT_EQ(Melody_cursor(), NONE);
}

TEST_F(Player, SeekWhilePlayingSilencesAndCutsTheHistory) {
  ASSERT_TRUE(Load(Simple_song(), 1));
  Play();
  Tick_at(0);
  clock_ms = 300;
  Seek(0);
  EXPECT_EQ(New_messages(), All_sound_off());
  int32_t cut_end = 0;
  data_pkg::For_each_note(0, 300, [&](const data_pkg::Played_note& n) { cut_end = n.end; });
  EXPECT_EQ(cut_end, 300);  // was 1000
  EXPECT_EQ(Tick_at(300), (std::vector<Message>{{0x90, 60, 100}, {0x91, 48, 100}}));
}

TEST_F(Player, ForcedInstrumentReplacesTheMelodyPrograms) {
  smf::Track melody, second;
  melody.Program(0, 2, 5).Note(0, 2, 60, 960).End();
  second.Program(0, 1, 30).Note(0, 1, 48, 960).End();
  ASSERT_TRUE(Load(smf::File({melody, second}), 1));
  Set_change_instrument(true);
  Set_melody_instrument_number(73);
  New_messages();
  Play();
  EXPECT_EQ(New_messages(), (std::vector<Message>{{0xC2, 73, 0}}));
  EXPECT_EQ(Tick_at(0), (std::vector<Message>{{0x92, 60, 100}, {0xC1, 30, 0}, {0x91, 48, 100}}));
}

TEST_F(Player, EndOfSongPostsStopOnceAndRewinds) {
  ASSERT_TRUE(Load(Simple_song(), 1));
  Play();
  for (int32_t ms = 0; ms <= 2500; ms += 10) {
    Tick_at(ms);
  }
  EXPECT_EQ(Stops_received(), 1);
  EXPECT_EQ(data_pkg::Measure_count(), 1);
  // The main window's STOP handling stops the player.
  Stop();
  EXPECT_EQ(Get_player_state(), STOPPED);
  EXPECT_EQ(Melody_cursor(), 0);
  EXPECT_EQ(Measure_cursor(), 0);
  EXPECT_EQ(Get_song_time(), 0);
  New_messages();
  clock_ms = 10000;
  Play();
  EXPECT_EQ(Tick_at(10000), (std::vector<Message>{{0x90, 60, 100}, {0x91, 48, 100}}));
  EXPECT_EQ(data_pkg::Measure_count(), 2);
  auto bar = data_pkg::Measure_at(10000);
  ASSERT_TRUE(bar.has_value());
  EXPECT_EQ(bar->number, 1);
  EXPECT_EQ(bar->end, 12000);
  for (int32_t ms = 10000; ms <= 13000; ms += 10) {
    Tick_at(ms);
  }
  EXPECT_EQ(Stops_received(), 2);
}

// A port that goes away while the song plays (unplugged, its program ended)
// stops the song at once, rewound, and tells the main window, which says why;
// the end-of-song STOP is not posted in its stead.
TEST_F(Player, AVanishedDeviceStopsTheSongAndTellsTheWindow) {
  ASSERT_TRUE(Load(Simple_song(), 1));
  Play();
  for (int32_t ms = 0; ms <= 500; ms += 10) {
    Tick_at(ms);
  }
  ASSERT_FALSE(All_messages().empty());
  ASSERT_EQ(std::remove(journal_path_.c_str()), 0);  // the journal device is gone
  clock_ms = 1000;                                   // the second melody note is due
  Tick();
  EXPECT_EQ(Get_player_state(), STOPPED);
  EXPECT_EQ(Melody_cursor(), 0);
  EXPECT_EQ(Get_song_time(), 0);
  window::Pump_until_idle();
  int lost = 0;
  for (const auto& m : received) {
    lost += m.msg == WM_MIDI_DEVICE_LOST;
  }
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(Stops_received(), 0);
  clock_ms = 1500;  // stopped: nothing more is tried
  Tick();
  window::Pump_until_idle();
  EXPECT_EQ(received.size(), static_cast<size_t>(lost));
}

TEST_F(Player, ReferenceNotes) {
  ASSERT_TRUE(Load(Simple_song(), 1));
  New_messages();
  Play_note(60);
  Play_note(61);
  Stop_note();
  Stop_note();
  EXPECT_EQ(New_messages(),
            (std::vector<Message>{{0x90, 60, 100}, {0x80, 60, 0}, {0x90, 61, 100}, {0x80, 61, 0}}));
  Play_note(0);
  Play_note(129);
  common_types::Settings.No_midi_device = true;
  Play_note(64);
  EXPECT_TRUE(New_messages().empty());
}

TEST_F(Player, PercussionOnlyTrackIsNeverSent) {
  smf::Track melody, drums;
  melody.Note(0, 0, 60, 960).End();
  drums.Note(0, 9, 36, 480).Note(0, 9, 38, 480).End();
  ASSERT_TRUE(Load(smf::File({melody, drums})));
  EXPECT_EQ(Current_song()->tracks[1].polyphony, 0);
  Play();
  std::vector<Message> all;
  for (int32_t ms = 0; ms <= 1500; ms += 10) {
    for (const Message& m : Tick_at(ms)) {
      all.push_back(m);
    }
  }
  EXPECT_EQ(all, (std::vector<Message>{{0x90, 60, 100}, {0x80, 60, 0}}));
  EXPECT_EQ(Stops_received(), 1);
}

// A track without an end of track whose last note never ends: the note is
// recorded as lasting as long as anything can.
TEST_F(Player, NeverEndingLastNoteIsRecordedWithoutOverflow) {
  smf::Track melody;
  melody.Note(0, 0, 60, 480).On(0, 0, 62);
  ASSERT_TRUE(Load(smf::File({melody})));
  ASSERT_EQ(Melody_notes().back().end, OPEN_END);
  Play();
  Tick_at(100000);
  int32_t end = 0;
  data_pkg::For_each_note(100000, 100000, [&](const data_pkg::Played_note& n) { end = n.end; });
  EXPECT_EQ(end, INT32_MAX);
}

TEST_F(Player, CommandsThatDoNothing) {
  ASSERT_TRUE(Load(Simple_song(), 1));
  New_messages();
  Pause();
  Stop();
  EXPECT_EQ(Get_player_state(), STOPPED);
  EXPECT_TRUE(New_messages().empty());
  Play();
  clock_ms = 700;
  Play();  // already playing: the origin stays
  Tick_at(700);
  EXPECT_EQ(Get_song_time(), 700);
}

// The clock thread steps the player while the UI thread drives it and another
// thread advances the analysis clock: the shared state stays consistent.
TEST_F(Player, TimerThreadAndCommandsTogether) {
  smf::Track melody;
  for (int i = 0; i < 40; ++i) {
    melody.Note(0, 0, static_cast<uint8_t>(60 + i % 12), 48);
  }
  melody.End();
  ASSERT_TRUE(Load(smf::File({melody}, 48)));
  timer_pkg::Reset_for_tests();
  timer_pkg::Set_main_window(main_);
  std::atomic<bool> running{true};
  std::thread clock([&] {
    while (running) {
      clock_ms += 5;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  timer_pkg::Start_timer();
  for (int round = 0; round < 30; ++round) {
    Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Transpose_up();
    Pause();
    Pause();
    Seek(round * 100);
    Notes_in in = Melody_notes_in(clock_ms - 1000, clock_ms + 1000);
    (void)in;
    Play_note(60 + round % 12);
    Stop_note();
    Transpose_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Stop();
    window::Pump_until_idle();
  }
  timer_pkg::Stop_timer();
  running = false;
  clock.join();
  EXPECT_EQ(Get_player_state(), STOPPED);
  EXPECT_EQ(Melody_cursor(), 0);
  timer_pkg::Reset_for_tests();
}

// Sung on its top line, a track of chords starts more notes than the melody
// has: each melody note is recorded when the song reaches its start, at its
// own pitch, never one per note-on; and the track plays even when all its
// notes are short (a track of short notes is otherwise never played).
TEST_F(Player, ATopLineIsRecordedNoteByNoteAtItsStarts) {
  for (const uint32_t length : {173u, 400u}) {  // 180 ms (short), 417 ms; 480 ticks = 500 ms
    SCOPED_TRACE(length);
    midi_pkg::Set_song_rules(midi_pkg::Song_rules{.lenient = true});
    smf::Track chords;
    chords.On(0, 0, 60).On(0, 0, 67).Off(length, 0, 60).Off(0, 0, 67);
    chords.On(480 - length, 0, 64).On(0, 0, 72).Off(length, 0, 64).Off(0, 0, 72);
    chords.On(480 - length, 0, 62).Off(length, 0, 62).End();
    ASSERT_TRUE(Load(smf::File({chords})));
    data_pkg::Init();
    Play();
    int32_t sent_on = 0;
    for (int32_t t = 0; t <= 1600; t += 10) {
      for (const Message& m : Tick_at(t)) {
        sent_on += (m.status & 0xF0) == 0x90 ? 1 : 0;
      }
    }
    std::vector<std::pair<int32_t, int16_t>> notes;  // start, pitch
    data_pkg::For_each_note(
        0, 1600, [&](const data_pkg::Played_note& n) { notes.emplace_back(n.start, n.pitch); });
    EXPECT_EQ(notes,
              (std::vector<std::pair<int32_t, int16_t>>{{0, 6700}, {500, 7200}, {1000, 6200}}));
    EXPECT_EQ(sent_on, 5) << "every note of the track is played";
    Stop();
    clock_ms = 0;
  }
}

}  // namespace
