// How each note was sung, on the score: the label above every long played note
// that was sung, in the colour of its leaning, and the summary line of a pass.
// Pixels are classified by hue in the label's box (the text is anti-aliased
// over the white score), never compared with a stored image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/data_pkg.h"
#include "audio/stat_pkg.h"
#include "display/affichage_pkg.h"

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

// The label's ink in the box above a note's bar starting at time t: text
// blended over white keeps its hue's order (orange: r > g > b; blue: b > g > r;
// grey: r = g = b), which the red curve (r > b > g) and the grid do not share.
Ink Label_ink(int32_t t, int32_t note, int32_t now = NOW, int32_t cursor = CURSOR) {
  int grey = 0, sharp = 0, flat = 0;
  const int32_t y = Row_of_note(note);
  const int32_t x0 = X_of(t, now, cursor);
  for (int32_t row = y - 18; row < y - 2; ++row) {
    for (int32_t x = x0; x < x0 + 40; ++x) {
      const uint32_t p = gdi::Get_pixel(score.dc, x, row);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > g + 10 && g > b + 10) {
        ++sharp;
      } else if (b > g + 10 && g > r + 10) {
        ++flat;
      } else if (r == g && g == b && r < 160) {
        ++grey;
      }
    }
  }
  if (sharp > 4 && sharp > flat) {
    return Ink::SHARP;
  }
  if (flat > 4) {
    return Ink::FLAT;
  }
  return grey > 4 ? Ink::GREY : Ink::NONE;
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

}  // namespace
