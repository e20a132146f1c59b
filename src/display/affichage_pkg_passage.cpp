// The passage the player plays over and over, on the score and the strip.
#include <algorithm>

#include "display/affichage_pkg.h"
#include "display/affichage_pkg_internal.h"

namespace affichage_pkg::internal {

namespace {

// Amber, apart from every colour of the picture: the strip's bars of the
// passage, and a paler tint behind the score's grid over its span.
constexpr gdi::Color COLOR_PASSAGE = gdi::RGB(255, 214, 140);
constexpr gdi::Color COLOR_PASSAGE_LIGHT = gdi::RGB(255, 243, 222);

gdi::Brush* passage_brush = nullptr;
gdi::Brush* passage_light_brush = nullptr;

// The passage as read for the drawing in progress.
Passage_span passage;

void Shade(gdi::Dc* dc, int32_t h, int32_t t0, int32_t t1) {
  const int32_t x0 = X_of_time(t0);
  const int32_t x1 = X_of_time(t1);
  if (x1 > x0) {
    gdi::Fill_rect(dc, {x0, 0, x1, h}, passage_light_brush);
  }
}

}  // namespace

void Create_passage_brushes() {
  passage_brush = gdi::Create_solid_brush(COLOR_PASSAGE);
  passage_light_brush = gdi::Create_solid_brush(COLOR_PASSAGE_LIGHT);
}

gdi::Brush* Brush_passage() {
  return passage_brush;
}

bool In_passage(const data_pkg::Played_measure& m) {
  return passage.active && m.song_time >= passage.start && m.song_time < passage.end;
}

void Shade_passage(gdi::Dc* dc, int32_t h, int32_t t_left, int32_t now) {
  passage = Song.Passage ? Song.Passage() : Passage_span{};
  if (!passage.active || !passage_light_brush) {
    return;
  }
  // The passes sung, bar by bar as the history has them.
  data_pkg::For_each_measure(t_left, now, [&](const data_pkg::Played_measure& m) {
    if (In_passage(m)) {
      Shade(dc, h, m.start, m.end);
    }
  });
  // The pass playing, to its end.
  if (passage.playing) {
    const int64_t start = int64_t{passage.offset} + passage.start;
    const int64_t end = int64_t{passage.offset} + passage.end;
    Shade(dc, h, static_cast<int32_t>(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX)),
          static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX)));
  }
}

}  // namespace affichage_pkg::internal
