#include <gtest/gtest.h>

#include "midi/midi_pkg.h"
#include "midi_fixture.h"
#include "smf_builder.h"

namespace {

using namespace midi_pkg;
using midi_test::Midi_fixture;
using smf::Bytes;

std::unique_ptr<Song> Read(const Bytes& bytes) {
  return midifile_pkg::Read_midi_bytes(bytes);
}

// A song read and taken through the steps of a load, first candidate as melody.
struct Built {
  std::unique_ptr<Song> song;
  int32_t length = 0;
  std::vector<Melody_note> notes;
  std::vector<Measure> bars;
};
Built Build(const Bytes& bytes, int32_t melody_index = 0) {
  Built b;
  b.song = Read(bytes);
  Analyse_tracks(*b.song);
  b.length = Compute_times(*b.song);
  b.notes = Build_melody(b.song->tracks[static_cast<size_t>(melody_index)]);
  b.bars = Build_measures(*b.song, b.notes, b.length);
  return b;
}

std::vector<std::pair<int32_t, int32_t>> Spans(const std::vector<Melody_note>& notes) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const auto& n : notes) {
    out.emplace_back(n.start, n.end);
  }
  return out;
}

std::vector<std::pair<int32_t, int32_t>> Spans(const std::vector<Measure>& bars) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const auto& m : bars) {
    out.emplace_back(m.start, m.end);
  }
  return out;
}

TEST(SongTimes, TempoChangeAtTick960) {
  smf::Track tempo, notes;
  tempo.Tempo(0, 500000).Tempo(960, 250000).End();
  notes.On(1440, 0, 60).End();
  auto song = Read(smf::File({tempo, notes}, 480));
  int32_t length = Compute_times(*song);
  EXPECT_EQ(song->tempo_list[1].ms, 1000);
  EXPECT_EQ(song->tracks[1].events[0].ms, 1000 + 250 * 480 / 480);
  EXPECT_EQ(length, 1250);
}

TEST(SongTimes, FirstTempoAfterTickZero) {
  smf::Track track;
  track.On(240, 0, 60).Tempo(240, 1000000).On(480, 0, 62).End();
  auto song = Read(smf::File({track}, 480));
  Compute_times(*song);
  const auto& ev = song->tracks[0].events;
  EXPECT_EQ(ev[0].ms, 250);                // default 500 ms per quarter
  EXPECT_EQ(song->tempo_list[0].ms, 500);  // tick 480
  EXPECT_EQ(ev[1].ms, 500 + 1000);         // one quarter at 1000 ms
}

// A later track's tempo at an earlier tick overwrites the last entry, so the
// tempo list is not in tick order: (0, 960, 480). The entry in force is the last
// one, in list order, whose tick is not after the event's; the lookup used to
// stop at the first later tick and give 500, 625 and 750 ms here.
smf::Bytes Tempo_list_out_of_tick_order() {
  smf::Track tempo, second;
  tempo.Tempo(0, 500000).Tempo(960, 250000).Tempo(480, 400000).End();        // 0, 960, 1440
  second.Tempo(480, 2000000).Note(0, 0, 60, 120).Note(0, 0, 62, 120).End();  // 480: replaces 1440
  return smf::File({tempo, second}, 480);
}

TEST(SongTimes, TempoListOutOfTickOrderTakesTheLastEntryInForce) {
  auto song = Read(Tempo_list_out_of_tick_order());
  ASSERT_EQ(song->tempo_list.size(), 3u);
  EXPECT_EQ(song->tempo_list[2].tick, 480);
  Compute_times(*song);
  EXPECT_EQ(song->tempo_list[1].ms, 1000);
  EXPECT_EQ(song->tempo_list[2].ms, 1000 + 250 * (480 - 960) / 480);
  std::vector<int32_t> times;
  for (const auto& ev : song->tracks[1].events) {
    times.push_back(ev.ms);
  }
  EXPECT_EQ(times, (std::vector<int32_t>{750, 1250, 1250, 1750, 1750}));
}

TEST(Analyse, TempoListOutOfTickOrderTakesTheLastEntryInForce) {
  // Each note lasts 120 ticks: 500 ms at the tempo in force, 125 ms at the
  // first entry's.
  auto song = Read(Tempo_list_out_of_tick_order());
  Analyse_tracks(*song);
  EXPECT_EQ(song->tracks[1].polyphony, 1);
}

TEST(SongTimes, TempoIsTruncatedToWholeMilliseconds) {
  smf::Track track;
  track.Tempo(0, 428571).On(480 * 7, 0, 60).End();
  auto song = Read(smf::File({track}, 480));
  Compute_times(*song);
  EXPECT_EQ(song->tracks[0].events[0].ms, 428 * 7);
}

TEST(SongTimes, OverflowMakesTheSongInvalid) {
  smf::Track track;
  track.Tempo(0, 0xFFFFFF).On(0x0FFFFFFF, 0, 60).End();
  auto song = Read(smf::File({track}, 1));
  EXPECT_THROW(Compute_times(*song), midifile_pkg::Invalid_midi);
}

TEST(Analyse, PolyphonyTable) {
  struct Case {
    const char* what;
    smf::Track track;
    int32_t polyphony;
  };
  std::vector<Case> cases;
  cases.push_back({"one voice", smf::Track().Note(0, 0, 60, 480).Note(0, 0, 62, 480), 1});
  cases.push_back(
      {"chords", smf::Track().On(0, 0, 60).On(0, 0, 64).Off(480, 0, 64).Off(0, 0, 60), 2});
  cases.push_back({"short notes only", smf::Track().Note(0, 0, 60, 190).Note(0, 0, 62, 190), 0});
  cases.push_back({"drums only", smf::Track().Note(0, 9, 36, 480).Note(0, 9, 38, 480), 0});
  cases.push_back({"overlap released by a short note",
                   smf::Track().On(0, 0, 60).On(400, 0, 64).Off(10, 0, 64).Off(400, 0, 60), 1});
  cases.push_back({"stray note-offs are ignored",
                   smf::Track().Off(0, 0, 50).Off(0, 0, 51).Note(0, 0, 60, 480), 1});
  for (auto& c : cases) {
    c.track.End();
    auto song = Read(smf::File({c.track}, 480));
    Analyse_tracks(*song);
    EXPECT_EQ(song->tracks[0].polyphony, c.polyphony) << c.what;
  }
}

TEST(Analyse, MoreThan128NestedNotesIsInvalid) {
  smf::Track deep;
  for (int i = 0; i < 128; ++i) {
    deep.On(0, 0, 60);
  }
  auto song = Read(smf::File({smf::Track(deep).End()}));
  EXPECT_NO_THROW(Analyse_tracks(*song));
  deep.On(0, 0, 60).End();
  song = Read(smf::File({deep}));
  EXPECT_THROW(Analyse_tracks(*song), midifile_pkg::Invalid_midi);
}

TEST(Analyse, SingleTextNamesAnUnnamedTrack) {
  smf::Track one, two, named;
  one.Text(0, "Voice").End();
  two.Text(0, "a").Text(0, "b").End();
  named.Name(0, "Lead").Text(0, "x").End();
  auto song = Read(smf::File({one, two, named}));
  Analyse_tracks(*song);
  EXPECT_EQ(song->tracks[0].name, "Voice");
  EXPECT_FALSE(song->tracks[1].name.has_value());
  EXPECT_EQ(song->tracks[2].name, "Lead");
}

TEST(Melody, NotesCutExtendedAndEnded) {
  smf::Track track;
  track.On(0, 0, 60)
      .On(480, 0, 62)   // cuts 60 at 500 ms
      .Off(240, 0, 60)  // 60 is already cut: it keeps its end at the next start
      .Off(0, 0, 62)    // 62 ends at 750
      .On(240, 0, 64)   // never switched off: ends where 65 starts
      .On(480, 0, 65)   // never switched off and last: ends at the end of track
      .End(480);
  auto song = Read(smf::File({track}, 480));
  Compute_times(*song);
  auto notes = Build_melody(song->tracks[0]);
  std::vector<std::pair<int32_t, int32_t>> expected = {
      {0, 500}, {500, 750}, {1000, 1500}, {1500, 2000}};
  EXPECT_EQ(Spans(notes), expected);
  EXPECT_EQ(notes[3].note, 65);
}

TEST(Melody, LastNoteWithoutEndOfTrackStaysOpen) {
  smf::Track track;
  track.On(0, 0, 60);
  auto song = Read(smf::File({track}, 480));
  Compute_times(*song);
  auto notes = Build_melody(song->tracks[0]);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].end, OPEN_END);
}

TEST(Lyrics, CleaningTable) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"/And", " And"},       {"walked\\", "walked "},
      {"la/la", "la la"},     {"@TSilent Night", "  Silent Night"},
      {"verse 2", "verse  "}, {"end@", "end "},
      {"@@x", "  x"},         {"plain", "plain"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    Clean_lyric(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(Lyrics, TrackChoice) {
  auto words = [](int count) {
    smf::Track t;
    for (int i = 0; i < count; ++i) {
      t.Lyric(10, "/w" + std::to_string(i));
    }
    return t;
  };
  smf::Track melody_with_words = words(60);
  melody_with_words.Note(0, 0, 60, 480).End();
  smf::Track few = words(50);
  few.End();
  smf::Track many = words(51);
  many.End();
  {
    auto song = Read(smf::File({melody_with_words, few, many}));
    Analyse_tracks(*song);
    EXPECT_EQ(Find_lyrics_track(*song), 2);  // polyphony 0 first, more than 50 texts
    EXPECT_EQ(song->Text(song->tracks[2].events[0]), " w ");
    EXPECT_EQ(song->Text(song->tracks[0].events[0]), "/w0");  // other tracks untouched
  }
  {
    auto song = Read(smf::File({few, melody_with_words}));
    Analyse_tracks(*song);
    EXPECT_EQ(Find_lyrics_track(*song), 1);  // else the melody-like track
  }
  {
    auto song = Read(smf::File({few}));
    Analyse_tracks(*song);
    EXPECT_EQ(Find_lyrics_track(*song), NONE);
  }
}

TEST(Measures, ThreeEightBarsAre750Ms) {
  smf::Track track;
  track.Signature(0, 3, 3).Tempo(0, 500000).On(0, 0, 60).Off(480 * 6, 0, 60).End();
  Built b = Build(smf::File({track}, 480));
  ASSERT_EQ(b.length, 3000);
  std::vector<std::pair<int32_t, int32_t>> expected = {
      {0, 750}, {750, 1500}, {1500, 2250}, {2250, 3000}};
  EXPECT_EQ(Spans(b.bars), expected);
  EXPECT_EQ(b.bars[3].number, 4);
}

TEST(Measures, FirstNoteAt300MovesEveryBar) {
  smf::Track track;
  track.Note(288, 0, 60, 1920).End(3072);  // 300 ms, then 2000 ms, then 3200 ms
  Built b = Build(smf::File({track}, 480));
  ASSERT_EQ(b.length, 5500);
  std::vector<std::pair<int32_t, int32_t>> expected = {{300, 2300}, {2300, 4300}, {4300, 5500}};
  EXPECT_EQ(Spans(b.bars), expected);
}

TEST(Measures, BarPushedPastTheEndIsDropped) {
  // The first note at 1500 ms moves the bars 1500 ms later; the grid 0-2000,
  // 2000-4000 (song of 3000 ms) becomes 1500-3500 and 3500-5500, and the
  // second bar would start after the song has ended.
  smf::Track track;
  track.Note(1440, 0, 60, 1440).End();
  Built b = Build(smf::File({track}, 480));
  ASSERT_EQ(b.length, 3000);
  std::vector<std::pair<int32_t, int32_t>> expected = {{1500, 3000}};
  EXPECT_EQ(Spans(b.bars), expected);
}

TEST(Measures, TempoAndSignatureChangesApplyFromTheirBar) {
  smf::Track track;
  track.Signature(0, 2, 2)
      .On(0, 0, 60)
      .Signature(960, 3, 2)
      .Tempo(0, 250000)
      .Off(2880, 0, 60)
      .End();
  Built b = Build(smf::File({track}, 480));
  ASSERT_EQ(b.length, 2500);
  // 2/4 at 500 ms gives 1000 ms bars. The change at 1000 ms stands on the bar
  // line: the bar starting there is 3/4 at 250 ms already.
  std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1000}, {1000, 1750}, {1750, 2500}};
  EXPECT_EQ(Spans(b.bars), expected);
}

// A tempo or signature change written on a bar line starts that bar; one
// written inside a bar starts the next. The grid is built from 0 at 500 ms
// quarters (division 480) without a melody to move it. Read strictly (the
// entry in force at a bar start S is the last with ms < S), a change on a
// line took effect a bar late: 4/4 to 3/4 at 4000 ms gave bar 3 4000-6000,
// and every later line stood 500 ms late.
TEST(Measures, ChangesOnABarLineStartThatBar) {
  struct Case {
    const char* what;
    smf::Track conductor;
    std::vector<std::pair<int32_t, int32_t>> bars;
  };
  std::vector<Case> cases;
  cases.push_back({"3/4 from bar 3",
                   smf::Track().Signature(0, 4, 2).Signature(480 * 8, 3, 2),
                   {{0, 2000}, {2000, 4000}, {4000, 5500}, {5500, 7000}, {7000, 8500}}});
  cases.push_back({"twice the pace from bar 2",
                   smf::Track().Tempo(0, 500000).Tempo(480 * 4, 250000),
                   {{0, 2000}, {2000, 3000}, {3000, 4000}, {4000, 5000}}});
  cases.push_back(
      {"3/4 from bar 2, 2/4 from bar 4",
       smf::Track().Signature(480 * 4, 3, 2).Signature(480 * 6, 2, 2),
       {{0, 2000}, {2000, 3500}, {3500, 5000}, {5000, 6000}, {6000, 7000}, {7000, 8000}}});
  cases.push_back({"3/4 inside bar 2: from bar 3",
                   smf::Track().Signature(0, 4, 2).Signature(480 * 6, 3, 2),
                   {{0, 2000}, {2000, 4000}, {4000, 5500}, {5500, 7000}, {7000, 8500}}});
  for (Case& c : cases) {
    c.conductor.End();
    smf::Track tune;
    tune.Note(0, 0, 60, 480 * 16).End();  // 16 quarters: the bars cover them
    auto song = Read(smf::File({c.conductor, tune}, 480));
    Analyse_tracks(*song);
    const int32_t length = Compute_times(*song);
    EXPECT_EQ(Spans(Build_measures(*song, {}, length)), c.bars) << c.what;
  }
}

// One common converter (abc2midi) writes the tempo and time signature at tick 1
// and the first note at tick 1 too. Read strictly, bar 1 had the default tempo
// (2000 ms) and every later bar line stood 2000 ms off the music here: the
// opening entry, ahead of every note, holds from the start.
TEST(Measures, OpeningTempoWrittenAtTickOneHoldsFromTheStart) {
  struct Case {
    const char* what;
    uint32_t first_note_tick;
    std::vector<std::pair<int32_t, int32_t>> bars;
  };
  // Division 100: tick 1 is at 5 ms; then 1000 ms quarters, 4000 ms bars.
  const Case cases[] = {
      {"tempo with the first note", 1, {{5, 4005}, {4005, 8005}}},
      // A tempo set after a note has sounded is a change, not the opening: bar 1
      // keeps the default 2000 ms, as the rule says.
      {"tempo after the first note", 0, {{0, 2000}, {2005, 6000}, {6005, 10000}}},
  };
  for (const Case& c : cases) {
    smf::Track conductor, tune;
    conductor.Tempo(1, 1000000).Signature(0, 4, 2).End();
    tune.Note(c.first_note_tick, 0, 64, 101 - c.first_note_tick);
    for (int i = 1; i < 8; ++i) {
      tune.Note(0, 0, 64, 100);
    }
    tune.End();
    Built b = Build(smf::File({conductor, tune}, 100), 1);
    EXPECT_EQ(Spans(b.bars), c.bars) << c.what;
  }
}

// A bar line snaps only where the bar keeps a positive length: with bars
// shorter than the snapping distance (80 ms here, at 20 ms quarters), the rule
// would move bar 2's start past its end (170 > 160) and leave bar 5 empty.
TEST(Measures, SnapThatWouldInvertABarIsSkipped) {
  smf::Track t;
  t.Tempo(0, 20000).Note(0, 0, 60, 480 * 20).End();
  auto song = Read(smf::File({t}, 480));
  Compute_times(*song);
  const std::vector<Melody_note> notes = {{0, 50, 60}, {170, 400, 62}};
  const auto bars = Build_measures(*song, notes, 400);
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {0, 80}, {80, 160}, {170, 240}, {170, 320}, {320, 400}};
  EXPECT_EQ(Spans(bars), expected);
}

TEST(Measures, SnappingTable) {
  // Bars of 2000 ms; the melody note boundaries near the 2000 ms bar line.
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> notes;  // start, end (ms)
    int32_t bar2_start;
  };
  const Case cases[] = {
      {"note start 99 ms late", {{0, 1900}, {2099, 3000}}, 2099},
      {"note start 100 ms late", {{0, 1900}, {2100, 3000}}, 2000},
      {"note end 50 ms late", {{0, 1000}, {1100, 2050}, {2500, 3000}}, 2050},
      {"predecessor end 50 ms early", {{0, 1950}, {2150, 3000}}, 1950},
      {"no note near", {{0, 1500}, {2500, 3000}}, 2000},
  };
  smf::Track t;
  t.Note(0, 0, 60, 480 * 8).End();
  auto song = Read(smf::File({t}, 480));
  Compute_times(*song);
  for (const Case& c : cases) {
    std::vector<Melody_note> notes;
    for (auto [s, e] : c.notes) {
      notes.push_back(Melody_note{s, e, 60});
    }
    auto bars = Build_measures(*song, notes, 4000);
    ASSERT_EQ(bars.size(), 2u) << c.what;
    EXPECT_EQ(bars[1].start, c.bar2_start) << c.what;
    EXPECT_EQ(bars[1].end, 4000) << c.what;  // ends never move
  }
}

TEST(Measures, BarOfNoLengthOrTooManyBarsIsInvalid) {
  smf::Track zero;
  zero.Signature(0, 0, 2).Note(0, 0, 60, 480).End();
  EXPECT_THROW(Build(smf::File({zero})), midifile_pkg::Invalid_midi);

  smf::Track tiny;  // 1 ms quarters: 4 ms bars over a long song
  tiny.Tempo(0, 1000).Note(0, 0, 60, 480).End(0x0FFFFFF);
  EXPECT_THROW(Build(smf::File({tiny}, 48)), midifile_pkg::Invalid_midi);

  smf::Track huge_exponent;
  huge_exponent.Signature(0, 4, 40).Note(0, 0, 60, 480).End();
  EXPECT_THROW(Build(smf::File({huge_exponent})), midifile_pkg::Invalid_midi);
}

// ---- Load_song ---------------------------------------------------------------------

class LoadSong : public Midi_fixture {};

Bytes Two_candidates() {
  smf::Track a, b, drums;
  a.Name(0, "Voice").Note(0, 0, 60, 480).Note(0, 0, 62, 480).End();
  b.Name(0, "Flute").Note(0, 1, 72, 480).End();
  drums.Note(0, 9, 36, 480).End();
  return smf::File({a, b, drums});
}

TEST_F(LoadSong, OneCandidateNeedsNoDialog) {
  smf::Track chords, melody;
  chords.On(0, 0, 60).On(0, 0, 64).Off(480, 0, 60).Off(0, 0, 64).End();
  melody.Note(0, 1, 72, 480).End();
  ASSERT_TRUE(Load(smf::File({chords, melody})));
  EXPECT_EQ(track_dialogs_, 0);
  EXPECT_EQ(Melody_track(), 2);
  EXPECT_TRUE(Song_loaded());
  EXPECT_EQ(Song_file_name(), "song.mid");
  EXPECT_EQ(Melody_cursor(), 0);
  EXPECT_EQ(Measure_cursor(), 0);
}

TEST_F(LoadSong, SeveralCandidatesAskAndCancelKeepsThePreviousSong) {
  ASSERT_TRUE(Load(Two_candidates(), 2));
  EXPECT_EQ(track_dialogs_, 1);
  EXPECT_EQ(Melody_track(), 2);
  ASSERT_EQ(Melody_notes().size(), 1u);
  EXPECT_EQ(Melody_notes()[0].note, 72);

  Answer_dialogs(Song_file(Two_candidates(), "other.kar"), -1);
  EXPECT_FALSE(Load_song());
  EXPECT_EQ(track_dialogs_, 2);
  EXPECT_TRUE(Song_loaded());
  EXPECT_EQ(Melody_track(), 2);
  EXPECT_EQ(Song_file_name(), "song.mid");
  EXPECT_TRUE(Boxes().empty());
  Play();
  EXPECT_EQ(Get_player_state(), PLAYING);
}

TEST_F(LoadSong, RefusalsAndTheirTexts) {
  smf::Track chords, drums;
  chords.On(0, 0, 60).On(0, 0, 64).Off(480, 0, 60).Off(0, 0, 64).End();
  drums.Note(0, 9, 36, 480).End();
  smf::Track melody;
  melody.Note(0, 0, 60, 480).End();
  Bytes smpte = smf::File({melody}, 0xE728);
  Bytes zero_tracks = smf::Header(1, 0, 480);

  struct Case {
    const char* what;
    std::string path;
    std::string box;
  };
  // A refused song's reason is on the box's second line, as vokar-song names it.
  const std::string unusable =
      "Error !|This midi file can not be used in this application.\n\r"
      "No track plays one note at a time; polyphony by track:";
  const Case cases[] = {
      {"all chords", Song_file(smf::File({chords}), "c.mid"), unusable + " 2"},
      {"drums only", Song_file(smf::File({drums}), "d.mid"), unusable + " 0"},
      {"SMPTE timing", Song_file(smpte, "s.mid"),
       unusable + " 0 (SMPTE timing: note lengths are unknown)"},
      {"no track", Song_file(zero_tracks, "z.mid"), "Error !|This file is not a valid MIDI file "},
      {"not MIDI", Song_file({'R', 'I', 'F', 'F'}, "r.mid"),
       "Error !|This file is not a valid MIDI file "},
      {"missing", folder_.File("missing.mid"), "Error !|File not found "},
  };
  for (const Case& c : cases) {
    headless::Clear_journal();
    Answer_dialogs(c.path);
    EXPECT_FALSE(Load_song()) << c.what;
    std::string expected = c.box;
    if (expected.back() == ' ') {
      expected += c.path;  // the invalid and missing texts end with the path
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{expected}) << c.what;
    EXPECT_FALSE(Song_loaded()) << c.what;
  }
}

// A failure that is not the file's (here the melody-track dialog could not be
// built) is named in the box and leaves the previous song playable. It was
// reported as "File not found " and unloaded the previous song.
TEST_F(LoadSong, AnUnexpectedFailureIsNamedAndKeepsThePreviousSong) {
  ASSERT_TRUE(Load(Two_candidates(), 2));
  const std::string path = Song_file(Two_candidates(), "other.mid");
  midi_pkg::Set_song_dialogs(midi_pkg::Song_dialogs{[path] { return path; },
                                                    [](const midi_pkg::Song&) -> int32_t {
                                                      throw common_types::Banal_error(
                                                          "template_pkg.Put_byte: template full");
                                                    }});
  EXPECT_FALSE(Load_song());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error !|The file could not be loaded " + path +
                                              "\n\rException name: COMMON_TYPES.BANAL_ERROR"
                                              "Message: template_pkg.Put_byte: template full"});
  EXPECT_TRUE(Song_loaded());
  EXPECT_EQ(Melody_track(), 2);
  EXPECT_EQ(Song_file_name(), "song.mid");
  Play();
  EXPECT_EQ(Get_player_state(), PLAYING);
}

TEST_F(LoadSong, InvalidFileAfterAGoodOneStopsPlayUntilTheNextLoad) {
  ASSERT_TRUE(Load(Two_candidates(), 1));
  smf::Track bad;
  bad.Signature(0, 0, 2).Note(0, 0, 60, 480).End();  // bars of no length
  EXPECT_FALSE(Load(smf::File({bad})));
  EXPECT_FALSE(Song_loaded());
  Play();
  EXPECT_EQ(Get_player_state(), STOPPED);
  // Seeking needs a song that loaded, as playing does: clicking a bar of the
  // old grid must not start the old song either (the rule asks only for a
  // current song, which the failed load leaves in place).
  New_messages();
  Seek(500);
  EXPECT_EQ(Get_player_state(), STOPPED);
  EXPECT_TRUE(New_messages().empty());
}

// After a rewind or a seek, the next text is the first one at or after the
// position, the lyrics track's first event included. (The rule's cursor stands
// on an event and moves past it before looking, so it could never return a
// text that is the track's first event, which karaoke files often have: that
// line of words was lost. The separate lyrics cursor starts before it.)
TEST_F(LoadSong, TheLyricsTracksFirstTextIsShownAfterARewindAndASeek) {
  smf::Track melody, words;
  melody.Note(0, 0, 60, 480).Note(0, 0, 62, 480).End();
  words.Text(0, "first");
  for (int i = 0; i < 55; ++i) {
    words.Lyric(8, "/la");  // every 8 ticks, about 8 ms
  }
  words.End();
  ASSERT_TRUE(Load(smf::File({melody, words})));
  ASSERT_EQ(Lyrics_track(), 1);
  EXPECT_EQ(Next_text_event().text, "first");
  Next_text_event();
  Stop();  // nothing playing: the cursors stay
  Seek(0);
  EXPECT_EQ(Next_text_event().text, "first");
  Seek(9);  // the first lyric is at 8 ms, the second at 16 ms
  EXPECT_EQ(Next_text_event().time, 16);
  Stop();
  Play();
  Stop();  // the rewind
  EXPECT_EQ(Next_text_event().text, "first");
}

TEST_F(LoadSong, NoMidiDeviceRefusesToLoad) {
  common_types::Settings.No_midi_device = true;
  Answer_dialogs(Song_file(Two_candidates()));
  EXPECT_FALSE(Load_song());
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{
                "Error in the MIDI device|No MIDI device could be found on this computer"});
}

TEST_F(LoadSong, FileNameIsCutAfterTheLastSlashOrBackslash) {
  std::string path = Song_file(Two_candidates(), "a\\b.mid");
  Answer_dialogs(path, 1);
  ASSERT_TRUE(Load_song());
  EXPECT_EQ(Song_file_name(), "b.mid");
}

TEST_F(LoadSong, TextsAndMelodyWindow) {
  smf::Track melody, words;
  melody.Note(0, 0, 60, 480).Note(0, 0, 62, 480).Note(480, 0, 64, 480).End();
  words.Text(0, "@KKaraoke");
  for (int i = 0; i < 55; ++i) {
    words.Lyric(10, "/la");
  }
  words.End();
  ASSERT_TRUE(Load(smf::File({melody, words})));
  ASSERT_EQ(Lyrics_track(), 1);
  Text_event first = Next_text_event();
  EXPECT_EQ(first.time, 0);
  EXPECT_EQ(first.text, "  Karaoke");
  EXPECT_EQ(Next_text_event().text, " la");
  for (int i = 1; i < 55; ++i) {
    Next_text_event();
  }
  EXPECT_EQ(Next_text_event().time, NO_TEXT_TIME);

  // Notes at 0-500, 500-1000, 1500-2000 ms of song time; origin 0.
  Notes_in in = Melody_notes_in(600, 1400);
  EXPECT_EQ(in.first, 1);
  EXPECT_EQ(in.last, 1);
  in = Melody_notes_in(0, 1501);
  EXPECT_EQ(in.first, 0);
  EXPECT_EQ(in.last, 2);
  EXPECT_EQ(Melody_notes_in(2001, 3000).first, NONE);
}

}  // namespace
