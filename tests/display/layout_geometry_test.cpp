// Placement of the main window's objects on a table of boxes: the sizes are
// those the built-in skin gives the objects; the expected positions were worked
// out by hand from the placement rules.
#include <gtest/gtest.h>

#include "display/layout_pkg.h"

namespace {

using namespace common_types;
using layout_pkg::Box;
using layout_pkg::Geometry;

// Total sizes with the built-in skin: large buttons 60 x 40, medium 30 x 30,
// small 20 x 20; display frames 4 pixels thick, thin frames 2; the microphone
// fader 20 x 110, the lifts 24 x 18 and 18 x 24 before stretching.
Geometry Default_sizes() {
  Geometry g{};
  auto size = [&](Object_id id, int32_t w, int32_t h) { g[id] = {0, 0, w, h}; };
  size(FADER_ID, 20, 110);
  size(ASCENSEUR_H_ID, 24, 18);
  size(ASCENSEUR_V_ID, 18, 24);
  size(VOLUME_ID, 18 + 8, 100 + 8);
  size(SPECTRE_ID, 312 + 8, 100 + 8);
  size(SCORE_ID, 622 + 8, 275 + 8);
  size(MESURES_ID, 622 + 8, 18 + 8);
  size(TEXTE_ID, 125 + 4, 102 + 4);
  size(COMPTEUR_ID, 83 + 8, 62 + 8);
  size(PITCH_ID, 78 + 8, 22 + 8);
  size(NOM_ID, 85 + 8, 45 + 8);
  size(OCT_ID, 30 + 8, 45 + 8);
  size(NOM_FIC_ID, 300 + 8, 18 + 8);
  size(FREQ_ID, 35, 22);
  size(LAB_TRANS_ID, 28 + 4, 24 + 4);
  size(LAB_DECAL_ID, 28 + 4, 24 + 4);
  size(LAB_TEMPO_ID, 32 + 4, 24 + 4);
  for (Object_id id :
       {SORTIE_ID, AIDE_ID, GOTO_SITE_ID, PARAM_ID, REC_ID, FREEZE_ID, CLEAR_ID, OPTIONS_ID}) {
    size(id, 60, 40);
  }
  for (Object_id id : {ZOOM_PLUS_ID, ZOOM_MOINS_ID, TRANS_PLUS_ID, TRANS_MOINS_ID, DECAL_PLUS_ID,
                       DECAL_MOINS_ID, HORIZ_PLUS_ID, HORIZ_MOINS_ID, SCROLL_PLUS_ID,
                       SCROLL_MOINS_ID, TEMPO_PLUS_ID, TEMPO_MOINS_ID}) {
    size(id, 20, 20);
  }
  for (Object_id id : {LOAD_ID, PLAY_ID, STOP_ID, PAUSE_ID}) {
    size(id, 30, 30);
  }
  return g;
}

// The client area of a 703 x 535 window with an 8-pixel frame and a 23-pixel
// caption.
constexpr int32_t CW = 687, CH = 496;

TEST(Layout_geometry, EveryObjectAtItsPlaceInTheSmallestWindow) {
  Geometry g = Default_sizes();
  layout_pkg::Place_geometry(g, CW, CH);
  struct Row {
    Object_id id;
    Box box;
  };
  const Row expected[] = {
      {FADER_ID, {15, 15, 20, 110}},         {VOLUME_ID, {38, 15, 26, 108}},
      {SPECTRE_ID, {69, 15, 320, 108}},      {PITCH_ID, {394, 15, 86, 30}},
      {NOM_ID, {394, 50, 93, 53}},           {OCT_ID, {490, 50, 38, 53}},
      {FREQ_ID, {483, 15, 35, 22}},          {AIDE_ID, {615, 15, 60, 40}},
      {PARAM_ID, {552, 15, 60, 40}},         {GOTO_SITE_ID, {615, 58, 60, 40}},
      {OPTIONS_ID, {552, 58, 60, 40}},       {ZOOM_PLUS_ID, {655, 130, 20, 20}},
      {ZOOM_MOINS_ID, {655, 153, 20, 20}},   {SCROLL_PLUS_ID, {655, 178, 20, 20}},
      {SORTIE_ID, {615, 441, 60, 40}},       {TEXTE_ID, {481, 375, 129, 106}},
      {DECAL_MOINS_ID, {450, 461, 20, 20}},  {LAB_DECAL_ID, {444, 431, 32, 28}},
      {DECAL_PLUS_ID, {450, 409, 20, 20}},   {TRANS_MOINS_ID, {413, 461, 20, 20}},
      {LAB_TRANS_ID, {407, 431, 32, 28}},    {TRANS_PLUS_ID, {413, 409, 20, 20}},
      {COMPTEUR_ID, {313, 411, 91, 70}},     {STOP_ID, {280, 451, 30, 30}},
      {PLAY_ID, {247, 451, 30, 30}},         {PAUSE_ID, {214, 451, 30, 30}},
      {LOAD_ID, {181, 451, 30, 30}},         {NOM_FIC_ID, {181, 422, 129, 26}},
      {HORIZ_PLUS_ID, {15, 375, 20, 20}},    {HORIZ_MOINS_ID, {38, 375, 20, 20}},
      {ASCENSEUR_H_ID, {61, 376, 417, 18}},  {FREEZE_ID, {15, 397, 60, 40}},
      {CLEAR_ID, {78, 397, 60, 40}},         {REC_ID, {15, 439, 60, 40}},
      {MESURES_ID, {15, 347, 637, 26}},      {SCORE_ID, {15, 130, 637, 214}},
      {SCROLL_MOINS_ID, {655, 324, 20, 20}}, {ASCENSEUR_V_ID, {656, 200, 18, 122}},
      {LAB_TEMPO_ID, {141, 431, 36, 28}},    {TEMPO_PLUS_ID, {149, 409, 20, 20}},
      {TEMPO_MOINS_ID, {149, 461, 20, 20}},
  };
  for (const Row& row : expected) {
    EXPECT_EQ(g[row.id], row.box) << Object_name(row.id);
  }
  const window::Rect version = layout_pkg::Version_rect();
  EXPECT_EQ(version, (window::Rect{394, 108, 514, 132}));
}

// The pace column sits in space no other object uses, at every size.
TEST(Layout_geometry, ThePaceColumnOverlapsNoOtherObject) {
  auto overlap = [](const Box& a, const Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
  };
  for (const auto& [dw, dh] : {std::pair{0, 0}, std::pair{100, 0}, std::pair{513, 349}}) {
    Geometry g = Default_sizes();
    layout_pkg::Place_geometry(g, CW + dw, CH + dh);
    for (Object_id pace : {TEMPO_PLUS_ID, TEMPO_MOINS_ID, LAB_TEMPO_ID}) {
      for (int id = FADER_ID; id < OBJECT_ID_COUNT; ++id) {
        if (id != pace) {
          EXPECT_FALSE(overlap(g[pace], g[id]))
              << Object_name(pace) << " and " << Object_name(static_cast<Object_id>(id)) << " at +"
              << dw << " +" << dh;
        }
      }
    }
  }
}

TEST(Layout_geometry, ScoreStripAndLiftsStretchWithTheWindow) {
  Geometry small = Default_sizes();
  layout_pkg::Place_geometry(small, CW, CH);
  for (const auto& [dw, dh] : {std::pair{100, 0}, std::pair{0, 150}, std::pair{513, 349}}) {
    Geometry big = Default_sizes();
    layout_pkg::Place_geometry(big, CW + dw, CH + dh);
    EXPECT_EQ(big[SCORE_ID].width, small[SCORE_ID].width + dw);
    EXPECT_EQ(big[SCORE_ID].height, small[SCORE_ID].height + dh);
    EXPECT_EQ(big[MESURES_ID].width, big[SCORE_ID].width);
    EXPECT_EQ(big[MESURES_ID].x, big[SCORE_ID].x);
    // The file name spans from the load button to the counter, both of which
    // follow the right edge.
    EXPECT_EQ(big[NOM_FIC_ID].x, big[LOAD_ID].x);
    EXPECT_EQ(big[NOM_FIC_ID].x + big[NOM_FIC_ID].width + 3, big[COMPTEUR_ID].x);
    EXPECT_EQ(big[ASCENSEUR_H_ID].width, small[ASCENSEUR_H_ID].width + dw);
    EXPECT_EQ(big[ASCENSEUR_V_ID].height, small[ASCENSEUR_V_ID].height + dh);
    // Top band objects keep their place; the right column follows the edge.
    EXPECT_EQ(big[SPECTRE_ID], small[SPECTRE_ID]);
    EXPECT_EQ(big[SORTIE_ID].x, small[SORTIE_ID].x + dw);
    EXPECT_EQ(big[SORTIE_ID].y, small[SORTIE_ID].y + dh);
    EXPECT_EQ(big[ZOOM_PLUS_ID].x, small[ZOOM_PLUS_ID].x + dw);
  }
}

TEST(Layout_geometry, OnlyTheTopBandsLowestObjectsSetTheScoresTop) {
  // A taller fader pushes the score down; a taller options button does not.
  Geometry g = Default_sizes();
  g[FADER_ID].height = 140;
  layout_pkg::Place_geometry(g, CW, CH);
  EXPECT_EQ(g[SCORE_ID].y, 15 + 140 + 5);
  g = Default_sizes();
  g[OPTIONS_ID].height = 200;
  layout_pkg::Place_geometry(g, CW, CH);
  EXPECT_EQ(g[SCORE_ID].y, 130);
  // The measure strip stands 2 pixels above the higher of the bottom band and
  // the horizontal lift.
  g = Default_sizes();
  g[ASCENSEUR_H_ID].height = 30;  // 5 pixels above the bottom band's top
  layout_pkg::Place_geometry(g, CW, CH);
  EXPECT_EQ(g[ASCENSEUR_H_ID].y, 370);
  EXPECT_EQ(g[MESURES_ID].y, 370 - 26 - 2);
  EXPECT_EQ(g[SCORE_ID].y + g[SCORE_ID].height + 3, g[MESURES_ID].y);
}

TEST(Layout_geometry, TooSmallAreaGivesZeroSizesNotNegativeOnes) {
  Geometry g = Default_sizes();
  layout_pkg::Place_geometry(g, 40, 60);
  for (Object_id id : {SCORE_ID, MESURES_ID, ASCENSEUR_H_ID, ASCENSEUR_V_ID, NOM_FIC_ID}) {
    EXPECT_GE(g[id].width, 0) << Object_name(id);
    EXPECT_GE(g[id].height, 0) << Object_name(id);
  }
  EXPECT_EQ(g[SCORE_ID].width, 0);
  EXPECT_EQ(g[SCORE_ID].height, 0);
  EXPECT_EQ(g[ZOOM_PLUS_ID].x, 8);
  EXPECT_EQ(g[SORTIE_ID].x, 0);
  EXPECT_EQ(g[SORTIE_ID].y, 5);
}

TEST(Layout_geometry, EmptyClientAreaPlacesNothing) {
  for (const auto& [w, h] : {std::pair{0, 496}, std::pair{687, 0}}) {
    Geometry g = Default_sizes();
    layout_pkg::Place_geometry(g, w, h);
    EXPECT_EQ(g, Default_sizes());
  }
}

}  // namespace
