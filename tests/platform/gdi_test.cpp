/*
 * Tests a GDI-style drawing layer: colour and pixel packing, rectangle fills, pen lines, fonts and
 * text placement, decoding of 8-bit text, block copies, object selection and drawing through
 * window DCs. Most tests draw into a Canvas, a memory DC with a white DIB section selected, and
 * read the pixels back as a '#'/'.' picture, an ink box or a comparison with a second canvas. The
 * parameterised suites pair each call with an expected picture, or with a Text_out at a computed
 * corner, so the expected result comes from a simpler path. The Gdi_window fixture starts the
 * headless window backend before each test and shuts it down after it.
 */
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/headless.h"

namespace {

// White is the canvas background, and every reading helper below counts any pixel other than
// WHITE_PX as ink, so anything drawn in pure white is invisible to them.
constexpr gdi::Color WHITE = gdi::RGB(255, 255, 255);
constexpr gdi::Color RED = gdi::RGB(218, 34, 70);
// Pixels are compared in their stored form. RGB packs as 0x00BBGGRR and a pixel as 0xAARRGGBB with
// alpha 0xFF, so comparing a Color with At directly would never match.
constexpr uint32_t WHITE_PX = gdi::Pixel_of(WHITE);
constexpr uint32_t RED_PX = gdi::Pixel_of(RED);

// A memory DC with a white section selected; frees both.
struct Canvas {
  gdi::Dc* dc;
  gdi::Bitmap* bitmap;
  gdi::Brush* white;
  // A negative height gives Create_dib_section a top-down section and a positive one a bottom-up
  // section, so the default is top-down. The whole surface is filled so every check starts from
  // WHITE_PX.
  Canvas(int32_t w, int32_t h, bool bottom_up = false)
      : dc(gdi::Create_compatible_dc(nullptr)),
        bitmap(gdi::Create_dib_section(w, bottom_up ? h : -h)),
        white(gdi::Create_solid_brush(WHITE)) {
    // The bitmap must be selected before the fill, because Fill_rect on a DC with no bitmap
    // selected fails and draws nothing (see Selection_rules).
    gdi::Select_object(dc, bitmap);
    gdi::Fill_rect(dc, {0, 0, w, h}, white);
  }
  // The Canvas owns the DC, the section and the brush and deletes each once. Its implicit copy
  // would delete them twice, so it is only ever used in place.
  ~Canvas() {
    gdi::Delete_dc(dc);
    gdi::Delete_object(bitmap);
    gdi::Delete_object(white);
  }
  // Reads by x and y from the top whatever the memory layout, which is what lets the copy tests
  // compare top-down and bottom-up sections.
  uint32_t At(int32_t x, int32_t y) const { return bitmap->At(x, y); }
  // The set pixels (not white) as a picture of '#' and '.'.
  std::string Picture(gdi::Rect area) const {
    // Rows run top to bottom with exclusive right and bottom edges. For example, the area {0, 0,
    // 8, 5} yields five lines of eight characters, each ending in '\n'.
    std::string out;
    for (int32_t y = area.top; y < area.bottom; ++y) {
      for (int32_t x = area.left; x < area.right; ++x)
        out += At(x, y) == WHITE_PX ? '.' : '#';
      out += '\n';
    }
    return out;
  }
  // Bounding box of every pixel that is not white; empty when none.
  gdi::Rect Ink() const {
    // The box starts inverted so the first ink pixel sets all four sides. Right and bottom take x
    // + 1 and y + 1 to stay exclusive like gdi::Rect, so one ink pixel at (3, 2) gives {3, 2, 4,
    // 3}.
    gdi::Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
      for (int32_t x = 0; x < bitmap->Width(); ++x) {
        if (At(x, y) != WHITE_PX) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
      }
    }
    // A left still at INT32_MAX means no pixel differed from white, and a default Rect is returned
    // instead of the inverted one.
    return box.left == INT32_MAX ? gdi::Rect{} : box;
  }
  bool Same_pixels(const Canvas& other) const {
    // Walks only this canvas's size, so the other canvas must be at least as large. Every caller
    // passes two canvases of equal size.
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
      for (int32_t x = 0; x < bitmap->Width(); ++x) {
        if (At(x, y) != other.At(x, y))
          return false;
      }
    }
    return true;
  }
};

TEST(Gdi_colours, Rgb_is_bbggrr_and_pixels_are_argb) {
  // Red goes in the low byte of a Color, and Pixel_of moves it up and sets alpha to 0xFF. Color_of
  // drops whatever alpha it is given (0xAA here). As static_asserts, these checks also require all
  // three functions to be constexpr.
  static_assert(gdi::RGB(0x12, 0x34, 0x56) == 0x00563412);
  static_assert(gdi::Pixel_of(gdi::RGB(0x12, 0x34, 0x56)) == 0xFF123456);
  static_assert(gdi::Color_of(0xAA123456) == gdi::RGB(0x12, 0x34, 0x56));
}

TEST(Gdi_fill, Right_and_bottom_edges_are_excluded) {
  Canvas c(8, 6);
  gdi::Brush* red = gdi::Create_solid_brush(RED);
  // {2, 1, 5, 3} covers columns 2 to 4 and rows 1 to 2, a block of three by two pixels. Column 5
  // and row 3 stay white.
  ASSERT_TRUE(gdi::Fill_rect(c.dc, {2, 1, 5, 3}, red));
  EXPECT_EQ(c.Picture({0, 0, 8, 5}),
            "........\n"
            "..###...\n"
            "..###...\n"
            "........\n"
            "........\n");
  EXPECT_EQ(c.At(2, 1), RED_PX);
  gdi::Delete_object(red);
}

TEST(Gdi_fill, Clipped_to_the_bitmap_and_empty_rectangles_draw_nothing) {
  Canvas c(4, 3);
  gdi::Brush* red = gdi::Create_solid_brush(RED);
  // Clipped to the single pixel (0, 0). The next fill clips to (3, 2) only, because huge right and
  // bottom edges must not overflow the clip.
  gdi::Fill_rect(c.dc, {-100, -100, 1, 1}, red);
  gdi::Fill_rect(c.dc, {3, 2, 1000000, 1000000}, red);
  // A rectangle with right < left is not normalised into {2, 0, 3, 3}. It draws nothing.
  gdi::Fill_rect(c.dc, {3, 0, 2, 3}, red);  // right < left
  EXPECT_EQ(c.Picture({0, 0, 4, 3}),
            "#...\n"
            "....\n"
            "...#\n");
  gdi::Delete_object(red);
}

struct Line_case {
  const char* name;
  int32_t width;
  int32_t x0, y0, x1, y1;
  // Each picture is compared whole, so a stray pixel anywhere in the 8 x 6 area fails the case.
  const char* picture;  // rows of an 8 x 6 area at (0, 0)
};

// A width-1 pen leaves out the end pixel, so (1,1)-(5,1) paints x 1..4. A width-3 pen covers a 3 x
// 3 square centred on every point including the end, so (2,2)-(5,2) paints x 1..6 on rows 1..3. A
// zero-length thin line draws nothing; a zero-length thick line draws that square.
const Line_case Line_cases[] = {
    {"horizontal_thin_excludes_end", 1, 1, 1, 5, 1,
     "........\n.####...\n........\n........\n........\n........\n"},
    {"vertical_thin_upwards", 1, 2, 4, 2, 1,
     "........\n........\n..#.....\n..#.....\n..#.....\n........\n"},
    {"diagonal_thin", 1, 1, 1, 5, 5,
     "........\n.#......\n..#.....\n...#....\n....#...\n........\n"},
    {"shallow_slope_thin", 1, 0, 0, 6, 2,
     "##......\n..###...\n.....#..\n........\n........\n........\n"},
    {"zero_length_thin_draws_nothing", 1, 3, 3, 3, 3,
     "........\n........\n........\n........\n........\n........\n"},
    {"horizontal_thick_includes_end", 3, 2, 2, 5, 2,
     "........\n.######.\n.######.\n.######.\n........\n........\n"},
    {"zero_length_thick_is_a_square", 3, 3, 3, 3, 3,
     "........\n........\n..###...\n..###...\n..###...\n........\n"},
    {"diagonal_thick", 3, 1, 1, 4, 4,
     "###.....\n####....\n#####...\n.#####..\n..####..\n...###..\n"},
};

class Gdi_line : public ::testing::TestWithParam<Line_case> {};

TEST_P(Gdi_line, Pixels) {
  const Line_case& lc = GetParam();
  Canvas c(8, 6);
  gdi::Pen* pen = gdi::Create_pen(lc.width, RED);
  gdi::Select_object(c.dc, pen);
  gdi::Move_to(c.dc, lc.x0, lc.y0);
  ASSERT_TRUE(gdi::Line_to(c.dc, lc.x1, lc.y1));
  EXPECT_EQ(c.Picture({0, 0, 8, 6}), lc.picture);
  gdi::Point at;
  // Move_to reports the previous current position, which must be the line's end point: Line_to
  // moves the pen even when, as for a zero-length line, it draws nothing.
  gdi::Move_to(c.dc, 0, 0, &at);
  EXPECT_EQ(at.x, lc.x1);
  EXPECT_EQ(at.y, lc.y1);
  gdi::Delete_object(pen);
}

INSTANTIATE_TEST_SUITE_P(Cases, Gdi_line, ::testing::ValuesIn(Line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gdi_line, Far_end_points_are_clipped_without_walking_them) {
  Canvas c(10, 10);
  gdi::Pen* pen = gdi::Create_pen(3, RED);
  gdi::Select_object(c.dc, pen);
  // A line from far away to far away through the middle row.
  gdi::Move_to(c.dc, -2000000000, 5);
  // With width 3 along row 5, rows 4 to 6 are filled across the whole width while row 3 stays
  // white. The segment must be clipped to the bitmap first, or two billion steps would be walked.
  gdi::Line_to(c.dc, 2000000000, 5);
  EXPECT_EQ(c.At(0, 4), RED_PX);
  EXPECT_EQ(c.At(9, 6), RED_PX);
  EXPECT_EQ(c.At(5, 3), WHITE_PX);
  // Steep far lines and rectangles at the ends of the coordinate range neither
  // overflow nor walk their length.
  gdi::Move_to(c.dc, -2000000000, -2000000000);
  // Both end points are far outside, yet the diagonal must still pass through (5, 5).
  gdi::Line_to(c.dc, 2000000000, 2000000000);
  EXPECT_EQ(c.At(5, 5), RED_PX);
  gdi::Brush* red = gdi::Create_solid_brush(RED);
  // This rectangle lies entirely right of the 10-pixel bitmap, and its height (INT32_MAX -
  // INT32_MIN) does not fit in an int32. The call must still report success rather than overflow.
  EXPECT_TRUE(gdi::Fill_rect(c.dc, {INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MAX}, red));
  EXPECT_TRUE(gdi::Text_out(c.dc, INT32_MAX, INT32_MIN, "far"));
  gdi::Delete_object(red);
  gdi::Delete_object(pen);
}

// A second Line_to starts at the end of the first. The corner (3, 1) is left out by the first line
// and drawn as the start of the second, so it appears exactly once.
TEST(Gdi_line, Polyline_joins_continue_from_the_current_position) {
  Canvas c(8, 4);
  gdi::Pen* pen = gdi::Create_pen(1, RED);
  gdi::Select_object(c.dc, pen);
  gdi::Move_to(c.dc, 0, 1);
  gdi::Line_to(c.dc, 3, 1);
  gdi::Line_to(c.dc, 3, 3);
  EXPECT_EQ(c.Picture({0, 0, 8, 4}),
            "........\n"
            "####....\n"
            "...#....\n"
            "........\n");
  gdi::Delete_object(pen);  // selected: the DC falls back to its default pen
  // The pen was deleted while still selected, so this line is drawn with the DC's default pen,
  // which is black: (1, 3) must be 0xFF000000.
  gdi::Line_to(c.dc, 0, 3);
  EXPECT_EQ(c.At(1, 3), gdi::Pixel_of(gdi::RGB(0, 0, 0)));
}

TEST(Gdi_font, Times_cell_height_is_the_requested_height) {
  for (int32_t h : {14, 18, 24, 48}) {
    for (int32_t weight : {gdi::FW_NORMAL, gdi::FW_BOLD}) {
      gdi::Font* font = gdi::Create_font(h, weight, "Times");
      ASSERT_NE(font, nullptr) << h;
      const gdi::Text_metrics m = gdi::Font_metrics(font);
      // The cell height may differ from the requested height by one pixel, and ascent plus descent
      // must make up the whole cell.
      EXPECT_NEAR(m.height, h, 1) << h;
      EXPECT_EQ(m.ascent + m.descent, m.height);
      EXPECT_GT(m.ascent, m.descent);
      // Real glyphs fit the cell: the ink of tall and deep letters stays inside.
      Canvas c(400, 3 * h);
      gdi::Select_object(c.dc, font);
      gdi::Set_bk_mode(c.dc, gdi::TRANSPARENT);
      gdi::Text_out(c.dc, 10, h, "Hgjpqy");
      const gdi::Rect ink = c.Ink();
      EXPECT_GE(ink.top, h) << h;
      EXPECT_LE(ink.bottom, 2 * h + 1) << h;
      // Cap height is most of the ascent for a serif face.
      EXPECT_GT(ink.Height(), h / 2);
      gdi::Delete_object(font);
    }
  }
}

TEST(Gdi_font, Bold_is_wider_and_text_extent_grows_with_text) {
  gdi::Font* normal = gdi::Create_font(24, gdi::FW_NORMAL, "Times");
  gdi::Font* bold = gdi::Create_font(24, gdi::FW_BOLD, "Times");
  const gdi::Size a = gdi::Font_text_extent(normal, "Frequency");
  const gdi::Size b = gdi::Font_text_extent(bold, "Frequency");
  EXPECT_GT(b.cx, a.cx);
  // The extent's height is the cell height, 24 here, whatever the text. Only the width depends on
  // the characters, and it is 0 for an empty string.
  EXPECT_EQ(a.cy, 24);
  EXPECT_GT(gdi::Font_text_extent(normal, "Frequency 2").cx, a.cx);
  EXPECT_EQ(gdi::Font_text_extent(normal, "").cx, 0);
  gdi::Delete_object(normal);
  gdi::Delete_object(bold);
}

TEST(Gdi_font, Dialog_face_resolves_to_a_sans) {
  // Both fonts get the same cell height from Points_to_cell_height(8). Any pixel difference in the
  // same word must therefore come from a different face.
  gdi::Font* dlg = gdi::Create_font(gdi::Points_to_cell_height(8), gdi::FW_NORMAL, "MS Shell Dlg");
  gdi::Font* times = gdi::Create_font(gdi::Points_to_cell_height(8), gdi::FW_NORMAL, "Times");
  ASSERT_NE(dlg, nullptr);
  // Same cell, different shapes: a sans is not the serif.
  Canvas a(200, 20), b(200, 20);
  gdi::Select_object(a.dc, dlg);
  gdi::Select_object(b.dc, times);
  gdi::Text_out(a.dc, 0, 0, "Cancel");
  gdi::Text_out(b.dc, 0, 0, "Cancel");
  EXPECT_FALSE(a.Same_pixels(b));
  gdi::Delete_object(dlg);
  gdi::Delete_object(times);
}

TEST(Gdi_text, Opaque_background_fills_the_cell_transparent_keeps_it) {
  gdi::Font* font = gdi::Create_font(18, gdi::FW_NORMAL, "Times");
  const gdi::Size ext = gdi::Font_text_extent(font, "Ab");
  Canvas c(100, 40);
  gdi::Select_object(c.dc, font);
  gdi::Set_bk_color(c.dc, gdi::RGB(0, 0, 255));
  gdi::Set_text_color(c.dc, RED);
  gdi::Text_out(c.dc, 5, 7, "Ab");
  // Opaque mode is the default (Set_bk_mode below returns OPAQUE as the previous mode). Text_out
  // then fills the whole cell with the background colour, so the ink box is exactly {5, 7, 5 + cx,
  // 7 + cy} and both corners of the cell are blue.
  EXPECT_EQ(c.Ink(), (gdi::Rect{5, 7, 5 + ext.cx, 7 + ext.cy}));
  const uint32_t blue = gdi::Pixel_of(gdi::RGB(0, 0, 255));
  EXPECT_EQ(c.At(5, 7), blue);
  EXPECT_EQ(c.At(5 + ext.cx - 1, 7 + ext.cy - 1), blue);

  Canvas t(100, 40);
  gdi::Select_object(t.dc, font);
  EXPECT_EQ(gdi::Set_bk_mode(t.dc, gdi::TRANSPARENT), gdi::OPAQUE);
  gdi::Set_text_color(t.dc, RED);
  gdi::Text_out(t.dc, 5, 7, "Ab");
  const gdi::Rect ink = t.Ink();
  // In transparent mode only the glyphs mark the canvas. Their ink stays inside the cell, and the
  // cell's top-left corner stays white.
  EXPECT_GT(ink.left, 4);
  EXPECT_LT(ink.right, 5 + ext.cx + 1);
  EXPECT_EQ(t.At(5, 7), WHITE_PX);
  // Anti-aliased: some pixels lie between the text colour and the background.
  int partial = 0;
  for (int32_t y = ink.top; y < ink.bottom; ++y) {
    for (int32_t x = ink.left; x < ink.right; ++x) {
      // The bool adds one for each pixel that is neither the background nor the text colour, that
      // is, each blended edge pixel.
      partial += t.At(x, y) != WHITE_PX && t.At(x, y) != RED_PX;
    }
  }
  EXPECT_GT(partial, 0);
  gdi::Delete_object(font);
}

struct Flag_case {
  const char* name;
  uint32_t flags;
  // Expected top-left of the text cell in the rectangle (20, 10)-(220, 70), from
  // the text width w and the cell height h.
  int32_t (*x)(int32_t w);
  int32_t (*y)(int32_t h);
};

// DT_VCENTER and DT_BOTTOM move the cell only together with DT_SINGLELINE; without it the cell
// stays at the top, y = 10. With no horizontal flag the text starts at the left, x = 20. For h =
// 24, center_vcenter_singleline puts the top at 10 + (60 - 24) / 2 = 28.
const Flag_case Flag_cases[] = {
    {"left_top", gdi::DT_LEFT, [](int32_t) { return 20; }, [](int32_t) { return 10; }},
    {"vcenter_without_singleline_is_top", gdi::DT_VCENTER, [](int32_t) { return 20; },
     [](int32_t) { return 10; }},
    {"vcenter_center", gdi::DT_VCENTER | gdi::DT_CENTER,
     [](int32_t w) { return 20 + (200 - w) / 2; }, [](int32_t) { return 10; }},
    {"vcenter_right", gdi::DT_VCENTER | gdi::DT_RIGHT, [](int32_t w) { return 220 - w; },
     [](int32_t) { return 10; }},
    {"center_vcenter_singleline", gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE,
     [](int32_t w) { return 20 + (200 - w) / 2; }, [](int32_t h) { return 10 + (60 - h) / 2; }},
    {"left_vcenter_singleline", gdi::DT_VCENTER | gdi::DT_SINGLELINE, [](int32_t) { return 20; },
     [](int32_t h) { return 10 + (60 - h) / 2; }},
    {"right_bottom_singleline", gdi::DT_RIGHT | gdi::DT_BOTTOM | gdi::DT_SINGLELINE,
     [](int32_t w) { return 220 - w; }, [](int32_t h) { return 70 - h; }},
    {"bottom_without_singleline_is_top", gdi::DT_BOTTOM, [](int32_t) { return 20; },
     [](int32_t) { return 10; }},
};

class Gdi_draw_text : public ::testing::TestWithParam<Flag_case> {};

// Draw_text must put the cell exactly where Text_out at the expected corner puts it.
TEST_P(Gdi_draw_text, Places_the_cell) {
  const Flag_case& fc = GetParam();
  gdi::Font* font = gdi::Create_font(24, gdi::FW_BOLD, "Times");
  const gdi::Size ext = gdi::Font_text_extent(font, "44100 Hz");
  Canvas drawn(240, 80), expected(240, 80);
  for (Canvas* c : {&drawn, &expected}) {
    gdi::Select_object(c->dc, font);
    gdi::Set_bk_mode(c->dc, gdi::TRANSPARENT);
  }
  gdi::Rect r{20, 10, 220, 70};
  const int32_t ret = gdi::Draw_text(drawn.dc, "44100 Hz", &r, fc.flags);
  // Text_out draws the same string at the corner the case computes, so the two canvases match only
  // if Draw_text placed the cell there to the pixel.
  gdi::Text_out(expected.dc, fc.x(ext.cx), fc.y(ext.cy), "44100 Hz");
  EXPECT_TRUE(drawn.Same_pixels(expected));
  // Guards against both canvases being blank, in which case Same_pixels would pass without
  // checking placement.
  EXPECT_FALSE(drawn.Ink().Empty());
  EXPECT_GT(ret, 0);
  gdi::Delete_object(font);
}

INSTANTIATE_TEST_SUITE_P(Cases, Gdi_draw_text, ::testing::ValuesIn(Flag_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gdi_draw_text, Clips_to_the_rectangle_and_breaks_lines) {
  gdi::Font* font = gdi::Create_font(18, gdi::FW_NORMAL, "Times");
  Canvas c(200, 100);
  gdi::Select_object(c.dc, font);
  gdi::Rect r{10, 10, 40, 60};
  const int32_t ret = gdi::Draw_text(c.dc, "Wide text that overflows\n\rsecond", &r, gdi::DT_LEFT);
  // The return value is the height drawn: two lines of the 18-pixel cell, because "\n\r" counts as
  // a single break.
  EXPECT_EQ(ret, 36);  // two lines: LF CR counts once
  const gdi::Rect ink = c.Ink();
  // The first line is wider than the rectangle's 30 pixels, so its ink must be cut at x = 40
  // rather than overflow.
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 40);
  EXPECT_GT(ink.bottom, 28);  // the second line is drawn below the first
  EXPECT_LE(ink.bottom, 46);
  gdi::Rect calc{0, 0, 0, 0};
  // With DT_CALCRECT, calc grows from an empty rectangle to fit the text: two lines give bottom
  // 36, and the right edge is the width of the wider line, "cdef".
  gdi::Draw_text(c.dc, "ab\ncdef", &calc, gdi::DT_CALCRECT);
  EXPECT_EQ(calc.bottom, 36);
  EXPECT_EQ(calc.right, gdi::Font_text_extent(font, "cdef").cx);
  gdi::Delete_object(font);
}

TEST(Gdi_text, Invalid_utf8_reads_as_windows_1252) {
  std::u32string out;
  EXPECT_TRUE(gdi::Decode_text("caf\xc3\xa9", &out));
  EXPECT_EQ(out, U"caf\u00e9");
  // Invalid UTF-8 falls back per byte to Windows-1252: 0xE9 followed by a space is not a valid
  // sequence, so it reads as é, and 0x80 as the euro sign.
  EXPECT_TRUE(gdi::Decode_text("caf\xe9 \x80", &out));  // Latin-1 e-acute, euro sign
  EXPECT_EQ(out, U"caf\u00e9 \u20ac");
  EXPECT_TRUE(gdi::Decode_text("\xc0\xaf", &out));  // overlong: two 1252 bytes
  EXPECT_EQ(out, U"\u00c0\u00af");
  // 0x81 is undefined in Windows-1252. Decoding returns false, but still keeps the byte as U+0081
  // rather than dropping it.
  EXPECT_FALSE(gdi::Decode_text("a\x81", &out));
  EXPECT_EQ(out, U"a\u0081");
  std::u16string u16;
  // A code point above the BMP becomes a surrogate pair in UTF-16, and From_utf16 must give back
  // the original four bytes.
  EXPECT_TRUE(gdi::To_utf16("\xf0\x9f\x8e\xb5", &u16));
  EXPECT_EQ(u16, u"\U0001F3B5");
  EXPECT_EQ(gdi::From_utf16(u16), "\xf0\x9f\x8e\xb5");
  // The same picture for both spellings of one text.
  gdi::Font* font = gdi::Create_font(18, gdi::FW_NORMAL, "Times");
  Canvas a(100, 30), b(100, 30);
  gdi::Select_object(a.dc, font);
  gdi::Select_object(b.dc, font);
  gdi::Text_out(a.dc, 0, 0, "\xc9t\xe9");
  gdi::Text_out(b.dc, 0, 0, "\xc3\x89t\xc3\xa9");
  // The same word in Windows-1252 and in UTF-8 must draw identically, so Text_out reads its bytes
  // through the same decoder.
  EXPECT_TRUE(a.Same_pixels(b));
  gdi::Delete_object(font);
}

// UTF-8 of code points, written out here as the oracle.
std::string Utf8_of(const std::u32string& cps) {
  // Each branch writes a lead byte (0xC0, 0xE0 or 0xF0 with the top bits) followed by continuation
  // bytes of the form 0x80 | six bits. For example, U+20AC becomes E2 82 AC. Inputs are expected
  // code points, all at most U+10FFFF, so no validation is needed.
  std::string out;
  for (char32_t cp : cps) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The one decoder of 8-bit texts (drawing, window titles and boxes, vokar-song):
// only well-formed UTF-8 is UTF-8; overlong forms, surrogates, code points above
// U+10FFFF and cut sequences are Windows-1252 bytes, as old karaoke files mean.
TEST(Gdi_text, Decoding_table) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u32string expected;
    bool defined;  // false: a byte Windows-1252 leaves undefined
  };
  // When a sequence is malformed, each of its bytes is read alone as Windows-1252. For example,
  // the overlong E0 80 80 becomes à € €. F4 90 80 80 (above U+10FFFF) becomes ô, U+0090, €, €, and
  // is reported undefined only because 0x90 has no Windows-1252 meaning.
  const Case cases[] = {
      {"ASCII", "Aa", U"Aa", true},
      {"two bytes", "\xC3\xA9", U"\u00E9", true},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC", true},
      {"four bytes", "\xF0\x9F\x8E\xB5", U"\U0001F3B5", true},
      {"last of the BMP", "\xEF\xBF\xBF", U"\uFFFF", true},
      {"last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
      {"overlong two", "\xC0\xAF", U"\u00C0\u00AF", true},
      {"overlong two, C1", "\xC1\xBF", U"\u00C1\u00BF", true},
      {"overlong three", "\xE0\x80\x80", U"\u00E0\u20AC\u20AC", true},
      {"overlong four", "\xF0\x80\x80\x80", U"\u00F0\u20AC\u20AC\u20AC", true},
      {"high surrogate", "\xED\xA0\x80", U"\u00ED\u00A0\u20AC", true},
      {"low surrogate", "\xED\xBF\xBF", U"\u00ED\u00BF\u00BF", true},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\u00F4\u0090\u20AC\u20AC", false},
      {"F5 lead byte", "\xF5\x80\x80\x80", U"\u00F5\u20AC\u20AC\u20AC", true},
      {"five-byte form", "\xF8\x80\x80", U"\u00F8\u20AC\u20AC", true},
      {"FF", "\xFF", U"\u00FF", true},
      {"cut three", "\xE2\x82", U"\u00E2\u201A", true},
      {"cut four", "\xF0\x9F\x8E", U"\u00F0\u0178\u017D", true},
      {"cut two at the end", "a\xC3", U"a\u00C3", true},
      {"lead byte before ASCII", "\xC3\x41", U"\u00C3A", true},
      {"lone continuation", "\x80", U"\u20AC", true},
      {"1252 quotes", "\x93q\x94", U"\u201Cq\u201D", true},
      {"1252 Latin-1 letter", "caf\xE9", U"caf\u00E9", true},
      {"1252 undefined", "\x81\x8D\x8F\x90\x9D", U"\u0081\u008D\u008F\u0090\u009D", false},
  };
  for (const Case& c : cases) {
    std::u32string out;
    EXPECT_EQ(gdi::Decode_text(c.bytes, &out), c.defined) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
    // To_utf8 must agree with re-encoding the decoded code points, and the UTF-16 round trip must
    // give the same bytes. All three conversions therefore share one reading of bad bytes.
    const std::string utf8 = gdi::To_utf8(c.bytes);
    EXPECT_EQ(utf8, Utf8_of(c.expected)) << c.what;
    std::u16string u16;
    gdi::To_utf16(c.bytes, &u16);
    EXPECT_EQ(gdi::From_utf16(u16), utf8) << c.what;
  }
}

// Fills a section with a pattern that tells every pixel apart.
void Pattern(gdi::Bitmap* b) {
  for (int32_t y = 0; y < b->Height(); ++y) {
    for (int32_t x = 0; x < b->Width(); ++x) {
      // Each pixel holds 0x80000000 | y << 8 | x, so (3, 2) holds 0x80000203. This is unique while
      // both sides stay below 256, and the 0x80 alpha tells copied pixels apart from opaque white.
      b->Row(y)[x] = 0x80000000u | static_cast<uint32_t>(y << 8 | x);
    }
  }
}

TEST(Gdi_copy, Between_bottom_up_and_top_down_sections_keeps_the_picture) {
  for (bool src_bottom_up : {false, true}) {
    for (bool dst_bottom_up : {false, true}) {
      gdi::Bitmap* src = gdi::Create_dib_section(6, src_bottom_up ? 5 : -5);
      ASSERT_EQ(src->Bottom_up(), src_bottom_up);
      Pattern(src);
      gdi::Dc* sdc = gdi::Create_compatible_dc(nullptr);
      gdi::Select_object(sdc, src);
      Canvas dst(10, 8, dst_bottom_up);
      // Copies a 4 x 3 block from source (1, 1) to destination (3, 2).
      ASSERT_TRUE(gdi::Bit_blt(dst.dc, 3, 2, 4, 3, sdc, 1, 1));
      for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
          const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
          // The offset between the two corners is (2, 1), so destination (x, y) must hold source
          // (x - 2, y - 1), and everything outside the block stays white.
          const uint32_t want = inside ? src->At(x - 2, y - 1) : WHITE_PX;
          ASSERT_EQ(dst.At(x, y), want) << x << "," << y;
        }
      }
      // Alpha travels with the copy; the first row in memory of a bottom-up
      // section is the bottom row.
      EXPECT_EQ(dst.At(3, 2) >> 24, 0x80u);
      if (src_bottom_up) {
        // The source is 5 rows high, so in a bottom-up layout its first pixel in memory is (0, 4).
        EXPECT_EQ(src->Bits()[0], src->At(0, 4));
      }
      gdi::Delete_dc(sdc);
      gdi::Delete_object(src);
    }
  }
}

TEST(Gdi_copy, Blocks_partly_outside_are_cut) {
  gdi::Bitmap* src = gdi::Create_dib_section(4, -4);
  Pattern(src);
  gdi::Dc* sdc = gdi::Create_compatible_dc(nullptr);
  gdi::Select_object(sdc, src);
  Canvas dst(5, 5);
  // Destination x = -1 is cut, so column 0 receives source column 1. The source has only 4
  // columns, so destination x = 3 and beyond would need source column 4 or more and stay white.
  // Rows 3 and 4 receive source rows 0 and 1.
  ASSERT_TRUE(gdi::Bit_blt(dst.dc, -1, 3, 10, 10, sdc, 0, 0));
  EXPECT_EQ(dst.At(0, 3), src->At(1, 0));
  EXPECT_EQ(dst.At(2, 4), src->At(3, 1));
  EXPECT_EQ(dst.At(3, 3), WHITE_PX);  // beyond the source's right edge
  EXPECT_EQ(dst.At(0, 2), WHITE_PX);
  gdi::Delete_dc(sdc);
  gdi::Delete_object(src);
}

TEST(Gdi_copy, Overlapping_copy_within_one_section) {
  Canvas c(6, 6);
  Pattern(c.bitmap);
  // The copy below reads and writes one surface, so expected values come from this snapshot taken
  // beforehand. Pixels must not be read after they have been overwritten.
  std::vector<uint32_t> before(c.bitmap->Bits(), c.bitmap->Bits() + 36);
  ASSERT_TRUE(gdi::Bit_blt(c.dc, 1, 1, 5, 5, c.dc, 0, 0));
  for (int32_t y = 1; y < 6; ++y) {
    for (int32_t x = 1; x < 6; ++x)
      EXPECT_EQ(c.At(x, y), before[(y - 1) * 6 + (x - 1)]);
  }
}

TEST(Gdi_copy, Stretch_takes_the_pixel_under_each_centre) {
  // 2 x 1 source stretched to 5 x 2: columns 0, 1 from the left pixel (centres
  // at 0.2, 0.6 of the source), 2 and above from the right one.
  gdi::Bitmap* src = gdi::Create_dib_section(2, 1);  // bottom-up, one row
  src->Row(0)[0] = 0xFF000001;
  src->Row(0)[1] = 0xFF000002;
  gdi::Dc* sdc = gdi::Create_compatible_dc(nullptr);
  gdi::Select_object(sdc, src);
  Canvas dst(7, 4);
  // Destination column i samples source x = (i + 0.5) / 5 * 2, giving 0.2, 0.6, 1.0, 1.4 and 1.8,
  // and both destination rows sample the single source row.
  ASSERT_TRUE(gdi::Stretch_blt(dst.dc, 1, 1, 5, 2, sdc, 0, 0, 2, 1));
  for (int32_t y : {1, 2}) {
    EXPECT_EQ(dst.At(1, y), 0xFF000001u);
    EXPECT_EQ(dst.At(2, y), 0xFF000001u);
    EXPECT_EQ(dst.At(3, y), 0xFF000002u);  // centre 2.5 / 5 * 2 = 1.0
    EXPECT_EQ(dst.At(5, y), 0xFF000002u);
  }
  EXPECT_EQ(dst.At(6, 1), WHITE_PX);
  EXPECT_EQ(dst.At(1, 3), WHITE_PX);
  // Shrinking 4 -> 2 takes source columns 1 and 3.
  gdi::Bitmap* wide = gdi::Create_dib_section(4, -1);
  for (int32_t x = 0; x < 4; ++x)
    wide->Row(0)[x] = 0xFF000010u + x;
  gdi::Select_object(sdc, wide);
  // Column i samples (i + 0.5) / 2 * 4 = 1 and 3.
  ASSERT_TRUE(gdi::Stretch_blt(dst.dc, 0, 0, 2, 1, sdc, 0, 0, 4, 1));
  EXPECT_EQ(dst.At(0, 0), 0xFF000011u);
  EXPECT_EQ(dst.At(1, 0), 0xFF000013u);
  // A destination width of zero makes Stretch_blt fail.
  EXPECT_FALSE(gdi::Stretch_blt(dst.dc, 0, 0, 0, 1, sdc, 0, 0, 4, 1));
  gdi::Delete_dc(sdc);
  gdi::Delete_object(src);
  gdi::Delete_object(wide);
}

TEST(Gdi_objects, Selection_rules) {
  gdi::Bitmap* b = gdi::Create_dib_section(4, 4);
  gdi::Dc* one = gdi::Create_compatible_dc(nullptr);
  gdi::Dc* two = gdi::Create_compatible_dc(nullptr);
  // Select_object returns the object it replaced, and a fresh DC had no bitmap.
  EXPECT_EQ(gdi::Select_object(one, b), nullptr);
  EXPECT_EQ(gdi::Get_current_bitmap(one), b);
  // A bitmap already selected into one DC cannot be selected into another. The call returns null
  // and leaves the second DC without a bitmap.
  EXPECT_EQ(gdi::Select_object(two, b), nullptr);  // already selected in one
  EXPECT_EQ(gdi::Get_current_bitmap(two), nullptr);
  gdi::Brush* brush = gdi::Create_solid_brush(RED);
  EXPECT_FALSE(gdi::Fill_rect(two, {0, 0, 1, 1}, brush));  // nothing to draw into
  gdi::Delete_object(b);                                   // selected: the DC loses it
  EXPECT_EQ(gdi::Get_current_bitmap(one), nullptr);
  EXPECT_FALSE(gdi::Fill_rect(one, {0, 0, 1, 1}, brush));
  // Zero sides, and sides over MAX_BITMAP_SIDE, give no section.
  EXPECT_EQ(gdi::Create_dib_section(0, 5), nullptr);
  EXPECT_EQ(gdi::Create_dib_section(5, 0), nullptr);
  EXPECT_EQ(gdi::Create_dib_section(gdi::MAX_BITMAP_SIDE + 1, 1), nullptr);
  gdi::Delete_object(brush);
  gdi::Delete_dc(one);
  gdi::Delete_dc(two);
}

TEST(Gdi_output, Same_calls_same_pixels) {
  // The lambda creates, selects and deletes its own font and pen. Running it on two canvases
  // checks that identical calls give identical pixels.
  auto draw = [](Canvas& c) {
    gdi::Font* f = gdi::Create_font(18, gdi::FW_BOLD, "Times");
    gdi::Pen* p = gdi::Create_pen(3, RED);
    gdi::Select_object(c.dc, f);
    gdi::Select_object(c.dc, p);
    gdi::Move_to(c.dc, 3, 40);
    for (int i = 1; i < 30; ++i)
      gdi::Line_to(c.dc, 3 + i * 4, 40 + (i * 37 % 23));
    gdi::Set_bk_mode(c.dc, gdi::TRANSPARENT);
    gdi::Text_out(c.dc, 10, 5, "Measure 12");
    gdi::Delete_object(f);
    gdi::Delete_object(p);
  };
  Canvas a(130, 70), b(130, 70);
  draw(a);
  draw(b);
  EXPECT_TRUE(a.Same_pixels(b));
}

// Window DCs draw into the window system's surfaces, at the client origin,
// clipped to the client area and outside children that clip their siblings.
class Gdi_window : public ::testing::Test {
 protected:
  static intptr_t Proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
    if (msg == messages::WM_PAINT) {
      gdi::Paint_struct ps;
      gdi::Dc* dc = gdi::Begin_paint(w, &ps);
      gdi::Brush* b = gdi::Create_solid_brush(gdi::RGB(0, 0, 255));
      // Fills far beyond the client area on purpose. Only the clipping of the Begin_paint DC keeps
      // the blue inside the part being painted.
      gdi::Fill_rect(dc, {-50, -50, 5000, 5000}, b);
      gdi::Delete_object(b);
      gdi::End_paint(w, &ps);
      return 0;
    }
    return window::Default_proc(w, msg, p, q);
  }
  void SetUp() override {
    std::string error;
    // Each test starts the headless backend afresh and TearDown shuts it down, so windows and DCs
    // never carry over between tests.
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    window::Register_class("gdi_plain", window::Default_proc);
    window::Register_class("gdi_painter", Proc);
  }
  void TearDown() override { window::Shutdown(); }
};

TEST_F(Gdi_window, Window_dc_draws_at_the_client_origin_clipped_to_the_client) {
  window::Window* top = window::Create_window("gdi_plain", "t", window::WS_OVERLAPPEDWINDOW, 10, 10,
                                              216, 131, nullptr);
  ASSERT_NE(top, nullptr);
  window::Show_window(top, true);
  window::Window* child = window::Create_window(
      "gdi_plain", "", window::WS_CHILD | window::WS_VISIBLE, 20, 30, 50, 40, top);
  gdi::Dc* dc = gdi::Get_dc(child);
  ASSERT_NE(dc, nullptr);
  gdi::Brush* red = gdi::Create_solid_brush(RED);
  ASSERT_TRUE(gdi::Fill_rect(dc, {-10, -10, 1000, 1000}, red));
  window::Surface* s = window::Top_surface(top);
  ASSERT_NE(s, nullptr);
  // The paint target gives where the child's client origin lies on the top-level surface. The fill
  // from -10 to 1000 must be cut to the child's 50 x 40, so (49, 39) is red while (50, 39) and
  // (-1, 0) are not.
  const window::Paint_target t = window::Get_paint_target(child);
  EXPECT_EQ(s->At(t.origin_x, t.origin_y), RED_PX);
  EXPECT_EQ(s->At(t.origin_x + 49, t.origin_y + 39), RED_PX);
  EXPECT_NE(s->At(t.origin_x + 50, t.origin_y + 39), RED_PX);
  EXPECT_NE(s->At(t.origin_x - 1, t.origin_y), RED_PX);
  EXPECT_EQ(gdi::Get_dc_size(dc).cx, 50);
  gdi::Release_dc(child, dc);
  gdi::Delete_object(red);
}

TEST_F(Gdi_window, Paint_dc_is_limited_to_the_invalid_part) {
  window::Window* top = window::Create_window("gdi_painter", "p", window::WS_OVERLAPPEDWINDOW, 10,
                                              10, 216, 131, nullptr);
  window::Show_window(top, true);
  // The first pump delivers the initial paint, which fills the whole client area blue.
  window::Pump_until_idle();
  window::Surface* s = window::Top_surface(top);
  const window::Paint_target t = window::Get_paint_target(top);
  const uint32_t blue = gdi::Pixel_of(gdi::RGB(0, 0, 255));
  EXPECT_EQ(s->At(t.origin_x, t.origin_y), blue);
  // Paint white over everything, invalidate a small part, repaint.
  gdi::Dc* dc = gdi::Get_dc(top);
  gdi::Brush* white = gdi::Create_solid_brush(WHITE);
  gdi::Fill_rect(dc, {0, 0, 1000, 1000}, white);
  const window::Rect part{10, 10, 20, 20};
  // Only {10, 10, 20, 20} is invalidated, so the repaint's blue must cover (10, 10) to (19, 19)
  // and leave (20, 20) and (9, 10) white.
  window::Invalidate(top, &part);
  window::Pump_until_idle();
  EXPECT_EQ(s->At(t.origin_x + 10, t.origin_y + 10), blue);
  EXPECT_EQ(s->At(t.origin_x + 19, t.origin_y + 19), blue);
  EXPECT_EQ(s->At(t.origin_x + 20, t.origin_y + 20), WHITE_PX);
  EXPECT_EQ(s->At(t.origin_x + 9, t.origin_y + 10), WHITE_PX);
  gdi::Release_dc(top, dc);
  gdi::Delete_object(white);
}

TEST_F(Gdi_window, Own_dc_keeps_its_state_and_goes_with_its_window) {
  window::Window* top = window::Create_window("gdi_painter", "d", window::WS_OVERLAPPEDWINDOW, 0, 0,
                                              100, 100, nullptr);
  window::Show_window(top, true);
  gdi::Dc* dc = gdi::Get_dc(top);
  ASSERT_NE(dc, nullptr);
  gdi::Set_text_color(dc, RED);
  gdi::Release_dc(top, dc);
  // After Release_dc this DC is not freed. Delete_dc refuses it, and Get_dc hands back the same
  // DC, so state such as the text colour persists.
  EXPECT_FALSE(gdi::Delete_dc(dc));
  EXPECT_EQ(gdi::Get_dc(top), dc);
  EXPECT_EQ(gdi::Set_text_color(dc, RED), RED);  // the colour set before
  // Painting uses the own DC, still clipped to the invalid part.
  window::Pump_until_idle();
  // Set_bk_mode returns the previous mode, OPAQUE, because Proc never changes the background mode
  // when it paints with this DC.
  EXPECT_EQ(gdi::Set_bk_mode(dc, gdi::OPAQUE), gdi::OPAQUE);
  window::Destroy_window(top);  // frees the DC (leak checkers would tell)
  // Once the window is destroyed, Get_dc on it gives null.
  EXPECT_EQ(gdi::Get_dc(top), nullptr);
}

}  // namespace
