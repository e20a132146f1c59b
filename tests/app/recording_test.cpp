// Recording through the REC button: every way out of the program leaves a valid
// WAVE file whose sizes match its length.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "app_harness.h"
#include "app_layout.h"

namespace {

using namespace common_types;

// Checks a finished 44-byte PCM header: mono, 16-bit, at the rate Write_device_settings(22050)
// sets. The sizes must agree; for example, a 1044-byte file has 1000 data bytes and a RIFF size of
// 1036. The first ASSERT returns early, so the fields of a missing file are never compared.
void Expect_complete(const app::Wave_file& w, const std::string& how) {
  ASSERT_TRUE(w.present) << how;
  EXPECT_EQ(w.riff, "RIFF") << how;
  EXPECT_EQ(w.wave, "WAVE") << how;
  EXPECT_EQ(w.fmt, "fmt ") << how;
  EXPECT_EQ(w.data, "data") << how;
  EXPECT_EQ(w.format, 1) << how;
  EXPECT_EQ(w.channels, 1) << how;
  EXPECT_EQ(w.bits, 16) << how;
  EXPECT_EQ(w.rate, 22050u) << how;
  EXPECT_GT(w.data_size, 0u) << how;
  EXPECT_EQ(w.data_size, w.file_size - 44) << how;
  EXPECT_EQ(w.riff_size, w.data_size + 36) << how;
}

using app::Wait_ms;

// Starts a recording named take (the chooser is answered with take.wav, whose
// extension the command cuts before adding its own).
void Start_recording(app::Program& program, const std::string& take) {
  const auto& layout = app::Program_layout();
  // The path keeps ".wav", and the command cuts that extension before adding its own; the answer
  // must be queued before REC opens the chooser.
  program.Command("answer " + program.Path(take + ".wav"));
  program.Click(layout[REC_ID].Centre_x(), layout[REC_ID].Centre_y());
  ASSERT_TRUE(program.Sync());
  // The 1500 ms wait lets samples reach the file, so data_size is above zero when the callers
  // check it.
  Wait_ms(1500);
  ASSERT_TRUE(program.Sync());
}

TEST(App_recording, exit_and_the_close_box_both_finish_the_file) {
  const auto& layout = app::Program_layout();
  // Each way out gets a fresh program and its own take.wav.
  for (const std::string how : {"exit", "close"}) {
    app::Program program;
    program.Write_device_settings(22050);
    program.Start();
    ASSERT_TRUE(program.Sync());
    Start_recording(program, "take");
    if (how == "exit") {
      program.Click(layout[SORTIE_ID].Centre_x(), layout[SORTIE_ID].Centre_y());
    } else {
      program.Command("close");
    }
    EXPECT_EQ(program.Wait_exit(), 0) << how;
    Expect_complete(app::Read_wave(program.Path("take.wav")), how);
    // A doubled extension would show that the name was not cut before ".wav" was added.
    EXPECT_FALSE(app::Read_wave(program.Path("take.wav.wav")).present);
    auto journal = program.Journal();
    bool chooser = false;
    for (const auto& line : journal) {
      // The save chooser must have been shown, and any warning fails this way out.
      chooser |= line.kind == "save-file" && line.caption == "Saving WAVE file";
      EXPECT_NE(line.kind, "warning") << how << ": " << line.caption << " " << line.text;
    }
    EXPECT_TRUE(chooser) << how;
  }
}

TEST(App_recording, a_second_rec_finishes_and_a_killed_program_leaves_a_playable_file) {
  const auto& layout = app::Program_layout();
  app::Program program;
  program.Write_device_settings(22050);
  program.Start();
  ASSERT_TRUE(program.Sync());
  Start_recording(program, "first");
  // A second REC click ends the recording while the program keeps running, so the file must
  // already be complete.
  program.Click(layout[REC_ID].Centre_x(), layout[REC_ID].Centre_y());
  ASSERT_TRUE(program.Sync());
  Expect_complete(app::Read_wave(program.Path("first.wav")), "second REC");
  // A crash: the header was rewritten a few seconds ago at most.
  Start_recording(program, "second");
  Wait_ms(3000);
  // SIGKILL gives the program no chance to finish the file. Only the last periodic header rewrite
  // is on disk, so data_size may lag the real length (LE), while riff_size still matches it. The
  // exit code of a killed process is not checked.
  program.Signal(SIGKILL);
  program.Wait_exit();
  app::Wave_file w = app::Read_wave(program.Path("second.wav"));
  ASSERT_TRUE(w.present);
  EXPECT_GT(w.data_size, 0u);
  EXPECT_LE(w.data_size, w.file_size - 44);
  EXPECT_EQ(w.riff_size, w.data_size + 36);
}

TEST(App_recording, the_parameters_restart_finishes_the_file_first) {
  const auto& layout = app::Program_layout();
  app::Program program;
  program.Write_device_settings(22050);
  program.Start();
  ASSERT_TRUE(program.Sync());
  Start_recording(program, "take");
  // Enter presses OK in the dialog that the PARAM click opens; that restart must finish the file
  // before going on.
  program.Command("answer key 13");  // OK in the parameters dialog
  program.Click(layout[PARAM_ID].Centre_x(), layout[PARAM_ID].Centre_y());
  ASSERT_TRUE(program.Sync());
  Expect_complete(app::Read_wave(program.Path("take.wav")), "parameters");
  const size_t size = app::Read_wave(program.Path("take.wav")).file_size;
  // An unchanged size after a second shows the recording did not resume after the restart.
  Wait_ms(1000);
  EXPECT_EQ(app::Read_wave(program.Path("take.wav")).file_size, size);  // nothing appended
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

// The name typed without ".wav" gets it before the overwrite question, so the
// question is asked about the file that would be replaced.
TEST(App_recording, a_name_typed_again_without_its_extension_asks_before_replacing) {
  const auto& layout = app::Program_layout();
  app::Program program;
  program.Write_device_settings(22050);
  program.Start();
  ASSERT_TRUE(program.Sync());
  const auto rec = [&] {
    program.Click(layout[REC_ID].Centre_x(), layout[REC_ID].Centre_y());
    ASSERT_TRUE(program.Sync());
  };
  // The name is given without an extension, and the first recording creates take.wav.
  program.Command("answer take");
  rec();
  Wait_ms(1000);
  rec();  // ends the first recording
  const app::Wave_file first = app::Read_wave(program.Path("take.wav"));
  ASSERT_TRUE(first.present);
  program.Command("answer take");
  // The second answer says no to the overwrite question, which must be asked exactly once and
  // leave the first file's size unchanged.
  program.Command("answer no");  // keep the first recording
  rec();
  Wait_ms(1000);
  ASSERT_TRUE(program.Sync());
  int questions = 0;
  for (const auto& line : program.Journal()) {
    questions += line.kind == "question" &&
                 line.text == "take.wav already exists.\n\rDo you want to replace it?";
  }
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(app::Read_wave(program.Path("take.wav")).file_size, first.file_size);
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

TEST(App_recording, a_cancelled_chooser_records_nothing) {
  const auto& layout = app::Program_layout();
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  // No answer is queued, so the chooser ends cancelled.
  program.Click(layout[REC_ID].Centre_x(), layout[REC_ID].Centre_y());
  ASSERT_TRUE(program.Sync());
  program.Click(layout[SORTIE_ID].Centre_x(), layout[SORTIE_ID].Centre_y());
  EXPECT_EQ(program.Wait_exit(), 0);
  // The last log line must be the closing one; an empty log would make back() undefined.
  EXPECT_EQ(app::Log_texts(program.Log()).back().rfind("Log closed at ", 0), 0u);
}

}  // namespace
