// The lenient song rules (Song_rules::lenient), each against the strict
// rules on the same crafted file: the top line of a track with chords, a note
// struck again, unknown meta events, lyrics wherever they are, karaoke texts of
// any number, cleaning by whole characters, the candidates' order.
#include <gtest/gtest.h>

#include "midi/midi_pkg.h"
#include "smf_builder.h"

namespace {

using namespace midi_pkg;

// Tests pass {} for the default rules and compare those results as the strict ones.
constexpr Song_rules LENIENT{.lenient = true};

// A melody note reduced to start, end and pitch. The defaulted == lets EXPECT_EQ compare vectors
// of them, and operator<< prints them on failure.
struct Note_span {
  int32_t start, end, note;
  bool operator==(const Note_span&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Note_span& n) {
  return out << "{" << n.start << "," << n.end << "," << n.note << "}";
}

std::vector<Note_span> Spans(const std::vector<Melody_note>& notes) {
  std::vector<Note_span> out;
  for (const Melody_note& n : notes) {
    out.push_back({n.start, n.end, n.note});
  }
  return out;
}

// One track at 480 ticks a quarter and 500 ms a quarter: 480 ticks = 500 ms.
std::vector<Melody_note> Melody_of(smf::Track track, const Song_rules& rules) {
  // The track is taken by value, so ending it here leaves each table case's track open to be run
  // again under the other rules.
  track.End();
  auto song = midifile_pkg::Read_midi_bytes(smf::File({track}));
  // The returned spans are in milliseconds, so 240 ticks read as 250.
  Analyse_tracks(*song, rules);
  Compute_times(*song, rules);
  return Build_melody(song->tracks[0], rules);
}

TEST(LenientMelody, TopLineTable) {
  struct Case {
    const char* what;
    smf::Track track;
    std::vector<Note_span> lenient;
    std::vector<Note_span> strict;
  };
  std::vector<Case> cases;
  // 64 starts at 250 ms while 60 still sounds, so both rules end 60 at 250 and run 64 to its off
  // at 750.
  cases.push_back({"overlapping one voice: the next note cuts the last",
                   smf::Track().On(0, 0, 60).On(240, 0, 64).Off(240, 0, 60).Off(240, 0, 64),
                   {{0, 250, 60}, {250, 750, 64}},
                   {{0, 250, 60}, {250, 750, 64}}});
  // Lenient keeps the held 72 for its full 1000 ms and drops the chord below it. Strict cuts each
  // note at the next start, so 60 starts and ends at 250 when 64 starts beside it.
  cases.push_back({"a chord under a held note is not sung",
                   smf::Track()
                       .On(0, 0, 72)
                       .On(240, 0, 60)
                       .On(0, 0, 64)
                       .Off(240, 0, 60)
                       .Off(0, 0, 64)
                       .Off(480, 0, 72),
                   {{0, 1000, 72}},
                   {{0, 250, 72}, {250, 250, 60}, {250, 500, 64}}});
  // Three notes start at 0. Lenient keeps 67, the highest. Strict cuts 60 and 67 to zero length
  // and runs the last one struck, 64, to 500.
  cases.push_back({"equal starts: the highest wins",
                   smf::Track()
                       .On(0, 0, 60)
                       .On(0, 0, 67)
                       .On(0, 0, 64)
                       .Off(480, 0, 60)
                       .Off(0, 0, 64)
                       .Off(0, 0, 67),
                   {{0, 500, 67}},
                   {{0, 0, 60}, {0, 0, 67}, {0, 500, 64}}});
  // When 72 ends at 500, lenient takes up 55, which starts then, not 48, which has been held since
  // 0.
  cases.push_back({"a lower note after the higher ends is sung",
                   smf::Track()
                       .On(0, 0, 72)
                       .On(0, 0, 48)
                       .Off(480, 0, 72)
                       .On(0, 0, 55)
                       .Off(480, 0, 55)
                       .Off(0, 0, 48),
                   {{0, 500, 72}, {500, 1000, 55}},
                   {{0, 0, 72}, {0, 500, 48}, {500, 1000, 55}}});
  // 60 is struck at 0 and again at 500. Lenient ends the second strike at the first off, 1000;
  // strict ends it at the last off, 1500.
  cases.push_back({"a note struck again ends the earlier one",
                   smf::Track().On(0, 0, 60).On(480, 0, 60).Off(480, 0, 60).Off(480, 0, 60),
                   {{0, 500, 60}, {500, 1000, 60}},
                   {{0, 500, 60}, {500, 1500, 60}}});
  // Channel 9 counts from zero, so it is MIDI channel 10. Lenient skips its 0..500 note, so the
  // melody starts at 500.
  cases.push_back({"the drum channel is no melody",
                   smf::Track().Note(0, 9, 80, 480).Note(0, 0, 60, 480),
                   {{500, 1000, 60}},
                   {{0, 500, 80}, {500, 1000, 60}}});
  for (const Case& c : cases) {
    EXPECT_EQ(Spans(Melody_of(c.track, LENIENT)), c.lenient) << c.what;
    EXPECT_EQ(Spans(Melody_of(c.track, {})), c.strict) << c.what;
  }
}

TEST(LenientAnalyse, ANoteStruckAgainEndsTheEarlierOne) {
  smf::Track track;
  for (int i = 0; i < 130; ++i) {
    track.On(0, 0, 60);  // struck again and again, never released
  }
  track.Off(480, 0, 60).End();
  auto strict = midifile_pkg::Read_midi_bytes(smf::File({track}));
  // Strict analysis throws Invalid_midi on 130 strikes that are never released. Lenient lets each
  // strike end the one before, so the track's polyphony is 1.
  EXPECT_THROW(Analyse_tracks(*strict), midifile_pkg::Invalid_midi);
  auto lenient = midifile_pkg::Read_midi_bytes(smf::File({track}));
  Analyse_tracks(*lenient, LENIENT);
  EXPECT_EQ(lenient->tracks[0].polyphony, 1);
  // Chords still count as chords.
  smf::Track chords;
  // Two different pitches starting together still count as 2, so the lenient rule ends only a note
  // struck again on its own pitch.
  chords.On(0, 0, 60).On(0, 0, 64).Off(480, 0, 60).Off(0, 0, 64).End();
  auto song = midifile_pkg::Read_midi_bytes(smf::File({chords}));
  Analyse_tracks(*song, LENIENT);
  EXPECT_EQ(song->tracks[0].polyphony, 2);
}

TEST(LenientLyrics, CleaningNeverSplitsACharacter) {
  struct Case {
    std::string text, lenient, strict;
  };
  // In each lenient result the marker and the whole character after it become spaces. Strict
  // blanks the marker and one byte, so the rest of a multi-byte character is left behind.
  // Single-byte text gives the same result under both rules.
  const Case cases[] = {
      {"/la", " la", " la"},
      {"@\xC3\xA9t\xC3\xA9", "  t\xC3\xA9", "  \xA9t\xC3\xA9"},
      {"@\xE2\x80\x9Cx", "  x", "  \x80\x9Cx"},
      {"@\xF0\x9F\x8E\xB5!", "  !", "  \x9F\x8E\xB5!"},
      {"@\xE9t\xE9", "  t\xE9", "  t\xE9"},  // Windows-1252: one byte, one character
      {"@", " ", " "},
      {"@T2", "   ", "   "},
  };
  for (const Case& c : cases) {
    std::string lenient = c.text;
    Clean_lyric(lenient, LENIENT);
    EXPECT_EQ(lenient, c.lenient) << c.text;
    std::string strict = c.text;
    Clean_lyric(strict);
    EXPECT_EQ(strict, c.strict) << c.text;
  }
}

// A song read and prepared from a file in a fresh folder, first candidate as
// the melody, by the given rules.
struct Loaded {
  Prepare_result result = Prepare_result::FAILED;
  Prepared_song song;
  std::string description;
};
// Each call gets its own temporary folder. The picker captures p, the song being filled, and
// returns its first candidate, so candidates must already be set when Prepare_song calls it.
Loaded Load(const smf::Bytes& bytes, const Song_rules& rules) {
  smf::Temp_folder folder;
  smf::Write(folder.File("song.mid"), bytes);
  Loaded l;
  Prepared_song& p = l.song;
  l.result = Prepare_song(
      folder.File("song.mid"), [&p](const Song&) { return p.candidates.front(); }, p,
      &l.description, rules);
  return l;
}

// Returns the texts of the lyrics track's text and lyric meta events in order, or an empty list
// when lyrics_track is NONE.
std::vector<std::string> Lyrics(const Prepared_song& p) {
  std::vector<std::string> out;
  if (p.lyrics_track == NONE) {
    return out;
  }
  for (const auto& ev : p.song->tracks[static_cast<size_t>(p.lyrics_track)].events) {
    if (ev.kind == midifile_pkg::META_TEXT || ev.kind == midifile_pkg::META_LYRICS) {
      out.push_back(p.song->Text(ev));
    }
  }
  return out;
}

// Builds two chords of 500 ms each, 60 with 64 and then 62 with 65. The track is left without End
// so callers can add events first.
smf::Track Chords() {
  smf::Track t;
  t.On(0, 0, 60).On(0, 0, 64).Off(480, 0, 60).Off(0, 0, 64);
  t.On(0, 0, 62).On(0, 0, 65).Off(480, 0, 62).Off(0, 0, 65);
  return t;
}

// Each file is loaded under both rule sets. A lenient READY must also give melody notes and
// measures.
TEST(LenientLoad, RefusedFilesTable) {
  smf::Track restruck;
  for (int i = 0; i < 130; ++i) {
    restruck.On(10, 0, 60);
  }
  restruck.Off(480, 0, 60).End();
  smf::Track device_name;  // meta type 0x09, unknown to the reader
  device_name.Meta(0, 0x09, "Port A").Note(0, 0, 60, 480).End();
  smf::Track drums;
  drums.Note(0, 9, 36, 480).Note(0, 9, 38, 480).End();
  struct Case {
    const char* what;
    smf::Bytes bytes;
    Prepare_result strict;
    Prepare_result lenient;
  };
  const Case cases[] = {
      {"chords only", smf::File({Chords().End()}), Prepare_result::UNUSABLE, Prepare_result::READY},
      {"a note struck 130 times", smf::File({restruck}), Prepare_result::INVALID,
       Prepare_result::READY},
      {"an unknown meta event", smf::File({device_name}), Prepare_result::INVALID,
       Prepare_result::READY},
      {"drums only", smf::File({drums}), Prepare_result::UNUSABLE, Prepare_result::UNUSABLE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.bytes, {}).result, c.strict) << c.what;
    const Loaded lenient = Load(c.bytes, LENIENT);
    EXPECT_EQ(lenient.result, c.lenient) << c.what << ": " << lenient.description;
    if (c.lenient == Prepare_result::READY) {
      EXPECT_FALSE(lenient.song.melody_notes.empty()) << c.what;
      EXPECT_FALSE(lenient.song.measures.empty()) << c.what;
    }
  }
  EXPECT_EQ(Load(smf::File({drums}), LENIENT).description,
            "No track plays a note outside the drum channel (channel 10)");
}

TEST(LenientLoad, ChordsSungOnTheirTopLine) {
  const Loaded l = Load(smf::File({Chords().End()}), LENIENT);
  ASSERT_EQ(l.result, Prepare_result::READY);
  EXPECT_EQ(l.song.candidates, std::vector<int32_t>{1});
  EXPECT_EQ(Spans(l.song.melody_notes), (std::vector<Note_span>{{0, 500, 64}, {500, 1000, 65}}));
}

// The lyric events sit in a chord track. Strict finds no lyrics track; lenient takes that track,
// and its cleaning turns a closing slash or backslash into a space.
TEST(LenientLoad, LyricEventsInAChordTrack) {
  smf::Track voice, piano;
  voice.Name(0, "Voice").Note(0, 1, 67, 480).Note(0, 1, 69, 480).End();
  piano = Chords();
  piano.Lyric(0, "Hel").Lyric(0, "lo/").Lyric(0, "world\\").End();
  const smf::Bytes bytes = smf::File({voice, piano});
  const Loaded strict = Load(bytes, {});
  ASSERT_EQ(strict.result, Prepare_result::READY);
  EXPECT_EQ(strict.song.lyrics_track, NONE);
  const Loaded lenient = Load(bytes, LENIENT);
  ASSERT_EQ(lenient.result, Prepare_result::READY);
  EXPECT_EQ(lenient.song.lyrics_track, 1);
  EXPECT_EQ(Lyrics(lenient.song), (std::vector<std::string>{"Hel", "lo ", "world "}));
}

// Three @ header texts come before thirteen syllables, 16 texts in all. Index 1 is the title text
// with its marker blanked, index 3 is the first syllable and index 10 is the eighth.
TEST(LenientLoad, AKaraokeFileOfThirteenSyllables) {
  smf::Track melody, words;
  melody.Name(0, "Melody");
  for (int i = 0; i < 13; ++i) {
    melody.Note(0, 0, static_cast<uint8_t>(60 + i % 5), 240);
  }
  melody.End();
  words.Text(0, "@KMIDI KARAOKE FILE").Text(0, "@TLittle song").Text(0, "@LENGL");
  const char* syllables[] = {"\\Twin", "kle ", "twin", "kle ", "lit",   "tle ", "star ",
                             "/How ",  "I ",   "won",  "der ", "what ", "you"};
  for (const char* s : syllables) {
    words.Text(240, s);
  }
  words.End();
  const smf::Bytes bytes = smf::File({melody, words});
  const Loaded strict = Load(bytes, {});
  ASSERT_EQ(strict.result, Prepare_result::READY);
  EXPECT_EQ(strict.song.lyrics_track, NONE);
  const Loaded lenient = Load(bytes, LENIENT);
  ASSERT_EQ(lenient.result, Prepare_result::READY);
  EXPECT_EQ(lenient.song.lyrics_track, 1);
  const std::vector<std::string> lyrics = Lyrics(lenient.song);
  ASSERT_EQ(lyrics.size(), 16u);
  EXPECT_EQ(lyrics[1], "  Little song");
  EXPECT_EQ(lyrics[3], " Twin");
  EXPECT_EQ(lyrics[10], " How ");
  // The melody is the same one-voice line as by the strict rules.
  EXPECT_EQ(Spans(lenient.song.melody_notes), Spans(strict.song.melody_notes));
}

// Four tracks: a named bass on program 33, a chord pad, an unnamed lead on program 80 and a track
// named Lead vocal. Lenient lists all four and takes the first; strict leaves out the pad.
TEST(LenientLoad, CandidatesLikeliestFirst) {
  smf::Track bass, pad, lead, voice;
  bass.Name(0, "Bass").Program(0, 0, 33).Note(0, 0, 36, 480).Note(0, 0, 38, 480).End();
  pad = Chords();
  pad.Name(0, "Pad").End();
  lead.Program(0, 2, 80).Note(0, 2, 72, 480).Note(0, 2, 74, 480).End();
  voice.Name(0, "Lead vocal").Note(0, 3, 64, 480).Note(0, 3, 65, 480).End();
  const Loaded l = Load(smf::File({bass, pad, lead, voice}), LENIENT);
  ASSERT_EQ(l.result, Prepare_result::READY);
  EXPECT_EQ(l.song.candidates, (std::vector<int32_t>{4, 3, 2, 1}));
  EXPECT_EQ(l.song.melody_track, 4);
  // Strict: the one-voice tracks in track order.
  const Loaded strict = Load(smf::File({bass, pad, lead, voice}), {});
  EXPECT_EQ(strict.song.candidates, (std::vector<int32_t>{1, 3, 4}));
}

TEST(LenientLoad, SmpteTimingIsTimedByItsFrameRate) {
  smf::Track track;
  track.Note(0, 0, 60, 100).Note(0, 0, 62, 100).End();
  smf::Bytes bytes = smf::File({track});
  // Bytes 12 and 13 are the MThd division field, and a negative top byte selects SMPTE timing. 25
  // frames of 40 ticks make each tick 1 ms, so each 100-tick note lasts 100 ms.
  bytes[12] = 0xE7;  // -25 frames a second
  bytes[13] = 40;    // ticks a frame: 1000 ticks a second
  EXPECT_EQ(Load(bytes, {}).result, Prepare_result::UNUSABLE);
  const Loaded l = Load(bytes, LENIENT);
  ASSERT_EQ(l.result, Prepare_result::READY) << l.description;
  EXPECT_EQ(Spans(l.song.melody_notes), (std::vector<Note_span>{{0, 100, 60}, {100, 200, 62}}));
  EXPECT_EQ(l.song.song_length, 200);
}

// Old songs' texts in Windows-1252 are made UTF-8 before cleaning, the track
// names with them; the strict rules keep the bytes as they are.
TEST(LenientLoad, TextsAndNamesAreMadeUtf8BeforeCleaning) {
  smf::Track melody;
  melody.Name(0, "M\xE9lodie").Note(0, 0, 60, 480);
  melody.Lyric(0, "@\xE9t\xE9").Lyric(0, "caf\xE9").End();
  const smf::Bytes bytes = smf::File({melody});
  const Loaded strict = Load(bytes, {});
  ASSERT_EQ(strict.result, Prepare_result::READY);
  EXPECT_EQ(strict.song.song->tracks[0].name, "M\xE9lodie");
  const Loaded lenient = Load(bytes, LENIENT);
  ASSERT_EQ(lenient.result, Prepare_result::READY);
  EXPECT_EQ(lenient.song.song->tracks[0].name, "M\xC3\xA9lodie");
  // The first lyric's marker and the character after it become two spaces, and the kept text ends
  // in its converted form.
  EXPECT_EQ(Lyrics(lenient.song), (std::vector<std::string>{"  t\xC3\xA9", "caf\xC3\xA9"}));
}

}  // namespace
