// The main window under a real window manager: its smallest size, and the exit
// status of every way the program ends.
#include <signal.h>

#include <chrono>
#include <thread>

#include "core/intl_en.h"
#include "desktop_fixture.h"
#include "display/layout_pkg.h"

namespace desktop {
namespace {

using namespace common_types;

class Desktop_window : public Desktop {
 protected:
  // The main window's client area once it has stopped changing: the same on
  // looks 200 ms apart.
  Area Settled(Program& program) {
    Area last{-1, -1, -1, -1};
    Area now;
    for (int looks = 0; looks < 50; ++looks) {
      auto main = program.Window(MAIN_TITLE);
      now = main ? main->area : Area{};
      if (now == last) {
        break;
      }
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return now;
  }
};

TEST_F(Desktop_window, cannot_be_made_smaller_than_its_minimum) {
  Program program(*x_);
  Top_window main;
  ASSERT_NO_FATAL_FAILURE(Start_ready(program, &main));
  // Larger first: the window manager does pass such requests on.
  const int wide = main.area.width + 200, tall = main.area.height + 150;
  x_->Resize(main.client, wide, tall);
  ASSERT_TRUE(program.Wait_until(
      [&] {
        auto now = program.Window(MAIN_TITLE);
        return now && now->area.width == wide && now->area.height == tall;
      },
      "the enlarged main window"));
  x_->Resize(main.client, 400, 300);
  ASSERT_TRUE(program.Wait_until(
      [&] {
        auto now = program.Window(MAIN_TITLE);
        return now && now->area.width != wide;
      },
      "the main window's answer to a shrink"));
  const Area settled = Settled(program);
  EXPECT_GE(settled.width, layout_pkg::MIN_LAYOUT_WIDTH);
  EXPECT_GE(settled.height, layout_pkg::MIN_LAYOUT_HEIGHT);
  // Drawn at that size, and still at work.
  Screen screen(*x_, program);
  ASSERT_TRUE(screen.Main_window(&main));
  ASSERT_NO_FATAL_FAILURE(Options_open_and_cancel(program, main));
  End(program, main);
}

TEST_F(Desktop_window, a_click_on_the_inactive_main_window_presses_its_button) {
  // SDL's default drops a press that comes within 10 ms of its window's
  // FocusIn; with click-to-focus the press that activates the window always
  // does. The program asks SDL to keep it.
  Program program(*x_);
  Top_window main;
  ASSERT_NO_FATAL_FAILURE(Start_ready(program, &main));
  Screen screen(*x_, program);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Another application, clear of the main window, takes the focus.
    const Xid other = x_->Create_window("Another application", {0, 0, 160, 120});
    ASSERT_TRUE(Eventually(
        [&] {
          x_->Activate(other);
          return x_->Active_window() == other;
        },
        10000));
    screen.Click(main, OPTIONS_ID);
    Top_window options;
    ASSERT_TRUE(screen.Dialog(OPTIONS_TITLE, options_dialog::OK, &options));
    screen.Click(options, options_dialog::CANCEL);
    ASSERT_TRUE(program.Wait_gone(OPTIONS_TITLE));
    x_->Destroy_window(other);
  }
  End(program, main);
}

TEST_F(Desktop_window, a_normal_end_exits_with_0) {
  for (const char* how : {"close box", "SIGTERM"}) {
    SCOPED_TRACE(how);
    Program program(*x_);
    Top_window main;
    ASSERT_NO_FATAL_FAILURE(Start_ready(program, &main));
    if (std::string(how) == "SIGTERM") {
      program.Signal(SIGTERM);
    } else {
      x_->Close(main.client);
    }
    std::string report;
    EXPECT_EQ(program.Wait_exit(&report), 0) << report;
    const std::vector<std::string> lines = app::Log_texts(program.Log());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Log closed at ", 0), 0u) << program.Log();
  }
}

TEST_F(Desktop_window, the_fatal_path_shows_its_boxes_and_exits_with_1) {
  Program program(*x_, {{"VOKAR_TEST_FAIL", "priority"}});
  program.Start();
  Screen screen(*x_, program);
  // The failing step's own box, then the fatal one; each answered with Return.
  ASSERT_TRUE(screen.Dismiss_box(intl_en::CAPTION_INIT));
  ASSERT_TRUE(screen.Dismiss_box(intl_en::CAPTION_ERROR));
  std::string report;
  EXPECT_EQ(program.Wait_exit(&report), 1) << report;
  EXPECT_NE(program.Log().find(intl_en::FATAL_TEXT), std::string::npos) << program.Log();
}

}  // namespace
}  // namespace desktop
