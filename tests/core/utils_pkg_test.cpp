/*
 * Tests the error and message helpers against the headless backend, where each message box is
 * recorded in headless::Journal instead of being shown. Check_mm_result and Fatal_windows_error
 * log the failure, show a box and then throw common_types::Fatal_error, while Info_box only shows
 * its box. Two further tests read the Object_id enumeration straight from its header and compare
 * it with Object_name, and check named_error::Describe. Utils_test clears the error-text hook
 * after each test.
 */
#include "core/utils_pkg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/common_types.h"
#include "core/intl_en.h"
#include "platform/system/system.h"
#include "platform/window/headless.h"
#include "support/log.h"
#include "testlib/headless_fixture.h"
#include "testlib/temp_dir.h"

namespace {

class Utils_test : public testlib::Headless_test {
 protected:
  // Clears the hook installed by Set_mm_error_text so that one test's replacement text function
  // does not carry over into the next test.
  void TearDown() override {
    utils_pkg::Set_mm_error_text(nullptr);
    Headless_test::TearDown();
  }
};

TEST_F(Utils_test, check_mm_result_zero_does_nothing) {
  utils_pkg::Check_mm_result(0, "Win_Audio.Start_lecture: waveInOpen");
  EXPECT_TRUE(headless::Journal().empty());
  std::string log = Log();
  // A zero result shows no box and adds nothing to the log, which then holds exactly two newlines.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "only the opening and closing lines";
}

TEST_F(Utils_test, check_mm_result_logs_boxes_and_raises) {
  // The hook supplies the text for a result code; code 4 gets the sentence that both the box and
  // the log entries are then expected to contain.
  utils_pkg::Set_mm_error_text([](uint32_t code) -> std::string {
    return code == 4 ? "The device is already in use." : "other";
  });
  try {
    utils_pkg::Check_mm_result(4, "Win_Audio.Start_lecture: waveInOpen");
    FAIL() << "no error raised";
  } catch (const common_types::Fatal_error& e) {
    // The message is a fixed tag; Full_name is the same name that Describe prints.
    EXPECT_EQ(e.Message(), "utils_pkg:55");
    EXPECT_STREQ(e.Full_name(), "COMMON_TYPES.FATAL_ERROR");
  }
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].kind, "warning");
  EXPECT_EQ(journal[0].caption, "Error !");
  EXPECT_EQ(journal[0].text, "The device is already in use.");
  std::string log = Log();
  // Two log entries are expected, each a tab, a heading, "\n\r" and the text: one headed by the
  // caller's context and one by the box caption.
  EXPECT_NE(log.find("\tWin_Audio.Start_lecture: waveInOpen\n\rThe device is already in use.\n"),
            std::string::npos);
  EXPECT_NE(log.find("\tError !\n\rThe device is already in use.\n"), std::string::npos);
}

TEST_F(Utils_test, fatal_windows_error_names_the_object_and_the_code) {
  // Sets the code and system text that Fatal_windows_error reports.
  system_pkg::Set_last_error(1410, "Class already exists.");
  try {
    utils_pkg::Fatal_windows_error(common_types::NULL_ID,
                                   "Process_pkg.Create_Data_Class: RegisterClass");
    FAIL() << "no error raised";
  } catch (const common_types::Fatal_error& e) {
    EXPECT_EQ(e.Message(), "utils_pkg:116");
  }
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, "Error during software initialization");
  // The box text joins the object's name from Object_name, the code with the caller's context, and
  // the system text, separated by "\n\r".
  EXPECT_EQ(journal[0].text,
            "Error creating object Id=NULL_ID\n\rcode 1410 in "
            "Process_pkg.Create_Data_Class: RegisterClass\n\rClass already exists.");
  std::string log = Log();
  EXPECT_NE(log.find("\tWindows error: code= 1410 in Process_pkg.Create_Data_Class: "
                     "RegisterClass\n\rClass already exists.\n"),
            std::string::npos);
}

TEST_F(Utils_test, info_box_is_not_logged) {
  utils_pkg::Info_box("Importante information", intl_en::Get().Skin_change);
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].kind, "information");
  EXPECT_EQ(journal[0].text,
            "The skin change will be effective at\n\rthe next startup of the application.");
  // Neither the caption nor the text of an information box reaches the log.
  EXPECT_EQ(Log().find("Importante"), std::string::npos);
}

// The table of names is the enumeration's, name for name and in its order (read
// from the header itself), so every identifier has its own name in the log; an
// identifier past the last is named NULL_ID.
TEST(Common_types, object_names_follow_the_enumeration) {
  // VOKAR_SOURCE_DIR is a compile-time macro giving the source tree, so the test reads the header
  // as written.
  std::ifstream header(std::string(VOKAR_SOURCE_DIR) + "/src/core/common_types.h");
  ASSERT_TRUE(header);
  // The enumerators: the words ending in _ID between the enumeration's braces,
  // comments left out.
  std::vector<std::string> enumerators;
  bool inside = false;
  for (std::string line; std::getline(header, line);) {
    // Only a line that starts exactly with this declaration opens the enumeration, and the first
    // "};" after it closes it.
    if (line.starts_with("enum Object_id : uint8_t {")) {
      inside = true;
      continue;
    }
    if (!inside) {
      continue;
    }
    if (line.starts_with("};")) {
      break;
    }
    // Drops any trailing comment, splits on commas and trims spaces, so "  A_ID, B_ID, // note"
    // gives A_ID and B_ID, and a trailing comma's blank piece is skipped.
    line = line.substr(0, line.find("//"));
    std::istringstream words(line);
    for (std::string word; std::getline(words, word, ',');) {
      word.erase(0, word.find_first_not_of(' '));
      word.erase(word.find_last_not_of(' ') + 1);
      if (!word.empty()) {
        enumerators.push_back(word);
      }
    }
  }
  ASSERT_FALSE(enumerators.empty());
  std::vector<std::string> names;
  // Every id below OBJECT_ID_COUNT is named in order, so the vector comparison also requires the
  // count to match the number of enumerators.
  for (int id = 0; id < common_types::OBJECT_ID_COUNT; ++id) {
    names.emplace_back(common_types::Object_name(static_cast<common_types::Object_id>(id)));
  }
  EXPECT_EQ(names, enumerators);
  EXPECT_EQ(common_types::Object_name(
                static_cast<common_types::Object_id>(common_types::OBJECT_ID_COUNT)),
            "NULL_ID");
}

TEST(Named_error, description_of_ours_and_of_others) {
  // The expected string shows the name and the message joined with no separator between them.
  EXPECT_EQ(named_error::Describe(common_types::Fatal_error("utils_pkg:55")),
            "Exception name: COMMON_TYPES.FATAL_ERRORMessage: utils_pkg:55");
  std::string other = named_error::Describe(std::out_of_range("bad index"));
  // For a foreign exception only the presence of its type name is checked.
  EXPECT_NE(other.find("std::out_of_range"), std::string::npos);
}

}  // namespace
