// The fixture of the desktop tests: the private display of this test process,
// or a skip when no X server can be started here.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "desktop_program.h"
#include "screens.h"
#include "x_session.h"

namespace desktop {

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    x_ = X_session::Get(&why);
    if (!x_) {
      GTEST_SKIP() << "no X server for the desktop tests: " << why;
    }
  }
  // A program started with stored devices (so no dialog) and the init trace,
  // once its capture runs and its main window is drawn.
  void Start_ready(Program& program, Top_window* main) {
    program.Write_device_settings();
    program.Write_debug("init\n");
    program.Start();
    ASSERT_TRUE(program.Wait_log("Start_appli: OK"));
    ASSERT_TRUE(Screen(*x_, program).Main_window(main));
  }
  // Still at work: Options opens from the main window and Cancel ends it.
  void Options_open_and_cancel(Program& program, const Top_window& main) {
    Screen screen(*x_, program);
    screen.Click(main, common_types::OPTIONS_ID);
    Top_window options;
    ASSERT_TRUE(screen.Dialog(OPTIONS_TITLE, options_dialog::OK, &options));
    screen.Click(options, options_dialog::CANCEL);
    ASSERT_TRUE(program.Wait_gone(OPTIONS_TITLE));
  }
  // Closes the main window as its close box does: the program ends with 0 and
  // has reported no X error.
  void End(Program& program, const Top_window& main) {
    x_->Close(main.client);
    std::string report;
    EXPECT_EQ(program.Wait_exit(&report), 0) << report;
    EXPECT_EQ(X_errors_in(program.Stderr()), 0) << program.Stderr();
  }
  X_session* x_ = nullptr;
};

}  // namespace desktop
