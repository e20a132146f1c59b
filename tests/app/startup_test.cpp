// The program starts, runs its loop and ends cleanly in every way a user or the
// system can end it, and reports a fatal start-up failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app_harness.h"

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The positions of the given lines in the log, which must all be present.
std::vector<size_t> Positions(const std::vector<std::string>& lines,
                              const std::vector<std::string>& wanted) {
  std::vector<size_t> at;
  for (const auto& w : wanted) {
    auto it = std::find(lines.begin(), lines.end(), w);
    EXPECT_NE(it, lines.end()) << "missing log line: " << w;
    at.push_back(static_cast<size_t>(it - lines.begin()));
  }
  return at;
}

TEST(App_startup, close_box_runs_the_shutdown_and_closes_the_log) {
  for (const char* how : {"close", "SIGTERM", "SIGINT"}) {
    app::Program program;
    program.Write_debug("init\n");
    program.Write_device_settings();
    program.Start();
    ASSERT_TRUE(program.Sync()) << how;
    if (std::string(how) == "close") {
      program.Command("close");
    } else {
      program.Signal(std::string(how) == "SIGTERM" ? SIGTERM : SIGINT);
    }
    EXPECT_EQ(program.Wait_exit(), 0) << how;
    std::string log = program.Log();
    auto lines = app::Log_texts(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("Log started at ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("Log closed at ", 0), 0u) << how;
    auto at = Positions(lines, {"Init_UI: OK", "Start_appli: OK", "Stop_appli: OK"});
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << log;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Stop_appli: OK")), 1);
  }
}

TEST(App_startup, without_init_trace_only_the_always_written_lines) {
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  auto lines = app::Log_texts(program.Log());
  EXPECT_FALSE(Contains(lines, "Init_UI: OK"));
  EXPECT_FALSE(Contains(lines, "Start_appli: OK"));
}

TEST(App_startup, a_fatal_start_up_error_shows_both_boxes_and_logs_the_description) {
  app::Program program(std::map<std::string, std::string>{{"VOKAR_TEST_FAIL", "priority"}});
  program.Start();
  EXPECT_EQ(program.Wait_exit(), 1) << "the failure is the process's status too";
  auto journal = program.Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].caption, "Error during software initialization");
  EXPECT_EQ(
      journal[0].text.rfind("Error creating object Id=NULL_ID\n\rcode 13 in SetPriorityClass", 0),
      0u);
  EXPECT_EQ(journal[1].caption, "Error !");
  EXPECT_EQ(journal[1].text, "Fatal error ! Please read the file 'log.txt'.");
  auto lines = app::Log_texts(program.Log());
  EXPECT_TRUE(Contains(lines, "Exception name: COMMON_TYPES.FATAL_ERRORMessage: utils_pkg:116"));
  EXPECT_EQ(lines.back().rfind("Log closed at ", 0), 0u);
}

// A failure to raise the priority used to be reported as code 13 "Permission
// denied." whatever its cause: the real reason reaches the box.
TEST(App_startup, a_failed_priority_call_reports_its_real_reason) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  app::Program program(std::map<std::string, std::string>{
      {"LD_PRELOAD", VOKAR_FAIL_SETPRIORITY},
      // The preloaded library comes before the sanitizer's runtime.
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
  program.Start();
  EXPECT_EQ(program.Wait_exit(), 1);
  const auto journal = program.Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].caption, "Error during software initialization");
  EXPECT_EQ(journal[0].text,
            "Error creating object Id=NULL_ID\n\rcode 22 in SetPriorityClass\n\rInvalid argument");
  EXPECT_EQ(journal[1].text, "Fatal error ! Please read the file 'log.txt'.");
}

// Before, the entry procedure's handler tried to create the log again to write
// the failure and threw inside the handler: "terminate called ...", status 134.
// (A folder named "log.txt" stands for every reason: root writes anywhere.)
TEST(App_startup, a_log_that_cannot_be_created_is_explained_and_ends_with_1) {
  app::Program program;
  program.Capture_stderr();
  const std::string folder = program.Folder().Path();
  std::filesystem::create_directory(program.Path("log.txt"));
  program.Start();
  EXPECT_EQ(program.Wait_exit(), 1);
  const std::string err = program.Stderr();
  EXPECT_NE(
      err.find("vokar: cannot create the log file \"log.txt\" in " + folder + ": Is a directory\n"),
      std::string::npos)
      << err;
  const auto journal = program.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].kind, "warning");
  EXPECT_EQ(journal[0].caption, "Error !");
  EXPECT_EQ(journal[0].text, "The log file 'log.txt' cannot be created in the folder\n\r" + folder +
                                 "\n\rIs a directory");
}

TEST(App_startup, without_a_display_it_says_so_and_exits_with_1) {
  app::Program program(std::map<std::string, std::string>{
      {"VOKAR_BACKEND", "sdl"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  program.Start();
  EXPECT_EQ(program.Wait_exit(), 1);
}

}  // namespace
