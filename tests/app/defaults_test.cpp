// The installation defaults: a first start, with only the devices chosen, finds
// every value it reads and logs no error, also when the choosers open.
#include <gtest/gtest.h>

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
