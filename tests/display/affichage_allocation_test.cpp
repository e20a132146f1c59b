// The score redraw and the per-buffer read-outs allocate nothing once warmed
// up: a counting global allocator watches them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "display/affichage_pkg.h"
#include "history/data_pkg.h"
#include "testlib/counting_allocator.h"

namespace {

using namespace affichage_pkg;
using common_types::Object_id;

struct Surface {
  gdi::Dc* dc = nullptr;
  int32_t w = 0, h = 0;
  gdi::Brush* brush = nullptr;
};
Surface surfaces[common_types::OBJECT_ID_COUNT];

Surface Make(int32_t w, int32_t h, gdi::Brush* brush) {
  Surface s{gdi::Create_compatible_dc(nullptr), w, h, brush};
  gdi::Select_object(s.dc, gdi::Create_compatible_bitmap(nullptr, w, h));
  return s;
}

const Melody_note COMING[] = {{10'100, 10'400, 62}, {10'500, 11'000, 64}};
int32_t texts_set = 0;

TEST(AffichageAllocation, NothingAllocatedPerRedrawOrPerBuffer) {
  const long at_start = testlib::Allocation_count();
  auto probe = std::make_unique<std::vector<int>>(100);
  ASSERT_GE(testlib::Allocation_count() - at_start, 2);  // the counter sees allocations

  Create_palette();
  Init_display();
  data_pkg::Init();
  surfaces[common_types::SCORE_ID] = Make(622, 275, Brush_white);
  surfaces[common_types::MESURES_ID] = Make(622, 18, Brush_white);
  surfaces[common_types::VOLUME_ID] = Make(18, 100, Brush_black);
  surfaces[common_types::SPECTRE_ID] = Make(312, 100, Brush_black);
  Object_access objects;
  objects.Display = [](Object_id id) -> Display_target {
    const Surface& s = surfaces[id];
    return {s.dc, s.w, s.h, s.brush};
  };
  objects.Refresh = [](Object_id) {};
  objects.Set_text = [](Object_id, std::string_view) { ++texts_set; };
  Set_object_access(objects);
  Song_access song;
  song.Is_playing = [] { return true; };
  song.Melody_notes_in = [](int32_t, int32_t, Melody_visitor visit, void* context) {
    for (const Melody_note& n : COMING) {
      visit(context, n);
    }
  };
  // A passage played over and over: its span is shaded behind the grid.
  song.Passage = [] { return Passage_span{true, true, 6'000, 8'000, 1'000}; };
  Set_song_access(song);
  Set_band_source([](int32_t band) { return static_cast<int16_t>(band * 800); });
  // The history the score walks: a sung curve with a silence and played notes.
  // (Measure numbers are left out: the graphics layer decodes every text it
  // draws into a buffer of its own.)
  for (int32_t t = 5'000; t < 10'000; t += 7) {
    data_pkg::Add_sung_point(t, static_cast<int16_t>(t % 2000 < 1500 ? 6000 : 0),
                             static_cast<int16_t>(t % 2000 < 1500 ? 1000 : 0));
  }
  for (int32_t t = 5'000; t < 10'000; t += 250) {
    data_pkg::Add_played_note(t, t + 200, 6200);
  }
  // Warm-up: the spectrum's column table is sized by its first call.
  Draw_spectre(20);

  const long before = testlib::Allocation_count();
  for (int32_t i = 0; i < 10; ++i) {
    Draw_score(10'000 + i * 100);
    Redraw_score();
    Draw_volume(static_cast<int16_t>(i * 3000));
    Draw_spectre(i % 2 == 0 ? 20 : -1);
    Show_pitch(440.0f + static_cast<float>(i), i, 3);
  }
  EXPECT_EQ(testlib::Allocation_count() - before, 0);
  EXPECT_EQ(texts_set, 30);
}

}  // namespace
