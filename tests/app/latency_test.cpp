// The latency kept for the devices, in the whole program on a driven clock: the
// file microphone sings a corpus song's melody a known delay late, as a voice
// heard through a slow path would arrive. Without a stored latency much of the
// sung time falls off the notes; with the delay stored for the device pair the
// points are moved back onto them, and the score's corner says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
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
constexpr int SUNG_MS = 12'000;
constexpr int DELAY_MS = 250;

// The melody from song time 0 as tones, everything delay_ms late.
std::vector<app::Tone> Late_melody(int delay_ms) {
  return app::Melody_of(SONG, SUNG_MS, {.lead_ms = delay_ms});
}

struct Sung_pass {
  int percent = -1, median = 0, sung = 0, notes = 0;
  std::string summary, log;
  app::Image picture;
};

Sung_pass Sing(int stored_latency_ms, const std::string& picture) {
  const testlib::Temp_dir folder(false);
  app::Write_melody_wav(folder.File("voice.wav"), Late_melody(DELAY_MS));
  app::Program program({{"VOKAR_MIC_FILE", folder.File("voice.wav")}});
  program.Drive_clock();
  program.Write_device_settings();
  if (stored_latency_ms != 0) {
    program.Add_setting("Latencies", std::to_string(stored_latency_ms) +
                                         "\\tMIDI journal\\tFile microphone\\n40\\tOther\\tFile "
                                         "microphone");
  }
  program.Start();
  EXPECT_TRUE(program.Sync());
  program.Command("answer " + SONG);
  EXPECT_TRUE(app::Click_object(program, LOAD_ID));
  EXPECT_TRUE(app::Click_object(program, PLAY_ID));
  EXPECT_TRUE(program.Advance(SUNG_MS));
  Sung_pass run;
  run.picture = app::Snapshot(program, picture);
  EXPECT_TRUE(app::Click_object(program, STOP_ID));
  EXPECT_TRUE(program.Advance(200));
  run.log = program.Log();
  for (const std::string& line : app::Log_texts(run.log)) {
    if (line.rfind("Within ", 0) == 0) {
      run.summary = line;
    }
  }
  std::sscanf(run.summary.c_str(),
              "Within 50 cents: %d %% of the sung time, median deviation %d cents, notes sung: %d "
              "/ %d",
              &run.percent, &run.median, &run.sung, &run.notes);
  std::printf("stored latency %d ms: %s\n", stored_latency_ms, run.summary.c_str());
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  return run;
}

// The pale band of the corner mark, bottom right of the score.
bool Corner_marked(const app::Image& image) {
  const auto& score = Box(SCORE_ID);
  return image.At(score.Content_x(score.Content_width() - 3),
                  score.Content_y(score.Content_height() - 2)) == app::Rgb(250, 246, 234);
}

TEST(App_latency, a_late_voice_is_moved_back_onto_the_notes_by_the_stored_latency) {
  if (!testlib::Corpus_has(SONG)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  const Sung_pass plain = Sing(0, "late.png");
  const Sung_pass moved = Sing(DELAY_MS, "moved.png");
  ASSERT_GE(moved.percent, 0) << moved.log;
  EXPECT_GE(moved.percent, 90) << moved.summary;
  EXPECT_EQ(moved.sung, moved.notes) << moved.summary;
  EXPECT_GE(moved.notes, 8) << moved.summary;
  EXPECT_LT(plain.percent, moved.percent - 10) << plain.summary;
  EXPECT_NE(moved.log.find("Latency of the devices: 250 ms"), std::string::npos);
  EXPECT_TRUE(Corner_marked(moved.picture));
  EXPECT_FALSE(Corner_marked(plain.picture));
}

}  // namespace
