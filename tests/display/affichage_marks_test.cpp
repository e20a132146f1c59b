// How each note was sung, on the score: the label above every long played note
// that was sung, in the colour of its leaning, and the summary line of a pass.
// Pixels are classified by hue in the label's box (the text is anti-aliased
// over the white score), never compared with a stored image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/affichage_pkg.h"
#include "display/label_layout.h"
#include "history/data_pkg.h"
#include "history/stat_pkg.h"

namespace {

using namespace affichage_pkg;
using common_types::Object_id;

struct Surface {
  gdi::Bitmap* bitmap = nullptr;
  gdi::Dc* dc = nullptr;
  int32_t width = 0, height = 0;
};
Surface score, strip;

constexpr int32_t WIDTH = 622, HEIGHT = 275;
constexpr int32_t CURSOR = WIDTH - 130;  // initial scale: 65 px/s, 2 s ahead
constexpr int32_t NOW = 20'000;

// Row of a note's semitone line: centre note 63 in the middle, 5 px a semitone.
constexpr int32_t Row_of_note(int32_t note) {
  return HEIGHT / 2 + (63 - note) * 5;
}
// x of time t on a picture drawn at now with the cursor at cursor.
int32_t X_of(int32_t t, int32_t now = NOW, int32_t cursor = CURSOR) {
  return cursor - static_cast<int32_t>(std::lround((now - t) * 0.065));
}

enum class Ink { NONE, GREY, SHARP, FLAT };

// Label ink in the rows [y0, y1) and columns [x0, x1): text blended over white
// keeps its hue's order (orange: r > g > b; blue: b > g > r; grey: r = g = b),
// which the red curve (r > b > g) and the grid do not share. Also the first and
// last column holding sharp ink (-1 when none).
struct Ink_count {
  int grey = 0, sharp = 0, flat = 0;
  int32_t sharp_left = -1, sharp_right = -1;
};
Ink_count Ink_in(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  Ink_count c;
  for (int32_t row = std::max(y0, 0); row < std::min(y1, HEIGHT); ++row) {
    for (int32_t x = std::max(x0, 0); x < std::min(x1, WIDTH); ++x) {
      const uint32_t p = gdi::Get_pixel(score.dc, x, row);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > g + 10 && g > b + 10) {
        ++c.sharp;
        c.sharp_left = c.sharp_left < 0 ? x : std::min(c.sharp_left, x);
        c.sharp_right = std::max(c.sharp_right, x);
      } else if (b > g + 10 && g > r + 10) {
        ++c.flat;
      } else if (r == g && g == b && r < 160) {
        ++c.grey;
      }
    }
  }
  return c;
}

// The label's ink in the box above a note's bar starting at time t.
Ink Label_ink(int32_t t, int32_t note, int32_t now = NOW, int32_t cursor = CURSOR) {
  const int32_t y = Row_of_note(note);
  const int32_t x0 = X_of(t, now, cursor);
  const Ink_count c = Ink_in(x0, x0 + 40, y - 18, y - 2);
  if (c.sharp > 4 && c.sharp > c.flat) {
    return Ink::SHARP;
  }
  if (c.flat > 4) {
    return Ink::FLAT;
  }
  return c.grey > 4 ? Ink::GREY : Ink::NONE;
}

class Marks_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Create_palette();
    data_pkg::Init();
  }
  void SetUp() override {
    Reset_for_tests();
    data_pkg::Clear_all();
    stat_pkg::Reset_for_tests();
    score = Make(WIDTH, HEIGHT);
    strip = Make(WIDTH, 18);
    Object_access objects;
    objects.Display = [](Object_id id) -> Display_target {
      const Surface& s = id == common_types::SCORE_ID ? score : strip;
      return {s.dc, s.width, s.height, Brush_white};
    };
    Set_object_access(objects);
    Set_song_access({});
    Init_display();
    Resize_score();
  }
  void TearDown() override {
    for (Surface* s : {&score, &strip}) {
      gdi::Delete_dc(s->dc);
      gdi::Delete_object(s->bitmap);
    }
  }
  static Surface Make(int32_t w, int32_t h) {
    Surface s{gdi::Create_compatible_bitmap(nullptr, w, h), gdi::Create_compatible_dc(nullptr), w,
              h};
    gdi::Select_object(s.dc, s.bitmap);
    gdi::Select_object(s.dc, Font_24_bold);
    return s;
  }
  // The voice at pitch (cents, 0 = silence) over [from, to), a point every 7 ms.
  static void Sing(int32_t from, int32_t to, int32_t pitch) {
    for (int32_t t = from; t < to; t += 7) {
      data_pkg::Add_sung_point(t, static_cast<int16_t>(pitch), pitch > 0 ? 1000 : 0);
    }
  }
};

// Note 62 held from 17 s to 18 s, the voice as each row says, from 16.9 s on.
TEST_F(Marks_test, LabelColourFollowsHowTheNoteWasSung) {
  struct Case {
    const char* name;
    int32_t length;  // ms
    int32_t pitch;   // cents sung, 0 = silence
    Ink ink;
  };
  const Case cases[] = {
      {"in tune, 12 sharp", 1000, 6212, Ink::GREY},
      {"40 sharp", 1000, 6240, Ink::SHARP},
      {"40 flat", 1000, 6160, Ink::FLAT},
      {"an octave low, 40 sharp", 1000, 5040, Ink::SHARP},
      {"silence", 1000, 0, Ink::NONE},
      {"a note of 300 ms is not marked", 300, 6240, Ink::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Sing(16'900, 17'000, 0);
    Sing(17'000, 17'000 + c.length + 100, c.pitch);
    Sing(17'000 + c.length + 100, NOW, 0);
    data_pkg::Add_played_note(17'000, 17'000 + c.length, 6200);
    Draw_score(NOW);
    EXPECT_EQ(Label_ink(17'000, 62), c.ink);
  }
}

// The marks come from the histories: a frozen score browsed back shows the
// marks of the notes it shows, and a note still sounding there has none yet.
TEST_F(Marks_test, MarksFollowTheHistoryAndWaitForTheNoteToEnd) {
  Sing(16'000, 19'500, 6240);
  Sing(19'500, NOW, 0);
  data_pkg::Add_played_note(16'000, 17'000, 6200);
  data_pkg::Add_played_note(17'000, 19'800, 6200);
  Draw_score(NOW);
  EXPECT_EQ(Label_ink(16'000, 62), Ink::SHARP);
  EXPECT_EQ(Label_ink(17'000, 62), Ink::SHARP);

  Set_lead_time(0.0f);
  Toggle_freeze();
  Draw_score(18'500);  // browsing back: the cursor at the right edge
  EXPECT_EQ(Label_ink(16'000, 62, 18'500, WIDTH), Ink::SHARP);
  EXPECT_EQ(Label_ink(17'000, 62, 18'500, WIDTH), Ink::NONE) << "not ended at 18.5 s";
}

TEST_F(Marks_test, PassSummaryLineAndLog) {
  EXPECT_EQ(End_pass(NOW), "") << "no pass begun";
  Begin_pass(10'000);
  Sing(10'000, 12'000, 6030);
  Sing(12'000, 14'000, 0);
  data_pkg::Add_played_note(10'000, 11'000, 6000);
  data_pkg::Add_played_note(11'000, 12'000, 6000);
  data_pkg::Add_played_note(12'000, 13'000, 6200);  // not sung
  data_pkg::Add_played_note(13'000, 13'200, 6200);  // too short to judge
  const std::string line = End_pass(14'000);
  EXPECT_EQ(line.rfind("Within 50 cents: ", 0), 0u) << line;
  EXPECT_NE(line.find("median deviation +30 cents, notes sung: 2 / 3"), std::string::npos) << line;
  EXPECT_EQ(Pass_summary(), line);
  EXPECT_EQ(End_pass(15'000), "") << "the pass has ended";
  EXPECT_EQ(Pass_summary(), line) << "the line stays";

  // Drawn along the bottom of the score on a pale band, through the next pass
  // (a passage's next pass, or the song played again).
  auto band = [] {
    return gdi::Get_pixel(score.dc, 2, HEIGHT - 2) == gdi::Pixel_of(COLOR_PALE_CREAM);
  };
  Draw_score(NOW);
  EXPECT_TRUE(band());
  Begin_pass(NOW);
  EXPECT_EQ(Pass_summary(), line);
  Draw_score(NOW);
  EXPECT_TRUE(band());

  // A pass without any note to judge ends with no line at all.
  EXPECT_EQ(End_pass(NOW + 1000), "");
  EXPECT_EQ(Pass_summary(), "");
  Draw_score(NOW);
  EXPECT_FALSE(band());
}

// Two near notes whose labels would overlap: the longer note's label keeps its
// place above its bar, the shorter one's moves up a line.
TEST_F(Marks_test, OverlappingLabelsTheLongerNoteKeepsItsPlace) {
  Sing(16'900, 17'000, 0);
  Sing(17'000, 17'400, 5040);  // "+40 oct-1", in orange, wider than the note
  Sing(17'400, 18'600, 6160);  // "-40", in blue
  Sing(18'600, NOW, 0);
  data_pkg::Add_played_note(17'000, 17'400, 6200);
  data_pkg::Add_played_note(17'400, 18'600, 6200);
  Draw_score(NOW);
  const int32_t y = Row_of_note(62);
  const int32_t short_x = X_of(17'000), long_x = X_of(17'400);
  const Ink_count long_box = Ink_in(long_x, long_x + 40, y - 18, y - 2);
  EXPECT_GT(long_box.flat, 4);
  EXPECT_LE(long_box.sharp, 4) << "the shorter note's label runs into the longer one's";
  EXPECT_GT(Ink_in(short_x, long_x + 40, y - 34, y - 18).sharp, 4) << "moved up a line";
}

// A label that would be cut at an edge of the score (the right one with the
// cursor there, the left one for a note starting before the picture, the top
// one for a note on the top lines) is moved inside and shows whole: as wide as
// the same label above a note in the middle of the score. At the top it goes
// under the bar.
TEST_F(Marks_test, LabelsAtTheEdgesStayInsideTheScore) {
  struct Case {
    const char* name;
    float lead_s;
    int32_t cents;           // sung from both notes: the label ("+40", "+40 oct-1")
    int32_t note, from, to;  // the note at the edge
    int32_t x0, x1, y0, y1;  // where its label is to be found
  };
  const int32_t y = Row_of_note(62);
  const int32_t top = Row_of_note(88);
  const Case cases[] = {
      {"right edge", 0.0f, -1160, 62, NOW - 400, NOW, WIDTH - 100, WIDTH, y - 18, y - 2},
      {"left edge", 2.0f, -1160, 62, 12'200, 13'000, 0, 100, y - 18, y - 2},
      {"top edge", 2.0f, 40, 88, 15'000, 16'000, X_of(15'000) - 10, X_of(15'000) + 90, top + 2,
       top + 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Set_lead_time(c.lead_s);
    // The reference: note 62 from 17 s to 18 s; the points in time order.
    const int32_t reference = 17'000;
    const bool edge_first = c.from < reference;
    const int32_t first_from = edge_first ? c.from : reference;
    Sing(first_from, first_from + 1000, (edge_first ? c.note : 62) * 100 + c.cents);
    Sing(edge_first ? reference : c.from, edge_first ? reference + 1000 : c.to,
         (edge_first ? 62 : c.note) * 100 + c.cents);
    data_pkg::Add_played_note(std::min(c.from, reference), std::min(c.to, reference + 1000),
                              (edge_first ? c.note : 62) * 100);
    data_pkg::Add_played_note(std::max(c.from, reference), std::max(c.to, reference + 1000),
                              (edge_first ? 62 : c.note) * 100);
    Draw_score(NOW);
    const int32_t middle = X_of(reference, NOW, c.lead_s > 0 ? CURSOR : WIDTH);
    const Ink_count whole = Ink_in(middle, middle + 90, y - 18, y - 2);
    ASSERT_GT(whole.sharp, 4);
    const Ink_count edge = Ink_in(c.x0, c.x1, c.y0, c.y1);
    ASSERT_GT(edge.sharp, 4);
    EXPECT_NEAR(edge.sharp_right - edge.sharp_left, whole.sharp_right - whole.sharp_left, 1);
    EXPECT_NEAR(edge.sharp, whole.sharp, whole.sharp / 10);
  }
}

// The layout rule on its own: (bounds 0..200 x 0..100, labels 30 x 16) each
// row gives the labels and where each is to be written, or dropped.
TEST(Label_layout, PlacesByRankInsideTheBoundsWithoutOverlap) {
  using label_layout::Box;
  using label_layout::Label;
  struct Case {
    const char* name;
    std::vector<Label> labels;  // x, bar top, bar bottom, width, height, rank
    std::vector<Box> expected;  // left, top, right, bottom; all 0 = dropped
  };
  const Box none{};
  const Case cases[] = {
      {"apart",
       {{10, 50, 55, 30, 16, 1}, {60, 50, 55, 30, 16, 1}},
       {{10, 34, 40, 50}, {60, 34, 90, 50}}},
      {"closer than the gap: the higher rank stays, the other moves up a line",
       {{10, 50, 55, 30, 16, 1}, {42, 50, 55, 30, 16, 2}},
       {{10, 18, 40, 34}, {42, 34, 72, 50}}},
      {"just the gap apart",
       {{10, 50, 55, 30, 16, 1}, {44, 50, 55, 30, 16, 1}},
       {{10, 34, 40, 50}, {44, 34, 74, 50}}},
      {"equal ranks: the first in the list stays",
       {{10, 50, 55, 30, 16, 1}, {20, 50, 55, 30, 16, 1}},
       {{10, 34, 40, 50}, {20, 18, 50, 34}}},
      {"no line above: below the bar", {{10, 12, 17, 30, 16, 1}}, {{10, 17, 40, 33}}},
      {"four on one spot: above, a line up, below the bar, then no room",
       {{10, 50, 55, 30, 16, 4},
        {12, 50, 55, 30, 16, 3},
        {14, 50, 55, 30, 16, 2},
        {16, 50, 55, 30, 16, 1}},
       {{10, 34, 40, 50}, {12, 18, 42, 34}, {14, 55, 44, 71}, none}},
      {"right edge: moved left", {{185, 50, 55, 30, 16, 1}}, {{170, 34, 200, 50}}},
      {"left edge: moved right", {{-12, 50, 55, 30, 16, 1}}, {{0, 34, 30, 50}}},
      {"wider than the bounds: dropped", {{0, 50, 55, 201, 16, 1}}, {none}},
      {"no line above or below: dropped", {{10, 10, 95, 30, 16, 1}}, {none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<label_layout::Placement> places(c.labels.size());
    std::vector<uint32_t> order(c.labels.size());
    label_layout::Place(c.labels, {0, 0, 200, 100}, places, order);
    for (size_t i = 0; i < c.labels.size(); ++i) {
      const Box& e = c.expected[i];
      const bool shown = e.right > e.left;
      EXPECT_EQ(places[i].shown, shown) << i;
      if (shown && places[i].shown) {
        const Box& b = places[i].box;
        EXPECT_EQ((std::vector{b.left, b.top, b.right, b.bottom}),
                  (std::vector{e.left, e.top, e.right, e.bottom}))
            << i;
      }
    }
  }
}

}  // namespace
