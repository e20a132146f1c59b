/*
 * Checks how debug categories load from debug.txt. Reset_for_tests clears the state,
 * Load_debug_categories reads the file, and Debug_active then matches names exactly, including
 * case. Each case writes its own file in a fresh Temp_dir.
 */
#include "support/debug_pkg.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/log.h"
#include "testlib/temp_dir.h"

namespace {

struct Debug_case {
  const char* file;
  const char* active;    // a category that must be active ("" = none checked)
  const char* inactive;  // one that must not be
};

TEST(Debug_pkg, categories_from_debug_txt) {
  // Leading blanks and tabs are dropped, trailing blanks kept, and lines starting with ; after any
  // blanks ignored; CR LF endings lose the CR, and a last line without a newline still counts.
  const Debug_case cases[] = {
      {"init\n", "init", "INIT"},
      {"  init\n", "init", "  init"},
      {"\t \tmidifile\n", "midifile", "init"},
      {"init \n", "init ", "init"},
      {";init\n", "", "init"},
      {"  ;init\n", "", "init"},
      {"INIT\n", "INIT", "init"},
      {"init\r\nconfig\r\n", "config", "config\r"},
      {"process", "process", "proces"},
      {"a\n\ninit\n", "init", "b"},
  };
  for (const auto& c : cases) {
    testlib::Temp_dir dir;
    testlib::Write_file("debug.txt", c.file);
    // The state is reset before each load, or categories from an earlier case would stay active.
    debug_pkg::Reset_for_tests();
    debug_pkg::Load_debug_categories();
    if (*c.active) {
      EXPECT_TRUE(debug_pkg::Debug_active(c.active)) << c.file;
    }
    EXPECT_FALSE(debug_pkg::Debug_active(c.inactive)) << c.file;
  }
  debug_pkg::Reset_for_tests();
}

TEST(Debug_pkg, no_file_activates_nothing_and_logs_nothing) {
  testlib::Temp_dir dir;
  logfile::Reset_for_tests();
  debug_pkg::Reset_for_tests();
  debug_pkg::Load_debug_categories();
  for (const char* category : {"init", "config", "midifile", "process", ""}) {
    EXPECT_FALSE(debug_pkg::Debug_active(category));
  }
  // With no debug.txt, no log.txt gets created either.
  EXPECT_FALSE(std::ifstream("log.txt").good());
}

TEST(Debug_pkg, a_long_line_is_cut_into_1024_character_names) {
  testlib::Temp_dir dir;
  std::string name(1024, 'x');
  // A line of 1024 x characters followed by init reads as two names: the first 1024 characters,
  // then the rest.
  testlib::Write_file("debug.txt", name + "init\n");
  debug_pkg::Reset_for_tests();
  debug_pkg::Load_debug_categories();
  EXPECT_TRUE(debug_pkg::Debug_active(name));
  EXPECT_TRUE(debug_pkg::Debug_active("init"));
  debug_pkg::Reset_for_tests();
}

}  // namespace
