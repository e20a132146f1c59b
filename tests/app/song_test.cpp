// A song loaded, played and looked at: the open chooser and the melody-track
// dialog, the MIDI messages the player sends, the score's picture with the sung
// curve, the counter, freezing and browsing, the view's buttons and the lyrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "app_harness.h"
#include "app_layout.h"
#include "midi/midi_pkg.h"
#include "shell/dialog_pkg.h"

namespace {

using namespace common_types;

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
// Song time follows the analysed audio, which arrives in buffers of about 46 ms,
// and the player steps every 10 ms; a loaded machine adds some delay.
constexpr int TOLERANCE_MS = 100;
// Long enough for the clock's next 100 ms redraw of the score to be painted.
constexpr int REDRAW_MS = 500;

using app::Wait_ms;

using app::Box;

void Click(app::Program& program, Object_id id) {
  ASSERT_TRUE(app::Click_object(program, id));
}

int Count(const std::vector<app::Journal_line>& journal, const std::string& kind,
          const std::string& caption) {
  return static_cast<int>(std::count_if(journal.begin(), journal.end(), [&](const auto& line) {
    return line.kind == kind && line.caption == caption;
  }));
}

// Pixel (x, y) of an object's content in a snapshot of the main window.
uint32_t Content_pixel(const app::Image& image, Object_id id, int x, int y) {
  return image.At(Box(id).Content_x(x), Box(id).Content_y(y));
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

// How many of the first melody notes (those starting within span ms) have a
// note-on of their pitch + shift in the MIDI journal at the same distance from
// the first one, within tolerance ms; and how many were looked for.
std::pair<int, int> Matched_melody(const std::vector<app::Program::Midi_line>& midi,
                                   const std::vector<midi_pkg::Melody_note>& notes, int span,
                                   int shift, int tolerance) {
  std::vector<std::pair<int64_t, int>> ons;
  for (const auto& m : midi) {
    if ((m.status & 0xF0) == 0x90 && m.data2 > 0) {
      ons.emplace_back(m.ms, m.data1);
    }
  }
  std::vector<midi_pkg::Melody_note> wanted;
  for (const auto& n : notes) {
    if (n.start - notes.front().start <= span) {
      wanted.push_back(n);
    }
  }
  int best = 0;
  for (const auto& [t0, pitch] : ons) {
    if (pitch != wanted.front().note + shift) {
      continue;
    }
    int matched = 0;
    for (const auto& n : wanted) {
      const int64_t at = t0 + (n.start - wanted.front().start);
      matched += std::any_of(ons.begin(), ons.end(), [&](const auto& on) {
        return on.second == n.note + shift && std::llabs(on.first - at) <= tolerance;
      });
    }
    best = std::max(best, matched);
  }
  return {best, static_cast<int>(wanted.size())};
}

// Loads the hymn through the chooser, choosing its second candidate (track 3)
// in the melody-track dialog.
void Load_hymn(app::Program& program) {
  const app::Dialog_units units = app::Template_dialog_units();
  const int row = 2;
  program.Command("answer " + HYMN);
  program.Command("answer click " + std::to_string(units.X(dialog_pkg::TRACK_SELECT_X + 35)) + " " +
                  std::to_string(units.Y(20 * row - 5 + 8)));
  Click(program, LOAD_ID);
}

TEST(App_song, load_play_and_look_at_the_score) {
  if (!std::filesystem::exists(HYMN)) {
    GTEST_SKIP() << "no corpus at " << CORPUS;
  }
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());

  // The view's buttons before any song. A zoom in gives two more pixels per
  // semitone; then the centre note can move, and the grid moves with it.
  const int ahead = Box(SCORE_ID).Content_width() - CURSOR_FROM_RIGHT + 10;
  const int s = app::Program_layout().semitone_height + 2;
  Click(program, ZOOM_PLUS_ID);
  Wait_ms(REDRAW_MS);
  app::Image zoomed = app::Snapshot(program, "zoomed.png");
  auto octaves = Rows_of(zoomed, ahead, OCTAVE);
  ASSERT_GE(octaves.size(), 2u);
  EXPECT_EQ(octaves[1] - octaves[0], 12 * s);
  Click(program, SCROLL_PLUS_ID);  // centre note - 1: the lines move up one semitone
  Wait_ms(REDRAW_MS);
  app::Image scrolled = app::Snapshot(program, "scrolled.png");
  auto moved = Rows_of(scrolled, ahead, OCTAVE);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.front(), octaves.front() - s);
  EXPECT_TRUE(Region_differs(zoomed, scrolled, ASCENSEUR_V_ID));
  Click(program, SCROLL_MOINS_ID);

  Load_hymn(program);
  auto journal = program.Journal();
  EXPECT_EQ(Count(journal, "open-file", "Opening MIDI file"), 1);
  EXPECT_EQ(Count(journal, "dialog", "Melody track selection"), 1);
  app::Image loaded = app::Snapshot(program, "loaded.png");

  Click(program, PLAY_ID);
  Wait_ms(6000);
  ASSERT_TRUE(program.Sync());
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

  // Freeze: the listed buttons do nothing, the lift browses the history.
  Click(program, FREEZE_ID);
  Wait_ms(REDRAW_MS);
  app::Image frozen = app::Snapshot(program, "frozen.png");
  const int open_before = Count(program.Journal(), "open-file", "Opening MIDI file");
  Click(program, LOAD_ID);
  Click(program, REC_ID);
  Click(program, PARAM_ID);
  journal = program.Journal();
  EXPECT_EQ(Count(journal, "open-file", "Opening MIDI file"), open_before);
  EXPECT_EQ(Count(journal, "save-file", "Saving WAVE file"), 0);
  EXPECT_EQ(Count(journal, "dialog", "Parameters selection"), 0);
  // Drag the lift's cursor from the oldest sung time to the middle.
  const auto& lift = Box(ASCENSEUR_H_ID);
  const int grab_x = lift.x + lift.cursor_x, grab_y = lift.y + lift.cursor_y;
  program.Command("move " + std::to_string(grab_x) + " " + std::to_string(grab_y));
  ASSERT_TRUE(program.Sync());
  program.Command("down " + std::to_string(grab_x) + " " + std::to_string(grab_y));
  ASSERT_TRUE(program.Sync());
  program.Command("move " + std::to_string(lift.Centre_x()) + " " + std::to_string(grab_y));
  ASSERT_TRUE(program.Sync());
  program.Command("up " + std::to_string(lift.Centre_x()) + " " + std::to_string(grab_y));
  ASSERT_TRUE(program.Sync());
  Wait_ms(REDRAW_MS);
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

  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);

  // The melody's note-ons at the right song times.
  midi_pkg::Prepared_song song = Prepare(HYMN, 3);
  ASSERT_FALSE(song.melody_notes.empty());
  auto [matched, wanted] =
      Matched_melody(program.Midi_journal(), song.melody_notes, 4000, 0, TOLERANCE_MS);
  EXPECT_GE(wanted, 3);
  EXPECT_GE(matched * 10, wanted * 8) << matched << " of " << wanted << " melody notes on time";
}

TEST(App_song, lyrics_scroll_and_transposition_shifts_the_notes) {
  if (!std::filesystem::exists(HYMN)) {
    GTEST_SKIP() << "no corpus at " << CORPUS;
  }
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  program.Command("answer " + LYRICS);
  Click(program, LOAD_ID);
  EXPECT_EQ(Count(program.Journal(), "dialog", "Melody track selection"), 0);
  app::Image loaded = app::Snapshot(program, "loaded.png");
  Click(program, TRANS_PLUS_ID);
  Click(program, TRANS_PLUS_ID);
  Click(program, DECAL_MOINS_ID);
  app::Image shifted = app::Snapshot(program, "shifted.png");
  EXPECT_TRUE(Region_differs(loaded, shifted, LAB_TRANS_ID));
  EXPECT_TRUE(Region_differs(loaded, shifted, LAB_DECAL_ID));
  Click(program, PLAY_ID);
  Wait_ms(1500);
  app::Image early = app::Snapshot(program, "early.png");
  Wait_ms(7000);
  app::Image later = app::Snapshot(program, "later.png");
  // The lyrics panel has text and has moved on.
  int ink = 0;
  const auto& panel = Box(TEXTE_ID);
  for (int y = 0; y < panel.Content_height(); ++y) {
    for (int x = 0; x < panel.Content_width(); ++x) {
      const uint32_t p = Content_pixel(early, TEXTE_ID, x, y);
      ink += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 300;
    }
  }
  EXPECT_GT(ink, 20);
  EXPECT_TRUE(Region_differs(early, later, TEXTE_ID));
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);

  midi_pkg::Prepared_song song = Prepare(LYRICS, 2);
  auto [matched, wanted] =
      Matched_melody(program.Midi_journal(), song.melody_notes, 6000, 2, TOLERANCE_MS);
  EXPECT_GE(wanted, 3);
  EXPECT_GE(matched * 10, wanted * 8) << matched << " of " << wanted << " notes two semitones up";
}

}  // namespace

std::string Journal_text(const app::Program& program) {
  std::string all;
  for (const auto& line : program.Journal()) {
    all += line.kind + " | " + line.caption + " | " + line.text + "\n";
  }
  return all;
}

// A file refused as unreadable or not MIDI leaves no song that can play: the
// song's buttons go back to their start look (disabled), its name and lyrics
// go, and play stays stopped. A cancelled choice keeps the song playable.
TEST(App_song, a_refused_file_unloads_the_previous_song) {
  if (!std::filesystem::exists(LYRICS)) {
    GTEST_SKIP() << "no corpus at " << CORPUS;
  }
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
    app::Program program;
    program.Write_device_settings();
    const std::string path = program.Path(c.file);
    testlib::Write_file(path, c.bytes);
    program.Start();
    ASSERT_TRUE(program.Sync());
    app::Image start = app::Snapshot(program, "start.png");
    program.Command("answer " + LYRICS);
    Click(program, LOAD_ID);
    app::Image loaded = app::Snapshot(program, "loaded.png");
    ASSERT_TRUE(Region_differs(start, loaded, PLAY_ID)) << "the song did not load";
    ASSERT_TRUE(Region_differs(start, loaded, NOM_FIC_ID));

    program.Command("answer");  // the chooser cancelled: the song stays
    Click(program, LOAD_ID);
    app::Image kept = app::Snapshot(program, "kept.png");
    EXPECT_FALSE(Region_differs(loaded, kept, PLAY_ID)) << c.file;
    EXPECT_FALSE(Region_differs(loaded, kept, NOM_FIC_ID)) << c.file;

    program.Command("answer " + path);
    Click(program, LOAD_ID);
    // "This file is not a valid MIDI file " or "File not found ", then the path.
    int refusals = 0;
    for (const auto& line : program.Journal()) {
      refusals += line.kind == "warning" && line.caption == "Error !" &&
                  line.text.size() > path.size() &&
                  line.text.compare(line.text.size() - path.size(), path.size(), path) == 0;
    }
    EXPECT_EQ(refusals, 1) << c.file << "\n" << Journal_text(program);
    Click(program, PLAY_ID);
    Wait_ms(REDRAW_MS);
    app::Image refused = app::Snapshot(program, "refused.png");
    for (Object_id id : song_ids) {
      EXPECT_FALSE(Region_differs(start, refused, id)) << c.file << ": object " << int{id};
    }
    EXPECT_FALSE(Region_differs(start, refused, COMPTEUR_ID)) << c.file << ": the player moved";
    program.Command("close");
    EXPECT_EQ(program.Wait_exit(), 0);
  }
}
