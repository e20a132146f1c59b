// The main window's objects created and laid out in the headless window system
// with the built-in skin: creation order, placement, the minimum window size, and
// the score drawn through the objects.
#include "display/layout_pkg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/objects_pkg.h"
#include "display/affichage_pkg.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "skinning/skins_pkg.h"

namespace {

using namespace common_types;

// Sets up the headless window system once per suite: palette, display, built-in skin and object
// class, then a main window whose procedure hands each resize to the layout and then to the score.
// The tests then read the laid-out objects back through objects_pkg::Get_object and compare their
// boxes, window rectangles and drawn pixels. main_window and laid_out are shared between the suite
// setup and Main_proc. TearDown moves the window back to its smallest outer size, 703 x 535, so
// each test starts from the same layout.
window::Window* main_window = nullptr;
// Stays false until Init_objects has built the objects, so a WM_SIZE sent while the window is
// being created goes to Default_proc and the layout never runs before the objects exist.
bool laid_out = false;

// What the main window does on a resize: the layout, then the score's scale.
intptr_t Main_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  // The layout runs before Resize_score so the score's scale is worked out from the content size
  // the layout has just set.
  if (msg == messages::WM_SIZE && laid_out) {
    layout_pkg::Resize_window();
    affichage_pkg::Resize_score();
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

class Layout_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    affichage_pkg::Create_palette();
    affichage_pkg::Init_display();
    skins_pkg::Load_default_skin();
    objects_pkg::Create_objects_class();
    ASSERT_TRUE(window::Register_class("Layout_test_main", Main_proc));
    // The outer size comes from the layout's own minimum, so the window opens at its smallest
    // size.
    main_window = window::Create_window(
        "Layout_test_main", "Vokar", window::WS_OVERLAPPEDWINDOW | window::WS_VISIBLE, 100, 50,
        layout_pkg::Layout_width(), layout_pkg::Layout_height(), nullptr);
    ASSERT_NE(main_window, nullptr);
    layout_pkg::Init_objects(main_window);
    // The resize sent during creation was skipped, so the score's scale is set here by hand once
    // the objects are placed.
    laid_out = true;
    affichage_pkg::Resize_score();
    // Delivers pending messages so the objects' windows have reached their places before any test
    // reads them.
    window::Pump_until_idle();
  }

  static void TearDownTestSuite() {
    laid_out = false;
    window::Shutdown();
  }

  void TearDown() override {
    // Back to the smallest window for the next test.
    window::Move_window(main_window, 100, 50, 703, 535, true);
    window::Pump_until_idle();
  }

  // Returns a reference into objects_pkg's own object, so a later resize shows through it.
  static const objects_pkg::Ui_object& Object(Object_id id) {
    const objects_pkg::Ui_object* o = objects_pkg::Get_object(id);
    EXPECT_NE(o, nullptr) << Object_name(id);
    return *o;
  }
};

TEST_F(Layout_test, CreatesTheFortyOneObjectsInOrder) {
  const std::vector<Object_id> expected = {
      FADER_ID,      ASCENSEUR_H_ID, ASCENSEUR_V_ID, VOLUME_ID,       SPECTRE_ID,    SCORE_ID,
      MESURES_ID,    TEXTE_ID,       COMPTEUR_ID,    PITCH_ID,        NOM_ID,        OCT_ID,
      NOM_FIC_ID,    FREQ_ID,        LAB_TRANS_ID,   LAB_DECAL_ID,    SORTIE_ID,     AIDE_ID,
      GOTO_SITE_ID,  PARAM_ID,       REC_ID,         FREEZE_ID,       CLEAR_ID,      OPTIONS_ID,
      ZOOM_PLUS_ID,  ZOOM_MOINS_ID,  TRANS_PLUS_ID,  TRANS_MOINS_ID,  DECAL_PLUS_ID, DECAL_MOINS_ID,
      HORIZ_PLUS_ID, HORIZ_MOINS_ID, SCROLL_PLUS_ID, SCROLL_MOINS_ID, LOAD_ID,       PLAY_ID,
      STOP_ID,       PAUSE_ID,       LAB_TEMPO_ID,   TEMPO_PLUS_ID,   TEMPO_MOINS_ID};
  std::vector<Object_id> listed;
  // Walks the objects' next links from the microphone fader, the first one created, which gives
  // the creation order.
  for (const objects_pkg::Ui_object* o = objects_pkg::Get_object(FADER_ID); o; o = o->next) {
    listed.push_back(o->id);
  }
  EXPECT_EQ(listed, expected);
  // Fixed properties that the rest of the program relies on.
  EXPECT_EQ(Object(SCORE_ID).background, affichage_pkg::Brush_white);
  EXPECT_TRUE(Object(SCORE_ID).resizable);
  EXPECT_TRUE(Object(MESURES_ID).resizable);
  EXPECT_FALSE(Object(TEXTE_ID).resizable);
  EXPECT_EQ(Object(TEXTE_ID).content_width, 125);
  EXPECT_EQ(Object(TEXTE_ID).content_height, 102);
  EXPECT_EQ(Object(VOLUME_ID).content_height, 100);
  EXPECT_EQ(Object(SPECTRE_ID).content_width, 312);
  // The file name has a 128-character buffer, while the note name has 4 characters, room for a
  // right-aligned name such as "   A".
  EXPECT_EQ(Object(NOM_FIC_ID).text.buffer.size(), 128u);
  EXPECT_EQ(Object(NOM_ID).text.buffer.size(), 4u);
  EXPECT_EQ(Object(FREQ_ID).text.length, 2);
  EXPECT_EQ(Object(FREQ_ID).text.buffer.substr(0, 2), "Hz");
  EXPECT_EQ(Object(REC_ID).button.face[0], resources_pkg::BUT_REC_OFF_ID);
  EXPECT_EQ(Object(SCROLL_PLUS_ID).button.icon, resources_pkg::BMAP_TRI_HAUT_ID);
  EXPECT_EQ(Object(ASCENSEUR_H_ID).fader.maximum, 1000);
  EXPECT_TRUE(Object(ASCENSEUR_H_ID).fader.horizontal);
  EXPECT_FALSE(Object(FADER_ID).fader.horizontal);
  EXPECT_EQ(Object(FADER_ID).fader.maximum, 65535);
}

TEST_F(Layout_test, SmallestWindowPutsTheScoreBetweenTheBands) {
  const window::Rect client = window::Get_client_rect(main_window);
  const auto& score = Object(SCORE_ID);
  const auto& strip = Object(MESURES_ID);
  const auto& zoom = Object(ZOOM_PLUS_ID);
  // The score's top 5 pixels below the top band (the microphone fader is its
  // lowest object with this skin), its bottom 3 pixels above the strip, which
  // stands 2 pixels above the bottom band.
  EXPECT_EQ(score.y, Object(FADER_ID).y + Object(FADER_ID).height + 5);
  // Gaps worked out from the bands: 5 pixels above the score, 3 between the score and the measure
  // strip, 2 below the strip.
  EXPECT_EQ(score.y + score.height + 3, strip.y);
  EXPECT_EQ(strip.y + strip.height + 2,
            std::min(Object(HORIZ_PLUS_ID).y, Object(ASCENSEUR_H_ID).y));
  EXPECT_EQ(score.x, strip.x);
  EXPECT_EQ(score.width, strip.width);
  // The right column stands 12 pixels in from the client's right edge, and the score ends 3 pixels
  // before it.
  EXPECT_EQ(zoom.x + zoom.width + 12, client.Width());
  EXPECT_EQ(score.x + score.width + 3, zoom.x);
  // The displays draw on their content: the total size less the frame.
  EXPECT_EQ(score.content_width, score.width - 2 * score.frame_left);
  EXPECT_EQ(score.content_height, score.height - 2 * score.frame_top);
  // Every object's window stands where the layout put it.
  for (const objects_pkg::Ui_object* o = objects_pkg::Get_object(FADER_ID); o; o = o->next) {
    const window::Rect r = window::Get_window_rect(o->window);
    EXPECT_EQ(r, (window::Rect{o->x, o->y, o->x + o->width, o->y + o->height}))
        << Object_name(o->id);
  }
  const window::Rect version = layout_pkg::Version_rect();
  EXPECT_EQ(version.left, Object(NOM_ID).x);
  EXPECT_EQ(version.top, Object(NOM_ID).y + Object(NOM_ID).height + 5);
  EXPECT_EQ(version.Width(), 120);
  EXPECT_EQ(version.Height(), 24);
}

TEST_F(Layout_test, WindowSnapsBackToTheMinimumSize) {
  struct Row {
    int32_t client_width, client_height;
    int32_t outer_width, outer_height;  // expected
  };
  const window::Rect outer0 = window::Get_window_rect(main_window);
  const window::Rect client0 = window::Get_client_rect(main_window);
  // Frame sizes measured at the smallest window, outer less client, so the expected outer sizes
  // hold for whatever frame the backend draws.
  const int32_t frame_w = outer0.Width() - client0.Width();
  const int32_t frame_h = outer0.Height() - client0.Height();
  // A requested client dimension below the minimum snaps the outer size back to 703 or 535; a
  // larger one keeps the request plus the frame. For example, 800 x 200 gives 800 + frame_w wide
  // but 535 high.
  for (const Row& row :
       {Row{300, 200, 703, 535}, Row{800, 200, 800 + frame_w, 535},
        Row{300, 700, 703, 700 + frame_h}, Row{1000, 650, 1000 + frame_w, 650 + frame_h}}) {
    window::Input_resize(main_window, row.client_width, row.client_height);
    window::Pump_until_idle();
    const window::Rect outer = window::Get_window_rect(main_window);
    EXPECT_EQ(outer.Width(), row.outer_width) << row.client_width << "x" << row.client_height;
    EXPECT_EQ(outer.Height(), row.outer_height) << row.client_width << "x" << row.client_height;
    // The layout's reported size follows the window's actual outer size after any snap.
    EXPECT_EQ(layout_pkg::Layout_width(), row.outer_width);
    EXPECT_EQ(layout_pkg::Layout_height(), row.outer_height);
    // The objects follow the final client area.
    const window::Rect client = window::Get_client_rect(main_window);
    // The exit button stays in the bottom-right corner, 12 pixels from the right edge and 15 from
    // the bottom.
    EXPECT_EQ(Object(SORTIE_ID).x + Object(SORTIE_ID).width + 12, client.Width());
    EXPECT_EQ(Object(SORTIE_ID).y + Object(SORTIE_ID).height + 15, client.Height());
  }
}

TEST_F(Layout_test, LargerWindowGivesLargerScoreWithTheSameSemitones) {
  const int32_t visible = affichage_pkg::Visible_semitones();
  // Copied, not referenced, because the resize below updates the object that Object returns.
  const auto small = Object(SCORE_ID);
  window::Input_resize(main_window, window::Get_client_rect(main_window).Width() + 200,
                       window::Get_client_rect(main_window).Height() + 250);
  window::Pump_until_idle();
  const auto& big = Object(SCORE_ID);
  EXPECT_EQ(big.width, small.width + 200);
  EXPECT_EQ(big.height, small.height + 250);
  EXPECT_EQ(big.content_height, small.content_height + 250);
  // A taller score keeps the same number of visible semitones; only the height of each one
  // changes, through integer division of the content height.
  EXPECT_EQ(affichage_pkg::Visible_semitones(), visible);
  EXPECT_EQ(affichage_pkg::Semitone_height(), big.content_height / visible);
  // The score's off-screen bitmap has the new content size.
  const gdi::Size size = gdi::Get_dc_size(big.memory_dc);
  EXPECT_EQ(size.cx, big.content_width);
  EXPECT_EQ(size.cy, big.content_height);
}

TEST_F(Layout_test, ScoreIsDrawnThroughTheObjects) {
  affichage_pkg::Draw_score(10'000);
  const auto& score = Object(SCORE_ID);
  // The time cursor stands 130 pixels left of the content's right edge.
  const int32_t cursor = score.content_width - 130;
  EXPECT_EQ(affichage_pkg::X_now(), cursor);
  // Off-screen: the cursor line; on screen after the refresh: the same pixel
  // inside the frame.
  const int32_t row = score.content_height / 2 + 2;
  EXPECT_EQ(gdi::Get_pixel(score.memory_dc, cursor, row), gdi::Pixel_of(affichage_pkg::COLOR_GREY));
  // The window DC includes the frame, so the same pixel is offset by frame_left and frame_top.
  EXPECT_EQ(gdi::Get_pixel(score.window_dc, score.frame_left + cursor, score.frame_top + row),
            gdi::Pixel_of(affichage_pkg::COLOR_GREY));
  // The pixel just left of the cursor shows the white background, so the cursor line is one pixel
  // wide at this row.
  EXPECT_EQ(gdi::Get_pixel(score.window_dc, score.frame_left + cursor - 1, score.frame_top + row),
            gdi::Pixel_of(affichage_pkg::COLOR_WHITE));

  affichage_pkg::Draw_volume(32767);
  const auto& volume = Object(VOLUME_ID);
  // Checks only the top-left pixel inside the volume frame.
  EXPECT_EQ(gdi::Get_pixel(volume.window_dc, volume.frame_left, volume.frame_top),
            gdi::Pixel_of(affichage_pkg::COLOR_RED));

  // Frequency 440.0 with note 9 and octave 3 fills the three text objects: the frequency, the
  // right-aligned note name, and the octave digit.
  affichage_pkg::Show_pitch(440.0f, 9, 3);
  EXPECT_EQ(Object(PITCH_ID).text.buffer.substr(0, 6), " 440.0");
  EXPECT_EQ(Object(NOM_ID).text.buffer, "   A");
  EXPECT_EQ(Object(OCT_ID).text.buffer, "3");
}

}  // namespace
