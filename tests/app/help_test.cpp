// The Help and Web buttons hand a file or an address to the desktop's opener
// (a stand-in xdg-open here, first on the PATH); a failing opener is reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app_harness.h"
#include "app_layout.h"

namespace {

using namespace common_types;

// A program whose xdg-open writes its argument to opened.txt and exits with
// status.
std::map<std::string, std::string> Opener_env(const testlib::Temp_dir& folder, int status) {
  std::filesystem::create_directories(folder.File("bin"));
  std::string script = folder.File("bin/xdg-open");
  testlib::Write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + folder.File("opened.txt") +
                                  "'\nexit " + std::to_string(status) + "\n");
  chmod(script.c_str(), 0755);
  const char* path = std::getenv("PATH");
  return {{"PATH", folder.File("bin") + ":" + (path ? path : "/usr/bin:/bin")}};
}

// Starts the program with an opener that exits with status, clicks Help then
// Web, closes the program and gives its journal and log.
struct Outcome {
  std::vector<app::Journal_line> journal;
  std::string log;
};
Outcome Help_then_web(testlib::Temp_dir& tools, int status) {
  app::Program program(Opener_env(tools, status));
  program.Write_device_settings();
  program.Start();
  EXPECT_TRUE(program.Sync());
  const auto& layout = app::Program_layout();
  for (Object_id id : {AIDE_ID, GOTO_SITE_ID}) {
    program.Click(layout[id].Centre_x(), layout[id].Centre_y());
    EXPECT_TRUE(program.Sync());
  }
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
  return {program.Journal(), program.Log()};
}

TEST(App_help, help_and_web_open_the_manual_and_the_home_page) {
  testlib::Temp_dir tools(false);
  auto [journal, log] = Help_then_web(tools, 0);
  std::string opened = testlib::Read_file(tools.File("opened.txt"));
  // No help/ in the working folder: the installed manual (the build tree's data).
  const std::string manual = std::string(VOKAR_SOURCE_DIR) + "/data/help/index.htm";
  EXPECT_EQ(opened.substr(0, opened.find('\n')), manual);
  EXPECT_TRUE(std::filesystem::exists(manual));
  EXPECT_NE(opened.find("\nhttps://"), std::string::npos) << opened;
  for (const auto& line : journal) {
    EXPECT_NE(line.kind, "warning") << line.text;
  }
}

TEST(App_help, a_failing_opener_is_reported) {
  testlib::Temp_dir tools(false);
  auto [journal, log] = Help_then_web(tools, 3);
  std::vector<std::string> texts;
  for (const auto& line : journal) {
    if (line.kind == "warning") {
      EXPECT_EQ(line.caption, "Error !");
      texts.push_back(line.text);
    }
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "It was not possible to open the help file.");
  EXPECT_EQ(texts[1], "It was not possible to start you web browser.");
  auto lines = app::Log_texts(log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Start_aide, ShellExecute= 31"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Start_web, ShellExecute= 31"), lines.end());
}

}  // namespace
