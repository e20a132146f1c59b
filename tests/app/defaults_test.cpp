// The installation defaults: a first start, with only the devices chosen, finds
// every value it reads and logs no error, also when the choosers open and when
// the melody-track dialog is cancelled.
#include <gtest/gtest.h>

#include "../midi/smf_builder.h"
#include "app_harness.h"
#include "app_layout.h"

namespace {

using namespace common_types;

TEST(App_defaults, a_first_start_logs_no_error) {
  const auto& layout = app::Program_layout();
  app::Program program;
  program.Write_device_settings();  // the devices only: no skin, no folders
  program.Start();
  ASSERT_TRUE(program.Sync());
  for (Object_id id : {LOAD_ID, REC_ID}) {
    program.Command("answer");  // the chooser cancelled
    program.Click(layout[id].Centre_x(), layout[id].Centre_y());
    ASSERT_TRUE(program.Sync());
  }
  // A song with two one-voice tracks, whose melody-track dialog is cancelled.
  smf::Track voice, flute;
  voice.Name(0, "Voice").Note(0, 0, 60, 480).End();
  flute.Name(0, "Flute").Note(0, 1, 72, 480).End();
  smf::Write(program.Path("two.mid"), smf::File({voice, flute}));
  program.Command("answer " + program.Path("two.mid"));
  program.Command("answer key 27");
  program.Click(layout[LOAD_ID].Centre_x(), layout[LOAD_ID].Centre_y());
  ASSERT_TRUE(program.Sync());
  int melody_dialogs = 0;
  for (const auto& line : program.Journal()) {
    melody_dialogs += line.kind == "dialog" && line.caption == "Melody track selection";
  }
  EXPECT_EQ(melody_dialogs, 1);
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  const std::string log = program.Log();
  EXPECT_EQ(log.find("error"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
  for (const auto& line : program.Journal()) {
    EXPECT_NE(line.kind, "warning") << line.caption << ": " << line.text;
  }
}

}  // namespace
