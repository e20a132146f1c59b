// The vokar-song tool as a user runs it: JSON on stdout for a song the program
// loads, the user's text on stderr and status 2 for one it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "json_lite.h"
#include "smf_builder.h"

namespace {

// status stays -1 when the tool does not exit normally.
struct Tool_run {
  int status = -1;
  std::string out, err;
};

// Runs the tool through the shell with stdout and stderr redirected to "out" and "err" in the
// folder; every path is single-quoted, so a name holding a quote would break the command.
Tool_run Vokar_song(const smf::Temp_folder& folder, const std::string& file,
                    const std::string& option = "") {
  const std::string command = std::string("'") + VOKAR_BINARY_DIR + "/bin/vokar-song' " + option +
                              " '" + file + "' > '" + folder.File("out") + "' 2> '" +
                              folder.File("err") + "'";
  int raw = std::system(command.c_str());
  Tool_run run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = smf::Read_text_file(folder.File("out"));
  run.err = smf::Read_text_file(folder.File("err"));
  return run;
}

// At division 480, 480 ticks come out as 500 ms, one quarter note at the tempo used when the file
// sets none.
TEST(VokarSong, PrintsTheSongAsJson) {
  smf::Temp_folder folder;
  smf::Track melody, words;
  // Program 73 is Flute in zero-based General MIDI numbering; the two 480-tick notes give a song
  // length of 1000 ms.
  melody.Name(0, "Voice").Program(0, 0, 73).Note(0, 0, 60, 480).Note(0, 0, 62, 480).End();
  // "@TTitle" comes out as "  Title"; 0x93 and 0x94 are Windows-1252 curly quotes, U+201C and
  // U+201D.
  words.Text(0, "@TTitle").Text(0, "caf\xE9 \x93quoted\x94");
  for (int i = 0; i < 50; ++i) {
    // Fifty lyrics 10 ticks apart; each leading "/" comes out as a space, so "/la" gives " la".
    words.Lyric(10, "/la");
  }
  words.End();
  smf::Write(folder.File("song.kar"), smf::File({melody, words}));

  Tool_run run = Vokar_song(folder, folder.File("song.kar"));
  ASSERT_EQ(run.status, 0) << run.err;
  json_lite::Value song = json_lite::Parse(run.out);
  // Track numbers in melody_track and lyrics_track count from 1.
  EXPECT_EQ(song["header"]["track_count"].Int(), 2);
  EXPECT_EQ(song["header"]["division"].Int(), 480);
  const auto& track = song["tracks"][0];
  EXPECT_EQ(track["name"].string, "Voice");
  EXPECT_EQ(track["program_name"].string, "Flute");
  EXPECT_EQ(track["polyphony"].Int(), 1);
  EXPECT_EQ(track["events"][1]["kind"].string, "NOTE_ON");
  EXPECT_EQ(track["events"][3]["ms"].Int(), 500);
  EXPECT_EQ(song["melody_track"].Int(), 1);
  ASSERT_EQ(song["melody_notes"].array.size(), 2u);
  EXPECT_EQ(song["melody_notes"][1]["start"].Int(), 500);
  EXPECT_EQ(song["lyrics_track"].Int(), 2);
  EXPECT_EQ(song["lyrics"][0]["text"].string, "  Title");
  // Bytes that are not UTF-8 are read as Windows-1252.
  EXPECT_EQ(song["lyrics"][1]["text"].code_points,
            (std::vector<uint32_t>{'c', 'a', 'f', 0xE9, ' ', 0x201C, 'q', 'u', 'o', 't', 'e', 'd',
                                   0x201D}));
  EXPECT_EQ(song["lyrics"][2]["text"].string, " la");
  // The first bar ends at 2000 ms, four 500 ms quarters.
  EXPECT_EQ(song["bars"][0]["end"].Int(), 2000);
  EXPECT_EQ(song["song_length"].Int(), 1000);
}

// Overlong, surrogate and out-of-range forms used to pass as UTF-8 and came
// out as invalid UTF-8 that strict JSON parsers refuse: they are Windows-1252
// bytes like any other that is not well-formed UTF-8.
TEST(VokarSong, MalformedUtf8TextsAreReadAsWindows1252) {
  // A text that is not well-formed UTF-8 maps byte by byte, 0x80 to U+20AC and other bytes to the
  // same code point; "ok \xC3\xA9" is well-formed, so it decodes to U+00E9.
  smf::Temp_folder folder;
  smf::Track melody;
  melody.Note(0, 0, 60, 480)
      .Text(0, "\xF8\x80\x80")
      .Text(0, "\xED\xA0\x80")
      .Text(0, "\xC0\xAF")
      .Text(0, "\xF4\x90\x80\x80x")
      .Text(0, "ok \xC3\xA9")
      .End();
  smf::Write(folder.File("texts.mid"), smf::File({melody}));
  Tool_run run = Vokar_song(folder, folder.File("texts.mid"));
  ASSERT_EQ(run.status, 0) << run.err;
  json_lite::Value song;
  // Parsing fails if the tool wrote malformed UTF-8.
  ASSERT_NO_THROW(song = json_lite::Parse(run.out)) << "not well-formed UTF-8";
  std::vector<std::vector<uint32_t>> texts;
  for (const auto& ev : song["tracks"][0]["events"].array) {
    if (ev["kind"].string == "META_TEXT") {
      texts.push_back(ev["text"].code_points);
    }
  }
  const std::vector<std::vector<uint32_t>> expected = {
      {0xF8, 0x20AC, 0x20AC}, {0xED, 0xA0, 0x20AC}, {0xC0, 0xAF}, {0xF4, 0x90, 0x20AC, 0x20AC, 'x'},
      {'o', 'k', ' ', 0xE9},
  };
  EXPECT_EQ(texts, expected);
}

// A song of chords, a file starting with "RIFF" instead of "MThd" and a missing file each give
// status 2, an empty stdout and the stated first stderr line.
TEST(VokarSong, RefusedFilesTable) {
  smf::Temp_folder folder;
  smf::Track chords;
  // Two notes sound at once, which the strict rules refuse.
  chords.On(0, 0, 60).On(0, 0, 64).Off(480, 0, 60).Off(0, 0, 64).End();
  smf::Write(folder.File("chords.mid"), smf::File({chords}));
  smf::Write(folder.File("riff.mid"), {'R', 'I', 'F', 'F', 0, 0});
  struct Case {
    std::string file;
    std::string first_line;
  };
  const Case cases[] = {
      {folder.File("chords.mid"), "This midi file can not be used in this application."},
      {folder.File("riff.mid"), "This file is not a valid MIDI file " + folder.File("riff.mid")},
      {folder.File("none.mid"), "File not found " + folder.File("none.mid")},
  };
  for (const Case& c : cases) {
    Tool_run run = Vokar_song(folder, c.file);
    EXPECT_EQ(run.status, 2) << c.file;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    EXPECT_TRUE(run.out.empty());
  }
}

// --lenient reads by the lenient rules: a song of chords that the strict
// rules refuse prints in the same form, its top line as the melody.
TEST(VokarSong, LenientOpensASongOfChords) {
  // The same chord file is refused without --lenient and read with it.
  smf::Temp_folder folder;
  smf::Track chords;
  chords.On(0, 0, 60).On(0, 0, 64).Off(480, 0, 60).Off(0, 0, 64);
  chords.Lyric(0, "la").Lyric(0, "@\xC3\xA9").End();
  smf::Write(folder.File("chords.mid"), smf::File({chords}));
  EXPECT_EQ(Vokar_song(folder, folder.File("chords.mid")).status, 2);
  Tool_run run = Vokar_song(folder, folder.File("chords.mid"), "--lenient");
  ASSERT_EQ(run.status, 0) << run.err;
  json_lite::Value song = json_lite::Parse(run.out);
  for (const char* key :
       {"file", "header", "tracks", "tempo_list", "signature_list", "melody_candidates",
        "melody_track", "melody_notes", "lyrics_track", "lyrics", "bars", "song_length"}) {
    // All twelve keys are present and nothing else.
    EXPECT_TRUE(song.object.count(key)) << key;
  }
  EXPECT_EQ(song.object.size(), 12u);
  EXPECT_EQ(song["tracks"][0]["polyphony"].Int(), 2);
  EXPECT_EQ(song["melody_candidates"][0].Int(), 1);
  EXPECT_EQ(song["melody_track"].Int(), 1);
  ASSERT_EQ(song["melody_notes"].array.size(), 1u);
  // Of the chord 60 and 64, the higher note becomes the melody note.
  EXPECT_EQ(song["melody_notes"][0]["note"].Int(), 64);
  EXPECT_EQ(song["lyrics_track"].Int(), 1);
  EXPECT_EQ(song["lyrics"][1]["text"].string, "  ");
}

}  // namespace
