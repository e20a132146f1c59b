// Drawing and presenting costs. Each benchmark also times a baseline in the same
// run (plain memory fills and copies of the same size) and reports the ratio as
// the "x_baseline" counter, so figures compare across machines.
//
//   score_picture: the score's redraw on a 622 x 275 section: background fill,
//     60 grid lines, 100 note bars, a 1000-segment 3-pixel curve, 10 texts.
//   present_window: one frame of a 703 x 535 window reaching the screen through
//     the active backend (SDL when a display is available, else headless).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/window/backend.h"

namespace {

// Nanoseconds per call of f, over enough calls to be stable.
template <typename F>
double Nanoseconds_per_call(F&& f) {
  using clock = std::chrono::steady_clock;
  int calls = 0;
  const auto start = clock::now();
  auto now = start;
  do {
    for (int i = 0; i < 16; ++i)
      f();
    calls += 16;
    now = clock::now();
  } while (now - start < std::chrono::milliseconds(200));
  return std::chrono::duration<double, std::nano>(now - start).count() / calls;
}

struct Score_tools {
  gdi::Brush* white = gdi::Create_solid_brush(gdi::RGB(255, 255, 255));
  gdi::Brush* grey = gdi::Create_solid_brush(gdi::RGB(221, 221, 221));
  gdi::Brush* teal = gdi::Create_solid_brush(gdi::RGB(21, 192, 168));
  gdi::Pen* octave = gdi::Create_pen(1, gdi::RGB(136, 136, 136));
  gdi::Pen* semitone = gdi::Create_pen(1, gdi::RGB(221, 221, 221));
  gdi::Pen* curve = gdi::Create_pen(3, gdi::RGB(218, 34, 70));
  gdi::Font* font = gdi::Create_font(18, gdi::FW_BOLD, "Times");
  ~Score_tools() {
    gdi::Delete_object(white);
    gdi::Delete_object(grey);
    gdi::Delete_object(teal);
    gdi::Delete_object(octave);
    gdi::Delete_object(semitone);
    gdi::Delete_object(curve);
    gdi::Delete_object(font);
  }
};

void Draw_score(gdi::Dc* dc, const Score_tools& t, int frame) {
  constexpr int32_t W = 622, H = 275;
  gdi::Fill_rect(dc, {0, 0, W + 1, H + 1}, t.white);
  for (int k = 0; k < 60; ++k) {
    gdi::Select_object(dc, k % 12 == 0 ? t.octave : t.semitone);
    const int32_t y = H - 10 - 5 * k + (frame % 5);
    gdi::Move_to(dc, 0, y);
    gdi::Line_to(dc, W, y);
  }
  for (int n = 0; n < 100; ++n) {
    const int32_t x0 = (n * 37 + frame) % (W + 100) - 50;
    const int32_t y = 20 + (n * 53) % (H - 40);
    gdi::Fill_rect(dc, {x0, y - 2, x0 + 30 + n % 40, y + 2}, n % 2 ? t.grey : t.teal);
  }
  gdi::Select_object(dc, t.curve);
  gdi::Move_to(dc, 0, H / 2);
  for (int i = 1; i <= 1000; ++i) {
    gdi::Line_to(dc, i * W / 1000, H / 2 + ((i * 7919 + frame) % 61) - 30);
  }
  gdi::Select_object(dc, t.font);
  gdi::Set_bk_mode(dc, gdi::TRANSPARENT);
  for (int m = 0; m < 10; ++m) {
    gdi::Rect r{m * 62 + 7, 0, m * 62 + 55, 24};
    gdi::Draw_text(dc, std::to_string(m + frame % 100), &r, gdi::DT_VCENTER);
  }
}

void BM_score_picture(benchmark::State& state) {
  gdi::Bitmap* bitmap = gdi::Create_compatible_bitmap(nullptr, 622, 275);
  gdi::Dc* dc = gdi::Create_compatible_dc(nullptr);
  gdi::Select_object(dc, bitmap);
  Score_tools tools;
  int frame = 0;
  Draw_score(dc, tools, frame);  // glyphs rendered once, as in the running program
  std::vector<uint32_t> plain(622 * 275);
  const double baseline = Nanoseconds_per_call([&] {
    std::fill(plain.begin(), plain.end(), 0xFFFFFFFFu + static_cast<uint32_t>(plain[7] & 1));
    benchmark::DoNotOptimize(plain.data());
  });
  for (auto _ : state) {
    Draw_score(dc, tools, ++frame);
    benchmark::DoNotOptimize(bitmap->Bits());
  }
  state.counters["baseline_ns"] = baseline;
  // Seconds per iteration divided by the baseline's seconds per call.
  state.counters["x_baseline"] = benchmark::Counter(
      baseline * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  gdi::Delete_dc(dc);
  gdi::Delete_object(bitmap);
}
BENCHMARK(BM_score_picture)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_present_window(benchmark::State& state) {
  std::string error;
  if (!window::Init(&error) && !window::Init(window::Backend_kind::HEADLESS, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  window::Register_class("bench_top", window::Default_proc);
  window::Window* top = window::Create_window("bench_top", "bench", window::WS_OVERLAPPEDWINDOW, 50,
                                              50, 703, 535, nullptr);
  window::Show_window(top, true);
  window::Pump_until_idle();
  const window::Rect client = window::Get_client_rect(top);
  gdi::Dc* dc = gdi::Get_dc(top);
  gdi::Brush* brush = gdi::Create_solid_brush(gdi::RGB(250, 246, 234));
  gdi::Fill_rect(dc, client, brush);
  window::Surface* surface = window::Top_surface(top);
  std::vector<uint32_t> copy(surface->pixels.size());
  const double baseline = Nanoseconds_per_call([&] {
    std::memcpy(copy.data(), surface->pixels.data(), copy.size() * 4);
    benchmark::DoNotOptimize(copy.data());
  });
  int frame = 0;
  for (auto _ : state) {
    // One full-window change per frame, then the backend's frame copy.
    surface->pixels[static_cast<size_t>(++frame % 1000)] ^= 0x00010101;
    window::Present(top, {0, 0, surface->width, surface->height});
    window::Pump_until_idle();
  }
  state.SetLabel(window::Current_backend() == window::Backend_kind::SDL ? "sdl" : "headless");
  state.counters["baseline_ns"] = baseline;
  // Seconds per iteration divided by the baseline's seconds per call.
  state.counters["x_baseline"] = benchmark::Counter(
      baseline * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  gdi::Release_dc(top, dc);
  gdi::Delete_object(brush);
  window::Shutdown();
}
BENCHMARK(BM_present_window)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
