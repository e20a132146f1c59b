// The options command: a new skin is stored and announced for the next start.
#include <gtest/gtest.h>

#include <algorithm>

#include "app_harness.h"
#include "app_layout.h"

namespace {

using namespace common_types;

// Every answer for the Options dialog is queued before the click that opens it, so the dialog
// consumes them as soon as it shows; the harness click comes last.
TEST(App_options, choosing_another_skin_stores_it_and_says_when_it_applies) {
  const auto& options = app::Program_layout()[OPTIONS_ID];
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  // Tab to the skin list (the instrument lists are disabled), the next skin,
  // then Enter for OK.
  for (int i = 0; i < 4; ++i) {
    program.Command("answer key 9");
  }
  // Key 40 moves the skin list one entry down; the settings check below expects that next entry to
  // be "dark".
  program.Command("answer key 40");
  program.Command("answer key 13");
  program.Click(options.Centre_x(), options.Centre_y());
  ASSERT_TRUE(program.Sync());
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  auto journal = program.Journal();
  // The announcement is the first journal line of kind "information"; the ASSERT below stops
  // before it is dereferenced when none exists.
  auto info = std::find_if(journal.begin(), journal.end(),
                           [](const auto& line) { return line.kind == "information"; });
  // The whole journal is gathered only to be printed if no information line turns up.
  std::string all;
  for (const auto& line : journal) {
    all += line.kind + " | " + line.caption + " | " + line.text + "\n";
  }
  ASSERT_NE(info, journal.end()) << all;
  EXPECT_EQ(info->caption, "Importante information");
  EXPECT_EQ(info->text,
            "The skin change will be effective at\n\rthe next startup of the application.");
  std::string settings = testlib::Read_file(program.Config_dir() + "/settings");
  EXPECT_NE(settings.find("Skin\tstr\tdark\n"), std::string::npos) << settings;
}

TEST(App_options, ok_without_touching_the_skin_announces_nothing) {
  const auto& options = app::Program_layout()[OPTIONS_ID];
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  // Enter alone presses OK with the skin list untouched, so no information line may appear at all.
  program.Command("answer key 13");
  program.Click(options.Centre_x(), options.Centre_y());
  ASSERT_TRUE(program.Sync());
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  for (const auto& line : program.Journal()) {
    EXPECT_NE(line.kind, "information");
  }
}

}  // namespace
