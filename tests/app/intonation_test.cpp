// How each note was sung, in the whole program on a driven clock: the file
// microphone sings a corpus song's melody detuned by a known amount while the
// song plays; at Stop the log holds the pass's summary, and the score shows the
// notes' labels in the colour of their leaning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app_harness.h"
#include "app_layout.h"
#include "midi/midi_pkg.h"
#include "testlib/corpus.h"
#include "testlib/temp_dir.h"

namespace {

using namespace common_types;
using app::Box;

const std::string SONG = std::string(VOKAR_CORPUS_DIR) + "/abc2midi-new-york-girls.kar";
constexpr int SUNG_MS = 12'000;  // of the song, from its start

// The melody from song time 0 as tones, each note cents off and moved by
// octaves.
std::vector<app::Tone> Melody(double cents, int octaves) {
  return app::Melody_of(SONG, SUNG_MS, {.cents = cents, .octaves = octaves});
}

// The summary lines of the log, one per pass, in order.
std::vector<std::string> Summaries_of(const std::string& log) {
  std::vector<std::string> lines;
  for (const std::string& line : app::Log_texts(log)) {
    if (line.rfind("Within ", 0) == 0 || line.rfind("Nothing sung", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::string Summary_of(const std::string& log) {
  const std::vector<std::string> lines = Summaries_of(log);
  return lines.empty() ? "" : lines.front();
}

struct Sung_pass {
  std::string summary;
  app::Image picture;
};

Sung_pass Sing(double cents, int octaves) {
  const testlib::Temp_dir folder(false);
  app::Write_melody_wav(folder.File("voice.wav"), Melody(cents, octaves));
  app::Program program({{"VOKAR_MIC_FILE", folder.File("voice.wav")}});
  Sung_pass run;
  {
    program.Drive_clock();
    program.Write_device_settings();
    program.Start();
    EXPECT_TRUE(program.Sync());
    program.Command("answer " + SONG);
    EXPECT_TRUE(app::Click_object(program, LOAD_ID));
    EXPECT_TRUE(app::Click_object(program, PLAY_ID));
    EXPECT_TRUE(program.Advance(SUNG_MS));
    EXPECT_TRUE(app::Click_object(program, STOP_ID));
    EXPECT_TRUE(program.Advance(200));
    run.picture = app::Snapshot(program, "score.png");
    run.summary = Summary_of(program.Log());
    program.Command("close");
    EXPECT_EQ(program.Wait_exit(), 0);
  }
  return run;
}

// Pixels of the score whose hue is the sharp labels' (orange over white: r >
// g > b), which neither the red curve, the teal notes nor the grey grid have.
int Orange_pixels(const app::Image& image) {
  int count = 0;
  const auto& box = Box(SCORE_ID);
  for (int y = 0; y < box.Content_height(); ++y) {
    for (int x = 0; x < box.Content_width(); ++x) {
      const uint32_t p = image.At(box.Content_x(x), box.Content_y(y));
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      count += r > g + 10 && g > b + 10 ? 1 : 0;
    }
  }
  return count;
}

TEST(App_intonation, a_voice_30_cents_sharp_reads_plus_30_on_every_note) {
  if (!testlib::Corpus_has(SONG)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  const Sung_pass run = Sing(30, 0);
  int percent = 0, median = 0, sung = 0, notes = 0;
  ASSERT_EQ(std::sscanf(run.summary.c_str(),
                        "Within 50 cents: %d %% of the sung time, median deviation %d cents, "
                        "notes sung: %d / %d",
                        &percent, &median, &sung, &notes),
            4)
      << run.summary;
  EXPECT_GE(percent, 90) << run.summary;
  EXPECT_NEAR(median, 30, 2) << run.summary;
  EXPECT_GE(notes, 8) << run.summary;
  EXPECT_EQ(sung, notes) << run.summary;
  EXPECT_EQ(run.summary.find("octave"), std::string::npos) << run.summary;
  EXPECT_GT(Orange_pixels(run.picture), 20);
}

TEST(App_intonation, a_voice_an_octave_low_is_an_octave_error_not_minus_1200) {
  if (!testlib::Corpus_has(SONG)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  const Sung_pass run = Sing(30, -1);
  int percent = 0, median = 0, sung = 0, notes = 0, octave_errors = 0;
  ASSERT_EQ(std::sscanf(run.summary.c_str(),
                        "Within 50 cents: %d %% of the sung time, median deviation %d cents, "
                        "notes sung: %d / %d, octave errors: %d",
                        &percent, &median, &sung, &notes, &octave_errors),
            5)
      << run.summary;
  EXPECT_NEAR(median, 30, 2) << run.summary;
  EXPECT_EQ(octave_errors, sung) << run.summary;
  EXPECT_GE(sung, notes - 1) << run.summary;
}

// A passage played over and over ends a pass at every seam: each adds its
// summary line to the log while the song plays on, and Stop adds the last.
TEST(App_intonation, every_pass_of_a_passage_is_summed_up) {
  if (!testlib::Corpus_has(SONG)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  const testlib::Temp_dir folder(false);
  app::Write_melody_wav(folder.File("voice.wav"), Melody(30, 0));
  app::Program program({{"VOKAR_MIC_FILE", folder.File("voice.wav")}});
  program.Drive_clock();
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  program.Command("answer " + SONG);
  ASSERT_TRUE(app::Click_object(program, LOAD_ID));
  ASSERT_TRUE(app::Click_object(program, PLAY_ID));
  ASSERT_TRUE(program.Advance(6000));
  // Drag across the strip from the bar played 3.5 s ago to the one played
  // 2.3 s ago (1.2 s bars at 65 pixels a second, the cursor 130 pixels from
  // the right edge): a passage of two bars or so.
  const auto& strip = Box(MESURES_ID);
  const int cursor = strip.Content_width() - 130;
  const std::string y = " " + std::to_string(strip.Centre_y());
  const std::string from = std::to_string(strip.Content_x(cursor - 227));
  const std::string to = std::to_string(strip.Content_x(cursor - 150));
  for (const std::string& command : {"move " + from, "down " + from, "move " + to, "up " + to}) {
    program.Command(command + y);
    ASSERT_TRUE(program.Sync());
  }
  ASSERT_TRUE(app::Log_has_prefix(program, "Player: passage of bars "));
  EXPECT_TRUE(Summaries_of(program.Log()).empty()) << "no pass has ended yet";
  ASSERT_TRUE(program.Advance(9000));
  const size_t looped = Summaries_of(program.Log()).size();
  EXPECT_GE(looped, 2u) << program.Log();
  // The last pass's line stays under the score while the next one plays: its
  // pale band along the bottom of the score.
  const app::Image looping = app::Snapshot(program, "looping.png");
  const auto& score = Box(SCORE_ID);
  EXPECT_EQ(looping.At(score.Content_x(2), score.Content_y(score.Content_height() - 2)),
            app::Rgb(250, 246, 234));
  EXPECT_TRUE(app::Click_object(program, STOP_ID));
  EXPECT_EQ(Summaries_of(program.Log()).size(), looped + 1) << program.Log();
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace
