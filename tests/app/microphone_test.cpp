// A microphone that is not there, or goes away and comes back, with the whole
// program: no box and no end, a notice where the band levels are drawn, the log
// says why; a recording ends with the loss and stays playable; capture comes
// back by itself; songs play without any capture device.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app_harness.h"
#include "app_layout.h"
#include "testlib/corpus.h"

namespace {

using namespace common_types;
using Clock = std::chrono::steady_clock;

const std::string LYRICS = std::string(VOKAR_CORPUS_DIR) + "/abc2midi-new-york-girls.kar";
constexpr uint32_t WHITE = app::Rgb(255, 255, 255);

using app::Box;

using app::Wait_ms;

bool Logged(const app::Program& program, const std::string& text) {
  const auto lines = app::Log_texts(program.Log());
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// White pixels of the band-level display: only a notice writes white there.
int White_in_spectrum(const app::Image& image) {
  const app::Object_box& box = Box(SPECTRE_ID);
  int white = 0;
  for (int y = 0; y < box.Content_height(); ++y) {
    for (int x = 0; x < box.Content_width(); ++x) {
      white += image.At(box.Content_x(x), box.Content_y(y)) == WHITE;
    }
  }
  return white;
}

void Expect_no_warning(const app::Program& program) {
  for (const auto& line : program.Journal()) {
    EXPECT_NE(line.kind, "warning") << line.caption << ": " << line.text;
  }
}

// The file microphone's file taken away stands for a microphone pulled out.
TEST(App_microphone, a_microphone_pulled_out_is_said_at_once_and_comes_back_by_itself) {
  app::Program program;
  program.Write_device_settings(22050);
  program.Start();
  ASSERT_TRUE(program.Sync());
  EXPECT_EQ(White_in_spectrum(app::Snapshot(program, "running.png")), 0);
  program.Command("answer " + program.Path("take.wav"));
  program.Click(Box(REC_ID).Centre_x(), Box(REC_ID).Centre_y());
  ASSERT_TRUE(program.Sync());
  Wait_ms(1000);

  const std::string microphone = program.Path("melody.wav");
  const std::string away = program.Path("melody.away");
  std::filesystem::rename(microphone, away);
  const double notice_ms =
      Ms_until_logged(program, "Capture: the microphone went away", Clock::now());
  std::printf("fault to notice: %.0f ms\n", notice_ms);
  ASSERT_GE(notice_ms, 0) << program.Log();
  EXPECT_LT(notice_ms, 1000);
  ASSERT_TRUE(program.Sync());
  EXPECT_GT(White_in_spectrum(app::Snapshot(program, "lost.png")), 0) << "the notice shows";
  EXPECT_TRUE(Log_has_prefix(program, "Capture: recording finished at the loss: "));
  const app::Wave_file finished = app::Read_wave(program.Path("take.wav"));
  ASSERT_TRUE(finished.present);
  EXPECT_GT(finished.data_size, 0u);
  EXPECT_EQ(finished.data_size, finished.file_size - 44);
  EXPECT_EQ(finished.riff_size, finished.data_size + 36);

  std::filesystem::rename(away, microphone);
  const double back_ms = Ms_until_logged(
      program, "Traite_data: first buffer analysed since capture resumed", Clock::now());
  std::printf("return to the first analysed buffer: %.0f ms\n", back_ms);
  ASSERT_GE(back_ms, 0) << program.Log();
  EXPECT_LT(back_ms, 2000);
  EXPECT_TRUE(Logged(program, "Capture: the microphone is back: \"File microphone\""));
  ASSERT_TRUE(program.Sync());
  EXPECT_EQ(White_in_spectrum(app::Snapshot(program, "back.png")), 0) << "the notice is gone";

  Wait_ms(500);
  ASSERT_TRUE(program.Sync());
  EXPECT_EQ(app::Read_wave(program.Path("take.wav")).file_size, finished.file_size)
      << "the recording is not restarted behind the user's back";
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  Expect_no_warning(program);
}

// No capture device at all: SDL without a driver, no file microphone.
std::map<std::string, std::string> Without_microphone() {
  return {{"VOKAR_MIC_FILE", ""}, {"SDL_AUDIODRIVER", "vokar-none"}};
}

TEST(App_microphone, without_any_microphone_the_dialog_says_so_and_the_choice_stands) {
  std::string stored;
  {
    app::Program program(Without_microphone());
    program.Start();
    program.Command("answer key 13");  // OK in the parameters dialog
    ASSERT_TRUE(program.Sync());
    ASSERT_TRUE(program.Sync());  // the dialog has ended: the main loop answers
    const auto journal = program.Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front().kind, "dialog");
    EXPECT_EQ(journal.front().caption, "Parameters selection");
    EXPECT_TRUE(Logged(program, "Dialog_Proc_All.INITDIALOG: no capture device present"));
    EXPECT_TRUE(Logged(program, "Capture: no microphone chosen, capture is off")) << program.Log();
    EXPECT_GT(White_in_spectrum(app::Snapshot(program, "none.png")), 0) << "the notice shows";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait_exit(), 0);
    Expect_no_warning(program);
    stored = testlib::Read_file(program.Config_dir() + "/settings");
    EXPECT_NE(stored.find("MicroStr\tstr\t\n"), std::string::npos) << stored;
  }
  // The next start takes the stored choice as it is: no dialog.
  app::Program program(Without_microphone());
  testlib::Write_file(program.Config_dir() + "/settings", stored);
  program.Write_debug("init\n");
  program.Start();
  ASSERT_TRUE(program.Sync());
  EXPECT_TRUE(Logged(program, "Read+Check_Config: OK")) << program.Log();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait_exit(), 0);
  for (const auto& line : program.Journal()) {
    EXPECT_NE(line.kind, "dialog") << line.caption;
  }
  Expect_no_warning(program);
}

TEST(App_microphone, without_any_microphone_songs_play) {
  if (!testlib::Corpus_has(LYRICS)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  app::Program program(Without_microphone());
  testlib::Write_file(program.Config_dir() + "/settings",
                      "vokar-settings 1\nMicroNum\tint\t0\nMicroStr\tstr\t\nMidiNum\tint\t" +
                          std::to_string(app::Journal_midi_device()) +
                          "\nMidiStr\tstr\tMIDI journal\nFreq\tint\t44100\n");
  program.Start();
  ASSERT_TRUE(program.Sync());
  program.Command("answer " + LYRICS);
  program.Click(Box(LOAD_ID).Centre_x(), Box(LOAD_ID).Centre_y());
  ASSERT_TRUE(program.Sync());
  program.Click(Box(PLAY_ID).Centre_x(), Box(PLAY_ID).Centre_y());
  ASSERT_TRUE(program.Sync());
  const size_t at_play = program.Midi_journal().size();
  Wait_ms(1500);
  ASSERT_TRUE(program.Sync());
  EXPECT_GT(program.Midi_journal().size(), at_play + 4) << "the song plays on the clock alone";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait_exit(), 0);
  Expect_no_warning(program);
}

// A stored microphone that is absent where no capture device is present is
// waited for instead of asked again: nothing else could be chosen.
TEST(App_microphone, a_stored_microphone_absent_with_no_device_at_all_is_waited_for) {
  app::Program program(Without_microphone());
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  EXPECT_TRUE(Logged(program,
                     "Capture: the microphone is not present, waiting for it: \"File "
                     "microphone\""))
      << program.Log();
  EXPECT_GT(White_in_spectrum(app::Snapshot(program, "waiting.png")), 0);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait_exit(), 0);
  for (const auto& line : program.Journal()) {
    EXPECT_NE(line.kind, "dialog") << line.caption;
  }
  Expect_no_warning(program);
}

// A capture that delivers less than real time asks slows the song with it:
// once it has been behind for a whole window, the log says by how much and the
// notice stands where the band levels are drawn, though buffers keep coming;
// a capture within the tolerance says nothing. The file microphone plays only
// the share of the driven clock's time it is told to.
TEST(App_microphone, a_capture_falling_behind_real_time_is_said) {
  const std::string prefix = "Capture: the microphone delivers only ";
  struct Case {
    int speed;
    bool said;
  };
  for (const Case c : {Case{100, false}, Case{97, false}, Case{90, true}, Case{57, true}}) {
    SCOPED_TRACE(c.speed);
    app::Program program({{"VOKAR_MIC_FILE_SPEED", std::to_string(c.speed)}});
    program.Drive_clock();
    program.Write_device_settings();
    program.Start();
    ASSERT_TRUE(program.Sync());
    ASSERT_TRUE(program.Advance(1500));
    EXPECT_FALSE(app::Log_has_prefix(program, prefix)) << "judged on less than a window";
    ASSERT_TRUE(program.Advance(2500));
    const std::string line =
        prefix + std::to_string(c.speed) + " % of real time: the song slows down with it";
    EXPECT_EQ(Logged(program, line), c.said) << program.Log();
    EXPECT_EQ(White_in_spectrum(app::Snapshot(program, "pace.png")) > 0, c.said);
    program.Command("close");
    EXPECT_EQ(program.Wait_exit(), 0);
    Expect_no_warning(program);
  }
}

}  // namespace
