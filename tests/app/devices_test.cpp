// The device configuration at start: asked once through the parameters dialog
// and stored, then read back; and a program with no MIDI output.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app_harness.h"
#include "app_layout.h"

namespace {

using namespace common_types;

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

int Count_kind(const std::vector<app::Journal_line>& journal, const std::string& kind,
               const std::string& caption) {
  return static_cast<int>(std::count_if(journal.begin(), journal.end(), [&](const auto& line) {
    return line.kind == kind && line.caption == caption;
  }));
}

TEST(App_devices, the_first_start_asks_and_stores_the_second_start_reads_them) {
  std::string stored;
  {
    app::Program program;
    program.Write_debug("init\n");
    program.Start();
    program.Command("answer key 13");  // OK in the parameters dialog
    ASSERT_TRUE(program.Sync());
    program.Command("close");
    EXPECT_EQ(program.Wait_exit(), 0);
    EXPECT_EQ(Count_kind(program.Journal(), "dialog", "Parameters selection"), 1);
    auto lines = app::Log_texts(program.Log());
    EXPECT_TRUE(Contains(lines, "Dialog_select: OK"));
    EXPECT_TRUE(Contains(lines, "Store_config: OK"));
    EXPECT_FALSE(Contains(lines, "Read+Check_Config: OK"));
    stored = testlib::Read_file(program.Config_dir() + "/settings");
    for (const char* name : {"MicroNum\t", "MicroStr\t", "MidiNum\t", "MidiStr\t", "Freq\t"}) {
      EXPECT_NE(stored.find(name), std::string::npos) << name << " in " << stored;
    }
  }
  app::Program program;
  testlib::Write_file(program.Config_dir() + "/settings", stored);
  program.Write_debug("init\n");
  program.Start();
  ASSERT_TRUE(program.Sync());
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  EXPECT_EQ(Count_kind(program.Journal(), "dialog", "Parameters selection"), 0);
  auto lines = app::Log_texts(program.Log());
  EXPECT_TRUE(Contains(lines, "Read+Check_Config: OK"));
  EXPECT_FALSE(Contains(lines, "Dialog_select: OK"));
}

// Waits until the parameters dialog has been shown `times` times.
bool Dialog_shown(const app::Program& program, int times) {
  for (int i = 0; i < 2000; ++i) {
    if (Count_kind(program.Journal(), "dialog", "Parameters selection") == times) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(App_devices, told_to_end_during_the_parameters_dialog_it_starts_nothing_more) {
  for (bool first_start : {true, false}) {
    app::Program program;
    program.Write_debug("init\n");
    if (!first_start) {
      program.Write_device_settings();
    }
    program.Start();
    if (!first_start) {
      ASSERT_TRUE(program.Sync());
      const auto& param = app::Program_layout()[PARAM_ID];
      program.Click(param.Centre_x(), param.Centre_y());
    }
    ASSERT_TRUE(Dialog_shown(program, 1)) << first_start;
    const std::string settings_before = testlib::Read_file(program.Config_dir() + "/settings");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait_exit(), 0) << first_start;
    auto lines = app::Log_texts(program.Log());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Log closed at ", 0), 0u) << first_start;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Start_appli: OK")),
              first_start ? 0 : 1);
    EXPECT_EQ(testlib::Read_file(program.Config_dir() + "/settings"), settings_before)
        << "nothing stored";
  }
}

// Such a rate used to be taken as valid: the start ended in "Fatal error !"
// (erb_filters:333), or, where the microphone refused the rate first, in a box
// blaming the microphone. It is an invalid configuration: the dialog, no box.
TEST(App_devices, a_stored_rate_without_analysis_filters_brings_the_dialog_back) {
  app::Program program;
  program.Write_debug("init\n");
  program.Write_device_settings(48000);
  program.Start();
  program.Command("answer key 13");
  ASSERT_TRUE(program.Sync());
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  const auto journal = program.Journal();
  EXPECT_EQ(Count_kind(journal, "dialog", "Parameters selection"), 1);
  for (const auto& line : journal) {
    EXPECT_NE(line.kind, "warning") << line.caption << ": " << line.text;
  }
  const auto lines = app::Log_texts(program.Log());
  EXPECT_TRUE(Contains(lines, "Win_Audio.Check_config: unsupported sampling frequency 48000"));
  EXPECT_TRUE(Contains(lines, "Start_appli: OK"));
  EXPECT_FALSE(Contains(lines, "Fatal error ! Please read the file 'log.txt'."));
  const std::string stored = testlib::Read_file(program.Config_dir() + "/settings");
  EXPECT_NE(stored.find("Freq\tint\t44100"), std::string::npos) << stored;
}

TEST(App_devices, a_stored_device_that_is_gone_brings_the_dialog_back) {
  app::Program program;
  program.Write_device_settings();
  program.Add_setting("MicroStr", "A microphone unplugged long ago");
  program.Start();
  program.Command("answer key 13");
  ASSERT_TRUE(program.Sync());
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  EXPECT_EQ(Count_kind(program.Journal(), "dialog", "Parameters selection"), 1);
}

// A microphone can be listed and still refuse to open (busy, no server behind
// it, here a file that cannot be read): the start must say why and ask again,
// never end the program or keep the failing choice.
TEST(App_devices, a_listed_microphone_that_cannot_open_brings_the_dialog_back_with_the_reason) {
  app::Program program(
      std::map<std::string, std::string>{{"VOKAR_MIC_FILE", "/nonexistent/vokar-microphone.wav"}});
  program.Write_debug("init\n");
  program.Write_device_settings();
  const std::string settings_before = testlib::Read_file(program.Config_dir() + "/settings");
  program.Start();
  ASSERT_TRUE(Dialog_shown(program, 1));
  program.Command("key 13");  // OK with the same microphone: it fails again
  ASSERT_TRUE(Dialog_shown(program, 2)) << program.Log();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait_exit(), 0);

  const auto journal = program.Journal();
  int boxes = 0;
  for (const auto& line : journal) {
    if (line.kind == "warning" && line.caption == "Error !") {
      EXPECT_EQ(line.text.rfind("The chosen microphone could not be opened:\n\r", 0), 0u)
          << line.text;
      EXPECT_NE(line.text.find("Please choose another microphone"), std::string::npos);
      ++boxes;
    }
  }
  EXPECT_EQ(boxes, 2) << "one box with the reason before each dialog";
  const auto lines = app::Log_texts(program.Log());
  EXPECT_FALSE(Contains(lines, "Start_appli: OK"));
  EXPECT_FALSE(Contains(lines, "Fatal error ! Please read the file 'log.txt'."));
  EXPECT_EQ(testlib::Read_file(program.Config_dir() + "/settings"), settings_before)
      << "a choice that does not open is not stored";
}

TEST(App_devices, without_any_midi_device_loading_is_disabled) {
  app::Program program(std::map<std::string, std::string>{{"VOKAR_MIDI_JOURNAL", ""}});
  if (!program.Hide_soundfonts()) {
    GTEST_SKIP() << "no private mount namespace here to hide the SoundFonts";
  }
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  const auto& load = app::Program_layout()[LOAD_ID];
  program.Command("answer /nonexistent/song.mid");
  program.Click(load.Centre_x(), load.Centre_y());
  ASSERT_TRUE(program.Sync());
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  auto lines = app::Log_texts(program.Log());
  EXPECT_TRUE(Contains(lines, "No MIDI device, invalidating player"));
  // The disabled button did nothing: no chooser, and no second "no MIDI device"
  // box after the one the device check showed at start.
  auto journal = program.Journal();
  EXPECT_EQ(Count_kind(journal, "open-file", "Opening MIDI file"), 0);
  EXPECT_EQ(Count_kind(journal, "warning", "Error in the MIDI device"), 1);
}

}  // namespace
