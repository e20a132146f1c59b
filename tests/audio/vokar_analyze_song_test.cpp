// vokar-analyze --song as a user runs it: a recording of a corpus song's own
// melody, detuned by a known number of cents, is checked against the song; the
// alignment options move the recording on the song's time line; the plot is a
// PNG with the sung curve over the notes; bad invocations exit with status 2.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "melody.h"
#include "midi/midi_pkg.h"
#include "testlib/child_process.h"
#include "testlib/corpus.h"
#include "testlib/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string SONG = std::string(VOKAR_CORPUS_DIR) + "/abc2midi-new-york-girls.kar";
constexpr int32_t RATE = 22050;
constexpr int32_t SECONDS = 14;

using Result = testlib::Command_output;

Result Run_tool(const std::string& arguments, const fs::path& folder) {
  return testlib::Run_command(std::string(VOKAR_BINARY_DIR) + "/bin/vokar-analyze " + arguments,
                              folder.string());
}

midi_pkg::Prepared_song Load(const std::string& path) {
  midi_pkg::Prepared_song song;
  auto first = [&song](const midifile_pkg::Song&) { return song.candidates.front(); };
  EXPECT_EQ(midi_pkg::Prepare_song(path, first, song), midi_pkg::Prepare_result::READY);
  return song;
}

// The melody from song time `from` for SECONDS, as a singer would hold it:
// harmonic tones with short attacks, every note shifted by cents and transposed
// by semitones, after lead_ms of silence.
std::vector<int16_t> Render(const midi_pkg::Prepared_song& song, int32_t from, double cents,
                            int32_t semitones, int32_t lead_ms) {
  std::vector<int16_t> samples(static_cast<size_t>(SECONDS) * RATE, 0);
  const double harmonics[] = {1.0, 0.5, 0.3};
  for (const midi_pkg::Melody_note& n : song.melody_notes) {
    const int64_t first = int64_t{n.start - from + lead_ms} * RATE / 1000;
    const int64_t last = int64_t{n.end - from + lead_ms} * RATE / 1000;
    const double f = 440.0 * std::pow(2.0, ((n.note + semitones - 69) * 100.0 + cents) / 1200.0);
    for (int64_t i = std::max<int64_t>(first, 0);
         i < std::min<int64_t>(last, static_cast<int64_t>(samples.size())); ++i) {
      const double t = static_cast<double>(i - first) / RATE;
      const double envelope =
          std::min({1.0, t / 0.01, static_cast<double>(last - i) / RATE / 0.01});
      double v = 0;
      for (size_t h = 0; h < std::size(harmonics); ++h) {
        v += harmonics[h] * std::sin(2 * melody::PI * f * static_cast<double>(h + 1) * t);
      }
      samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(6000.0 * envelope * v));
    }
  }
  return samples;
}

struct Row {
  int32_t start = 0, length = 0, note = 0;
  std::string deviation;
  int sung = -1;
};

struct Report {
  std::string header;
  std::vector<Row> rows;
  std::string summary;
};

Report Parse(const std::string& out) {
  Report report;
  std::istringstream lines(out);
  std::getline(lines, report.header);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("#", 0) == 0) {
      report.summary = line;
      continue;
    }
    Row r;
    char deviation[32] = "";
    if (std::sscanf(line.c_str(), "%d,%d,%d,%31[^,],%d", &r.start, &r.length, &r.note, deviation,
                    &r.sung) != 5) {
      r.deviation.clear();
      EXPECT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,,%d", &r.start, &r.length, &r.note, &r.sung), 4)
          << line;
    } else {
      r.deviation = deviation;
    }
    report.rows.push_back(r);
  }
  return report;
}

// The rows the song should give for a recording from song time from: every
// melody note longer than 300 ms starting inside it.
std::vector<Row> Expected_rows(const midi_pkg::Prepared_song& song, int32_t from,
                               int32_t semitones) {
  std::vector<Row> rows;
  for (const midi_pkg::Melody_note& n : song.melody_notes) {
    if (n.end - n.start > 300 && n.start >= from && n.start < from + SECONDS * 1000) {
      rows.push_back({n.start, n.end - n.start, n.note + semitones, "", -1});
    }
  }
  return rows;
}

// Share of the rows sung whose deviation is a plain number within 2 cents of
// cents.
double Share_at(const Report& report, int32_t cents) {
  int right = 0;
  for (const Row& r : report.rows) {
    int32_t value = 0;
    char rest[16] = "";
    const int fields = std::sscanf(r.deviation.c_str(), "%d%15[^\n]", &value, rest);
    right += r.sung == 1 && fields == 1 && std::abs(value - cents) <= 2 ? 1 : 0;
  }
  return report.rows.empty() ? 0.0 : static_cast<double>(right) / report.rows.size();
}

// The picture as RGB rows; empty (with a test failure) when it does not decode.
std::vector<uint8_t> Read_png(const fs::path& path, int32_t* width, int32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) {
    ADD_FAILURE() << image.message;
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << image.message;
    return {};
  }
  *width = static_cast<int32_t>(image.width);
  *height = static_cast<int32_t>(image.height);
  return pixels;
}

class VokarAnalyzeSong : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testlib::Corpus_has(SONG)) {
      GTEST_SKIP() << testlib::NO_CORPUS;
    }
    song_ = Load(SONG);
    ASSERT_GE(song_.measures.size(), 12u);
  }
  std::string Write(const std::vector<int16_t>& samples, const std::string& name = "rec.wav") {
    const fs::path file = folder_ / name;
    EXPECT_TRUE(melody::Write_wav(file.string(), samples, RATE));
    return file.string();
  }
  int32_t Measure_start(int32_t number) const {
    return song_.measures[static_cast<size_t>(number - 1)].start;
  }

  testlib::Temp_dir dir_{false};
  const fs::path folder_ = dir_.Path();
  midi_pkg::Prepared_song song_;
};

// (cents, semitones) -> every judged note reads the detuning, on the pitch class.
TEST_F(VokarAnalyzeSong, DetunedMelodyGivesItsDeviationOnEveryNote) {
  struct Case {
    double cents;
    int32_t semitones;
    int32_t expected;
    bool octave_error;
  };
  const Case cases[] = {
      {30, 0, 30, false},
      {-40, 0, -40, false},
      // Transposed down: the song reaches C6 (1047 Hz), and above that the
      // analysis's own precision is a few cents.
      {30, -5, 30, false},
      {-1170, 0, 30, true},  // an octave low and 30 cents sharp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cents " + std::to_string(c.cents) + ", transposed " +
                 std::to_string(c.semitones));
    const std::string rec = Write(Render(song_, Measure_start(3), c.cents, c.semitones, 0));
    const Result r = Run_tool("--song " + SONG + " --start-measure 3 --transpose " +
                                  std::to_string(c.semitones) + " " + rec,
                              folder_);
    ASSERT_EQ(r.status, 0) << r.err;
    const Report report = Parse(r.out);
    EXPECT_EQ(report.header, "start_ms,length_ms,note,deviation_cents,sung");
    const std::vector<Row> expected = Expected_rows(song_, Measure_start(3), c.semitones);
    ASSERT_EQ(report.rows.size(), expected.size()) << r.out;
    ASSERT_GE(expected.size(), 8u);
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(report.rows[i].start, expected[i].start);
      EXPECT_EQ(report.rows[i].length, expected[i].length);
      EXPECT_EQ(report.rows[i].note, expected[i].note);
    }
    EXPECT_EQ(Share_at(report, c.expected), 1.0) << r.out;
    const std::string n = std::to_string(expected.size());
    EXPECT_NE(report.summary.find("notes sung: " + n + " / " + n), std::string::npos)
        << report.summary;
    if (std::abs(c.expected) < 50) {
      int32_t percent = 0;
      ASSERT_EQ(std::sscanf(report.summary.c_str(), "# Within 50 cents: %d %%", &percent), 1)
          << report.summary;
      EXPECT_GE(percent, 90) << report.summary;
    }
    EXPECT_EQ(report.summary.find("octave errors") != std::string::npos, c.octave_error)
        << report.summary;
  }
}

// The recording's first sample sits at the start of the measure given (the
// first by default), moved by the offset given, which is used as it is: a
// wrong placement reads wrong notes.
TEST_F(VokarAnalyzeSong, StartMeasureAndOffsetPlaceTheRecording) {
  struct Case {
    int32_t lead_ms;  // silence before measure 3 in the recording
    std::string options;
    bool aligned;
  };
  const std::string measure_3_from_1 = std::to_string(Measure_start(3) - Measure_start(1));
  const Case cases[] = {
      {0, "--start-measure 3 --offset 0", true},
      {0, "--offset 0", false},
      {0, "--offset " + measure_3_from_1, true},
      {0, "--start-measure 1 --offset=+" + measure_3_from_1, true},
      {500, "--start-measure 3 --offset -500", true},
      {500, "--start-measure 3 --offset 0", false},
      {0, "--start-measure 4 --offset 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lead " + std::to_string(c.lead_ms) + " ms, options '" + c.options + "'");
    const std::string rec = Write(Render(song_, Measure_start(3), 30, 0, c.lead_ms));
    const Result r = Run_tool("--song " + SONG + " " + c.options + " " + rec, folder_);
    ASSERT_EQ(r.status, 0) << r.err;
    const Report report = Parse(r.out);
    const double share = Share_at(report, 30);
    if (c.aligned) {
      EXPECT_EQ(share, 1.0) << r.out;
    } else {
      EXPECT_LT(share, 0.6) << r.out;
    }
    // The value after "--offset " or "--offset=".
    const std::string offset =
        std::to_string(std::stoi(c.options.substr(c.options.find("--offset") + 9)));
    EXPECT_TRUE(report.summary.ends_with("; offset " + offset + " ms (given)")) << report.summary;
  }
}

// The offset used, read from the end of the summary line: "; offset -480 ms
// (found)"; false when the line does not end that way.
bool Offset_in(const std::string& summary, int32_t* offset, std::string* source) {
  const size_t at = summary.rfind("; offset ");
  char text[32] = "";
  return at != std::string::npos &&
         std::sscanf(summary.c_str() + at, "; offset %d ms (%31[^)])", offset, text) == 2 &&
         (*source = text, summary.ends_with(")"));
}

// Without --offset the recording is placed where its pitch follows the melody,
// within 10 s either side of the measure's start; the offset found is printed
// and every note then reads the detuning, where the measure's start alone (an
// offset of 0) misreads them. The analysis reports a pitch a little after the
// sound starts, so the offset found may be that much earlier.
TEST_F(VokarAnalyzeSong, WithoutOffsetTheAlignmentIsFoundAndUsed) {
  struct Case {
    const char* name;
    const midi_pkg::Prepared_song* song;
    int32_t from;  // song ms of the recording's first sample
    int32_t lead_ms;
    std::string options;
    int32_t expected;  // offset from the measure's start
  };
  // Its first measure starts at its first note, 1956 ms into the song.
  const std::string late_song = std::string(VOKAR_CORPUS_DIR) + "/freedoom1-D_BUNNY.mid";
  const midi_pkg::Prepared_song late = Load(late_song);
  ASSERT_EQ(late.measures.at(0).start, 1956);
  const int32_t m1 = Measure_start(1);
  const Case cases[] = {
      {"from the song's time 0", &late, 0, 0, "", -1956},
      {"from measure 1", &song_, m1, 0, "", 0},
      {"from measure 3, told so", &song_, Measure_start(3), 0, "--start-measure 3", 0},
      {"3 s of silence first", &song_, m1, 3000, "", -3000},
      {"from 4.5 s into measure 1", &song_, m1 + 4500, 0, "", 4500},
      {"from measure 3, told measure 4", &song_, Measure_start(3), 0, "--start-measure 4",
       Measure_start(3) - Measure_start(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string song = c.song == &late ? late_song : SONG;
    const std::string rec = Write(Render(*c.song, c.from, 30, 0, c.lead_ms));
    const Result r = Run_tool("--song " + song + " " + c.options + " " + rec, folder_);
    ASSERT_EQ(r.status, 0) << r.err;
    const Report report = Parse(r.out);
    int32_t offset = 0;
    std::string source;
    ASSERT_TRUE(Offset_in(report.summary, &offset, &source)) << report.summary;
    EXPECT_EQ(source, "found");
    EXPECT_LE(offset, c.expected) << report.summary;
    EXPECT_GE(offset, c.expected - 60) << report.summary;
    EXPECT_GE(report.rows.size(), 6u);
    EXPECT_EQ(Share_at(report, 30), 1.0) << r.out;
    if (std::abs(c.expected) >= 1000) {
      const Result at_0 =
          Run_tool("--song " + song + " " + c.options + " --offset 0 " + rec, folder_);
      EXPECT_LT(Share_at(Parse(at_0.out), 30), 0.6) << at_0.out;
    }
  }
}

// A recording with nothing of the melody in it gives no alignment: it is said
// on stderr and in the summary line, and the offset falls back to 0.
TEST_F(VokarAnalyzeSong, NoAlignmentInSilenceOrNoise) {
  std::vector<int16_t> noise(static_cast<size_t>(SECONDS) * RATE);
  uint32_t state = 12345;  // a fixed linear congruential sequence: the same noise every run
  for (int16_t& v : noise) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768);
  }
  std::vector<int16_t> silence(static_cast<size_t>(SECONDS) * RATE, 0);
  for (const auto& [name, samples] : {std::pair{"silence", &silence}, std::pair{"noise", &noise}}) {
    SCOPED_TRACE(name);
    const std::string rec = Write(*samples);
    const Result r = Run_tool("--song " + SONG + " " + rec, folder_);
    ASSERT_EQ(r.status, 0) << r.err;
    const Report report = Parse(r.out);
    EXPECT_TRUE(report.summary.ends_with("; offset 0 ms (no alignment found)")) << report.summary;
    EXPECT_NE(r.err.find("no alignment found"), std::string::npos) << r.err;
  }
}

// The plot decodes as a PNG, and the red curve runs along the notes' bars: in
// most columns where a (sharp) note bar is drawn, the curve is within a few
// pixels of it, above it by the 30 cents.
TEST_F(VokarAnalyzeSong, PlotIsAPngWithTheCurveOverTheNotes) {
  const std::string rec = Write(Render(song_, Measure_start(3), 30, 0, 0));
  const fs::path plot = folder_ / "plot.png";
  const Result r = Run_tool(
      "--song " + SONG + " --start-measure 3 --plot " + plot.string() + " " + rec, folder_);
  ASSERT_EQ(r.status, 0) << r.err;

  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = Read_png(plot, &width, &height);
  ASSERT_FALSE(pixels.empty());
  EXPECT_GE(width, SECONDS * 30);
  EXPECT_GE(height, 100);
  auto is = [&](int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
    return p[0] == red && p[1] == green && p[2] == blue;
  };
  int columns = 0, with_curve = 0;
  for (int32_t x = 0; x < width; ++x) {
    int32_t bar = -1;
    for (int32_t y = 0; y < height && bar < 0; ++y) {
      bar = is(x, y, 235, 140, 20) ? y : -1;  // a sharp note's bar
    }
    if (bar < 0) {
      continue;
    }
    ++columns;
    for (int32_t y = std::max(bar - 8, 0); y < std::min(bar + 8, height); ++y) {
      if (is(x, y, 218, 34, 70)) {
        ++with_curve;
        break;
      }
    }
  }
  EXPECT_GE(columns, 100);
  EXPECT_GE(with_curve, columns * 8 / 10) << with_curve << " of " << columns;
}

// The notes' labels stay inside the plot: nothing is written in the margin on
// its right (the last 12 columns, beside the semitone lines), even for the
// notes that start just before the recording ends.
TEST_F(VokarAnalyzeSong, PlotLabelsStayInsideThePlot) {
  for (const int32_t from : {Measure_start(3), Measure_start(3) + 250, Measure_start(3) + 600}) {
    SCOPED_TRACE("from " + std::to_string(from));
    const std::string rec = Write(Render(song_, from, 30, 0, 0));
    const fs::path plot = folder_ / "plot.png";
    const Result r = Run_tool("--song " + SONG + " --plot " + plot.string() + " " + rec, folder_);
    ASSERT_EQ(r.status, 0) << r.err;
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = Read_png(plot, &width, &height);
    ASSERT_FALSE(pixels.empty());
    int ink = 0;
    for (int32_t y = 0; y < height - 26; ++y) {  // above the seconds
      for (int32_t x = width - 12; x < width; ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        ink += p[0] < 200 && p[0] == p[1] && p[1] == p[2] ? 1 : 0;
      }
    }
    EXPECT_EQ(ink, 0);
  }
}

// Each bad invocation exits with status 2 and says why on stderr, with nothing
// on stdout.
TEST_F(VokarAnalyzeSong, BadInvocationsAreRefused) {
  const std::string rec = Write(Render(song_, Measure_start(1), 0, 0, 0));
  const std::string text = Write({}, "empty.wav");
  struct Case {
    std::string arguments;
    std::string says;
  };
  const Case cases[] = {
      {"--song " + SONG + " --transpose 12 " + rec, "--transpose"},
      {"--song " + SONG + " --transpose x " + rec, "--transpose"},
      {"--song " + SONG + " --offset 1.5 " + rec, "--offset"},
      {"--song " + SONG + " --start-measure 0 " + rec, "--start-measure"},
      {"--song " + SONG + " --start-measure 999 " + rec, "no measure 999"},
      {"--song " + SONG + " --format json " + rec, "--format"},
      {"--song " + (folder_ / "missing.mid").string() + " " + rec, "File not found"},
      {"--song " + rec + " " + rec, "not a valid MIDI file"},
      {"--song " + SONG + " " + (folder_ / "missing.wav").string(), "cannot read"},
      {"--song " + SONG + " " + text, "cannot read"},
      {"--song " + SONG, "no file given"},
      {"--plot x.png " + rec, "needs --song"},
      {"--offset 100 " + rec, "needs --song"},
      {"--song " + SONG + " --plot " + (folder_ / "no" / "such" / "plot.png").string() + " " + rec,
       "plot"},
  };
  for (const Case& c : cases) {
    const Result r = Run_tool(c.arguments, folder_);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.arguments << "\n" << r.err;
    if (c.says != "plot") {
      EXPECT_EQ(r.out, "") << c.arguments;
    }
  }
}

}  // namespace
