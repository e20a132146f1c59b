// Per-buffer cost of the analysis stages at each rate, on a sung-like melody:
// the filter bank, the band choice, and the pitch path (time, period search,
// median, store) over the windows of one buffer; and the whole buffer function
// for comparison.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/erb_filters.h"
#include "audio/pitch_path.h"
#include "audio/process_pkg.h"
#include "core/common_types.h"
#include "history/data_pkg.h"
#include "melody.h"

namespace {

struct Setup {
  int32_t fs;
  int32_t n;  // samples per captured buffer
  melody::Signal signal;
};

Setup Start(int32_t fs) {
  data_pkg::Init();
  process_pkg::Start_analysis({.fs = fs});
  return {fs, common_types::Buffer_samples(common_types::Settings.Buffer_size),
          melody::Make(fs, 20.0, 5)};
}

// Buffer b of the melody (cycling).
const int16_t* Buffer(const Setup& s, size_t b) {
  const size_t count = s.signal.samples.size() / static_cast<size_t>(s.n);
  return s.signal.samples.data() + (b % count) * static_cast<size_t>(s.n);
}

void Filter_buffer(benchmark::State& state) {
  const Setup s = Start(static_cast<int32_t>(state.range(0)));
  size_t b = 0;
  for (auto _ : state) {
    erb_filters::Filter_buffer(Buffer(s, b++), s.n);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * s.n);
}

void Select_band(benchmark::State& state) {
  const Setup s = Start(static_cast<int32_t>(state.range(0)));
  erb_filters::Filter_buffer(Buffer(s, 40), s.n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(erb_filters::Select_band());
  }
}

// The pitch path over one buffer's windows: the analysis buffer is refilled
// with the chosen band's output before each search (outside the timing).
void Pitch_path(benchmark::State& state) {
  const Setup s = Start(static_cast<int32_t>(state.range(0)));
  pitch_path::Analysis_buffer a;
  a.Reset(s.fs, common_types::Settings.Buffer_size);
  size_t b = 0;
  int64_t windows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    erb_filters::Filter_buffer(Buffer(s, b++), s.n);
    const int32_t band = erb_filters::Select_band();
    erb_filters::Copy_band_output(band, a.values.data(), s.n);
    a.r = 0;
    a.e = s.n - 1;
    state.ResumeTiming();
    const int32_t before = a.r;
    benchmark::DoNotOptimize(pitch_path::Analyse(band, a));
    windows += (a.r - before) / a.hop;
  }
  state.counters["windows/buffer"] =
      static_cast<double>(windows) / static_cast<double>(state.iterations());
}

void Whole_buffer(benchmark::State& state) {
  const Setup s = Start(static_cast<int32_t>(state.range(0)));
  size_t b = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(process_pkg::Process_buffer(Buffer(s, b++), s.n, nullptr, nullptr));
  }
  // Real time per buffer is n / fs; this is how many times faster the work runs.
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * s.n / s.fs, benchmark::Counter::kIsRate);
}

BENCHMARK(Filter_buffer)->Arg(44100)->Arg(22050)->Arg(11025);
BENCHMARK(Select_band)->Arg(44100)->Arg(22050)->Arg(11025);
BENCHMARK(Pitch_path)->Arg(44100)->Arg(22050)->Arg(11025);
BENCHMARK(Whole_buffer)->Arg(44100)->Arg(22050)->Arg(11025);

}  // namespace

BENCHMARK_MAIN();
