// The bar grid (Build_measures before any note moves it) against a plain
// reference: for each bar start, scan the whole tempo and signature lists for
// the entry in force. The reference is slow but obviously right; the grid must
// be the same bar for bar, and must refuse exactly the songs it refuses, on
// generated edge cases, on the real files of the shared corpus and on the MIDI
// fuzz target's inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "midi/midi_pkg.h"
#include "midi/midifile_pkg.h"
#include "smf_builder.h"
#include "support/named_error.h"

namespace {

using namespace midi_pkg;
using midifile_pkg::Invalid_midi;
using Grid = std::vector<std::pair<int32_t, int32_t>>;

// The last entry, in list order, whose ms <= s (a change on a bar line starts
// that bar); else the first entry when it comes no later than the first note;
// else none.
const Event* Reference_in_force(const std::vector<Event>& list, int32_t s, int32_t first_note) {
  const Event* found = nullptr;
  for (const Event& entry : list) {
    if (entry.ms <= s) {
      found = &entry;
    }
  }
  if (found == nullptr && !list.empty() && list.front().ms <= first_note) {
    found = &list.front();
  }
  return found;
}

int32_t Reference_first_note(const Song& song) {
  int32_t first = INT32_MAX;
  for (const Track& track : song.tracks) {
    for (const Event& ev : track.events) {
      if (ev.kind == midifile_pkg::NOTE_ON) {
        first = std::min(first, ev.ms);
        break;
      }
    }
  }
  return first == INT32_MAX ? 0 : first;
}

// Bar length in ms, or nothing where the song must be refused (overflow, a
// denominator beyond 2^30, a bar of no length).
std::optional<int32_t> Reference_bar_length(const Song& song, int32_t s, int32_t first_note) {
  const Event* tempo_entry = Reference_in_force(song.tempo_list, s, first_note);
  const Event* signature = Reference_in_force(song.signature_list, s, first_note);
  const int64_t tempo = tempo_entry ? tempo_entry->tempo : DEFAULT_TEMPO;
  const int64_t numerator = signature ? signature->numerator : 4;
  const int32_t exponent = signature ? signature->denominator_exponent : 2;
  const int64_t product = tempo * 4 * numerator;
  if (exponent > 30 || tempo * 4 > INT32_MAX || product > INT32_MAX || product < INT32_MIN) {
    return std::nullopt;
  }
  const int32_t length = static_cast<int32_t>(product) / (1 << exponent) / 1000;
  if (length <= 0) {
    return std::nullopt;
  }
  return length;
}

std::optional<Grid> Reference_grid(const Song& song, int32_t song_length) {
  const int32_t first_note = Reference_first_note(song);
  Grid bars;
  int64_t s = 0;
  do {
    if (bars.size() == static_cast<size_t>(MAX_MEASURES)) {
      return std::nullopt;
    }
    std::optional<int32_t> length = Reference_bar_length(song, static_cast<int32_t>(s), first_note);
    if (!length || s + *length > INT32_MAX) {
      return std::nullopt;
    }
    bars.emplace_back(static_cast<int32_t>(s), static_cast<int32_t>(s + *length));
    s += *length;
  } while (s < song_length);
  return bars;
}

std::optional<Grid> Built_grid(const Song& song, int32_t song_length) {
  try {
    Grid bars;
    for (const Measure& m : Build_measures(song, {}, song_length)) {
      bars.emplace_back(m.start, m.end);
    }
    return bars;
  } catch (const Invalid_midi&) {
    return std::nullopt;
  }
}

// Reads and times a file; false when the reader or the timing refuses it.
bool Timed(const smf::Bytes& bytes, std::unique_ptr<Song>* song, int32_t* length) {
  try {
    *song = midifile_pkg::Read_midi_bytes(bytes);
    Analyse_tracks(**song);
    *length = Compute_times(**song);
    return true;
  } catch (const named_error::Named_error&) {
    return false;
  }
}

void Expect_same_grid(const smf::Bytes& bytes) {
  std::unique_ptr<Song> song;
  int32_t length = 0;
  if (!Timed(bytes, &song, &length)) {
    return;
  }
  const std::optional<Grid> reference = Reference_grid(*song, length);
  const std::optional<Grid> built = Built_grid(*song, length);
  ASSERT_EQ(built.has_value(), reference.has_value());
  if (reference) {
    EXPECT_EQ(*built, *reference);
  }
}

smf::Track Melody(uint32_t delta, uint32_t length, int count = 4) {
  smf::Track t;
  for (int i = 0; i < count; ++i) {
    t.Note(i == 0 ? delta : 0, 0, static_cast<uint8_t>(60 + i), length);
  }
  return t.End();
}

struct Case {
  const char* what;
  std::vector<smf::Track> tracks;
  uint16_t division;
  bool refused;  // the grid refuses the song
};

std::vector<Case> Edge_cases() {
  std::vector<Case> cases;
  cases.push_back({"no tempo nor signature", {Melody(0, 960)}, 480, false});
  {
    smf::Track t;
    t.Signature(0, 4, 2).Tempo(0, 500000);
    for (uint32_t us : {250000u, 600000u, 333333u, 500000u}) {
      t.Tempo(1920, us);  // each on a bar line of 4/4
    }
    cases.push_back({"tempo changes at bar lines", {t.End(), Melody(0, 2400)}, 480, false});
  }
  {
    smf::Track t;
    t.Tempo(0, 500000).Signature(0, 4, 2).Signature(1920, 3, 2).Signature(1440, 6, 3);
    t.Signature(1440, 2, 1).Signature(1920, 5, 2).Signature(700, 7, 3);
    cases.push_back({"signature changes", {t.End(), Melody(0, 2400)}, 480, false});
  }
  {
    smf::Track t;
    t.Tempo(0, 400000);
    for (uint32_t i = 0; i < 300; ++i) {
      t.Tempo(7, 300000 + (i * 7919) % 400000);
    }
    cases.push_back({"many tempo changes inside one bar", {t.End(), Melody(0, 1500)}, 480, false});
  }
  for (uint32_t first_note : {1u, 0u}) {
    // Written at tick 1: the opening values when the first note is no earlier.
    smf::Track t;
    t.Tempo(1, 400000).Signature(0, 3, 2).End();
    cases.push_back({first_note == 1 ? "opening values at the first note's tick"
                                     : "opening values after the first note",
                     {t, Melody(first_note, 960)},
                     480,
                     false});
  }
  {
    // 1 ms quarters: the second tempo also falls at ms 0 and rules bar 1.
    smf::Track t;
    t.Tempo(0, 1000).Signature(0, 4, 2).Tempo(100, 600000).Signature(50, 3, 2).End();
    cases.push_back({"several entries at ms 0", {t, Melody(0, 960)}, 480, false});
  }
  {
    // A later track's entry at an earlier tick overwrites the last entry: the
    // lists are not in time order, and an entry can fall back to ms 0.
    smf::Track first, second;
    first.Tempo(0, 500000).Tempo(960, 300000).Tempo(3840, 700000).Signature(0, 4, 2);
    first.Signature(5000, 3, 2).End();
    second.Tempo(100, 450000).Signature(0, 2, 2).Tempo(1000, 900000).End();
    cases.push_back({"lists out of time order", {first, second, Melody(0, 3000)}, 480, false});
  }
  {
    smf::Track t;
    t.Tempo(0, 1000);
    for (int i = 1; i < 4000; ++i) {
      t.Tempo(i % 7 == 0 ? 48 : 96, 1000 + static_cast<uint32_t>(i % 100));
    }
    cases.push_back(
        {"4 ms bars among thousands of tempo changes", {t.End(), Melody(0, 90000, 4)}, 96, false});
  }
  {
    smf::Track t;
    t.Tempo(0, 1000).End();
    cases.push_back({"more bars than a song may have", {t, Melody(0, 3'300'000, 4)}, 96, true});
  }
  {
    smf::Track t;
    // 1 ms quarters: 4 ms bars of 4/4, then bars of 1/32 shorter than 1 ms.
    t.Tempo(0, 1000).Signature(0, 4, 2).Signature(768, 1, 5).End();
    cases.push_back({"a bar of no length", {t, Melody(0, 960)}, 96, true});
  }
  {
    smf::Track t;
    t.Signature(0, 4, 2).Signature(1920, 4, 31).End();
    cases.push_back({"a denominator beyond 2^30", {t, Melody(0, 2400)}, 480, true});
  }
  {
    smf::Track t;
    t.Signature(0, 0, 2).End();
    cases.push_back({"a numerator of 0", {t, Melody(0, 960)}, 480, true});
  }
  return cases;
}

TEST(BarGrid, EdgeCasesMatchTheFullScan) {
  for (const Case& c : Edge_cases()) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Song> song;
    int32_t length = 0;
    ASSERT_TRUE(Timed(smf::File(c.tracks, c.division), &song, &length));
    const std::optional<Grid> reference = Reference_grid(*song, length);
    const std::optional<Grid> built = Built_grid(*song, length);
    ASSERT_EQ(!reference.has_value(), c.refused);
    ASSERT_EQ(built.has_value(), reference.has_value());
    if (reference) {
      EXPECT_GT(reference->size(), 1u);
      EXPECT_EQ(*built, *reference);
    }
  }
}

// Every file of a folder, recursively.
std::vector<std::filesystem::path> Files_under(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  if (folder.empty() || !std::filesystem::is_directory(folder)) {
    return files;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  return files;
}

TEST(BarGrid, RealAndFuzzedFilesMatchTheFullScan) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"/fuzz/midifile/corpus", "/fuzz/midifile/crashes"}) {
    for (const auto& path : Files_under(std::string(VOKAR_SOURCE_DIR) + folder)) {
      files.push_back(path);
    }
  }
  const size_t fuzz_inputs = files.size();
  ASSERT_GT(fuzz_inputs, 0u);
  for (const auto& path : Files_under(VOKAR_CORPUS_DIR)) {
    if (path.extension() != ".json" && path.extension() != ".tsv" && path.extension() != ".md") {
      files.push_back(path);
    }
  }
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const std::string text = smf::Read_text_file(path.string());
    Expect_same_grid(smf::Bytes(text.begin(), text.end()));
  }
  std::printf("compared %zu fuzz inputs and %zu corpus files\n", fuzz_inputs,
              files.size() - fuzz_inputs);
}

}  // namespace
