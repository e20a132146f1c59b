// The Help and Web buttons hand a file or an address to the desktop's opener
// (a stand-in xdg-open here, first on the PATH), without waiting for it; a
// failing opener is reported when it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_harness.h"
#include "app_layout.h"

namespace {

using namespace common_types;

// Long enough for a stand-in opener (a shell script) to run on a loaded machine.
constexpr auto PATIENCE = std::chrono::seconds(20);

// A program whose xdg-open writes its argument to opened.txt and its process id
// to pids.txt, waits while the file "hold" exists, and exits with status.
std::map<std::string, std::string> Opener_env(const testlib::Temp_dir& folder, int status) {
  std::filesystem::create_directories(folder.File("bin"));
  std::string script = folder.File("bin/xdg-open");
  testlib::Write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + folder.File("opened.txt") +
                                  "'\necho $$ >> '" + folder.File("pids.txt") + "'\nwhile [ -e '" +
                                  folder.File("hold") + "' ]; do sleep 0.05; done\nexit " +
                                  std::to_string(status) + "\n");
  chmod(script.c_str(), 0755);
  const char* path = std::getenv("PATH");
  return {{"PATH", folder.File("bin") + ":" + (path ? path : "/usr/bin:/bin")}};
}

std::vector<std::string> Lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Waits until the file has count lines (the openers run on their own).
std::vector<std::string> Wait_for_lines(const std::string& path, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  std::vector<std::string> lines = Lines_of(path);
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lines = Lines_of(path);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Warnings(const std::vector<app::Journal_line>& journal) {
  std::vector<std::string> texts;
  for (const auto& line : journal) {
    if (line.kind == "warning") {
      EXPECT_EQ(line.caption, "Error !");
      texts.push_back(line.text);
    }
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Starts the program with that environment (the opener on its PATH), clicks
// Help then Web, waits for the warnings expected, closes the program and gives
// its journal and log.
struct Outcome {
  std::vector<app::Journal_line> journal;
  std::string log;
};
Outcome Help_then_web(const std::map<std::string, std::string>& env, size_t warnings) {
  app::Program program(env);
  program.Write_device_settings();
  program.Start();
  EXPECT_TRUE(program.Sync());
  const auto& layout = app::Program_layout();
  for (Object_id id : {AIDE_ID, GOTO_SITE_ID}) {
    program.Click(layout[id].Centre_x(), layout[id].Centre_y());
    EXPECT_TRUE(program.Sync());
  }
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (Warnings(program.Journal()).size() < warnings &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    program.Sync();
  }
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  return {program.Journal(), program.Log()};
}

TEST(App_help, help_and_web_open_the_manual_and_the_home_page) {
  testlib::Temp_dir tools(false);
  auto [journal, log] = Help_then_web(Opener_env(tools, 0), 0);
  // No help/ in the working folder: the installed manual (the build tree's data).
  const std::string manual = std::string(VOKAR_SOURCE_DIR) + "/data/help/index.htm";
  const std::string home = *VOKAR_HOME_URL ? std::string(VOKAR_HOME_URL)
                                           : std::string(VOKAR_SOURCE_DIR) + "/data/help/about.htm";
  std::vector<std::string> expected = {manual, home};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Wait_for_lines(tools.File("opened.txt"), 2), expected);
  for (const std::string& file : expected) {
    EXPECT_TRUE(file.rfind("http", 0) == 0 || std::filesystem::exists(file)) << file;
  }
  EXPECT_TRUE(Warnings(journal).empty());
}

// Without a browser (an opener that fails, or none at all) each box says, on a
// second line, where the manual is, so that it can still be read.
TEST(App_help, a_failing_opener_is_reported) {
  struct Case {
    const char* what;
    bool opener;  // false: no xdg-open on the PATH
    const char* result;
  };
  const Case cases[] = {{"opener failing", true, " 31"}, {"no opener", false, " 2"}};
  const std::string manual =
      "\n\rThe manual is the file " + std::string(VOKAR_SOURCE_DIR) + "/data/help/index.htm";
  for (const Case& c : cases) {
    testlib::Temp_dir tools(false);
    std::map<std::string, std::string> env = Opener_env(tools, 3);
    if (!c.opener) {
      env["PATH"] = tools.File("empty");
    }
    auto [journal, log] = Help_then_web(env, 2);
    const std::vector<std::string> expected = {
        "It was not possible to open the help file." + manual,
        "It was not possible to start you web browser." + manual};
    EXPECT_EQ(Warnings(journal), expected) << c.what;
    auto lines = app::Log_texts(log);
    for (const std::string prefix : {"Start_aide, ShellExecute=", "Start_web, ShellExecute="}) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + c.result), lines.end()) << c.what;
    }
  }
}

// Some desktops' xdg-open runs the browser in the foreground until it closes:
// the program goes on meanwhile, and the opener leaves no zombie when it ends.
TEST(App_help, an_opener_that_stays_does_not_stall_the_program) {
  testlib::Temp_dir tools(false);
  testlib::Write_file(tools.File("hold"), "");
  app::Program program(Opener_env(tools, 0));
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  const auto& help = app::Program_layout()[AIDE_ID];
  program.Click(help.Centre_x(), help.Centre_y());
  const bool answered = program.Sync(5000);
  std::filesystem::remove(tools.File("hold"));
  ASSERT_TRUE(answered) << "the program waited for the opener";
  const std::vector<std::string> pids = Wait_for_lines(tools.File("pids.txt"), 1);
  ASSERT_EQ(pids.size(), 1u);
  // A child that ended and was not reaped stays in /proc as a zombie.
  const std::string stat = "/proc/" + pids[0] + "/stat";
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (std::filesystem::exists(stat) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(std::filesystem::exists(stat)) << testlib::Read_file(stat);
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace
