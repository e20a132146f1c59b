/*
 * Exercises objects_pkg's buttons, faders, texts and displays inside a headless window. SetUp
 * loads a skin, builds the skin background into bitmap_pkg::Background_dc and creates a parent
 * window whose Parent_proc records selected notifications in the file-level received list. Tests
 * create objects, lay them out with Place, which calls Resize_objects, and feed mouse input
 * through headless. Pumping the message loop delivers that input before the test checks object
 * state, the recorded messages and pixels read back through Screen. The gallery helpers draw one
 * object per kind and state, save a PNG and check pixels computed from the stored pictures.
 */
#include "controls/objects_pkg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "controls/bitmap_pkg.h"
#include "core/common_types.h"
#include "platform/window/headless.h"
#include "skinning/skins_pkg.h"
#include "support/log.h"
#include "testlib/headless_fixture.h"
#include "testlib/temp_dir.h"

// fontconfig keeps a few hundred bytes of its configuration past FcFini; the
// leak checker is told about that library only, not about our own allocations.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

using namespace common_types;
using namespace resources_pkg;
using messages::WM_LBUTTONDOWN;
using messages::WM_LBUTTONUP;
using messages::WM_MOUSEMOVE;
using objects_pkg::Ui_object;

// One message that reached Parent_proc, with its two parameters as passed, so tests can check the
// sender's id in p and a point or 0 in q.
struct Received {
  uint32_t msg;
  uintptr_t p;
  intptr_t q;
};
// Shared by Parent_proc and the fixture. SetUp clears it so each test sees only its own messages,
// and some tests clear it again to drop what object creation or layout sent.
std::vector<Received> received;
// When set, Parent_proc throws after recording a click, so a test can see how objects_pkg copes
// with an exception from its parent's handler.
bool throw_on_click = false;

// The test's main window: records what the objects send and paints the skin
// background.
intptr_t Parent_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  // Only these messages are recorded and answered with 0. WM_MOUSEMOVE is not among them, so tests
  // count the presses and releases a display forwards without a stream of moves.
  if (msg == objects_pkg::UI_FADER_MOVED || msg == objects_pkg::UI_BUTTON_CLICKED ||
      msg == objects_pkg::UI_COUNTER_PAINTED || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP ||
      msg == common_types::UI_SHIFT_RELEASED) {
    received.push_back({msg, p, q});
    // The click is recorded before the throw, so a test still sees that it arrived.
    if (throw_on_click && msg == objects_pkg::UI_BUTTON_CLICKED) {
      throw std::runtime_error("click handler failed");
    }
    return 0;
  }
  // Painting copies the top-left of the background DC over the whole client area. Pixels no object
  // covers therefore show the skin background that the pixel tests compare against.
  if (msg == messages::WM_PAINT) {
    gdi::Paint_struct ps;
    gdi::Begin_paint(w, &ps);
    window::Rect r = window::Get_client_rect(w);
    gdi::Bit_blt(ps.dc, 0, 0, r.Width(), r.Height(), bitmap_pkg::Background_dc, 0, 0);
    gdi::End_paint(w, &ps);
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

// Skin picture ids for two frame styles and four button face sets. Check_gallery indexes a
// button's face array by its button state, so each face set lists its pictures in state order.
const objects_pkg::Frame_ids DISPLAY_FRAME = {DISP_CHG_ID, DISP_BH_ID, DISP_CHD_ID, DISP_BD_ID,
                                              DISP_CBD_ID, DISP_BB_ID, DISP_CBG_ID, DISP_BG_ID};
const objects_pkg::Frame_ids THIN_FRAME = {THIN_CHG_ID, THIN_BH_ID, THIN_CHD_ID, THIN_BD_ID,
                                           THIN_CBD_ID, THIN_BB_ID, THIN_CBG_ID, THIN_BG_ID};
const objects_pkg::Face_ids LARGE = {BUTTON_OFF_ID, BUTTON_ON_ID, BUTTON_CLIC_ID, BUTTON_INVAL_ID};
const objects_pkg::Face_ids REC = {BUT_REC_OFF_ID, BUT_REC_ON_ID, BUT_REC_CLIC_ID,
                                   BUT_REC_INVAL_ID};
const objects_pkg::Face_ids MEDIUM = {MOY_BUT_OFF_ID, MOY_BUT_ON_ID, MOY_BUT_CLIC_ID,
                                      MOY_BUT_INVAL_ID};
const objects_pkg::Face_ids SMALL = {PET_BUT_OFF_ID, PET_BUT_ON_ID, PET_BUT_CLIC_ID,
                                     PET_BUT_INVAL_ID};

class Objects_test : public testlib::Headless_test {
 public:
  // The skin and its background are ready before the parent window is created and first painted.
  // The parent is set and the objects class registered before any test creates an object.
  void SetUp() override {
    // Stops SetUp at once if the headless base failed, instead of creating windows on a broken
    // platform.
    ASSERT_NO_FATAL_FAILURE(Headless_test::SetUp());
    received.clear();
    throw_on_click = false;
    Load_skin("default");
    ASSERT_TRUE(window::Register_class("ObjectsTestParent", Parent_proc));
    top = window::Create_window("ObjectsTestParent", "Objects",
                                window::WS_OVERLAPPEDWINDOW | window::WS_VISIBLE, 0, 0, 703, 535,
                                nullptr);
    ASSERT_NE(top, nullptr);
    objects_pkg::Set_parent_window(top);
    objects_pkg::Create_objects_class();
  }
  // Undoes SetUp in reverse: the objects go first, then the pictures they draw from, then the
  // background, then the headless platform.
  void TearDown() override {
    objects_pkg::Reset_for_tests();
    bitmap_pkg::Free_bitmaps();
    Drop_background();
    Headless_test::TearDown();
  }
  // The new background is 800 by 600, larger than the 703 by 535 window, so the blit in
  // Parent_proc never reads past its edge.
  void Load_skin(const std::string& name) {
    ASSERT_TRUE(skins_pkg::Load_skin(name, std::string(VOKAR_SOURCE_DIR) + "/data"));
    // Load_skin is called again by the dark-skin test, so the previous background DC and its
    // bitmap are released before the new one is built.
    Drop_background();
    bitmap_pkg::Background_dc = gdi::Create_compatible_dc(nullptr);
    bitmap_pkg::Build_background(800, 600);
  }
  // The DC's selected bitmap is deleted before the DC itself, and the pointer is cleared, so a
  // second call (TearDown after a reload) does nothing.
  static void Drop_background() {
    if (bitmap_pkg::Background_dc != nullptr) {
      gdi::Delete_object(gdi::Get_current_bitmap(bitmap_pkg::Background_dc));
      gdi::Delete_dc(bitmap_pkg::Background_dc);
      bitmap_pkg::Background_dc = nullptr;
    }
  }
  // Places an object and applies the layout.
  static void Place(Ui_object* o, int32_t x, int32_t y, int32_t width = -1, int32_t height = -1) {
    o->x = x;
    o->y = y;
    if (width >= 0) {
      o->width = width;
    }
    if (height >= 0) {
      o->height = height;
    }
    objects_pkg::Resize_objects();
  }
  // Mouse input at a point of an object, in its own coordinates.
  void Mouse(uint32_t msg, const Ui_object* o, int32_t x, int32_t y) {
    headless::Mouse(top, msg, o->x + x, o->y + y);
    window::Pump_until_idle();
  }
  void Mouse_at(uint32_t msg, int32_t x, int32_t y) {
    headless::Mouse(top, msg, x, y);
    window::Pump_until_idle();
  }
  // Keeps the messages in the order they arrived, so index 0 is the earliest.
  std::vector<Received> Of(uint32_t msg) const {
    std::vector<Received> out;
    for (const Received& r : received) {
      if (r.msg == msg) {
        out.push_back(r);
      }
    }
    return out;
  }
  // All three lifts pass 4 and 4 as the margins that the tests expect before and after the
  // cursor's travel. The lifts run from 0 to 1000, the volume fader from 0 to 65535, and the first
  // flag is true only for the horizontal lift.
  Ui_object* Vertical_lift() {
    return objects_pkg::Create_fader(
        ASCENSEUR_V_ID, false, true, ASC_V_HAUT_ID, ASC_V_CENTRE_ID, ASC_V_BAS_ID,
        {ASC_V_CURS_OFF_ID, ASC_V_CURS_ON_ID, ASC_V_CURS_INVAL_ID}, 0, 1000, 4, 4);
  }
  Ui_object* Horizontal_lift() {
    return objects_pkg::Create_fader(
        ASCENSEUR_H_ID, true, true, ASC_H_GAUCHE_ID, ASC_H_CENTRE_ID, ASC_H_DROITE_ID,
        {ASC_H_CURS_OFF_ID, ASC_H_CURS_ON_ID, ASC_H_CURS_INVAL_ID}, 0, 1000, 4, 4);
  }
  Ui_object* Volume_fader() {
    return objects_pkg::Create_fader(
        FADER_ID, false, false, FADER_FOND_1_ID, FADER_FOND_2_ID, FADER_FOND_3_ID,
        {FADER_CURSEUR_OFF_ID, FADER_CURSEUR_ON_ID, FADER_CURSEUR_OFF_ID}, 0, 65535, 4, 4);
  }
  // The middle of the cursor, in the fader's coordinates.
  static std::pair<int32_t, int32_t> Cursor_centre(const Ui_object* o) {
    return {o->fader.cursor_x + o->fader.cursor_width / 2,
            o->fader.cursor_y + o->fader.cursor_height / 2};
  }
  // Reads the pixel the window's paint target holds at a client point, shifted by the target's
  // origin in the shared surface.
  uint32_t Screen(int32_t x, int32_t y) {
    window::Paint_target t = window::Get_paint_target(top);
    return t.surface->At(t.origin_x + x, t.origin_y + y);
  }
  window::Window* top = nullptr;
};

TEST_F(Objects_test, vertical_lift_top_is_maximum_bottom_is_minimum) {
  Ui_object* lift = Vertical_lift();
  // With height 300 and margins of 4, the cursor travels from y 4 to 300 - 4 - cursor_height.
  Place(lift, 650, 60, -1, 300);
  EXPECT_EQ(lift->content_height, 300);
  objects_pkg::Set_value(ASCENSEUR_V_ID, 1000);
  EXPECT_EQ(lift->fader.cursor_y, 4) << "the maximum at the top, after the start margin";
  objects_pkg::Set_value(ASCENSEUR_V_ID, 500);
  auto [cx, cy] = Cursor_centre(lift);
  Mouse(WM_LBUTTONDOWN, lift, cx, cy);
  EXPECT_EQ(lift->fader.state, objects_pkg::FADER_ON);
  // Dragging 40 pixels above the lift clamps to the maximum. The move to y 400, below its height,
  // clamps to the minimum.
  Mouse(WM_MOUSEMOVE, lift, cx, -40);
  EXPECT_EQ(objects_pkg::Get_value(ASCENSEUR_V_ID), 1000);
  EXPECT_EQ(lift->fader.cursor_y, 4);
  Mouse(WM_MOUSEMOVE, lift, cx, 400);
  EXPECT_EQ(objects_pkg::Get_value(ASCENSEUR_V_ID), 0);
  EXPECT_EQ(lift->fader.cursor_y, 300 - 4 - lift->fader.cursor_height);
  Mouse(WM_LBUTTONUP, lift, cx, 400);
  EXPECT_EQ(lift->fader.state, objects_pkg::FADER_OFF);
  EXPECT_EQ(window::Get_capture(), nullptr);
  // Two UI_FADER_MOVED arrive over the two Set_value calls and two drags. The first names the lift
  // in p and carries 0 in q.
  auto moved = Of(objects_pkg::UI_FADER_MOVED);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].p, ASCENSEUR_V_ID);
  EXPECT_EQ(moved[0].q, 0);
}

TEST_F(Objects_test, horizontal_lift_minimum_shows_at_the_right_and_right_end_is_maximum) {
  Ui_object* lift = Horizontal_lift();
  Place(lift, 100, 480, 400, -1);
  // Set_value places the minimum at the right end: 4 + (9000 - 2000) * span / (9000 - 2000) = 4 +
  // span, which is 400 - 4 - cursor_width.
  objects_pkg::Set_range(ASCENSEUR_H_ID, 2000, 9000);
  objects_pkg::Set_value(ASCENSEUR_H_ID, 2000);
  const int32_t right_end = 400 - 4 - lift->fader.cursor_width;
  EXPECT_EQ(lift->fader.cursor_x, right_end);
  auto [cx, cy] = Cursor_centre(lift);
  Mouse(WM_LBUTTONDOWN, lift, cx, cy);
  // The cursor cannot go further right, so a one-pixel move reads the right end of the track,
  // which a drag maps to the maximum.
  Mouse(WM_MOUSEMOVE, lift, cx + 1, cy);  // still at the right end
  EXPECT_EQ(objects_pkg::Get_value(ASCENSEUR_H_ID), 9000);
  // Dragging maps the left end to the minimum, with the cursor at the start margin of 4.
  Mouse(WM_MOUSEMOVE, lift, -100, cy);
  EXPECT_EQ(objects_pkg::Get_value(ASCENSEUR_H_ID), 2000);
  EXPECT_EQ(lift->fader.cursor_x, 4);
  Mouse(WM_MOUSEMOVE, lift, 500, cy);
  EXPECT_EQ(objects_pkg::Get_value(ASCENSEUR_H_ID), 9000);
  Mouse(WM_LBUTTONUP, lift, 500, cy);
}

// A disabled fader shows its disabled cursor where its value puts it (the
// history lift rests where the start shows it, whatever it browsed), and takes
// no drag: a press would otherwise move a value nobody reads and leave the
// cursor drawn as enabled.
TEST_F(Objects_test, disabled_fader_keeps_its_place_and_takes_no_drag) {
  Ui_object* fader = Volume_fader();
  Place(fader, 15, 15);
  // The maximum sits at the top, after the margin of 4. Disabling keeps it there.
  objects_pkg::Set_value(FADER_ID, 65535);
  EXPECT_EQ(fader->fader.cursor_y, 4);
  objects_pkg::Disable(FADER_ID);
  EXPECT_EQ(fader->fader.cursor_y, 4);
  const int32_t far_end = fader->height - 4 - fader->fader.cursor_height;
  // A disabled fader still follows Set_value, down to the far end for the minimum.
  objects_pkg::Set_value(FADER_ID, 0);
  EXPECT_EQ(fader->fader.cursor_y, far_end);
  objects_pkg::Set_value(FADER_ID, 65535);
  auto [cx, cy] = Cursor_centre(fader);
  // Press, move and release on the disabled cursor must neither report nor change the value, and
  // must leave the disabled state and place as they were.
  Mouse(WM_LBUTTONDOWN, fader, cx, cy);
  Mouse(WM_MOUSEMOVE, fader, cx, cy - 30);
  Mouse(WM_LBUTTONUP, fader, cx, cy - 30);
  EXPECT_TRUE(Of(objects_pkg::UI_FADER_MOVED).empty());
  EXPECT_EQ(objects_pkg::Get_value(FADER_ID), 65535);
  EXPECT_EQ(fader->fader.state, objects_pkg::FADER_INVAL);
  EXPECT_EQ(fader->fader.cursor_y, 4);
  // Disabled in the middle of a drag: the drag ends there, the capture goes and
  // the fader stays disabled.
  objects_pkg::Enable(FADER_ID);
  auto [ex, ey] = Cursor_centre(fader);
  Mouse(WM_LBUTTONDOWN, fader, ex, ey);
  ASSERT_EQ(fader->fader.state, objects_pkg::FADER_ON);
  // Disabling during a drag must end the drag, so the following move and release report nothing
  // and the capture is gone.
  objects_pkg::Disable(FADER_ID);
  Mouse(WM_MOUSEMOVE, fader, ex, ey + 20);
  Mouse(WM_LBUTTONUP, fader, ex, ey + 20);
  EXPECT_TRUE(Of(objects_pkg::UI_FADER_MOVED).empty());
  EXPECT_EQ(fader->fader.state, objects_pkg::FADER_INVAL);
  EXPECT_EQ(window::Get_capture(), nullptr);
}

// After a resize the cursor stands where the value puts it on the new track,
// where a press grabs it.
TEST_F(Objects_test, resized_lifts_place_their_cursor_for_their_value) {
  Ui_object* v = Vertical_lift();
  Ui_object* h = Horizontal_lift();
  Place(v, 650, 60, -1, 300);
  Place(h, 100, 480, 300, -1);
  objects_pkg::Set_value(ASCENSEUR_V_ID, 250);
  objects_pkg::Set_value(ASCENSEUR_H_ID, 250);
  // The sizes are changed directly and laid out again. The cursors must be recomputed from value
  // 250 on the longer tracks.
  v->height = 500;
  h->width = 520;
  objects_pkg::Resize_objects();
  window::Pump_until_idle();
  const int32_t ch = v->fader.cursor_height, cw = h->fader.cursor_width;
  // Counted from the maximum: with a cursor 20 high this would be 4 + 750 * 472 / 1000 = 358, the
  // division rounding down.
  EXPECT_EQ(v->fader.cursor_y, 4 + (1000 - 250) * (500 - 8 - ch) / 1000);
  EXPECT_EQ(h->fader.cursor_x, 4 + (1000 - 250) * (520 - 8 - cw) / 1000);
  // A press on the cursor where it is drawn now grabs it.
  auto [cx, cy] = Cursor_centre(v);
  Mouse(WM_LBUTTONDOWN, v, cx, cy);
  EXPECT_EQ(v->fader.state, objects_pkg::FADER_ON);
  Mouse(WM_LBUTTONUP, v, cx, cy);
  // A press and a release with no move leave the value where it was.
  EXPECT_EQ(objects_pkg::Get_value(ASCENSEUR_V_ID), 250);
}

TEST_F(Objects_test, empty_range_or_no_travel_never_divides_by_zero) {
  Ui_object* lift = Horizontal_lift();
  Place(lift, 100, 480, 300, -1);
  // Frozen view with no sung point: oldest time = newest time.
  objects_pkg::Set_range(ASCENSEUR_H_ID, 5000, 5000);
  objects_pkg::Set_value(ASCENSEUR_H_ID, 5000);
  EXPECT_EQ(lift->fader.cursor_x, 4) << "cursor at the start";
  auto [cx, cy] = Cursor_centre(lift);
  Mouse(WM_LBUTTONDOWN, lift, cx, cy);
  Mouse(WM_MOUSEMOVE, lift, cx + 50, cy);
  EXPECT_EQ(objects_pkg::Get_value(ASCENSEUR_H_ID), 5000);
  Mouse(WM_LBUTTONUP, lift, cx + 50, cy);
  // A track just as long as the cursor between the margins: a span of 0 pixels.
  objects_pkg::Set_range(ASCENSEUR_H_ID, 0, 100);
  // Track width 8 + cursor_width leaves 0 pixels of travel between the margins.
  Place(lift, 100, 480, 8 + lift->fader.cursor_width, -1);
  objects_pkg::Set_value(ASCENSEUR_H_ID, 60);
  EXPECT_EQ(lift->fader.cursor_x, 4);
  auto [dx, dy] = Cursor_centre(lift);
  Mouse(WM_LBUTTONDOWN, lift, dx, dy);
  Mouse(WM_MOUSEMOVE, lift, dx + 5, dy);
  // With no travel, any drag reads the minimum, and any value puts the cursor at the start.
  EXPECT_EQ(objects_pkg::Get_value(ASCENSEUR_H_ID), 0) << "the minimum";
  Mouse(WM_LBUTTONUP, lift, dx + 5, dy);
  // Shorter than the cursor: still no division and the cursor at the start.
  Place(lift, 100, 480, 10, -1);
  objects_pkg::Set_value(ASCENSEUR_H_ID, 60);
  EXPECT_EQ(lift->fader.cursor_x, 4);
}

TEST_F(Objects_test, fit_text_keeps_the_longest_beginning_that_fits_with_an_ellipsis) {
  gdi::Font* font = gdi::Create_font(14, 400, "Times");
  // Width of a text in pixels in this font, the measure Fit_text must respect.
  const auto width = [&](const std::string& text) { return gdi::Font_text_extent(font, text).cx; };
  const std::string name = "New York Girls - a sea shanty.kar";
  struct Case {
    std::string text;
    int32_t width;
  };
  // The cases are an exact fit, one pixel short, the exact width of a known shortened form, one
  // pixel below the shortest shortened form, a text of multi-byte UTF-8 characters in 40 pixels,
  // and 2 pixels, where even the ellipsis cannot fit.
  const Case cases[] = {
      {name, width(name)},
      {name, width(name) - 1},
      {name, width("New York Girls...")},
      {name, width("New...") - 1},
      {"\xC3\xA9t\xC3\xA9 \xC3\xA0 Paris.kar", 40},
      {name, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    const std::string fitted = objects_pkg::Fit_text(font, c.text, c.width);
    // Whatever the case, the result never exceeds the width.
    EXPECT_LE(width(fitted), c.width);
    if (width(c.text) <= c.width) {
      EXPECT_EQ(fitted, c.text);
      continue;
    }
    // An empty result is allowed only when the ellipsis alone is wider than the space.
    if (fitted.empty()) {
      EXPECT_GT(width("..."), c.width);
      continue;
    }
    ASSERT_GE(fitted.size(), 3u);
    ASSERT_EQ(fitted.substr(fitted.size() - 3), "...");
    const std::string head = fitted.substr(0, fitted.size() - 3);
    ASSERT_EQ(c.text.compare(0, head.size(), head), 0) << "a beginning of the text";
    // Spaces before the ellipsis are dropped, so the kept beginning never ends in one.
    EXPECT_NE(head.back(), ' ');
    // The byte after the kept part is not a UTF-8 continuation byte (10xxxxxx), so no character is
    // cut in half.
    EXPECT_NE(static_cast<unsigned char>(c.text[head.size()]) & 0xC0, 0x80u)
        << "ends between whole characters";
    // One more character would not fit.
    size_t next = head.size() + 1;
    while (next < c.text.size() && (static_cast<unsigned char>(c.text[next]) & 0xC0) == 0x80) {
      ++next;
    }
    const std::string longer = c.text.substr(0, next);
    // When that extra character is a space the fit would drop it anyway, so no bound is checked
    // for it.
    if (longer.back() != ' ') {
      EXPECT_GT(width(longer + "..."), c.width) << longer;
    }
  }
  // At exactly the width of "New York Girls..." the result is that text itself, not a shorter one.
  EXPECT_EQ(objects_pkg::Fit_text(font, name, width("New York Girls...")), "New York Girls...");
  gdi::Delete_object(font);
}

// A text that shortens with an ellipsis shows, when too long, exactly what
// its fitted form shows, and follows a resize.
TEST_F(Objects_test, a_long_file_name_ends_with_an_ellipsis_inside_its_frame) {
  gdi::Brush cream{gdi::RGB(250, 246, 234)};
  gdi::Font* font = gdi::Create_font(14, 400, "Times");
  const std::string name = "New York Girls - traditional sea shanty (karaoke version).kar";
  // For Create_text, 120 by 18 is the content size and 128 the capacity;
  // set_text_keeps_at_most_the_capacity shows the same order.
  Ui_object* long_one = objects_pkg::Create_text(NOM_FIC_ID, true, DISPLAY_FRAME, 120, 18, 128,
                                                 font, 0, &cream, objects_pkg::GAUCHE);
  // Only the first text shortens itself. The second is given the already fitted text, so the two
  // must paint the same pixels.
  objects_pkg::Set_ellipsis(NOM_FIC_ID);
  Ui_object* fitted = objects_pkg::Create_text(PITCH_ID, true, DISPLAY_FRAME, 120, 18, 128, font, 0,
                                               &cream, objects_pkg::GAUCHE);
  Place(long_one, 20, 20);
  Place(fitted, 20, 60);
  for (int32_t content : {120, 200}) {
    SCOPED_TRACE(content);
    // The frame stands on both sides: with a frame of 4 the widths are 128 and 208.
    long_one->width = fitted->width = content + 2 * long_one->frame_left;
    objects_pkg::Resize_objects();
    // The content width is set after the layout, so both texts work in exactly the width the test
    // passes to Fit_text.
    long_one->content_width = fitted->content_width = content;
    objects_pkg::Set_text(NOM_FIC_ID, name);
    objects_pkg::Set_text(PITCH_ID, objects_pkg::Fit_text(font, name, content));
    window::Pump_until_idle();
    int32_t ink = 0;
    for (int32_t y = 0; y < long_one->height; ++y) {
      for (int32_t x = 0; x < long_one->width; ++x) {
        // Every pixel, frame included, must match between the two texts 40 rows apart.
        ASSERT_EQ(Screen(20 + x, 20 + y), Screen(20 + x, 60 + y)) << x << "," << y;
        const bool inside = x >= long_one->frame_left && x < long_one->frame_left + content &&
                            y >= long_one->frame_top && y < long_one->height - long_one->frame_top;
        // Counts pixels with a low byte under 0x80 inside the content. More than 20 shows that
        // text was drawn, not just an empty frame.
        ink += inside && (Screen(20 + x, 20 + y) & 0xFF) < 0x80;
      }
    }
    EXPECT_GT(ink, 20);
  }
  gdi::Delete_object(font);
}

TEST_F(Objects_test, press_elsewhere_then_release_over_a_button_is_one_click) {
  // With no font and zero offsets, the button takes its size from its face picture, 60 by 40.
  Ui_object* button = objects_pkg::Create_button(SORTIE_ID, LARGE, "Exit", nullptr, 0, 0, 0);
  Place(button, 300, 200);
  EXPECT_EQ(button->width, 60);
  EXPECT_EQ(button->height, 40);
  // The press lands on the background, yet moving over the button must still show hover and take
  // the capture. The release over it then counts as one click.
  Mouse_at(WM_LBUTTONDOWN, 100, 100);  // on the background
  Mouse_at(WM_MOUSEMOVE, 200, 210);
  Mouse(WM_MOUSEMOVE, button, 10, 10);
  EXPECT_EQ(button->button.state, objects_pkg::BUT_ON);
  EXPECT_EQ(window::Get_capture(), button->window);
  Mouse(WM_LBUTTONUP, button, 12, 10);
  auto clicks = Of(objects_pkg::UI_BUTTON_CLICKED);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].p, SORTIE_ID);
  EXPECT_EQ(button->button.state, objects_pkg::BUT_OFF);
  // Leaving a hovered button gives up the capture and the hover.
  Mouse(WM_MOUSEMOVE, button, 10, 10);
  Mouse(WM_MOUSEMOVE, button, 100, 10);
  EXPECT_EQ(button->button.state, objects_pkg::BUT_OFF);
  EXPECT_EQ(window::Get_capture(), nullptr);
}

// A button disabled while the pointer rests on it after its click (a key
// shortcut can do that) used to keep the capture and eat every later click.
TEST_F(Objects_test, a_hovered_button_disabled_lets_the_next_click_go_elsewhere) {
  Ui_object* exit = objects_pkg::Create_button(SORTIE_ID, LARGE, "Exit", nullptr, 0, 0, 0);
  Ui_object* help = objects_pkg::Create_button(AIDE_ID, LARGE, "Help", nullptr, 0, 0, 0);
  Place(exit, 100, 200);
  Place(help, 300, 200);
  // After the click the pointer rests on Exit, so Exit keeps the capture.
  Mouse(WM_MOUSEMOVE, exit, 10, 10);
  Mouse(WM_LBUTTONDOWN, exit, 10, 10);
  Mouse(WM_LBUTTONUP, exit, 10, 10);
  ASSERT_EQ(window::Get_capture(), exit->window);
  // Disable must give up that capture, or the queued input below would all go to Exit.
  objects_pkg::Disable(SORTIE_ID);
  EXPECT_EQ(window::Get_capture(), nullptr);
  EXPECT_EQ(exit->button.state, objects_pkg::BUT_INVAL);
  // The three messages are queued before any pumping, so Help must get them as one burst.
  for (uint32_t msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
    headless::Mouse(top, msg, help->x + 10, help->y + 10);
  }
  window::Pump_until_idle();
  auto clicks = Of(objects_pkg::UI_BUTTON_CLICKED);
  // Two clicks: the one on Exit before it was disabled, then Help's.
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].p, AIDE_ID);
}

TEST_F(Objects_test, after_a_click_one_move_to_another_button_lets_it_take_the_next_click) {
  Ui_object* exit = objects_pkg::Create_button(SORTIE_ID, LARGE, "Exit", nullptr, 0, 0, 0);
  Ui_object* help = objects_pkg::Create_button(AIDE_ID, LARGE, "Help", nullptr, 0, 0, 0);
  Place(exit, 100, 200);
  Place(help, 300, 200);
  // A user's click, queued as one burst the way a quick hand gives it.
  auto burst = [this](const Ui_object* o) {
    for (uint32_t msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
      headless::Mouse(top, msg, o->x + 10, o->y + 10);
    }
    window::Pump_until_idle();
  };
  // In the second burst, its first move must hand the capture from Exit to Help, or Exit would
  // swallow Help's click.
  burst(exit);
  burst(help);
  auto clicks = Of(objects_pkg::UI_BUTTON_CLICKED);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].p, SORTIE_ID);
  EXPECT_EQ(clicks[1].p, AIDE_ID);
}

TEST_F(Objects_test, disabled_button_ignores_press_and_release_but_repaints_on_press) {
  Ui_object* button = objects_pkg::Create_button(PARAM_ID, LARGE, "Param.", nullptr, 0, 0, 0);
  Place(button, 300, 200);
  objects_pkg::Disable(PARAM_ID);
  EXPECT_FALSE(objects_pkg::Is_enabled(PARAM_ID));
  window::Pump_until_idle();
  // A pixel near the top middle of the disabled face, above the caption.
  const uint32_t face = Screen(300 + 30, 200 + 3);
  // Paint over the button; a press must bring its disabled face back.
  gdi::Brush marker{gdi::RGB(255, 0, 255)};
  // Magenta is drawn straight into the button's window DC. Only a repaint by the button can bring
  // its face back.
  gdi::Fill_rect(button->window_dc, {0, 0, 60, 40}, &marker);
  ASSERT_NE(Screen(300 + 30, 200 + 3), face);
  Mouse(WM_LBUTTONDOWN, button, 30, 20);
  EXPECT_EQ(Screen(300 + 30, 200 + 3), face);
  EXPECT_EQ(button->button.state, objects_pkg::BUT_INVAL);
  Mouse(WM_LBUTTONUP, button, 30, 20);
  EXPECT_TRUE(Of(objects_pkg::UI_BUTTON_CLICKED).empty());
  EXPECT_EQ(button->button.state, objects_pkg::BUT_INVAL);
  objects_pkg::Enable(PARAM_ID);
  EXPECT_TRUE(objects_pkg::Is_enabled(PARAM_ID));
}

TEST_F(Objects_test, button_face_is_composited_over_the_background) {
  Ui_object* button = objects_pkg::Create_button(AIDE_ID, LARGE, "Help", nullptr, 0, 0, 0);
  Place(button, 300, 200);
  window::Pump_until_idle();
  const bitmap_pkg::Bitmap_node* face = bitmap_pkg::Find_bitmap(BUTTON_OFF_ID);
  // The first stored background pixel is taken as the colour under the button.
  const uint32_t background = bitmap_pkg::Find_bitmap(MAIN_BACKGROUND_ID)->pixels[0];
  for (auto [x, y] : {std::pair{0, 0}, {30, 2}, {59, 39}, {2, 20}}) {
    // Pictures are stored bottom-up: (x, y) from the top of a 60 by 40 face is index (39 - y) * 60
    // + x, so (0, 0) reads 2340.
    const uint32_t picture = face->pixels[(40 - 1 - y) * 60 + x];
    // Only the colour bytes are compared, since the screen's top byte is not part of the check.
    EXPECT_EQ(Screen(300 + x, 200 + y) & 0xFFFFFF,
              bitmap_pkg::Blend_pixel(picture, background) & 0xFFFFFF)
        << x << "," << y;
  }
}

// The pixel of a stored picture at (x, y) counted from its top-left corner.
uint32_t Picture_pixel(uint8_t id, int32_t x, int32_t y) {
  const bitmap_pkg::Bitmap_node* node = bitmap_pkg::Find_bitmap(id);
  // The general bottom-up lookup: in a 4 by 4 picture, row 0 from the top is stored row 3.
  return node->pixels[(node->header.height - 1 - y) * node->header.width + x];
}

TEST_F(Objects_test, frame_corners_blend_with_the_background_and_borders_are_copied) {
  gdi::Brush cream{gdi::RGB(255, 250, 230)};
  // Content 78 by 22 inside a frame 4 wide on each side gives 86 by 30.
  Ui_object* text = objects_pkg::Create_text(PITCH_ID, true, DISPLAY_FRAME, 78, 22, 7, nullptr, 0,
                                             &cream, objects_pkg::DROITE);
  Place(text, 200, 100);
  window::Pump_until_idle();
  const uint32_t background = bitmap_pkg::Find_bitmap(MAIN_BACKGROUND_ID)->pixels[0];
  const int32_t w = text->width, h = text->height;  // 86 x 30
  struct Probe {
    int32_t x, y;
    uint32_t expected;
  } probes[] = {
      {0, 0, bitmap_pkg::Blend_pixel(Picture_pixel(DISP_CHG_ID, 0, 0), background)},
      {w - 1, h - 1, bitmap_pkg::Blend_pixel(Picture_pixel(DISP_CBD_ID, 3, 3), background)},
      {w - 4, 0, bitmap_pkg::Blend_pixel(Picture_pixel(DISP_CHD_ID, 0, 0), background)},
      // Borders are opaque copies of their strip, whatever its alpha.
      {40, 0, Picture_pixel(DISP_BH_ID, 0, 0)},
      {40, h - 2, Picture_pixel(DISP_BB_ID, 0, 2)},
      {1, 15, Picture_pixel(DISP_BG_ID, 1, 0)},
      {w - 1, 15, Picture_pixel(DISP_BD_ID, 3, 0)},
      // The content is filled with the brush.
      {4, 4, gdi::Pixel_of(gdi::RGB(255, 250, 230))},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(Screen(200 + p.x, 100 + p.y) & 0xFFFFFF, p.expected & 0xFFFFFF) << p.x << "," << p.y;
  }
}

TEST_F(Objects_test, text_without_a_brush_stands_on_the_skin_background) {
  Ui_object* label = objects_pkg::Create_text(FREQ_ID, false, DISPLAY_FRAME, 35, 22, 2, nullptr, 0,
                                              nullptr, objects_pkg::GAUCHE);
  Place(label, 400, 30);
  gdi::Brush marker{gdi::RGB(255, 0, 255)};
  // Magenta covers the whole 35 by 22 label, which has no frame. Set_text must repaint its last
  // pixel from the skin background.
  gdi::Fill_rect(label->window_dc, {0, 0, 35, 22}, &marker);
  objects_pkg::Set_text(FREQ_ID, "Hz");
  const uint32_t background = bitmap_pkg::Find_bitmap(MAIN_BACKGROUND_ID)->pixels[0];
  EXPECT_EQ(Screen(400 + 34, 30 + 21) & 0xFFFFFF, background & 0xFFFFFF);
}

TEST_F(Objects_test, fader_draws_its_cursor_of_the_current_state_over_the_track) {
  Ui_object* fader = Volume_fader();
  Place(fader, 15, 15);
  // The sizes come from the default skin's pictures. The 12-wide cursor is centred: (20 - 12) / 2
  // = 4.
  EXPECT_EQ(fader->width, 20);
  EXPECT_EQ(fader->height, 10 + 10 + 90);
  EXPECT_EQ(fader->fader.cursor_x, (20 - 12) / 2);
  objects_pkg::Set_value(FADER_ID, 32768);
  window::Pump_until_idle();
  const int32_t cx = fader->fader.cursor_x, cy = fader->fader.cursor_y;
  // The middle of the knob is opaque: the screen shows the picture itself.
  ASSERT_EQ(Picture_pixel(FADER_CURSEUR_OFF_ID, 2, 2) >> 24, 255u);
  EXPECT_EQ(Screen(15 + cx + 2, 15 + cy + 2) & 0xFFFFFF,
            Picture_pixel(FADER_CURSEUR_OFF_ID, 2, 2) & 0xFFFFFF);
  auto [mx, my] = Cursor_centre(fader);
  // A press switches to the pressed cursor picture at the same place, without moving it.
  Mouse(WM_LBUTTONDOWN, fader, mx, my);
  EXPECT_EQ(Screen(15 + cx + 2, 15 + cy + 2) & 0xFFFFFF,
            Picture_pixel(FADER_CURSEUR_ON_ID, 2, 2) & 0xFFFFFF);
  Mouse(WM_LBUTTONUP, fader, mx, my);
  // Far from the cursor the track's start cap shows over the background.
  const uint32_t background = bitmap_pkg::Find_bitmap(MAIN_BACKGROUND_ID)->pixels[0];
  // The fader's top-left pixel belongs to its start cap, blended over the background.
  EXPECT_EQ(Screen(15 + 0, 15 + 0) & 0xFFFFFF,
            bitmap_pkg::Blend_pixel(Picture_pixel(FADER_FOND_1_ID, 0, 0), background) & 0xFFFFFF);
}

TEST_F(Objects_test, icon_is_centred_and_shifted_by_the_offset) {
  Ui_object* plus = objects_pkg::Create_icon_button(ZOOM_PLUS_ID, SMALL, BMAP_PLUS_ID, 1, 2);
  // The label rect is the offset plus the centring gap: 1 + (20 - 9) / 2 = 6 and 2 + 5 = 7.
  EXPECT_EQ(plus->button.label_rect.left, 1 + (20 - 9) / 2);
  EXPECT_EQ(plus->button.label_rect.top, 2 + (20 - 9) / 2);
  // A face the skin does not have gives a 0 x 0 button.
  bitmap_pkg::Free_bitmaps();
  Ui_object* none = objects_pkg::Create_icon_button(ZOOM_MOINS_ID, SMALL, BMAP_MOINS_ID, 0, 0);
  EXPECT_EQ(none->width, 0);
  EXPECT_EQ(none->height, 0);
}

TEST_F(Objects_test, set_text_keeps_at_most_the_capacity) {
  Ui_object* text = objects_pkg::Create_text(NOM_ID, true, DISPLAY_FRAME, 85, 45, 4, nullptr, 0,
                                             nullptr, objects_pkg::DROITE);
  EXPECT_EQ(text->frame_left, 4);
  // DISPLAY_FRAME adds 4 on each side: 85 + 8 by 45 + 8.
  EXPECT_EQ(text->width, 85 + 8);
  EXPECT_EQ(text->height, 45 + 8);
  // The capacity is 4, so ten characters are cut to the first four.
  objects_pkg::Set_text(NOM_ID, "ABCDEFGHIJ");
  EXPECT_EQ(text->text.length, 4);
  EXPECT_EQ(text->text.buffer, "ABCD");
  objects_pkg::Set_text(NOM_ID, "Z");
  EXPECT_EQ(text->text.length, 1);
  // Only the first byte is checked: the rule covers the first length bytes, not what lies past
  // them.
  EXPECT_EQ(text->text.buffer.substr(0, 1), "Z");
}

TEST_F(Objects_test, leaving_the_score_with_the_button_held_releases_it) {
  gdi::Brush white{gdi::RGB(255, 255, 255)};
  Ui_object* score =
      objects_pkg::Create_display(SCORE_ID, true, DISPLAY_FRAME, 300, 200, &white, true);
  Place(score, 20, 60);
  // Hovering a display takes the capture, so it keeps seeing the pointer until it leaves.
  Mouse(WM_MOUSEMOVE, score, 50, 50);
  EXPECT_EQ(window::Get_capture(), score->window);
  Mouse(WM_LBUTTONDOWN, score, 50, 50);
  auto downs = Of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].p, SCORE_ID);
  // The press is forwarded with the display's id and the point relative to the object.
  EXPECT_EQ(downs[0].q, messages::Make_point(50, 50));
  // Leaving with the button held makes the display send the parent a release with 0 in q and give
  // up the capture.
  Mouse(WM_MOUSEMOVE, score, 400, 50);
  auto ups = Of(WM_LBUTTONUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].p, SCORE_ID);
  EXPECT_EQ(ups[0].q, 0);
  EXPECT_EQ(window::Get_capture(), nullptr);
}

// A release over a display tells whether Shift was held (the measure strip
// marks a passage with it); the press is forwarded alike either way.
TEST_F(Objects_test, a_display_tells_a_release_with_shift_apart) {
  gdi::Brush white{gdi::RGB(255, 255, 255)};
  Ui_object* strip =
      objects_pkg::Create_display(MESURES_ID, true, DISPLAY_FRAME, 300, 18, &white, true);
  Place(strip, 20, 300);
  struct Case {
    uintptr_t keys;
    uint32_t release;
  };
  for (const Case& c :
       {Case{0, WM_LBUTTONUP}, Case{messages::MK_SHIFT, common_types::UI_SHIFT_RELEASED},
        Case{messages::MK_SHIFT | messages::MK_LBUTTON, common_types::UI_SHIFT_RELEASED}}) {
    received.clear();
    for (uint32_t msg : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
      // Input_mouse passes the key flags with each message, and each message is pumped on its own.
      window::Input_mouse(top, msg, strip->x + 40, strip->y + 9, c.keys);
      window::Pump_until_idle();
    }
    ASSERT_EQ(received.size(), 2u) << c.keys;
    EXPECT_EQ(received[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(received[1].msg, c.release) << c.keys;
    EXPECT_EQ(received[1].p, MESURES_ID);
    // The release carries the same point as the press.
    EXPECT_EQ(received[1].q, received[0].q);
  }
}

TEST_F(Objects_test, resized_display_gets_a_bitmap_of_the_new_size_filled_with_its_background) {
  gdi::Brush white{gdi::RGB(255, 255, 255)};
  Ui_object* score =
      objects_pkg::Create_display(SCORE_ID, true, DISPLAY_FRAME, 300, 200, &white, true);
  gdi::Brush red{gdi::RGB(255, 0, 0)};
  // Red is drawn into the old bitmap. After the resize, the new bitmap must be all white from the
  // display's brush, with no red left.
  gdi::Fill_rect(score->memory_dc, {0, 0, 300, 200}, &red);
  Place(score, 15, 60, 500, 330);
  // The frame of 4 on each side leaves 500 - 8 by 330 - 8.
  EXPECT_EQ(score->content_width, 492);
  EXPECT_EQ(score->content_height, 322);
  gdi::Bitmap* bitmap = gdi::Get_current_bitmap(score->memory_dc);
  // The resized bitmap is the one selected into the display's DC, so drawing there lands in it.
  ASSERT_EQ(bitmap, score->bitmap);
  EXPECT_EQ(bitmap->Width(), 492);
  EXPECT_EQ(bitmap->Height(), 322);
  for (auto [x, y] : {std::pair{0, 0}, {491, 321}, {100, 100}}) {
    EXPECT_EQ(bitmap->At(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
  }
  // A display that is not resizable keeps its bitmap.
  Ui_object* volume =
      objects_pkg::Create_display(VOLUME_ID, true, DISPLAY_FRAME, 18, 100, &red, false);
  gdi::Bitmap* before = volume->bitmap;
  Place(volume, 40, 15);
  // The last argument of Create_display is false here, and after layout the display keeps its very
  // same bitmap.
  EXPECT_EQ(volume->bitmap, before);
}

TEST_F(Objects_test, counter_paint_is_reported) {
  gdi::Brush black{gdi::RGB(0, 0, 0)};
  objects_pkg::Create_display(COMPTEUR_ID, true, DISPLAY_FRAME, 83, 62, &black, false);
  objects_pkg::Create_display(VOLUME_ID, true, DISPLAY_FRAME, 18, 100, &black, false);
  received.clear();
  // Repainting the whole parent paints every object. The first counter report must name the
  // counter, so the volume display beside it reports none before it.
  window::Invalidate(top);
  window::Pump_until_idle();
  auto painted = Of(objects_pkg::UI_COUNTER_PAINTED);
  ASSERT_GE(painted.size(), 1u);
  EXPECT_EQ(painted[0].p, COMPTEUR_ID);
}

TEST_F(Objects_test, an_error_in_a_handler_is_logged_boxed_and_survived) {
  objects_pkg::Create_button(SORTIE_ID, LARGE, "Exit", nullptr, 0, 0, 0);
  Ui_object* button = objects_pkg::Get_object(SORTIE_ID);
  throw_on_click = true;
  // The throw in Parent_proc happens while the button handles the release. It must be logged,
  // shown once in a box, and leave the button's window alive.
  Mouse(WM_MOUSEMOVE, button, 5, 5);
  Mouse(WM_LBUTTONDOWN, button, 5, 5);
  Mouse(WM_LBUTTONUP, button, 5, 5);
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, "Error !");
  EXPECT_EQ(journal[0].text, "Fatal error ! Please read the file 'log.txt'.");
  EXPECT_NE(Log().find("click handler failed"), std::string::npos);
  EXPECT_TRUE(window::Is_window(button->window));
}

TEST_F(Objects_test, class_registered_twice_is_fatal_with_its_box) {
  // SetUp has already registered the class, so this second registration must fail, throw
  // Fatal_error and show one box.
  EXPECT_THROW(objects_pkg::Create_objects_class(), common_types::Fatal_error);
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, "Error in the class creation");
  EXPECT_EQ(journal[0].text.rfind("Error creating class Objects, code=", 0), 0u);
}

TEST_F(Objects_test, operations_on_a_wrong_or_missing_id_are_programming_errors) {
  objects_pkg::Create_button(SORTIE_ID, LARGE, "Exit", nullptr, 0, 0, 0);
  // A value on a button and text or a redraw for ids with no object all throw. Get_object only
  // answers null.
  EXPECT_THROW(objects_pkg::Set_value(SORTIE_ID, 3), common_types::Fatal_error);
  EXPECT_THROW(objects_pkg::Set_text(PITCH_ID, "x"), common_types::Fatal_error);
  EXPECT_THROW(objects_pkg::Redraw_object(TEXTE_ID), common_types::Fatal_error);
  EXPECT_EQ(objects_pkg::Get_object(TEXTE_ID), nullptr);
}

// One object of each kind in each state, in a skin; written as a PNG in the
// build folder for a person to look at, and checked at a few computed pixels.
void Snapshot_gallery(Objects_test* test, window::Window* top, const std::string& name) {
  using namespace objects_pkg;
  const auto& skin = skins_pkg::Skin_settings();
  struct Family {
    const Face_ids* faces;
    Object_id id;
    const char* label;
  };
  // Two face sets times four states make 8 buttons.
  const Family families[] = {{&LARGE, SORTIE_ID, "Exit"}, {&REC, REC_ID, "REC."}};
  int32_t y = 20;
  for (const Family& f : families) {
    for (int s = 0; s < 4; ++s) {
      Ui_object* b =
          Create_button(f.id, *f.faces, f.label, skin.Button_font, skin.Button_text_colour,
                        skin.Large_button_offset.x, skin.Large_button_offset.y);
      // States are written directly, with no input, so each object shows state 0 to 3 as created.
      b->x = 20 + s * 70, b->y = y;
      b->button.state = static_cast<Button_state>(s);
    }
    y += 50;
  }
  const uint8_t icons[] = {BMAP_LOAD_ID, BMAP_PLAY_ID, BMAP_PAUSE_ID, BMAP_STOP_ID};
  // Several objects share one id here. The checks walk the object list rather than look up each
  // id.
  for (int s = 0; s < 4; ++s) {
    Ui_object* b = Create_icon_button(PLAY_ID, MEDIUM, icons[s], skin.Medium_button_offset.x,
                                      skin.Medium_button_offset.y);
    b->x = 20 + s * 40, b->y = y;
    b->button.state = static_cast<Button_state>(s);
  }
  const uint8_t small_icons[] = {BMAP_PLUS_ID, BMAP_MOINS_ID, BMAP_TRI_HAUT_ID, BMAP_TRI_BAS_ID};
  for (int s = 0; s < 4; ++s) {
    Ui_object* b = Create_icon_button(ZOOM_PLUS_ID, SMALL, small_icons[s],
                                      skin.Small_button_offset.x, skin.Small_button_offset.y);
    b->x = 190 + s * 28, b->y = y + 5;
    b->button.state = static_cast<Button_state>(s);
  }
  y += 45;
  const uint8_t side_icons[] = {BMAP_TRI_GAUCHE_ID, BMAP_TRI_DROITE_ID, VOYANT_REC_ID};
  // The side icons keep the state they were created with.
  for (int s = 0; s < 3; ++s) {
    Ui_object* b = Create_icon_button(HORIZ_PLUS_ID, SMALL, side_icons[s], 0, 0);
    b->x = 20 + s * 28, b->y = y;
  }
  y += 35;
  // Three faders of each type in states 0 to 2. Their values are written directly, so their
  // cursors are placed later, by the loop after the layout.
  for (int s = 0; s < 3; ++s) {
    Ui_object* v = test->Volume_fader();
    v->x = 320 + s * 30, v->y = 20;
    v->fader.state = static_cast<Fader_state>(s);
    v->fader.value = 40000;
    Ui_object* h = test->Horizontal_lift();
    h->x = 20, h->y = y + s * 24, h->width = 260;
    h->fader.state = static_cast<Fader_state>(s);
    h->fader.value = 300;
    Ui_object* l = test->Vertical_lift();
    l->x = 420 + s * 24, l->y = 20, l->height = 200;
    l->fader.state = static_cast<Fader_state>(s);
    l->fader.value = 700;
  }
  // Static, because the text and display objects keep these brush pointers after this function
  // returns, and Ink_columns reads them then.
  static gdi::Brush cream{gdi::RGB(255, 250, 230)};
  static gdi::Brush white{gdi::RGB(255, 255, 255)};
  gdi::Font* font = gdi::Create_font(24, 700, "Times");
  Ui_object* t1 = Create_text(PITCH_ID, true, DISPLAY_FRAME, 78, 22, 7, font, 0, &cream, DROITE);
  t1->x = 520, t1->y = 20;
  Ui_object* t2 = Create_text(LAB_TRANS_ID, true, THIN_FRAME, 28, 24, 3, font, 0, &cream, CENTRE);
  t2->x = 520, t2->y = 60;
  Ui_object* t3 = Create_text(FREQ_ID, false, DISPLAY_FRAME, 35, 22, 2, skin.Label_font,
                              skin.Label_text_colour, nullptr, GAUCHE);
  t3->x = 560, t3->y = 60;
  Ui_object* d = Create_display(SCORE_ID, true, DISPLAY_FRAME, 200, 90, &white, false);
  d->x = 300, d->y = 250;
  // Lays out every object after its position and size were written by hand.
  Resize_objects();
  // Faders are resizable here only for the lifts; place their cursors from the values.
  for (Ui_object* o = Get_object(FADER_ID); o != nullptr; o = o->next) {
    if (o->kind == FADER) {
      const int32_t p = Cursor_position(*o);
      (o->fader.horizontal ? o->fader.cursor_x : o->fader.cursor_y) = p;
    }
  }
  Set_text(PITCH_ID, "440.0");
  Set_text(LAB_TRANS_ID, "-2");
  Set_text(FREQ_ID, "Hz");
  gdi::Brush blue{gdi::RGB(40, 90, 200)};
  // A blue bar across rows 30 to 33 of the display's picture. RGB(40, 90, 200) is 0x285AC8, the
  // colour Check_gallery expects on row 32.
  gdi::Fill_rect(d->memory_dc, {20, 30, 180, 34}, &blue);
  window::Invalidate(top);
  window::Pump_until_idle();
  // The PNG goes to the build folder's snapshots directory, created if missing.
  const std::string folder = std::string(VOKAR_BINARY_DIR) + "/snapshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(headless::Snapshot(top, folder + "/objects_" + name + ".png"));
  gdi::Delete_object(font);
}

// How many opaque pixels of a picture, drawn with its top-left corner at (x, y)
// of the test window, do not show their own colour there (blending an opaque
// pixel replaces what is under it). Only the first rows when rows >= 0.
int32_t Opaque_mismatches(Objects_test* test, uint8_t id, int32_t x, int32_t y, int32_t rows = -1) {
  const bitmap_pkg::Bitmap_node* node = bitmap_pkg::Find_bitmap(id);
  // A missing picture counts as one mismatch as well as a failure, so the caller's check for 0
  // fails too.
  if (node == nullptr || node->pixels == nullptr) {
    ADD_FAILURE() << "no picture " << int{id};
    return 1;
  }
  const int32_t w = node->header.width, h = node->header.height;
  int32_t wrong = 0, opaque = 0;
  // A negative row count checks the whole picture. Otherwise at most its first rows rows.
  for (int32_t row = 0; row < (rows < 0 ? h : std::min(rows, h)); ++row) {
    for (int32_t col = 0; col < w; ++col) {
      // Bottom-up storage: row r from the top is stored row h - 1 - r.
      const uint32_t p = node->pixels[static_cast<size_t>(h - 1 - row) * w + col];
      if (p >> 24 == 255) {
        ++opaque;
        wrong += (test->Screen(x + col, y + row) & 0xFFFFFF) != (p & 0xFFFFFF);
      }
    }
  }
  // A picture with no opaque pixel would pass without checking anything, so that case fails here.
  EXPECT_GT(opaque, 0) << "picture " << int{id} << " has opaque pixels to look at";
  return wrong;
}

// The columns of ink in a text object's content (pixels that are not its
// background: its brush, else the skin background under it): first and last,
// or {-1, -1} without ink.
std::pair<int32_t, int32_t> Ink_columns(Objects_test* test, const Ui_object* o) {
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < o->content_width; ++x) {
    for (int32_t y = 0; y < o->content_height; ++y) {
      const int32_t sx = o->x + o->frame_left + x, sy = o->y + o->frame_top + y;
      const uint32_t under = o->background != nullptr
                                 ? gdi::Pixel_of(o->background->color)
                                 : gdi::Get_pixel(bitmap_pkg::Background_dc, sx, sy);
      if ((test->Screen(sx, sy) & 0xFFFFFF) != (under & 0xFFFFFF)) {
        first = first < 0 ? x : first;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

// Every object of the gallery shows what its kind and state draw: each
// button the face of its state, each fader the cursor of its state where its
// value puts it, each text its alignment, the display its own picture.
void Check_gallery(Objects_test* test) {
  using namespace objects_pkg;
  int32_t buttons = 0, faders = 0;
  // Walks the list from Exit, the first object the gallery made, and counts every button after it.
  for (Ui_object* o = Get_object(SORTIE_ID); o != nullptr; o = o->next) {
    SCOPED_TRACE("object " + std::to_string(int{o->id}) + " at " + std::to_string(o->x) + "," +
                 std::to_string(o->y));
    if (o->kind == BUTTON) {
      ++buttons;
      // The top rows: above the caption or icon, the face alone.
      EXPECT_EQ(Opaque_mismatches(test, o->button.face[o->button.state], o->x, o->y, 3), 0);
    }
  }
  for (Ui_object* o = Get_object(FADER_ID); o != nullptr; o = o->next) {
    if (o->kind != FADER) {
      continue;
    }
    ++faders;
    SCOPED_TRACE("fader " + std::to_string(int{o->id}) + " state " +
                 std::to_string(int{o->fader.state}));
    const int32_t p = Cursor_position(*o);
    // Each cursor must stand where its value puts it, and show the picture of its own state there.
    EXPECT_EQ(o->fader.horizontal ? o->fader.cursor_x : o->fader.cursor_y, p);
    EXPECT_EQ(Opaque_mismatches(test, o->fader.cursor[o->fader.state], o->x + o->fader.cursor_x,
                                o->y + o->fader.cursor_y),
              0);
  }
  // 8 labelled buttons, 4 medium icons, 4 small icons and 3 side icons make 19 buttons.
  EXPECT_EQ(buttons, 2 * 4 + 4 + 4 + 3);
  EXPECT_EQ(faders, 3 * 3);
  // "440.0" on the right, "-2" in the middle, "Hz" on the left.
  const auto right = Ink_columns(test, Get_object(PITCH_ID));
  ASSERT_GE(right.first, 0);
  // Right alignment: the last ink lies within 8 pixels of the right edge, and the first ink lies
  // more than 15 pixels in.
  EXPECT_GE(right.second, Get_object(PITCH_ID)->content_width - 8);
  EXPECT_GT(right.first, 15);
  const Ui_object* centred = Get_object(LAB_TRANS_ID);
  const auto middle = Ink_columns(test, centred);
  ASSERT_GE(middle.first, 0);
  // Centred: the first and last ink columns add up to the content width, give or take 4, so their
  // middle is near the centre.
  EXPECT_NEAR(middle.first + middle.second, centred->content_width, 4);
  const auto left = Ink_columns(test, Get_object(FREQ_ID));
  ASSERT_GE(left.first, 0);
  EXPECT_LE(left.first, 4);
  // The display shows its off-screen picture inside its frame.
  const Ui_object* d = Get_object(SCORE_ID);
  // Row 32 crosses the blue bar drawn at rows 30 to 33. Row 60 shows the white brush.
  EXPECT_EQ(test->Screen(d->x + d->frame_left + 100, d->y + d->frame_top + 32) & 0xFFFFFF,
            0x285AC8u);
  EXPECT_EQ(test->Screen(d->x + d->frame_left + 100, d->y + d->frame_top + 60) & 0xFFFFFF,
            0xFFFFFFu);
}

TEST_F(Objects_test, snapshot_of_every_kind_and_state_in_the_builtin_skin) {
  Snapshot_gallery(this, top, "builtin");
  Check_gallery(this);
}

TEST_F(Objects_test, snapshot_of_every_kind_and_state_in_the_dark_skin) {
  // The builtin objects from SetUp are dropped and the parent set again before the dark skin is
  // loaded.
  objects_pkg::Reset_for_tests();
  objects_pkg::Set_parent_window(top);
  Load_skin("dark");
  Snapshot_gallery(this, top, "dark");
  Check_gallery(this);
  const uint32_t background = bitmap_pkg::Find_bitmap(MAIN_BACKGROUND_ID)->pixels[0];
  // An uncovered point shows the dark skin's background, whose low byte is under 0x60.
  EXPECT_EQ(Screen(5, 5) & 0xFFFFFF, background & 0xFFFFFF);
  EXPECT_LT(background & 0xFF, 0x60u) << "a dark background";
}

}  // namespace
