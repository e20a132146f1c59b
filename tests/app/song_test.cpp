// A song loaded, played and looked at, on a driven clock: the open chooser and
// the melody-track dialog, the MIDI messages the player sends, the score's
// picture with the sung curve, the counter, freezing and browsing, the view's
// buttons, the lyrics and transposition, and refused files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "../midi/smf_builder.h"
#include "app_harness.h"
#include "app_layout.h"
#include "midi/midi_pkg.h"
#include "shell/dialog_pkg.h"
#include "testlib/corpus.h"

namespace {

using namespace common_types;
using app::Box;

const std::string CORPUS = std::string(VOKAR_CORPUS_DIR) + "/";
const std::string HYMN = CORPUS + "abc2midi-breton-hymn.kar";       // 4 one-voice tracks
const std::string LYRICS = CORPUS + "abc2midi-new-york-girls.kar";  // one, with lyrics

constexpr uint32_t WHITE = app::Rgb(255, 255, 255);
constexpr uint32_t GRID = app::Rgb(221, 221, 221);  // semitone lines; coming notes
constexpr uint32_t OCTAVE = app::Rgb(136, 136, 136);
constexpr uint32_t TEAL = app::Rgb(21, 192, 168);
constexpr uint32_t RED = app::Rgb(218, 34, 70);
constexpr uint32_t PALE_GREEN = app::Rgb(204, 255, 204);
constexpr int CURSOR_FROM_RIGHT = 130;
// The score is redrawn at every tenth 10 ms step of the program's timer.
constexpr int REDRAW_MS = 100;
// Song time is the time of the latest analysed audio, which moves on a whole
// capture buffer at a time (2048 samples at 44100 Hz: 46.4 ms), and the player
// looks at it every 10 ms: how long after its song time a note-on comes varies
// from note to note by less than one buffer and one step.
constexpr int BUFFER_MS = 47;
constexpr int STEP_MS = 10;
constexpr int PLAYER_LAG_MS = BUFFER_MS + STEP_MS;

void Click(app::Program& program, Object_id id) {
  ASSERT_TRUE(app::Click_object(program, id));
}

int Count(const std::vector<app::Journal_line>& journal, const std::string& kind,
          const std::string& caption) {
  return static_cast<int>(std::count_if(journal.begin(), journal.end(), [&](const auto& line) {
    return line.kind == kind && line.caption == caption;
  }));
}

std::string Journal_text(const app::Program& program) {
  std::string all;
  for (const auto& line : program.Journal()) {
    all += line.kind + " | " + line.caption + " | " + line.text + "\n";
  }
  return all;
}

// Pixel (x, y) of an object's content in a snapshot of the main window.
uint32_t Content_pixel(const app::Image& image, Object_id id, int x, int y) {
  return image.At(Box(id).Content_x(x), Box(id).Content_y(y));
}

// Dark pixels (text) in an object's content in a snapshot of the main window.
int Ink(const app::Image& image, Object_id id) {
  int ink = 0;
  for (int y = 0; y < Box(id).Content_height(); ++y) {
    for (int x = 0; x < Box(id).Content_width(); ++x) {
      const uint32_t p = Content_pixel(image, id, x, y);
      ink += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 300;
    }
  }
  return ink;
}

// Rows of the score's content, at column x, whose pixel has that colour.
std::vector<int> Rows_of(const app::Image& image, int x, uint32_t colour) {
  std::vector<int> rows;
  for (int y = 0; y < Box(SCORE_ID).Content_height(); ++y) {
    if (Content_pixel(image, SCORE_ID, x, y) == colour) {
      rows.push_back(y);
    }
  }
  return rows;
}

bool Region_differs(const app::Image& a, const app::Image& b, Object_id id) {
  return app::Region_differs(a, b, Box(id));
}

// The song as the program prepares it with that melody track.
midi_pkg::Prepared_song Prepare(const std::string& path, int32_t track) {
  midi_pkg::Prepared_song song;
  auto result = midi_pkg::Prepare_song(
      path, [track](const midi_pkg::Song&) { return track; }, song);
  EXPECT_EQ(result, midi_pkg::Prepare_result::READY);
  return song;
}

// The program on a driven clock, with the file microphone singing and the
// journal MIDI device, started and idle at 0 ms.
struct Driven_program {
  app::Program program;
  Driven_program() {
    program.Drive_clock();
    program.Write_device_settings();
    program.Start();
    EXPECT_TRUE(program.Sync());
  }
  ~Driven_program() {
    program.Command("close");
    EXPECT_EQ(program.Wait_exit(), 0);
  }
};

// Loads a song through the chooser; with a melody-track dialog, chooses the
// candidate of that row (1 = the first).
void Load(app::Program& program, const std::string& path, int dialog_row = 0) {
  program.Command("answer " + path);
  if (dialog_row > 0) {
    const app::Dialog_units units = app::Template_dialog_units();
    program.Command("answer click " + std::to_string(units.X(dialog_pkg::TRACK_SELECT_X + 35)) +
                    " " + std::to_string(units.Y(20 * dialog_row - 5 + 8)));
  }
  Click(program, LOAD_ID);
}

// The hymn with its second candidate (track 3) as the melody.
void Load_hymn(app::Program& program) {
  Load(program, HYMN, 2);
}

bool Have_corpus() {
  return testlib::Corpus_has(HYMN) && testlib::Corpus_has(LYRICS);
}

#define SKIP_WITHOUT_CORPUS()           \
  if (!Have_corpus()) {                 \
    GTEST_SKIP() << testlib::NO_CORPUS; \
  }

TEST(App_song, the_chooser_and_the_melody_dialog_come_as_the_song_needs) {
  SKIP_WITHOUT_CORPUS();
  struct Case {
    const std::string& path;
    int dialog_row;  // 0: one melody candidate, no dialog
    int melody_dialogs;
  };
  const Case cases[] = {{HYMN, 2, 1}, {LYRICS, 0, 0}};
  for (const Case& c : cases) {
    Driven_program run;
    Load(run.program, c.path, c.dialog_row);
    const auto journal = run.program.Journal();
    EXPECT_EQ(Count(journal, "open-file", "Opening MIDI file"), 1) << c.path;
    EXPECT_EQ(Count(journal, "dialog", "Melody track selection"), c.melody_dialogs) << c.path;
  }
}

// For each melody note that starts within span ms of the first, when its
// note-on (pitch + shift) came, in ms of the MIDI journal, less the note's song
// time: the same for every note up to the player's lag. NO_NOTE_ON for a note
// with no note-on of its pitch within PLAYER_LAG_MS of where the first note
// puts it.
constexpr int64_t NO_NOTE_ON = -1'000'000;
std::vector<int64_t> Note_on_offsets(const std::vector<app::Program::Midi_line>& midi,
                                     const std::vector<midi_pkg::Melody_note>& notes, int span,
                                     int shift) {
  std::vector<std::pair<int64_t, int>> ons;  // ms, pitch
  for (const auto& m : midi) {
    if ((m.status & 0xF0) == 0x90 && m.data2 > 0) {
      ons.emplace_back(m.ms, m.data1);
    }
  }
  const auto first = std::find_if(ons.begin(), ons.end(), [&](const auto& on) {
    return on.second == notes.front().note + shift;
  });
  if (first == ons.end()) {
    return {};
  }
  const int64_t song_start = first->first - notes.front().start;
  std::vector<int64_t> offsets;
  for (const auto& n : notes) {
    if (n.start - notes.front().start > span) {
      break;
    }
    const int64_t due = song_start + n.start;
    const auto on = std::find_if(ons.begin(), ons.end(), [&](const auto& on) {
      return on.second == n.note + shift && std::llabs(on.first - due) < PLAYER_LAG_MS;
    });
    offsets.push_back(on == ons.end() ? NO_NOTE_ON : on->first - n.start);
  }
  return offsets;
}

TEST(App_song, the_player_sends_the_melody_at_the_songs_times) {
  SKIP_WITHOUT_CORPUS();
  struct Case {
    const std::string& path;
    int dialog_row;
    int32_t track;
    std::vector<Object_id> before_play;
    int shift;    // semitones the notes are transposed by
    int span_ms;  // of the melody looked at
  };
  const Case cases[] = {
      {HYMN, 2, 3, {}, 0, 4000},
      {LYRICS, 0, 2, {TRANS_PLUS_ID, TRANS_PLUS_ID, DECAL_MOINS_ID}, 2, 6000},
  };
  for (const Case& c : cases) {
    std::vector<app::Program::Midi_line> midi;
    {
      Driven_program run;
      Load(run.program, c.path, c.dialog_row);
      for (Object_id id : c.before_play) {
        Click(run.program, id);
      }
      Click(run.program, PLAY_ID);
      ASSERT_TRUE(run.program.Advance(c.span_ms + 1000));
      midi = run.program.Midi_journal();
    }
    midi_pkg::Prepared_song song = Prepare(c.path, c.track);
    ASSERT_FALSE(song.melody_notes.empty());
    const std::vector<int64_t> offsets =
        Note_on_offsets(midi, song.melody_notes, c.span_ms, c.shift);
    ASSERT_GE(offsets.size(), 3u) << c.path << ": the first note never came";
    std::ostringstream all;
    for (int64_t offset : offsets) {
      all << offset << " ";
    }
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), NO_NOTE_ON), 0)
        << c.path << ": offsets " << all.str();
    const auto [earliest, latest] = std::minmax_element(offsets.begin(), offsets.end());
    EXPECT_LT(*latest - *earliest, PLAYER_LAG_MS) << c.path << ": offsets " << all.str();
  }
}

TEST(App_song, the_view_buttons_zoom_and_scroll_the_grid) {
  SKIP_WITHOUT_CORPUS();
  Driven_program run;
  app::Program& program = run.program;
  // Before any song. A zoom in gives two more pixels per semitone; then the
  // centre note can move, and the grid moves with it.
  const int ahead = Box(SCORE_ID).Content_width() - CURSOR_FROM_RIGHT + 10;
  const int s = app::Program_layout().semitone_height + 2;
  Click(program, ZOOM_PLUS_ID);
  ASSERT_TRUE(program.Advance(REDRAW_MS));
  app::Image zoomed = app::Snapshot(program, "zoomed.png");
  auto octaves = Rows_of(zoomed, ahead, OCTAVE);
  ASSERT_GE(octaves.size(), 2u);
  EXPECT_EQ(octaves[1] - octaves[0], 12 * s);
  Click(program, SCROLL_PLUS_ID);  // centre note - 1: the lines move up one semitone
  ASSERT_TRUE(program.Advance(REDRAW_MS));
  app::Image scrolled = app::Snapshot(program, "scrolled.png");
  auto moved = Rows_of(scrolled, ahead, OCTAVE);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.front(), octaves.front() - s);
  EXPECT_TRUE(Region_differs(zoomed, scrolled, ASCENSEUR_V_ID));
}

// Playing the hymn for 6 s: where the score, the sung curve and the counter
// are looked at.
void Play_hymn(app::Program& program) {
  Load_hymn(program);
  Click(program, PLAY_ID);
  ASSERT_TRUE(program.Advance(6000));
}

TEST(App_song, the_score_shows_the_song_the_sung_curve_and_the_counter) {
  SKIP_WITHOUT_CORPUS();
  Driven_program run;
  app::Program& program = run.program;
  // Zoomed in, a coming note is a block several pixels high.
  Click(program, ZOOM_PLUS_ID);
  Load_hymn(program);
  app::Image loaded = app::Snapshot(program, "loaded.png");
  Click(program, PLAY_ID);
  ASSERT_TRUE(program.Advance(6000));
  app::Image playing = app::Snapshot(program, "playing.png");

  // The counter runs and the file name is shown.
  EXPECT_TRUE(Region_differs(loaded, playing, COMPTEUR_ID));

  // The score: white background with semitone lines, the cursor line 130
  // pixels from the right edge, grey coming notes right of it, teal played
  // notes left of it.
  const int w = Box(SCORE_ID).Content_width();
  const int h = Box(SCORE_ID).Content_height();
  const int cursor = w - CURSOR_FROM_RIGHT;
  int cursor_rows = 0, coming = 0, played = 0, white = 0, grid = 0;
  for (int y = 0; y < h; ++y) {
    cursor_rows += Content_pixel(playing, SCORE_ID, cursor, y) == OCTAVE;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = Content_pixel(playing, SCORE_ID, x, y);
      white += p == WHITE;
      // A coming note is a block: grey above and below, unlike a 1-pixel line.
      if (x > cursor + 1 && p == GRID && y > 0 && y + 1 < h &&
          Content_pixel(playing, SCORE_ID, x, y - 1) == GRID &&
          Content_pixel(playing, SCORE_ID, x, y + 1) == GRID) {
        ++coming;
      }
      if (x < cursor && p == TEAL) {
        ++played;
      }
      grid += p == GRID;
    }
  }
  EXPECT_GT(cursor_rows, h / 2) << "cursor line at x " << cursor;
  EXPECT_GT(white, w * h / 3);
  EXPECT_GT(grid, w);
  EXPECT_GT(coming, 0);
  EXPECT_GT(played, 0);

  // The measure strip: pale green spans and black bar numbers.
  int green = 0;
  for (int x = 0; x < Box(MESURES_ID).Content_width(); ++x) {
    for (int y = 0; y < Box(MESURES_ID).Content_height(); ++y) {
      green += Content_pixel(playing, MESURES_ID, x, y) == PALE_GREEN;
    }
  }
  EXPECT_GT(green, 0);

  // The sung curve: the file microphone sings A4, C5 and E5; red pixels left of
  // the cursor stand mostly on those three rows (the rest join them).
  const auto& layout = app::Program_layout();
  const int s = layout.semitone_height + 2;
  auto row_of = [&](int cents) { return h / 2 + (layout.centre_note * 100 - cents) * s / 100; };
  const int rows[] = {row_of(6900), row_of(7200), row_of(7600)};
  int red = 0, on_rows = 0;
  int per_row[3] = {0, 0, 0};
  for (int x = 0; x < cursor; ++x) {
    for (int y = 0; y < h; ++y) {
      if (Content_pixel(playing, SCORE_ID, x, y) != RED) {
        continue;
      }
      ++red;
      for (int i = 0; i < 3; ++i) {
        if (std::abs(y - rows[i]) <= 2) {
          ++on_rows;
          ++per_row[i];
          break;
        }
      }
    }
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(on_rows * 10, red * 6) << red << " red pixels, " << on_rows << " on the sung rows";
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(per_row[i], 0) << "row of note " << i;
  }
}

TEST(App_song, freeze_holds_the_song_and_the_lift_browses_the_history) {
  SKIP_WITHOUT_CORPUS();
  Driven_program run;
  app::Program& program = run.program;
  Play_hymn(program);

  // Frozen, the time stands still: the score and the counter too.
  Click(program, FREEZE_ID);
  ASSERT_TRUE(program.Advance(REDRAW_MS));
  app::Image frozen = app::Snapshot(program, "frozen.png");
  ASSERT_TRUE(program.Advance(1000));
  app::Image still = app::Snapshot(program, "still.png");
  EXPECT_FALSE(Region_differs(frozen, still, SCORE_ID));
  EXPECT_FALSE(Region_differs(frozen, still, COMPTEUR_ID));

  // The listed buttons do nothing.
  const int open_before = Count(program.Journal(), "open-file", "Opening MIDI file");
  Click(program, LOAD_ID);
  Click(program, REC_ID);
  Click(program, PARAM_ID);
  auto journal = program.Journal();
  EXPECT_EQ(Count(journal, "open-file", "Opening MIDI file"), open_before);
  EXPECT_EQ(Count(journal, "save-file", "Saving WAVE file"), 0);
  EXPECT_EQ(Count(journal, "dialog", "Parameters selection"), 0);

  // Drag the lift's cursor from the oldest sung time to the middle.
  const auto& lift = Box(ASCENSEUR_H_ID);
  const std::string grab = std::to_string(lift.x + lift.cursor_x) + " ";
  const std::string middle = std::to_string(lift.Centre_x()) + " ";
  const std::string y = std::to_string(lift.y + lift.cursor_y);
  for (const std::string& command :
       {"move " + grab, "down " + grab, "move " + middle, "up " + middle}) {
    program.Command(command + y);
    ASSERT_TRUE(program.Sync());
  }
  ASSERT_TRUE(program.Advance(REDRAW_MS));
  app::Image browsed = app::Snapshot(program, "browsed.png");
  EXPECT_TRUE(Region_differs(frozen, browsed, SCORE_ID));

  // A click on a measure of the strip unfreezes and jumps there.
  int measure_x = -1;
  for (int x = 0; x < Box(MESURES_ID).Content_width() && measure_x < 0; ++x) {
    if (Content_pixel(browsed, MESURES_ID, x, Box(MESURES_ID).Content_height() / 2) == PALE_GREEN) {
      measure_x = x + 3;
    }
  }
  ASSERT_GE(measure_x, 0);
  program.Click(Box(MESURES_ID).Content_x(measure_x), Box(MESURES_ID).Centre_y());
  ASSERT_TRUE(program.Sync());
  Click(program, LOAD_ID);  // enabled again: its chooser shows (and is cancelled)
  EXPECT_EQ(Count(program.Journal(), "open-file", "Opening MIDI file"), open_before + 1);
}

TEST(App_song, the_lyrics_scroll_and_the_shifts_are_shown) {
  SKIP_WITHOUT_CORPUS();
  Driven_program run;
  app::Program& program = run.program;
  Load(program, LYRICS);
  app::Image loaded = app::Snapshot(program, "loaded.png");
  Click(program, TRANS_PLUS_ID);
  Click(program, TRANS_PLUS_ID);
  Click(program, DECAL_MOINS_ID);
  app::Image shifted = app::Snapshot(program, "shifted.png");
  EXPECT_TRUE(Region_differs(loaded, shifted, LAB_TRANS_ID));
  EXPECT_TRUE(Region_differs(loaded, shifted, LAB_DECAL_ID));
  Click(program, PLAY_ID);
  ASSERT_TRUE(program.Advance(1500));
  app::Image early = app::Snapshot(program, "early.png");
  ASSERT_TRUE(program.Advance(7000));
  app::Image later = app::Snapshot(program, "later.png");
  // The lyrics panel has text and has moved on.
  EXPECT_GT(Ink(early, TEXTE_ID), 20);
  EXPECT_TRUE(Region_differs(early, later, TEXTE_ID));
}

// A file refused as unreadable or not MIDI leaves no song that can play: the
// song's buttons go back to their start look (disabled), its name and lyrics
// go, and play stays stopped. A cancelled choice keeps the song playable.
TEST(App_song, a_refused_file_unloads_the_previous_song) {
  SKIP_WITHOUT_CORPUS();
  struct Case {
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {
      {"text.mid", "MThd? no, plain text\n"},
      {"cut.kar", testlib::Read_file(LYRICS).substr(0, 40)},
  };
  const Object_id song_ids[] = {PLAY_ID,        PAUSE_ID,       STOP_ID,
                                TRANS_PLUS_ID,  TRANS_MOINS_ID, DECAL_PLUS_ID,
                                DECAL_MOINS_ID, NOM_FIC_ID,     TEXTE_ID};
  for (const Case& c : cases) {
    Driven_program run;
    app::Program& program = run.program;
    const std::string path = program.Path(c.file);
    testlib::Write_file(path, c.bytes);
    app::Image start = app::Snapshot(program, "start.png");
    Load(program, LYRICS);
    app::Image loaded = app::Snapshot(program, "loaded.png");
    ASSERT_TRUE(Region_differs(start, loaded, PLAY_ID)) << "the song did not load";
    ASSERT_TRUE(Region_differs(start, loaded, NOM_FIC_ID));

    program.Command("answer");  // the chooser cancelled: the song stays
    Click(program, LOAD_ID);
    app::Image kept = app::Snapshot(program, "kept.png");
    EXPECT_FALSE(Region_differs(loaded, kept, PLAY_ID)) << c.file;
    EXPECT_FALSE(Region_differs(loaded, kept, NOM_FIC_ID)) << c.file;

    Load(program, path);
    // "This file is not a valid MIDI file " or "File not found ", then the path.
    int refusals = 0;
    for (const auto& line : program.Journal()) {
      refusals += line.kind == "warning" && line.caption == "Error !" &&
                  line.text.size() > path.size() &&
                  line.text.compare(line.text.size() - path.size(), path.size(), path) == 0;
    }
    EXPECT_EQ(refusals, 1) << c.file << "\n" << Journal_text(program);
    Click(program, PLAY_ID);
    ASSERT_TRUE(program.Advance(1000));
    app::Image refused = app::Snapshot(program, "refused.png");
    for (Object_id id : song_ids) {
      EXPECT_FALSE(Region_differs(start, refused, id)) << c.file << ": object " << int{id};
    }
    EXPECT_FALSE(Region_differs(start, refused, COMPTEUR_ID)) << c.file << ": the player moved";
  }
}

// The warning boxes shown, as "caption|text".
std::vector<std::string> Warnings(const app::Program& program) {
  std::vector<std::string> texts;
  for (const auto& line : program.Journal()) {
    if (line.kind == "warning") {
      texts.push_back(line.caption + "|" + line.text);
    }
  }
  return texts;
}

// A song of 60 one-voice tracks: its melody-track dialog lists them all, and
// any can be chosen (the dialog's template overflowed from about 53, and the
// song was refused as "File not found ").
TEST(App_song, a_song_of_sixty_one_voice_tracks_loads) {
  Driven_program run;
  app::Program& program = run.program;
  std::vector<smf::Track> tracks(60);
  for (size_t i = 0; i < tracks.size(); ++i) {
    tracks[i].Name(0, "Voice " + std::to_string(i + 1));
    tracks[i].Note(0, static_cast<uint8_t>(i % 8), 60, 960).End();
  }
  const std::string path = program.Path("choir.mid");
  smf::Write(path, smf::File(tracks));
  app::Image start = app::Snapshot(program, "start.png");
  const app::Dialog_units units = app::Template_dialog_units();
  program.Command("answer " + path);
  program.Command("answer key 35");  // End: the last voice
  program.Command("answer click " + std::to_string(units.X(dialog_pkg::TRACK_LIST_SELECT_X + 35)) +
                  " " + std::to_string(units.Y(dialog_pkg::TRACK_LIST_HEIGHT - 20 + 8)));
  Click(program, LOAD_ID);
  EXPECT_EQ(Count(program.Journal(), "dialog", "Melody track selection"), 1);
  EXPECT_EQ(Warnings(program), std::vector<std::string>{}) << Journal_text(program);
  app::Image loaded = app::Snapshot(program, "loaded.png");
  EXPECT_TRUE(Region_differs(start, loaded, PLAY_ID)) << "the song did not load";
  EXPECT_TRUE(Region_differs(start, loaded, NOM_FIC_ID));
}

// A song without a melody candidate: the box's first line as it always was,
// the reason on a second line.
TEST(App_song, an_unusable_song_says_why) {
  Driven_program run;
  app::Program& program = run.program;
  smf::Track chords;
  chords.On(0, 0, 60).On(0, 0, 64).Off(480, 0, 60).Off(0, 0, 64).End();
  const std::string path = program.Path("chords.mid");
  smf::Write(path, smf::File({chords}));
  program.Command("answer " + path);
  Click(program, LOAD_ID);
  EXPECT_EQ(Warnings(program), std::vector<std::string>{
                                   "Error !|This midi file can not be used in this application."
                                   "\n\rNo track plays one note at a time; polyphony by track: 2"});
}

// A song of chords with its words in lyric events, refused by the strict
// rules, opens with --lenient (this run only): no box, it plays its top line,
// and its words scroll in the lyrics panel. Without the option it is refused.
TEST(App_song, open_every_song_loads_plays_and_shows_the_words_of_a_refused_song) {
  smf::Track piano;
  const char* words[] = {"Ev", "ery ", "song ", "has ", "its ", "words ", "sung ", "here "};
  for (const char* word : words) {
    piano.Lyric(0, word).On(0, 0, 60).On(0, 0, 64).On(0, 0, 67);
    piano.Off(960, 0, 60).Off(0, 0, 64).Off(0, 0, 67);
  }
  piano.End();
  for (const bool lenient : {false, true}) {
    SCOPED_TRACE(lenient ? "--lenient" : "strict rules");
    app::Program program;
    program.Drive_clock();
    program.Write_device_settings();
    if (lenient) {
      program.Arguments({"--lenient"});
    }
    program.Start();
    ASSERT_TRUE(program.Sync());
    const std::string path = program.Path("chords.mid");
    smf::Write(path, smf::File({piano}));
    app::Image start = app::Snapshot(program, "start.png");
    Load(program, path);
    app::Image loaded = app::Snapshot(program, "loaded.png");
    if (!lenient) {
      EXPECT_EQ(Count(program.Journal(), "warning", "Error !"), 1) << Journal_text(program);
      EXPECT_FALSE(Region_differs(start, loaded, NOM_FIC_ID));
    } else {
      EXPECT_EQ(Warnings(program), std::vector<std::string>{}) << Journal_text(program);
      EXPECT_TRUE(Region_differs(start, loaded, NOM_FIC_ID)) << "the song did not load";
      EXPECT_NE(program.Log().find("Open every song: on (--lenient)"), std::string::npos);
      Click(program, PLAY_ID);
      ASSERT_TRUE(program.Advance(1500));
      app::Image early = app::Snapshot(program, "early.png");
      ASSERT_TRUE(program.Advance(4000));
      app::Image later = app::Snapshot(program, "later.png");
      EXPECT_TRUE(app::State_word_differs(loaded, early)) << "it does not play";
      EXPECT_GT(Ink(early, TEXTE_ID), 20) << "no words in the lyrics panel";
      EXPECT_TRUE(Region_differs(early, later, TEXTE_ID)) << "the words do not scroll";
      // The player sends the song's notes.
      EXPECT_FALSE(program.Midi_journal().empty());
    }
    program.Command("close");
    EXPECT_EQ(program.Wait_exit(), 0);
  }
}

}  // namespace
