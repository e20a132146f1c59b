// The view's buttons through the main window: the history lift after a freeze.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_harness.h"
#include "app_layout.h"

namespace {

using namespace common_types;

void Wait_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const app::Object_box& Box(Object_id id) {
  return app::Program_layout()[id];
}

void Click(app::Program& program, Object_id id) {
  program.Click(Box(id).Centre_x(), Box(id).Centre_y());
  ASSERT_TRUE(program.Sync());
}

bool Region_differs(const app::Image& a, const app::Image& b, Object_id id) {
  const auto& box = Box(id);
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (a.At(x, y) != b.At(x, y)) {
        return true;
      }
    }
  }
  return false;
}

// Freeze turned off puts the history lift back as the live view shows it at
// start, wherever browsing left it.
TEST(App_view, freeze_off_puts_the_history_lift_back_at_rest) {
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  Wait_ms(3000);  // some sung history to browse
  ASSERT_TRUE(program.Sync());
  const app::Image start = app::Snapshot(program, "start.png");
  Click(program, FREEZE_ID);
  const auto& lift = Box(ASCENSEUR_H_ID);
  const std::string grab =
      std::to_string(lift.x + lift.cursor_x) + " " + std::to_string(lift.y + lift.cursor_y);
  const std::string middle =
      std::to_string(lift.Centre_x()) + " " + std::to_string(lift.y + lift.cursor_y);
  for (const std::string& command :
       {"move " + grab, "down " + grab, "move " + middle, "up " + middle}) {
    program.Command(command);
    ASSERT_TRUE(program.Sync());
  }
  const app::Image browsed = app::Snapshot(program, "browsed.png");
  ASSERT_TRUE(Region_differs(start, browsed, ASCENSEUR_H_ID)) << "the lift was browsed";
  Click(program, FREEZE_ID);
  const app::Image live = app::Snapshot(program, "live.png");
  EXPECT_FALSE(Region_differs(start, live, ASCENSEUR_H_ID));
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace
