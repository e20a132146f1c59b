// Cost of one full score redraw (ten a second while live) on the initial
// 622 x 275 score with a busy history: a minute of sung points (about 134 a
// second), played notes 50 ms apart (every third one long enough to be marked
// with how it was sung), a measure every 2 s, and the coming
// notes of a playing song; then the same with a passage played over and over.
// The baseline is the score's background fill alone,
// measured in the same run; compare the two, not the bare times.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/affichage_pkg.h"
#include "history/data_pkg.h"

namespace {

using namespace affichage_pkg;

struct Surface {
  gdi::Dc* dc = nullptr;
  int32_t w = 0, h = 0;
  gdi::Brush* brush = nullptr;
};
Surface score, strip;

Display_target Display(common_types::Object_id id) {
  const Surface& s = id == common_types::SCORE_ID ? score : strip;
  return {s.dc, s.w, s.h, s.brush};
}

Surface Make(int32_t w, int32_t h) {
  Surface s{gdi::Create_compatible_dc(nullptr), w, h, Brush_white};
  gdi::Select_object(s.dc, gdi::Create_compatible_bitmap(nullptr, w, h));
  gdi::Select_object(s.dc, Font_18_bold);
  gdi::Set_bk_mode(s.dc, gdi::TRANSPARENT);
  return s;
}

std::vector<Melody_note> song_notes;
// A passage of eight bars played over and over: the strip shades its bars and
// the score their span, the pass playing included.
bool passage_on = false;

constexpr int32_t NOW = 60'000;

void Set_up() {
  static bool done = false;
  if (done) {
    return;
  }
  done = true;
  Create_palette();
  Init_display();
  score = Make(622, 275);
  strip = Make(622, 18);
  Object_access objects;
  objects.Display = Display;
  Set_object_access(objects);
  Song_access song;
  song.Is_playing = [] { return true; };
  song.Melody_notes_in = [](int32_t t1, int32_t t2, Melody_visitor visit, void* context) {
    for (const Melody_note& n : song_notes) {
      if (n.end >= t1 && n.start < t2) {
        visit(context, n);
      }
    }
  };
  song.Passage = [] {
    return passage_on ? Passage_span{true, true, 40'000, 56'000, 4'000} : Passage_span{};
  };
  Set_song_access(song);
  data_pkg::Init();
  for (int32_t t = 0; t < NOW; t += 7) {
    data_pkg::Add_sung_point(t, static_cast<int16_t>(6000 + (t / 300) % 12 * 100),
                             (t / 2000) % 5 == 4 ? 0 : 1000);
  }
  // Mostly short notes, every third one held 700 ms: long enough for the score
  // to mark how it was sung.
  for (int32_t t = 0, k = 0; t < NOW; ++k) {
    const int32_t length = k % 3 == 0 ? 700 : 200;
    data_pkg::Add_played_note(t, t + length, static_cast<int16_t>(5500 + (t / 250) % 15 * 100));
    t += length + 50;
  }
  for (int32_t t = 0, n = 1; t < NOW; t += 2000, ++n) {
    data_pkg::Add_played_measure(t, t + 2000, t, static_cast<int16_t>(n));
  }
  for (int32_t t = NOW; t < NOW + 4000; t += 250) {
    song_notes.push_back({t, t + 200, 60 + (t / 250) % 12});
  }
}

void BM_background_fill(benchmark::State& state) {
  Set_up();
  for (auto _ : state) {
    gdi::Fill_rect(score.dc, {0, 0, score.w, score.h}, Brush_white);
    benchmark::DoNotOptimize(gdi::Get_pixel(score.dc, 0, 0));
  }
}
BENCHMARK(BM_background_fill);

void BM_draw_score(benchmark::State& state) {
  Set_up();
  for (auto _ : state) {
    Draw_score(NOW);
    benchmark::DoNotOptimize(gdi::Get_pixel(score.dc, 0, 0));
  }
}
BENCHMARK(BM_draw_score);

void BM_draw_score_with_passage(benchmark::State& state) {
  Set_up();
  passage_on = true;
  for (auto _ : state) {
    Draw_score(NOW);
    benchmark::DoNotOptimize(gdi::Get_pixel(score.dc, 0, 0));
  }
  passage_on = false;
}
BENCHMARK(BM_draw_score_with_passage);

}  // namespace

BENCHMARK_MAIN();
