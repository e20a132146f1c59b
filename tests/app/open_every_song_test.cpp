// Open every song chosen in the Options dialog: the choice is stored in the
// settings and decides how the next load reads a song, both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../midi/smf_builder.h"
#include "app_harness.h"
#include "app_layout.h"
#include "testlib/temp_dir.h"

namespace {

using namespace common_types;

// What the strict rules say of a song whose only track plays chords of three.
const std::string REFUSAL =
    "Error !|This midi file can not be used in this application."
    "\n\rNo track plays one note at a time; polyphony by track: 3";

// Windows' virtual keys the dialog's keyboard handles.
constexpr int VK_TAB = 9;
constexpr int VK_RETURN = 13;
constexpr int VK_UP = 38;
constexpr int VK_DOWN = 40;
// From OK, which has the focus when the dialog opens, to the open-every-song
// list, the last of the Tab order: Cancel, Automatic volume, Change instrument,
// the skin list (the instrument lists are disabled) and Calibrate latency....
constexpr int TABS_TO_OPEN_EVERY_SONG = 6;

// The warnings of the journal from its line `from` on.
std::vector<std::string> Warnings(const app::Program& program, size_t from) {
  const std::vector<app::Journal_line> journal = program.Journal();
  std::vector<std::string> texts;
  for (size_t i = from; i < journal.size(); ++i) {
    if (journal[i].kind == "warning") {
      texts.push_back(journal[i].caption + "|" + journal[i].text);
    }
  }
  return texts;
}

std::string Journal_text(const app::Program& program) {
  std::string all;
  for (const auto& line : program.Journal()) {
    all += line.kind + " | " + line.caption + " | " + line.text + "\n";
  }
  return all;
}

// Opens Options, moves the open-every-song list (No, Yes) to Yes or No and
// presses OK (Enter: OK is the default button).
void Choose_open_every_song(app::Program& program, bool yes) {
  for (int i = 0; i < TABS_TO_OPEN_EVERY_SONG; ++i) {
    program.Command("answer key " + std::to_string(VK_TAB));
  }
  program.Command("answer key " + std::to_string(yes ? VK_DOWN : VK_UP));
  program.Command("answer key " + std::to_string(VK_RETURN));
  ASSERT_TRUE(app::Click_object(program, OPTIONS_ID));
}

// Loads a song through the open chooser; whether it is now the program's song
// (its name shown) and the warnings the load gave.
struct Load_result {
  bool loaded = false;
  std::vector<std::string> warnings;
};
Load_result Load(app::Program& program, const std::string& path, const std::string& name) {
  const app::Image before = app::Snapshot(program, name + "-before.png");
  const size_t from = program.Journal().size();
  program.Command("answer " + path);
  EXPECT_TRUE(app::Click_object(program, LOAD_ID));
  const app::Image after = app::Snapshot(program, name + "-after.png");
  return {app::Region_differs(before, after, app::Box(NOM_FIC_ID)), Warnings(program, from)};
}

std::string Stored_choice(const app::Program& program) {
  const std::string settings = testlib::Read_file(program.Config_dir() + "/settings");
  const std::string key = "OpenEverySong\tint\t";
  const size_t at = settings.find(key);
  return at == std::string::npos ? "" : settings.substr(at + key.size(), 1);
}

// A song of chords, refused by the strict rules: refused before the
// option, open once Yes is chosen (stored as 1), refused again with the same
// words once No is chosen (stored as 0). The two loads with Yes and No are of
// one file, so only the dialog's choice tells them apart.
TEST(App_open_every_song, the_options_dialog_choice_decides_the_next_load) {
  smf::Track chords;
  for (int bar = 0; bar < 4; ++bar) {
    chords.On(0, 0, 60).On(0, 0, 64).On(0, 0, 67);
    chords.Off(960, 0, 60).Off(0, 0, 64).Off(0, 0, 67);
  }
  chords.End();
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  const std::string path = program.Path("chords.mid");
  smf::Write(path, smf::File({chords}));

  const Load_result before = Load(program, path, "default");
  EXPECT_FALSE(before.loaded);
  EXPECT_EQ(before.warnings, std::vector<std::string>{REFUSAL}) << Journal_text(program);
  EXPECT_EQ(Stored_choice(program), "");

  Choose_open_every_song(program, true);
  EXPECT_EQ(Stored_choice(program), "1");
  EXPECT_TRUE(app::Log_has_prefix(program, "Open every song: on (settings)"));
  const Load_result on = Load(program, path, "on");
  EXPECT_TRUE(on.loaded) << "the song of chords did not open";
  EXPECT_EQ(on.warnings, std::vector<std::string>{}) << Journal_text(program);

  Choose_open_every_song(program, false);
  EXPECT_EQ(Stored_choice(program), "0");
  const Load_result off = Load(program, path, "off");
  EXPECT_EQ(off.warnings, std::vector<std::string>{REFUSAL}) << Journal_text(program);

  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace
