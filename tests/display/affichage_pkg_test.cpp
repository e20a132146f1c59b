// The score, read-outs and lyrics panel drawn into plain sections: pixels are
// checked at positions computed from the scale, never against a stored image.
#include "display/affichage_pkg.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "history/data_pkg.h"
#include "history/stat_pkg.h"

namespace {

using namespace affichage_pkg;
using common_types::Object_id;

struct Surface {
  gdi::Bitmap* bitmap = nullptr;
  gdi::Dc* dc = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  gdi::Brush* background = nullptr;
};

std::map<Object_id, Surface> surfaces;
std::map<Object_id, std::string> texts;
std::vector<Object_id> refreshed;

Display_target Fake_display(Object_id id) {
  const auto it = surfaces.find(id);
  if (it == surfaces.end()) {
    return {};
  }
  return {it->second.dc, it->second.width, it->second.height, it->second.background};
}
void Fake_refresh(Object_id id) {
  refreshed.push_back(id);
}
void Fake_set_text(Object_id id, std::string_view text) {
  texts[id] = std::string(text);
}

// A song for the coming notes and the lyrics.
struct Fake_song {
  bool playing = false;
  int32_t offset = 0;
  std::vector<Melody_note> notes;
  std::vector<std::pair<int32_t, std::string>> lyrics;
  size_t next_lyric = 0;
  int32_t song_time = 0;
  std::string file_name;
  int32_t asked_from = 0, asked_to = 0;
};
Fake_song song;

const Song_access SONG_ACCESS{
    [] { return song.playing; },
    [](int32_t from, int32_t to, Melody_visitor visit, void* context) {
      song.asked_from = from;
      song.asked_to = to;
      for (const Melody_note& n : song.notes) {
        if (n.end >= from - song.offset && n.start < to - song.offset) {
          visit(context, {n.start + song.offset, n.end + song.offset, n.note});
        }
      }
    },
    []() -> Text_event {
      if (song.next_lyric >= song.lyrics.size()) {
        return {};
      }
      const auto& [time, text] = song.lyrics[song.next_lyric++];
      return {time, true, text};
    },
    [] { return song.song_time; },
    []() -> std::string_view { return song.file_name; },
};

std::array<int16_t, 41> band_levels{};

uint32_t Px(gdi::Color c) {
  return gdi::Pixel_of(c);
}

class Display_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Create_palette();
    data_pkg::Init();
  }

  void SetUp() override {
    Reset_for_tests();
    data_pkg::Clear_all();
    stat_pkg::Reset_for_tests();
    song = Fake_song{};
    texts.clear();
    refreshed.clear();
    band_levels.fill(0);
    // The sizes the main window gives these displays.
    Add(common_types::SCORE_ID, 622, 275, Brush_white);
    Add(common_types::MESURES_ID, 622, 18, Brush_white);
    Add(common_types::VOLUME_ID, 18, 100, Brush_black);
    Add(common_types::SPECTRE_ID, 312, 100, Brush_black);
    Add(common_types::TEXTE_ID, 125, 102, Brush_pale_cream);
    gdi::Set_bk_mode(surfaces[common_types::MESURES_ID].dc, gdi::TRANSPARENT);
    gdi::Select_object(surfaces[common_types::MESURES_ID].dc, Font_18_bold);
    Set_object_access({Fake_display, Fake_refresh, Fake_set_text});
    Set_song_access(SONG_ACCESS);
    Set_band_source([](int32_t band) { return band_levels[band]; });
    Init_display();
    Resize_score();
  }

  void TearDown() override {
    for (auto& [id, s] : surfaces) {
      gdi::Delete_dc(s.dc);
      gdi::Delete_object(s.bitmap);
    }
    surfaces.clear();
  }

  static void Add(Object_id id, int32_t w, int32_t h, gdi::Brush* background) {
    Surface s;
    s.bitmap = gdi::Create_compatible_bitmap(nullptr, w, h);
    s.dc = gdi::Create_compatible_dc(nullptr);
    gdi::Select_object(s.dc, s.bitmap);
    gdi::Select_object(s.dc, Font_24_bold);  // every display starts with it
    s.width = w;
    s.height = h;
    s.background = background;
    surfaces[id] = s;
  }

  static uint32_t At(Object_id id, int32_t x, int32_t y) {
    return gdi::Get_pixel(surfaces[id].dc, x, y);
  }
  static uint32_t Score(int32_t x, int32_t y) { return At(common_types::SCORE_ID, x, y); }
  static uint32_t Strip(int32_t x, int32_t y) { return At(common_types::MESURES_ID, x, y); }

  // Resizes a display's surface as the objects do after a layout.
  static void Resize(Object_id id, int32_t w, int32_t h) {
    Surface& s = surfaces[id];
    gdi::Bitmap* fresh = gdi::Create_compatible_bitmap(nullptr, w, h);
    gdi::Select_object(s.dc, fresh);
    gdi::Delete_object(s.bitmap);
    s.bitmap = fresh;
    s.width = w;
    s.height = h;
  }
};

// Score geometry with the initial scale: 275 pixels high, centre note 63,
// 5 pixels per semitone, cursor 130 pixels left of the right edge.
constexpr int32_t MID = 275 / 2;
constexpr int32_t CURSOR = 622 - 130;
constexpr int32_t Row_of_note(int32_t note) {
  return MID + (63 - note) * 5;
}

// ---------------------------------------------------------------------------
// Score: the picture.

TEST_F(Display_test, WithoutSongOrVoiceOnlyGridAndCursorAreDrawn) {
  Draw_score(10'000);
  EXPECT_EQ(X_now(), CURSOR);
  // Every C is darker; other semitones light; between lines white.
  for (int32_t note : {36, 48, 60, 72, 84}) {
    EXPECT_EQ(Score(10, Row_of_note(note)), Px(COLOR_GREY)) << note;
  }
  for (int32_t note : {37, 47, 49, 61, 63, 83, 85, 90}) {
    EXPECT_EQ(Score(10, Row_of_note(note)), Px(COLOR_LIGHT_GREY)) << note;
  }
  EXPECT_EQ(Score(10, Row_of_note(63) + 2), Px(COLOR_WHITE));
  // Cursor: a grey column at X_now, white beside it.
  EXPECT_EQ(Score(CURSOR, Row_of_note(63) + 2), Px(COLOR_GREY));
  EXPECT_EQ(Score(CURSOR - 1, Row_of_note(63) + 2), Px(COLOR_WHITE));
  EXPECT_EQ(Score(CURSOR + 1, Row_of_note(63) + 2), Px(COLOR_WHITE));
  // Nothing but the three grid colours anywhere; the strip stays white.
  for (int32_t y = 0; y < 275; ++y) {
    for (int32_t x = 0; x < 622; ++x) {
      const uint32_t p = Score(x, y);
      ASSERT_TRUE(p == Px(COLOR_WHITE) || p == Px(COLOR_GREY) || p == Px(COLOR_LIGHT_GREY))
          << x << "," << y;
    }
  }
  for (int32_t x = 0; x < 622; ++x) {
    ASSERT_EQ(Strip(x, 9), Px(COLOR_WHITE)) << x;
  }
  EXPECT_EQ(refreshed, (std::vector<Object_id>{common_types::SCORE_ID, common_types::MESURES_ID}));
  EXPECT_EQ(Last_time(), 10'000);
}

TEST_F(Display_test, FrozenCursorStandsAtTheRightEdge) {
  Set_lead_time(0.0f);
  Draw_score(10'000);
  EXPECT_EQ(X_now(), 622);
  Set_lead_time(2.0f);
  Horiz_plus();  // the future span stays 2 s at every scale
  Draw_score(10'000);
  EXPECT_EQ(X_now(), 622 - 140);
}

TEST_F(Display_test, PlayedNotesAreTealAndShiftedByOctaveOffsetAndTransposition) {
  // x: 1000 ms before now at 0.065 px/ms is 65 px left of the cursor; 500 ms is
  // 32.4999988 with the scale held as a 32-bit float, hence 32.
  const int32_t x0 = CURSOR - 65, x1 = CURSOR - 32;
  struct Row {
    int32_t decal_steps;  // +1 per Decal_plus, -1 per Decal_moins
    int32_t transposition;
    int32_t drawn_note;
  };
  for (const Row& row :
       {Row{0, 0, 60}, Row{-1, 0, 48}, Row{1, 0, 72}, Row{0, 2, 62}, Row{-1, -3, 45}}) {
    TearDown();
    SetUp();
    data_pkg::Add_played_note(9'000, 9'500, 6000);
    for (int32_t i = 0; i < row.decal_steps; ++i) {
      Decal_plus();
    }
    for (int32_t i = 0; i < -row.decal_steps; ++i) {
      Decal_moins();
    }
    Set_transposition(row.transposition);
    Draw_score(10'000);
    const int32_t y = Row_of_note(row.drawn_note);
    // The bar covers y - 2 .. y + 1 (half bar 2, bottom edge excluded).
    EXPECT_EQ(Score(x0, y - 2), Px(COLOR_TEAL)) << row.drawn_note;
    EXPECT_EQ(Score(x1 - 1, y + 1), Px(COLOR_TEAL)) << row.drawn_note;
    EXPECT_NE(Score(x0 - 1, y), Px(COLOR_TEAL)) << row.drawn_note;
    EXPECT_NE(Score(x1, y), Px(COLOR_TEAL)) << row.drawn_note;
    EXPECT_NE(Score(x0 + 5, y - 3), Px(COLOR_TEAL)) << row.drawn_note;
    EXPECT_NE(Score(x0 + 5, y + 2), Px(COLOR_TEAL)) << row.drawn_note;
    if (row.drawn_note != 60) {
      EXPECT_NE(Score(x0 + 5, Row_of_note(60)), Px(COLOR_TEAL)) << row.drawn_note;
    }
  }
}

TEST_F(Display_test, OctaveOffsetStopsAtFourEachWay) {
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(Decal_plus(), i);
  }
  EXPECT_EQ(Decal_plus(), 4);
  for (int32_t i = 3; i >= -4; --i) {
    EXPECT_EQ(Decal_moins(), i);
  }
  EXPECT_EQ(Decal_moins(), -4);
}

TEST_F(Display_test, ComingNotesAppearOnlyWhilePlaying) {
  song.offset = 5'000;
  song.notes = {{5'500, 6'000, 65}};
  // Analysis times 10500 .. 11000: 32 and 65 pixels right of the cursor.
  const int32_t x0 = CURSOR + 32, x1 = CURSOR + 65, y = Row_of_note(65);
  Draw_score(10'000);
  EXPECT_EQ(Score(x0 + 3, y - 1), Px(COLOR_WHITE));

  song.playing = true;
  Draw_score(10'000);
  EXPECT_EQ(Score(x0, y), Px(COLOR_LIGHT_GREY));
  EXPECT_EQ(Score(x1 - 1, y - 2), Px(COLOR_LIGHT_GREY));
  EXPECT_EQ(Score(x0 + 3, y - 3), Px(COLOR_WHITE));
  EXPECT_EQ(Score(x1, y - 1), Px(COLOR_WHITE));
  // The song is asked from now to the right edge's time.
  EXPECT_EQ(song.asked_from, 10'000);
  EXPECT_EQ(song.asked_to, 12'000);

  Set_transposition(-2);
  Draw_score(10'000);
  EXPECT_EQ(Score(x0 + 3, Row_of_note(63)), Px(COLOR_LIGHT_GREY));
}

TEST_F(Display_test, PlayedNotesCoverComingNotesAtTheCursor) {
  song.playing = true;
  song.notes = {{9'500, 10'500, 60}};
  data_pkg::Add_played_note(9'500, 10'500, 6000);
  Draw_score(10'000);
  // Left of the cursor the played note; right of it, up to the note's end, the
  // played record drawn over the coming one.
  EXPECT_EQ(Score(CURSOR - 10, Row_of_note(60)), Px(COLOR_TEAL));
  EXPECT_EQ(Score(CURSOR + 10, Row_of_note(60)), Px(COLOR_TEAL));
}

TEST_F(Display_test, NoteBarsOffTheScoreAreNotDrawn) {
  Set_transposition(40);  // note 60 drawn as 100: far above the top
  data_pkg::Add_played_note(9'000, 9'500, 6000);
  Draw_score(10'000);
  for (int32_t y = 0; y < 275; ++y) {
    ASSERT_NE(Score(CURSOR - 50, y), Px(COLOR_TEAL)) << y;
  }
}

TEST_F(Display_test, MeasuresFillTheStripWithBarLinesAndNumbers) {
  data_pkg::Add_played_measure(8'000, 9'000, 3'000, 5);
  data_pkg::Add_played_measure(9'000, 10'000, 4'000, -1);
  Draw_score(10'000);
  const int32_t x0 = CURSOR - 130, x1 = CURSOR - 65;
  EXPECT_EQ(Strip(x0, 0), Px(COLOR_BLACK));
  EXPECT_EQ(Strip(x0 + 1, 17), Px(COLOR_BLACK));
  EXPECT_EQ(Strip(x0 + 2, 17), Px(COLOR_PALE_GREEN));
  EXPECT_EQ(Strip(x1 - 3, 17), Px(COLOR_PALE_GREEN));
  EXPECT_EQ(Strip(x1 - 2, 9), Px(COLOR_BLACK));
  EXPECT_EQ(Strip(x1 - 1, 9), Px(COLOR_BLACK));
  EXPECT_EQ(Strip(x0 - 1, 9), Px(COLOR_WHITE));
  // The number is written from the top-left of the span inset by 7 pixels.
  int32_t dark = 0;
  for (int32_t y = 0; y < 18; ++y) {
    for (int32_t x = x0 + 2; x < x1 - 2; ++x) {
      const uint32_t p = Strip(x, y);
      if (x < x0 + 7) {
        ASSERT_EQ(p, Px(COLOR_PALE_GREEN)) << x << "," << y;
      }
      dark += (p & 0xFF) < 0x60 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 5);
  // The measure numbered -1 leaves its span white.
  for (int32_t x = x1; x < CURSOR; ++x) {
    ASSERT_EQ(Strip(x, 9), Px(COLOR_WHITE)) << x;
  }
}

// The song's last bar ends with the song and may be short: its number is not
// cut at the span's edge but shows whole over the empty strip after it.
TEST_F(Display_test, AShortLastMeasureShowsItsWholeNumber) {
  data_pkg::Add_played_measure(8'000, 9'700, 3'000, 41);
  data_pkg::Add_played_measure(9'700, 9'900, 4'700, 42);  // 200 ms: 13 pixels
  Draw_score(10'000);
  const int32_t x1 = X_of_time(9'900);
  int32_t beyond = 0;
  for (int32_t y = 0; y < 18; ++y) {
    for (int32_t x = x1; x < CURSOR; ++x) {
      beyond += (Strip(x, y) & 0xFF) < 0x60 ? 1 : 0;
    }
  }
  EXPECT_GT(beyond, 5) << "the digits past the bar's end";
}

TEST_F(Display_test, MeasureAtXFindsTheMeasureOfThePictureShown) {
  data_pkg::Add_played_measure(8'000, 9'000, 3'000, 5);
  data_pkg::Add_played_measure(9'000, 10'000, 4'000, 6);
  Draw_score(10'000);
  ASSERT_TRUE(Measure_at_x(CURSOR - 100).has_value());
  EXPECT_EQ(Measure_at_x(CURSOR - 100)->number, 5);
  EXPECT_EQ(Measure_at_x(CURSOR - 100)->song_time, 3'000);
  EXPECT_EQ(Measure_at_x(CURSOR - 30)->number, 6);
  EXPECT_FALSE(Measure_at_x(CURSOR + 60).has_value());  // the future
  EXPECT_FALSE(Measure_at_x(CURSOR - 200).has_value());
  // Frozen on an older time: the same x names an older moment.
  Set_lead_time(0.0f);
  Draw_score(9'800);
  EXPECT_EQ(Measure_at_x(622 - 20)->number, 6);   // 9492 ms
  EXPECT_EQ(Measure_at_x(622 - 100)->number, 5);  // 8262 ms
}

// Sung points every 10 ms from t, pitch and level constant, through the
// program's running median as the analysis stores them (a run shows once 7 of
// 13 values carry it).
void Sing(int32_t* t, int32_t count, int16_t pitch, int16_t level) {
  for (int32_t i = 0; i < count; ++i, *t += 10) {
    data_pkg::Add_sung_point(*t, stat_pkg::Median_13(pitch), level);
  }
}

int32_t Red_in_column(int32_t x) {
  int32_t red = 0;
  for (int32_t y = 0; y < 275; ++y) {
    red += gdi::Get_pixel(surfaces[common_types::SCORE_ID].dc, x, y) == Px(COLOR_RED) ? 1 : 0;
  }
  return red;
}

TEST_F(Display_test, SilenceBreaksTheSungCurveButVoiceWithoutPitchDoesNot) {
  struct Row {
    int16_t gap_level;  // level of the pitchless stretch
    bool continuous;
  };
  for (const Row& row : {Row{0, false}, Row{500, true}}) {
    TearDown();
    SetUp();
    int32_t t = 8'000;
    Sing(&t, 60, 6000, 1000);  // 8000 .. 8590, shown from 8060
    const int32_t gap_start = t;
    Sing(&t, 40, 0, row.gap_level);  // 8600 .. 8990, shown 8660 .. 9050
    Sing(&t, 60, 6000, 1000);        // 9000 .. 9590, shown from 9060
    Draw_score(10'000);
    // Inside the gap: red only if the stroke goes on across it.
    const int32_t mid_gap = X_of_time(gap_start + 250);
    EXPECT_EQ(Red_in_column(mid_gap) > 0, row.continuous) << row.gap_level;
    // Both voiced stretches are drawn, 3 pixels thick on the line of note 60.
    for (int32_t time : {8'300, 9'300}) {
      const int32_t x = X_of_time(time);
      EXPECT_EQ(Score(x, Row_of_note(60)), Px(COLOR_RED)) << time;
      EXPECT_EQ(Score(x, Row_of_note(60) - 1), Px(COLOR_RED)) << time;
      EXPECT_EQ(Score(x, Row_of_note(60) + 1), Px(COLOR_RED)) << time;
      EXPECT_NE(Score(x, Row_of_note(60) + 2), Px(COLOR_RED)) << time;
    }
  }
}

TEST_F(Display_test, SungCurveIgnoresOctaveOffsetAndTransposition) {
  int32_t t = 9'000;
  Sing(&t, 60, 6000, 1000);
  Decal_moins();
  Set_transposition(3);
  Draw_score(10'000);
  EXPECT_EQ(Score(X_of_time(9'300), Row_of_note(60)), Px(COLOR_RED));
}

TEST_F(Display_test, ASingleSungPointIsADot) {
  // 13 values through the median: the 7 voiced ones make only the last stored
  // point voiced; the silent ones before it draw nothing.
  int32_t t = 9'000;
  Sing(&t, 6, 0, 0);
  Sing(&t, 7, 6000, 1000);
  Draw_score(t - 10);  // the voiced point stands on the cursor
  EXPECT_EQ(Score(CURSOR - 1, Row_of_note(60) - 1), Px(COLOR_RED));
  EXPECT_EQ(Score(CURSOR, Row_of_note(60)), Px(COLOR_RED));
  EXPECT_NE(Score(CURSOR + 1, Row_of_note(60)), Px(COLOR_RED));
  EXPECT_NE(Score(CURSOR - 2, Row_of_note(60)), Px(COLOR_RED));
}

// ---------------------------------------------------------------------------
// Score: scales and coordinates.

TEST_F(Display_test, HorizontalZoomOutStopsAtThirty) {
  const std::array<float, 8> expected = {60, 55, 50, 45, 40, 35, 30, 30};
  for (float value : expected) {
    Horiz_moins();
    EXPECT_FLOAT_EQ(Pixels_per_second(), value);
  }
  for (int32_t i = 0; i < 200; ++i) {
    Horiz_plus();
  }
  EXPECT_FLOAT_EQ(Pixels_per_second(), 1030.0f);
}

TEST_F(Display_test, VerticalZoomOnA275PixelScore) {
  EXPECT_EQ(Semitone_height(), 5);
  EXPECT_EQ(Half_bar(), 2);
  Zoom_moins();  // 5 is not above 6
  EXPECT_EQ(Semitone_height(), 5);
  for (int32_t expected = 7; expected <= 43; expected += 2) {
    Zoom_plus();
    EXPECT_EQ(Semitone_height(), expected);
    EXPECT_EQ(Half_bar(), (expected + 1) / 2 - 1);
    EXPECT_EQ(Visible_semitones(), 275 / expected);
  }
  Zoom_plus();  // 43 is not below 275 div 6 - 2
  EXPECT_EQ(Semitone_height(), 43);
  Zoom_moins();
  EXPECT_EQ(Semitone_height(), 41);
}

TEST_F(Display_test, CentreStaysWithinTheVisibleRange) {
  // 50 semitones visible: pinned at 63.
  Scroll_up();
  EXPECT_EQ(Get_centre(), 63);
  Scroll_down();
  EXPECT_EQ(Get_centre(), 63);
  Set_centre(80);
  EXPECT_EQ(Get_centre(), 63);
  // 11 pixels per semitone: 25 visible, centre 50 .. 76.
  for (int32_t i = 0; i < 3; ++i) {
    Zoom_plus();
  }
  ASSERT_EQ(Semitone_height(), 11);
  ASSERT_EQ(Visible_semitones(), 25);
  struct Row {
    int32_t asked, got;
  };
  for (const Row& row : {Row{100, 76}, Row{76, 76}, Row{60, 60}, Row{50, 50}, Row{0, 50}}) {
    Set_centre(row.asked);
    EXPECT_EQ(Get_centre(), row.got) << row.asked;
  }
  Set_centre(76);
  Scroll_up();
  EXPECT_EQ(Get_centre(), 76);
  Scroll_down();
  EXPECT_EQ(Get_centre(), 75);
}

TEST_F(Display_test, MoreThanFiftyVisibleSemitonesPinTheCentreToTheUpperBound) {
  Zoom_plus();  // 7 px, 39 visible
  Resize(common_types::SCORE_ID, 622, 600);
  Resize_score();
  ASSERT_EQ(Semitone_height(), 600 / 39);  // 15
  Zoom_moins();                            // 13 px, 46 visible
  Zoom_moins();                            // 11 px, 54 visible
  ASSERT_EQ(Visible_semitones(), 54);
  EXPECT_EQ(Get_centre(), 88 - 27);
  Set_centre(70);
  EXPECT_EQ(Get_centre(), 61);
}

TEST_F(Display_test, ResizeKeepsTheVisibleSemitones) {
  Resize(common_types::SCORE_ID, 622, 550);
  Resize_score();
  EXPECT_EQ(Semitone_height(), 11);
  EXPECT_EQ(Half_bar(), 5);
  EXPECT_EQ(Visible_semitones(), 50);
  // A resize that leaves no score to see keeps the scale for later.
  Set_object_access({});
  Resize_score();
  EXPECT_EQ(Semitone_height(), 11);
  Set_object_access({Fake_display, Fake_refresh, Fake_set_text});
  // A score too low for the visible range keeps its lines 1 pixel apart.
  Resize(common_types::SCORE_ID, 622, 20);
  Resize_score();
  EXPECT_EQ(Semitone_height(), 1);
  EXPECT_GE(Note_at_y(0), 63);
}

TEST_F(Display_test, NoteAtYPicksTheNearestSemitoneLine) {
  struct Row {
    int32_t y, note;
  };
  for (const Row& row : {Row{MID, 63}, Row{MID + 2, 63}, Row{MID + 3, 62}, Row{MID - 2, 63},
                         Row{MID - 3, 64}, Row{MID + 5, 62}, Row{0, 90}, Row{274, 36}}) {
    EXPECT_EQ(Note_at_y(row.y), row.note) << row.y;
  }
  for (int32_t note = 38; note <= 88; ++note) {
    EXPECT_EQ(Note_at_y(Y_of_cents(note * 100)), note);
  }
  EXPECT_EQ(Y_of_cents(6350), MID - 2);  // a quarter tone is 2.5 px, truncated
}

TEST_F(Display_test, TimeAndXConvertBothWays) {
  Draw_score(20'000);
  EXPECT_EQ(X_of_time(20'000), CURSOR);
  EXPECT_EQ(Time_at_x(CURSOR), 20'000);
  EXPECT_EQ(Time_at_x(0), 20'000 - 7'569);  // 492 / 0.065 = 7569.2
  EXPECT_EQ(Time_at_x(622), 22'000);
  for (int32_t x : {0, 13, 200, 491, 600}) {
    EXPECT_EQ(X_of_time(Time_at_x(x)), x);
  }
  // Far times stay finite instead of wrapping around.
  EXPECT_LT(X_of_time(INT32_MIN + 1), 0);
  EXPECT_GT(X_of_time(INT32_MAX), 622);
}

TEST_F(Display_test, FrozenSettingsRedrawAtOnceLiveOnesWait) {
  Draw_score(10'000);
  refreshed.clear();
  Zoom_plus();
  Scroll_up();
  Horiz_plus();
  EXPECT_TRUE(refreshed.empty());
  Toggle_freeze();
  ASSERT_TRUE(Is_frozen());
  for (auto setting :
       {&Zoom_plus, &Zoom_moins, &Horiz_plus, &Horiz_moins, &Scroll_up, &Scroll_down}) {
    refreshed.clear();
    setting();
    EXPECT_EQ(refreshed.size(), 2u);
  }
  // The octave offset and the transposition never redraw by themselves.
  refreshed.clear();
  Decal_plus();
  Set_transposition(1);
  EXPECT_TRUE(refreshed.empty());
  EXPECT_EQ(Last_time(), 10'000);
  Toggle_freeze();
  EXPECT_FALSE(Is_frozen());
}

TEST_F(Display_test, NothingIsDrawnBeforeTheObjectsExist) {
  Set_object_access({});
  Draw_score(10'000);
  Draw_volume(1000);
  Draw_spectre(3);
  Show_pitch(440.0f, 9, 3);
  Init_texte();
  EXPECT_TRUE(refreshed.empty());
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(Nb_lines(), 0);
}

// ---------------------------------------------------------------------------
// Read-outs.

TEST_F(Display_test, VolumeBarHeightAndColourFollowTheLevel) {
  struct Row {
    int16_t level;
    int32_t height;
    gdi::Color color;
  };
  for (const Row& row :
       {Row{32767, 100, COLOR_RED}, Row{31129, 95, COLOR_RED}, Row{31128, 94, COLOR_GREEN},
        Row{3276, 9, COLOR_GREEN}, Row{3275, 9, COLOR_GREY}, Row{328, 1, COLOR_GREY},
        Row{0, 0, COLOR_GREY}, Row{-5, 0, COLOR_GREY}}) {
    Draw_volume(row.level);
    for (int32_t y = 0; y < 100; ++y) {
      const uint32_t expected = y >= 100 - row.height ? Px(row.color) : Px(COLOR_BLACK);
      ASSERT_EQ(At(common_types::VOLUME_ID, 0, y), expected) << row.level << " y " << y;
      ASSERT_EQ(At(common_types::VOLUME_ID, 17, y), expected) << row.level << " y " << y;
    }
  }
  EXPECT_EQ(refreshed.back(), common_types::VOLUME_ID);
}

int32_t Column_height(int32_t x, uint32_t* color) {
  int32_t h = 0;
  *color = 0;
  for (int32_t y = 99; y >= 0; --y) {
    const uint32_t p = gdi::Get_pixel(surfaces[common_types::SPECTRE_ID].dc, x, y);
    if (p == Px(COLOR_BLACK)) {
      break;
    }
    *color = p;
    ++h;
  }
  return h;
}

TEST_F(Display_test, SilentSpectrumShowsOnePixelStubs) {
  for (int32_t band : {-1, 0}) {
    Draw_spectre(band);
    for (int32_t x = 0; x < 312; ++x) {
      uint32_t color;
      ASSERT_EQ(Column_height(x, &color), 1) << x;
      ASSERT_EQ(color, Px(COLOR_GREY)) << x;
    }
  }
}

TEST_F(Display_test, HighlightedBandColumnsAreRed) {
  struct Row {
    int32_t band;
    int32_t first_red, last_red;  // -1: none
  };
  for (const Row& row : {Row{20, 156, 164}, Row{2, 300, 308}, Row{38, 12, 20}, Row{40, -1, -1}}) {
    Draw_spectre(row.band);
    for (int32_t x = 0; x < 312; ++x) {
      uint32_t color;
      Column_height(x, &color);
      const bool red = x >= row.first_red && x <= row.last_red;
      ASSERT_EQ(color, red ? Px(COLOR_RED) : Px(COLOR_GREEN)) << row.band << " x " << x;
    }
  }
}

TEST_F(Display_test, SpectrumInterpolatesBetweenBands) {
  band_levels[40] = 32767;  // x = 0: full height
  band_levels[38] = 16384;  // x = 16: 50
  band_levels[1] = 3277;    // x = 312, outside the 312-pixel content
  Draw_spectre(-1);
  // Heights are the column value + 1. From 100 to 0 in steps of -12.5 and from
  // 0 to 50 in steps of 6.25, each rounded half away from zero.
  const std::array<int32_t, 17> values = {100, 87, 75, 62, 50, 37, 25, 12, 0,
                                          6,   13, 19, 25, 31, 38, 44, 50};
  for (int32_t x = 0; x <= 16; ++x) {
    uint32_t color;
    EXPECT_EQ(Column_height(x, &color), std::min(values[x] + 1, 100)) << x;
  }
  uint32_t color;
  EXPECT_EQ(Column_height(311, &color), 10);  // 7/8 of the way from 0 to 10 is 8.75 -> 9
}

TEST_F(Display_test, NarrowOrWideSpectrumStaysWithinItsTable) {
  band_levels[40] = 32767;
  for (int32_t width : {100, 500}) {
    Resize(common_types::SPECTRE_ID, width, 100);
    Draw_spectre(20);
    uint32_t color;
    EXPECT_EQ(Column_height(0, &color), 100) << width;
    EXPECT_EQ(Column_height(width - 1, &color), 1) << width;  // past the bands: stubs
    EXPECT_EQ(color, Px(COLOR_GREEN)) << width;
  }
}

TEST_F(Display_test, ImageTenths) {
  struct Row {
    float v;
    const char* image;
  };
  for (const Row& row : {Row{440.0f, " 440.0"}, Row{98.76f, " 98.8"}, Row{0.04f, " .0"},
                         Row{-1.5f, "-1.5"}, Row{261.626f, " 261.6"}, Row{5.0f, " 5.0"},
                         Row{0.05f, " .1"}, Row{-0.04f, " .0"}, Row{1234.56f, " 1234.6"}}) {
    EXPECT_EQ(Image_tenths(row.v), row.image) << row.v;
  }
  EXPECT_EQ(Image_integer(0), "0");
  EXPECT_EQ(Image_integer(127), "127");
}

TEST_F(Display_test, ShowPitchWritesTheThreeReadOuts) {
  Show_pitch(440.0f, 9, 3);
  EXPECT_EQ(texts[common_types::PITCH_ID], " 440.0");
  EXPECT_EQ(texts[common_types::NOM_ID], "   A");
  EXPECT_EQ(texts[common_types::OCT_ID], "3");
  Show_pitch(277.2f, 1, 3);
  EXPECT_EQ(texts[common_types::NOM_ID], "  C#");
  for (int32_t note = 0; note < 12; ++note) {
    EXPECT_EQ(Note_name(note).size(), 4u);
  }
  EXPECT_EQ(Note_name(11), "   B");
}

TEST_F(Display_test, ShowFileName) {
  song.file_name = "song.kar";
  Show_file_name();
  EXPECT_EQ(texts[common_types::NOM_FIC_ID], "song.kar");
  song.file_name.clear();
  Show_file_name();
  EXPECT_EQ(texts[common_types::NOM_FIC_ID], "");
}

// ---------------------------------------------------------------------------
// Lyrics panel.

bool Panel_has_ink(int32_t top, int32_t bottom) {
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = 0; x < 125; ++x) {
      if (gdi::Get_pixel(surfaces[common_types::TEXTE_ID].dc, x, y) != Px(COLOR_PALE_CREAM)) {
        return true;
      }
    }
  }
  return false;
}

TEST_F(Display_test, LyricsPanelHoldsFourLinesAndScrollsWhenLineTwoStarts) {
  song.lyrics = {
      {5'000, "One"}, {7'000, "Two"}, {9'000, "Three"}, {11'000, "Four"}, {13'000, "Five"}};
  Init_texte();
  ASSERT_EQ(Line_height(), 24);
  ASSERT_EQ(Nb_lines(), 4);
  EXPECT_EQ(Line_text(1), "One");
  EXPECT_EQ(Line_text(4), "Four");
  EXPECT_TRUE(Panel_has_ink(0, 24));
  EXPECT_TRUE(Panel_has_ink(72, 96));
  EXPECT_FALSE(Panel_has_ink(96, 102));

  // The first line starts at 5000 ms: nothing moves before line 2 starts.
  for (int32_t time : {0, 5'000, 6'999}) {
    song.song_time = time;
    Scroll_texte();
    EXPECT_EQ(Line_text(1), "One") << time;
  }
  song.song_time = 7'000;
  Scroll_texte();
  EXPECT_EQ(Line_text(1), "Two");
  EXPECT_EQ(Line_text(4), "Five");
  song.song_time = 60'000;  // one line per tick, however late
  Scroll_texte();
  EXPECT_EQ(Line_text(1), "Three");
  Scroll_texte();
  Scroll_texte();
  EXPECT_EQ(Line_text(1), "Five");
  EXPECT_EQ(Line_time(2), INT32_MAX);
  Scroll_texte();  // the events are exhausted: nothing scrolls any more
  EXPECT_EQ(Line_text(1), "Five");
  EXPECT_TRUE(Panel_has_ink(0, 24));
  EXPECT_FALSE(Panel_has_ink(24, 102));
}

TEST_F(Display_test, CurrentLyricsLineIsBold) {
  // The same text on lines 1 and 2: the bold one carries more ink.
  song.lyrics = {{0, "Mmmmm"}, {1'000, "Mmmmm"}};
  Init_texte();
  auto ink = [](int32_t top) {
    int32_t sum = 0;
    for (int32_t y = top; y < top + 24; ++y) {
      for (int32_t x = 0; x < 125; ++x) {
        sum += 255 - (gdi::Get_pixel(surfaces[common_types::TEXTE_ID].dc, x, y) & 0xFF);
      }
    }
    return sum;
  };
  EXPECT_GT(ink(0), ink(24) * 11 / 10);
}

TEST_F(Display_test, ReloadRefillsFromTheSongsTextPosition) {
  song.lyrics = {{1'000, "a"}, {2'000, "b"}, {3'000, "c"},
                 {4'000, "d"}, {5'000, "e"}, {6'000, "f"}};
  Init_texte();
  song.next_lyric = 2;  // the song moved to another measure
  Reload_texte();
  EXPECT_EQ(Line_text(1), "c");
  EXPECT_EQ(Line_text(4), "f");
  song.next_lyric = 0;  // a stop rewinds the song
  Init_texte();
  EXPECT_EQ(Nb_lines(), 4);
  EXPECT_EQ(Line_text(1), "a");
}

TEST_F(Display_test, PanelOfOneLineShowsTheCurrentLineWithoutScrolling) {
  song.lyrics = {{0, "One"}, {1'000, "Two"}};
  Resize(common_types::TEXTE_ID, 125, 30);
  Init_texte();
  ASSERT_EQ(Nb_lines(), 1);
  song.song_time = 5'000;
  Scroll_texte();
  EXPECT_EQ(Line_text(1), "One");
}

TEST_F(Display_test, PanelLowerThanOneLineHoldsNone) {
  song.lyrics = {{0, "One"}};
  Resize(common_types::TEXTE_ID, 125, 10);
  Init_texte();
  EXPECT_EQ(Nb_lines(), 0);
  Reload_texte();
  Scroll_texte();
  EXPECT_EQ(Line_text(1), "");
}

TEST_F(Display_test, SongWithoutLyricsShowsAnEmptyPanel) {
  Init_texte();
  EXPECT_EQ(Line_time(1), INT32_MAX);
  EXPECT_FALSE(Panel_has_ink(0, 102));
  Scroll_texte();
  EXPECT_FALSE(Panel_has_ink(0, 102));
}

}  // namespace
