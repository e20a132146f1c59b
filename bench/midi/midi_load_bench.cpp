// Reading a 1 MB MIDI file and the steps of a load after it (times, polyphony,
// melody, lyrics, bars), against reading the same bytes with no parsing at all;
// and loading a file of the same size made of 150,000 tempo changes with 4 ms
// bars (32,767 bars, the most a song may have), where bar building meets long
// tempo lists.
//
//   midi_load_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
//
// Compare the medians: load / read_bytes is the cost of the reader and the song
// model over the file service's own cost. Target: a whole load under 50 ms.
// load_tempo_changes / load_song: the tempo-heavy file must cost no more than a
// few times the normal song of the same size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "midi/midi_pkg.h"
#include "support/byte_io.h"

namespace {

void Var_length(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n > 1) {
    out.push_back(groups[--n] | 0x80);
  }
  out.push_back(groups[0]);
}

void Put_32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) {
    out.push_back(static_cast<uint8_t>(v >> s));
  }
}

std::string Write_temp(const std::vector<uint8_t>& file, const char* what) {
  std::string path =
      (std::filesystem::temp_directory_path() /
       ("vokar-bench-" + std::string(what) + "-" + std::to_string(getpid()) + ".mid"))
          .string();
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  return path;
}

// A karaoke-like song of about 1 MB: a tempo track, a one-voice melody with a
// lyric per note, and accompaniment tracks of chords and drums in running status.
std::string Make_song() {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
  auto add_track = [&file](const std::vector<uint8_t>& events) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    Put_32(file, static_cast<uint32_t>(events.size()));
    file.insert(file.end(), events.begin(), events.end());
  };
  const int beats = 3700;
  std::vector<uint8_t> t;
  for (int b = 0; b < beats; b += 64) {
    Var_length(t, b == 0 ? 0 : 64 * 480);
    uint32_t us = 400000 + (b % 7) * 20000;
    t.insert(t.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16),
                       static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x2F, 0x00});
  add_track(t);
  t.clear();
  for (int b = 0; b < beats; ++b) {
    const char* word = b % 4 == 0 ? "/la" : "la";
    t.insert(t.end(), {0x00, 0xFF, 0x05, static_cast<uint8_t>(std::strlen(word))});
    t.insert(t.end(), word, word + std::strlen(word));
    t.insert(t.end(), {0x00, 0x90, static_cast<uint8_t>(60 + b % 12), 100});
    Var_length(t, 480);
    t.insert(t.end(), {static_cast<uint8_t>(60 + b % 12), 0});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  add_track(t);
  for (int track = 0; track < 14; ++track) {
    t.clear();
    const uint8_t channel = track == 13 ? 9 : static_cast<uint8_t>(1 + track % 8);
    t.insert(t.end(), {0x00, static_cast<uint8_t>(0x90 | channel), 40, 80});
    for (int b = 0; b < beats; ++b) {
      for (uint8_t k = 0; k < 3; ++k) {
        t.insert(t.end(), {0x00, static_cast<uint8_t>(40 + k * 4 + b % 5), 80});
      }
      Var_length(t, 480);
      for (uint8_t k = 0; k < 3; ++k) {
        t.insert(t.end(), {static_cast<uint8_t>(40 + k * 4 + b % 5), 0});
        if (k < 2) {
          t.push_back(0x00);
        }
      }
    }
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    add_track(t);
  }
  return Write_temp(file, "song");
}

// About 1 MB: a tempo track of 150,000 tempo changes between 1,000 and 1,099 us
// per quarter note (1 ms quarters at 96 ticks, so 4 ms bars of 4/4), mostly one
// quarter apart and every seventh half of one (no time at all in whole ms), so
// that the song lasts about 128 s: 32,143 bars. A one-voice melody of a few
// notes spans it.
std::string Make_tempo_changes() {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x00, 0x60};
  auto add_track = [&file](const std::vector<uint8_t>& events) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    Put_32(file, static_cast<uint32_t>(events.size()));
    file.insert(file.end(), events.begin(), events.end());
  };
  const int changes = 150000;
  uint32_t ticks = 0;
  std::vector<uint8_t> t = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
  for (int i = 0; i < changes; ++i) {
    const uint32_t delta = i == 0 ? 0 : (i % 7 == 0 ? 48 : 96);
    Var_length(t, delta);
    ticks += delta;
    uint32_t us = 1000 + static_cast<uint32_t>(i % 100);
    t.insert(t.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16),
                       static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  add_track(t);
  t.clear();
  const int notes = 8;
  const uint32_t note_ticks = ticks / notes;
  for (int n = 0; n < notes; ++n) {
    t.insert(t.end(), {0x00, 0x90, static_cast<uint8_t>(60 + n), 100});
    Var_length(t, note_ticks);
    t.insert(t.end(), {0x80, static_cast<uint8_t>(60 + n), 0});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  add_track(t);
  return Write_temp(file, "tempo");
}

const std::string& Song_path() {
  static const std::string path = Make_song();
  return path;
}

const std::string& Tempo_changes_path() {
  static const std::string path = Make_tempo_changes();
  return path;
}

void BM_read_bytes(benchmark::State& state) {
  for (auto _ : state) {
    byte_io::File* file = byte_io::Open_file(Song_path());
    int64_t size = byte_io::Size(file);
    uint32_t sum = 0;
    for (int64_t i = 0; i < size; ++i) {
      sum += byte_io::Read_file_byte(file);
    }
    byte_io::Close_file(file);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(Song_path())));
}
BENCHMARK(BM_read_bytes)->Unit(benchmark::kMillisecond);

void BM_read_midi_file(benchmark::State& state) {
  for (auto _ : state) {
    auto song = midifile_pkg::Read_midi_file(Song_path());
    benchmark::DoNotOptimize(song.get());
  }
}
BENCHMARK(BM_read_midi_file)->Unit(benchmark::kMillisecond);

void Load(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    midi_pkg::Prepared_song prepared;
    auto result = midi_pkg::Prepare_song(
        path, [&prepared](const midi_pkg::Song&) { return prepared.candidates.front(); }, prepared);
    if (result != midi_pkg::Prepare_result::READY) {
      state.SkipWithError("the benchmark song did not load");
      break;
    }
    benchmark::DoNotOptimize(prepared.measures.data());
    state.counters["bars"] = static_cast<double>(prepared.measures.size());
  }
}

void BM_load_song(benchmark::State& state) {
  Load(state, Song_path());
}
BENCHMARK(BM_load_song)->Unit(benchmark::kMillisecond);

void BM_load_tempo_changes(benchmark::State& state) {
  Load(state, Tempo_changes_path());
}
BENCHMARK(BM_load_tempo_changes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (const std::string* path : {&Song_path(), &Tempo_changes_path()}) {
    std::printf("%s: %ju bytes\n", path->c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(*path)));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(Song_path());
  std::filesystem::remove(Tempo_changes_path());
  return 0;
}
