/*
 * Tests the bitmap store, which Read_bmp fills from BMP files checked by an ordered series of
 * header tests, keyed by a small id. Each refusal shows one warning box, recorded in the headless
 * platform's journal, and throws byte_io::File_error; Decode_bmp reaches the same decision from
 * bytes in memory. Find_bitmap, Bitmap_width and Bitmap_height query the store, and Free_bitmaps
 * empties it. The drawing functions composite stored pictures with Blend_pixel's alpha rule onto
 * gdi memory DCs. Background_dc is a shared global that each test sets and clears itself.
 */
#include "controls/bitmap_pkg.h"

#include <gtest/gtest.h>

#include <functional>

#include "bmp_builder.h"
#include "core/common_types.h"
#include "platform/window/headless.h"
#include "support/byte_io.h"
#include "support/log.h"
#include "testlib/headless_fixture.h"
#include "testlib/temp_dir.h"

namespace {

using bitmap_pkg::Bitmap_height;
using bitmap_pkg::Bitmap_width;
using bitmap_pkg::Find_bitmap;
using bmp_test::Bmp_bytes;
using bmp_test::Bmp_fields;

// Caption of every box Read_bmp shows.
constexpr const char* CAPTION = "Error during software initialization";

class Bitmap_test : public testlib::Headless_test {
 protected:
  // Empties the store before the base fixture tears down, so an id stored in one test is never
  // found in the next.
  void TearDown() override {
    bitmap_pkg::Free_bitmaps();
    Headless_test::TearDown();
  }
  // Returns the full path, which is what appears in the box text.
  std::string Write(const std::string& name, const std::string& bytes) {
    testlib::Write_file(dir.File(name), bytes);
    return dir.File(name);
  }
};

struct Fault_case {
  const char* what;
  // Applied to a valid default Bmp_fields, so each case differs only in what it changes.
  std::function<void(Bmp_fields&)> change;
  const char* message;
};

// Each refusal leaves exactly one warning whose text is the message, "\n\r", then the path, and
// stores nothing under id 7. Where two faults meet, the earlier check wins: bit count before
// density, horizontal density before vertical.
TEST_F(Bitmap_test, each_check_refuses_with_its_box_and_file_error) {
  const Fault_case cases[] = {
      {"first signature byte", [](Bmp_fields& f) { f.b = 'X'; },
       "This file is not a valid bitmap file"},
      {"second signature byte", [](Bmp_fields& f) { f.m = 'A'; },
       "This file is not a valid bitmap file"},
      {"info header of 108 bytes", [](Bmp_fields& f) { f.header_size = 108; },
       "Invalid header size"},
      {"top-down rows", [](Bmp_fields& f) { f.height = -2; }, "Invalid top-down image"},
      {"zero height", [](Bmp_fields& f) { f.height = 0; }, "Invalid top-down image"},
      {"two planes", [](Bmp_fields& f) { f.planes = 2; }, "Invalid number of planes"},
      {"24 bits", [](Bmp_fields& f) { f.bit_count = 24; }, "This bitmap is not in 32 bits"},
      {"bit fields", [](Bmp_fields& f) { f.compression = 3; }, "Invalid bitmap: compressed"},
      {"96 dpi across", [](Bmp_fields& f) { f.x_ppm = 3780; }, "Horizontal density /= 72 dpi"},
      {"96 dpi both ways", [](Bmp_fields& f) { f.x_ppm = f.y_ppm = 3780; },
       "Horizontal density /= 72 dpi"},
      {"96 dpi down", [](Bmp_fields& f) { f.y_ppm = 3780; }, "Vertical density /= 72 dpi"},
      {"colour table", [](Bmp_fields& f) { f.clr_used = 16; },
       "This bit maps is not in true color"},
      // Several faults: the first check in order wins.
      {"24 bits at 96 dpi", [](Bmp_fields& f) { f.bit_count = 24, f.x_ppm = 3780; },
       "This bitmap is not in 32 bits"},
      {"pixels cut short",
       [](Bmp_fields& f) {
         // Three bytes, fewer than one four-byte pixel.
         f.pixels = {1, 2, 3};
       },
       "Error while reading the bitmap"},
      {"size beyond any file", [](Bmp_fields& f) { f.width = 0x7FFFFFFF, f.pixels = {1}; },
       "Error while reading the bitmap"},
      {"negative width",
       [](Bmp_fields& f) {
         f.width = -2, f.pixels = {1, 2, 3, 4};
       },
       "Error while reading the bitmap"},
  };
  for (const Fault_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case so the single journal entry belongs to this case.
    headless::Clear_journal();
    Bmp_fields fields;
    c.change(fields);
    std::string path = Write("bad.bmp", Bmp_bytes(fields));
    EXPECT_THROW(bitmap_pkg::Read_bmp(path, 7), byte_io::File_error);
    auto journal = headless::Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].kind, "warning");
    EXPECT_EQ(journal[0].caption, CAPTION);
    EXPECT_EQ(journal[0].text, std::string(c.message) + "\n\r" + path);
    EXPECT_EQ(Find_bitmap(7), nullptr);

    // The in-memory reader makes the same decision.
    auto decoded = bitmap_pkg::Decode_bmp(std::span(
        reinterpret_cast<const uint8_t*>(Bmp_bytes(fields).data()), Bmp_bytes(fields).size()));
    EXPECT_NE(decoded.fault, bitmap_pkg::Bmp_fault::NONE);
  }
}

TEST_F(Bitmap_test, missing_file_is_reported_and_raises_file_error) {
  const std::string path = dir.File("nowhere.bmp");
  EXPECT_THROW(bitmap_pkg::Read_bmp(path, 3), byte_io::File_error);
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, CAPTION);
  EXPECT_EQ(journal[0].text, "Missing bitmap file\n\r" + path);
}

TEST_F(Bitmap_test, file_shorter_than_its_headers_reaches_the_caller_without_a_box) {
  // Files shorter than the 54 header bytes fail silently: 0 is empty, 1 and 30 stop inside the
  // headers, and 53 is one byte short. The box appears only once the headers are complete.
  for (size_t length : {size_t{0}, size_t{1}, size_t{30}, size_t{53}}) {
    SCOPED_TRACE(length);
    std::string path = Write("short.bmp", Bmp_bytes(Bmp_fields{}).substr(0, length));
    EXPECT_THROW(bitmap_pkg::Read_bmp(path, 3), byte_io::File_error);
    EXPECT_TRUE(headless::Journal().empty());
  }
  // The headers complete but no pixel: that one is a reading failure with its box.
  std::string path = Write("headers.bmp", Bmp_bytes(Bmp_fields{}).substr(0, 54));
  EXPECT_THROW(bitmap_pkg::Read_bmp(path, 3), byte_io::File_error);
  ASSERT_EQ(headless::Journal().size(), 1u);
  EXPECT_EQ(headless::Journal()[0].text, "Error while reading the bitmap\n\r" + path);
}

TEST_F(Bitmap_test, pixels_are_read_right_after_the_headers_whatever_the_offset_says) {
  Bmp_fields fields;
  // The offset says 138, yet pixels are taken from byte 54 on. The stored pixels, including alpha
  // 0x00 and 0x80, equal the file's in file order.
  fields.pixel_offset = 138;
  fields.width = 3;
  fields.height = 2;
  fields.pixels = {0xFF000001, 0xFF000002, 0xFF000003, 0x00000004, 0x80000005, 0xFF000006};
  bitmap_pkg::Read_bmp(Write("offset.bmp", Bmp_bytes(fields)), 9);
  const bitmap_pkg::Bitmap_node* node = Find_bitmap(9);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Bitmap_width(9), 3);
  EXPECT_EQ(Bitmap_height(9), 2);
  // The default density 2834 per metre passes the 72 dpi check and is kept in the stored header.
  EXPECT_EQ(node->header.x_pels_per_meter, 2834);
  EXPECT_EQ(std::vector<uint32_t>(node->pixels, node->pixels + 6), fields.pixels);
  EXPECT_TRUE(headless::Journal().empty());
}

TEST_F(Bitmap_test, a_later_bitmap_hides_an_earlier_one_with_the_same_id) {
  Bmp_fields small, large;
  small.width = 1, small.height = 1, small.pixels = {0xFF111111};
  large.width = 4, large.height = 3;
  bitmap_pkg::Read_bmp(Write("a.bmp", Bmp_bytes(small)), 5);
  // Same id again: lookups now give the 4 x 3 picture. An id never stored reads as width and
  // height 0.
  bitmap_pkg::Read_bmp(Write("b.bmp", Bmp_bytes(large)), 5);
  EXPECT_EQ(Bitmap_width(5), 4);
  EXPECT_EQ(Bitmap_height(5), 3);
  EXPECT_EQ(Find_bitmap(5)->pixels[0], bmp_test::Default_pixels(4, 3)[0]);
  EXPECT_EQ(Bitmap_width(6), 0) << "an id without a bitmap";
  EXPECT_EQ(Bitmap_height(6), 0);
  bitmap_pkg::Free_bitmaps();
  EXPECT_EQ(Find_bitmap(5), nullptr);
  EXPECT_EQ(Bitmap_width(5), 0);
}

TEST_F(Bitmap_test, resource_bitmaps_come_from_the_builtin_table) {
  // The upper-case name finds the same built-in image that Find_builtin_image finds in lower case.
  // An unknown name stores nothing, so its width reads 0.
  bitmap_pkg::Store_resource_bitmap("BUT_1_OFF", resources_pkg::BUTTON_OFF_ID);
  EXPECT_EQ(Bitmap_width(resources_pkg::BUTTON_OFF_ID), 60);
  EXPECT_EQ(Bitmap_height(resources_pkg::BUTTON_OFF_ID), 40);
  auto image = resources_pkg::Find_builtin_image("but_1_off");
  EXPECT_EQ(Find_bitmap(resources_pkg::BUTTON_OFF_ID)->pixels[123], image.Pixels[123]);
  bitmap_pkg::Store_resource_bitmap("no such image", resources_pkg::BMAP_PLAY_ID);
  EXPECT_EQ(Bitmap_width(resources_pkg::BMAP_PLAY_ID), 0);
}

// The source alpha a weights each colour channel: (a * src + (255 - a) * dst) / 255, rounded down,
// while the destination's alpha is kept. For a = 0x80 = 128, black over white gives 127 * 255 /
// 255 = 0x7F.
TEST(Blend, pixel_rule) {
  struct Row {
    uint32_t src, dst, expected;
  } rows[] = {
      {0x80000000, 0xFFFFFFFF, 0xFF7F7F7F},  // half black over white: 127 per channel
      {0xFF123456, 0x40FFFFFF, 0x40123456},  // opaque: colour copied, destination alpha kept
      {0x00123456, 0x40ABCDEF, 0x40ABCDEF},  // transparent: unchanged
      {0x01FFFFFF, 0xFF000000, 0xFF010101},  // (1 * 255 + 254 * 0) / 255 = 1
      {0xFE000000, 0xFFFFFFFF, 0xFF010101},  // (254 * 0 + 1 * 255) / 255 = 1
  };
  for (const Row& r : rows) {
    EXPECT_EQ(bitmap_pkg::Blend_pixel(r.src, r.dst), r.expected) << std::hex << r.src;
  }
}

TEST(Blend, position_is_bottom_left_and_source_is_clipped_to_destination) {
  // Destination 4 x 3, bottom-up, all white opaque; source 3 x 2 opaque black.
  std::vector<uint32_t> dst(12, 0xFFFFFFFF);
  std::vector<uint32_t> src(6, 0xFF000000);
  // The origin counts from the bottom-left in bottom-up rows. At (2, 2) only source row 0, columns
  // 0..1, fit; they land at indices 2 * 4 + 2 = 10 and 11, and the rest is clipped.
  bitmap_pkg::Blend_into(src.data(), 3, 2, dst.data(), 4, 3, 2, 2);
  // Only columns 2..3 of the top row (row 2 from the bottom) change.
  for (int i = 0; i < 12; ++i) {
    bool changed = i == 10 || i == 11;
    EXPECT_EQ(dst[i], changed ? 0xFF000000u : 0xFFFFFFFFu) << i;
  }
  // An origin outside the destination changes nothing, even where part of the source would
  // overlap: at (-1, 0), columns 0..1 would fit yet stay untouched.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}}) {
    std::vector<uint32_t> untouched(12, 0xFFFFFFFF);
    bitmap_pkg::Blend_into(src.data(), 3, 2, untouched.data(), 4, 3, x, y);
    EXPECT_EQ(untouched, std::vector<uint32_t>(12, 0xFFFFFFFF)) << x << "," << y;
  }
  // A null source is accepted and the call returns.
  bitmap_pkg::Blend_into(nullptr, 3, 2, dst.data(), 4, 3, 0, 0);
}

// A memory DC with a top-down section, filled with one colour.
struct Target {
  // The bitmap is selected into the DC, and each pixel is filled through Row. The destructor
  // deletes the DC before the bitmap.
  Target(int32_t w, int32_t h, uint32_t fill) {
    bitmap = gdi::Create_compatible_bitmap(nullptr, w, h);
    dc = gdi::Create_compatible_dc(nullptr);
    gdi::Select_object(dc, bitmap);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        bitmap->Row(y)[x] = fill;
      }
    }
  }
  ~Target() {
    gdi::Delete_dc(dc);
    gdi::Delete_object(bitmap);
  }
  uint32_t At(int32_t x, int32_t y) const { return bitmap->At(x, y); }
  gdi::Bitmap* bitmap;
  gdi::Dc* dc;
};

// Stores a picture given top row first.
void Store_top_down(uint8_t id, int32_t w, int32_t h, std::vector<uint32_t> top_down) {
  // Store_bitmap takes rows bottom-up, as in the file, so the rows are reversed. For w = 1 and h =
  // 2, {AA, BB} becomes {BB, AA}.
  std::vector<uint32_t> bottom_up;
  for (int32_t y = h - 1; y >= 0; --y) {
    bottom_up.insert(bottom_up.end(), top_down.begin() + y * w, top_down.begin() + (y + 1) * w);
  }
  bitmap_pkg::Store_bitmap(id, resources_pkg::Make_header(w, h), bottom_up.data());
}

TEST_F(Bitmap_test, draw_over_background_composites_the_background_at_the_offset) {
  // Background 8 x 8: left half red, right half blue.
  Target background(8, 8, 0xFFFF0000);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 4; x < 8; ++x) {
      background.bitmap->Row(y)[x] = 0xFF0000FF;
    }
  }
  bitmap_pkg::Background_dc = background.dc;
  // A 2 x 1 picture: transparent, then half-transparent black.
  Store_top_down(1, 2, 1, {0x00FFFFFF, 0x80000000});
  Target target(4, 4, 0xFF00FF00);
  // The picture goes to (1, 2) and the background is read 2 columns further right. Its pixels
  // therefore land over background columns 3 (red) and 4 (blue), not over the target's green. Half
  // black over blue gives 127 * 255 / 255 = 0x7F.
  bitmap_pkg::Draw_over_background(target.dc, 1, 1, 2, 2, 0);  // background read at (3, 2)
  EXPECT_EQ(target.At(1, 2) & 0xFFFFFF, 0xFF0000u) << "transparent shows the red background";
  EXPECT_EQ(target.At(2, 2) & 0xFFFFFF, 0x00007Fu) << "half black over blue";
  EXPECT_EQ(target.At(0, 2), 0xFF00FF00u) << "outside the picture nothing changes";
  // Id 99 was never stored, so nothing is drawn.
  bitmap_pkg::Draw_over_background(target.dc, 99, 0, 0, 0, 0);  // no picture: nothing
  EXPECT_EQ(target.At(0, 0), 0xFF00FF00u);
  // Cleared while the background Target still exists, so no later test uses its DC after the
  // destructor deletes it.
  bitmap_pkg::Background_dc = nullptr;
}

TEST_F(Bitmap_test, icon_on_face_takes_the_face_pixels_under_the_icon) {
  // Face 3 x 3, top-down rows of distinct opaque colours; icon 2 x 1: opaque
  // white then transparent.
  Store_top_down(2, 3, 3,
                 {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006,
                  0xFF000007, 0xFF000008, 0xFF000009});
  Store_top_down(3, 2, 1, {0xFFFFFFFF, 0x00000000});
  Target target(3, 3, 0xFF00FF00);
  // Icon 3 goes at (1, 2) on the face stored as 2. Where the icon is transparent, the face pixel
  // at the same coordinates shows: top-down index 2 * 3 + 2 = 8, colour 0xFF000009.
  bitmap_pkg::Draw_icon_on_face(target.dc, 3, 2, 1, 2);
  EXPECT_EQ(target.At(1, 2) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(target.At(2, 2) & 0xFFFFFF, 0x000009u) << "the face's pixel at (2, 2)";
  EXPECT_EQ(target.At(0, 2), 0xFF00FF00u);
}

TEST_F(Bitmap_test, stretches_and_plain_copy) {
  Store_top_down(4, 1, 2, {0xFF0000AA, 0xFF0000BB});  // 1 x 2 vertical strip
  Target target(6, 6, 0xFF000000);
  // The 1 x 2 strip is widened to 4 columns at (1, 1), keeping its height of 2. Column 5 stays
  // black.
  bitmap_pkg::Stretch_horizontal(target.dc, 4, 1, 1, 4);  // 4 wide, 2 high
  for (int32_t x = 1; x < 5; ++x) {
    EXPECT_EQ(target.At(x, 1), 0xFF0000AAu);
    EXPECT_EQ(target.At(x, 2), 0xFF0000BBu);
  }
  EXPECT_EQ(target.At(5, 1), 0xFF000000u);
  // Stretched to 6 rows at (0, 0), the top row keeps AA and the bottom row BB.
  bitmap_pkg::Stretch_vertical(target.dc, 4, 0, 0, 6);  // 1 wide, 6 high
  EXPECT_EQ(target.At(0, 0), 0xFF0000AAu);
  EXPECT_EQ(target.At(0, 5), 0xFF0000BBu);
  // A plain copy at (5, 4), with the top row at y = 4.
  bitmap_pkg::Affiche_bitmap(target.dc, 4, 5, 4);
  EXPECT_EQ(target.At(5, 4), 0xFF0000AAu);
  EXPECT_EQ(target.At(5, 5), 0xFF0000BBu);
}

TEST_F(Bitmap_test, affiche_bitmap_failure_is_logged_and_fatal) {
  Store_top_down(4, 1, 1, {0xFF000000});
  // A DC holding no bitmap makes the copy fail. Affiche_bitmap then logs "Erreur GDI" and throws
  // Fatal_error.
  gdi::Dc* empty = gdi::Create_compatible_dc(nullptr);  // holds no bitmap: the copy fails
  EXPECT_THROW(bitmap_pkg::Affiche_bitmap(empty, 4, 0, 0), common_types::Fatal_error);
  gdi::Delete_dc(empty);
  std::string log = Log();
  EXPECT_NE(log.find("Erreur GDI\tAffiche_bitmap\tcode="), std::string::npos) << log;
}

TEST_F(Bitmap_test, build_background_stretches_the_background_over_the_window_size) {
  Store_top_down(resources_pkg::MAIN_BACKGROUND_ID, 2, 2,
                 {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000});
  bitmap_pkg::Background_dc = gdi::Create_compatible_dc(nullptr);
  // The 2 x 2 MAIN_BACKGROUND picture is stretched over a 703 x 535 section selected into
  // Background_dc. Each corner keeps its source pixel's colour.
  bitmap_pkg::Build_background(703, 535);
  gdi::Bitmap* section = gdi::Get_current_bitmap(bitmap_pkg::Background_dc);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->Width(), 703);
  EXPECT_EQ(section->Height(), 535);
  EXPECT_EQ(section->At(0, 0), 0xFF100000u);
  EXPECT_EQ(section->At(702, 0), 0xFF200000u);
  EXPECT_EQ(section->At(0, 534), 0xFF300000u);
  EXPECT_EQ(section->At(702, 534), 0xFF400000u);
  // The second call selects a new 800-wide section in the place of the first. The test deletes the
  // section and DC itself, then clears the global.
  bitmap_pkg::Build_background(800, 600);  // the previous section is replaced
  EXPECT_EQ(gdi::Get_current_bitmap(bitmap_pkg::Background_dc)->Width(), 800);
  gdi::Delete_object(gdi::Get_current_bitmap(bitmap_pkg::Background_dc));
  gdi::Delete_dc(bitmap_pkg::Background_dc);
  bitmap_pkg::Background_dc = nullptr;
}

}  // namespace
