/*
 * Tests the log file: time stamps and number images, the tables of multimedia error codes and
 * window message names, and the life of log.txt. Open_log writes a Log started line. Log_line, and
 * Put_ calls ended by End_line, add tab-separated lines. Close_log writes the closing line, after
 * which nothing more is written. A fixture resets the log before and after each test inside a
 * Temp_dir.
 */
#include "support/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/window/messages.h"
#include "support/byte_io.h"
#include "testlib/temp_dir.h"

namespace {

class Log_test : public ::testing::Test {
 protected:
  // Resetting on both sides keeps a log left open or closed by one test from affecting the next.
  void SetUp() override { logfile::Reset_for_tests(); }
  void TearDown() override { logfile::Reset_for_tests(); }
  std::string Log() { return testlib::Read_file("log.txt"); }
  testlib::Temp_dir dir;
};

struct Stamp_case {
  int32_t year, month, day, ms_of_day;
  const char* expected;
};

TEST(Log_time_stamp, fills_every_field_right_aligned) {
  // Every field is zero padded, so a year below 1000 gets a leading 0 and the milliseconds always
  // have three digits, making 23 characters in all.
  const Stamp_case cases[] = {
      {2026, 12, 13, 0, "2026-12-13 00:00:00.000"},
      {2026, 1, 2, 5, "2026-01-02 00:00:00.005"},
      {2026, 1, 2, 42, "2026-01-02 00:00:00.042"},
      {999, 9, 9, ((23 * 60 + 59) * 60 + 59) * 1000 + 999, "0999-09-09 23:59:59.999"},
      {2024, 2, 29, ((7 * 60 + 5) * 60 + 9) * 1000 + 120, "2024-02-29 07:05:09.120"},
  };
  for (const auto& c : cases) {
    std::string stamp = logfile::Time_stamp({c.year, c.month, c.day, c.ms_of_day});
    EXPECT_EQ(stamp, c.expected);
    EXPECT_EQ(stamp.size(), 23u);
  }
}

TEST(Log_seconds, three_decimals_halves_away_from_zero) {
  // Values round to three decimals with halves away from zero, so 0.0125 gives 0.013 and -0.0125
  // gives -0.013; anything that rounds to zero prints as " 0".
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.500"},
      {0.012, "0.012"},
      {-0.005, "-0.005"},
      {2.0, "2.000"},
      {0.0004, " 0"},
      {-0.0004, " 0"},
      {0.0, " 0"},
      {0.0125, "0.013"},
      {-0.0125, "-0.013"},
      {123.4567, "123.457"},
      {0.1, "0.100"},
      {-12.3, "-12.300"},
      {2147483.0, "2147483.000"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(logfile::Seconds_image(value), expected) << value;
  }
}

TEST(Log_mmsyserr, names_and_unknown_codes) {
  EXPECT_EQ(logfile::Mmsyserr_name(0), "");
  EXPECT_EQ(logfile::Mmsyserr_name(1), "MMSYSERR_ERROR");
  EXPECT_EQ(logfile::Mmsyserr_name(2), "MMSYSERR_BADDEVICEID");
  EXPECT_EQ(logfile::Mmsyserr_name(13), "MMSYSERR_INVALIDALIAS");
  EXPECT_EQ(logfile::Mmsyserr_name(14), "MMSYSERR_??? 14");
  EXPECT_EQ(logfile::Mmsyserr_name(20), "MMSYSERR_??? 20");
}

TEST(Log_message_names, standard_values_user_and_other) {
  // Unnamed codes from 0x0400 up read as USER + offset, so 1029 - 1024 = 5; unnamed codes below
  // that read as Other with the decimal code.
  const std::pair<uint32_t, const char*> cases[] = {
      {0x0000, "WM_NULL"},
      {0x000F, "WM_PAINT"},
      {0x0010, "WM_CLOSE"},
      {0x0113, "WM_TIMER"},
      {0x0201, "WM_LBUTTONDOWN"},
      {0x0108, "WM_KEYLAST"},
      {0x0215, "WM_CAPTURECHANGED"},
      {0x038F, "WM_PENWINLAST"},
      {0x0400, "WM_USER"},
      {1029, "USER + 5"},
      {1025, "USER + 1"},
      {4, "Other 4"},
      {0x03C0, "Other 960"},
  };
  for (const auto& [code, expected] : cases) {
    EXPECT_EQ(logfile::Message_name(code), expected) << code;
  }
  std::set<std::string_view> names;
  std::set<uint32_t> values;
  for (const auto& entry : messages::Named_messages) {
    names.insert(entry.name);
    values.insert(entry.value);
  }
  // 147 distinct names and 147 distinct values show that no two table entries share either one.
  EXPECT_EQ(names.size(), 147u);
  EXPECT_EQ(values.size(), 147u);
}

TEST_F(Log_test, open_writes_the_opening_line) {
  logfile::Open_log();
  logfile::Close_log();
  std::string log = Log();
  ASSERT_EQ(log.rfind("Log started at ", 0), 0u);
  // The first line is the prefix plus one 23-character time stamp.
  EXPECT_EQ(log.find('\n'), std::string("Log started at ").size() + 23);
  EXPECT_NE(log.find("\nLog closed at "), std::string::npos);
}

TEST_F(Log_test, a_line_before_open_opens_the_log_first) {
  // Logging before Open_log opens the log first.
  logfile::Log_line("hello");
  logfile::Close_log();
  std::string log = Log();
  ASSERT_EQ(log.rfind("Log started at ", 0), 0u);
  size_t line = log.find('\n') + 1;
  // The second line holds a 23-character stamp, then a tab and the text.
  EXPECT_EQ(log.substr(line + 23, 7), "\thello\n");
}

// A crash or a kill must not take the last lines with it: each line is in the
// file as soon as it ends, while the log is still open.
TEST_F(Log_test, each_line_reaches_the_file_while_the_log_is_open) {
  logfile::Open_log();
  logfile::Log_line("first");
  // The file is read while the log is still open, so the line must already be written out.
  EXPECT_NE(Log().find("\tfirst\n"), std::string::npos);
  logfile::Put_time_stamp();
  logfile::Put_text("assembled");
  logfile::End_line();
  // An assembled line ends each field with a tab, the last field included.
  EXPECT_NE(Log().find("\tassembled\t\n"), std::string::npos);
  logfile::Close_log();
}

TEST_F(Log_test, assembled_lines_use_tabs_and_images) {
  logfile::Open_log();
  logfile::Put_text("Microphone:");
  logfile::Put_integer(3);
  logfile::Put_integer(-7);
  logfile::Put_seconds(1.5);
  logfile::End_line();
  logfile::Put_separator();
  logfile::Put_message_name(1029);
  logfile::End_line();
  logfile::Log_mmsyserr(0);
  logfile::Log_mmsyserr(20);
  logfile::Close_log();
  std::string log = Log();
  // Put_integer uses Image, so 3 gets a leading blank, and Put_separator writes a line of 43
  // dashes.
  EXPECT_NE(log.find("\nMicrophone:\t 3\t-7\t1.500\t\n" + std::string(43, '-') + "\n"),
            std::string::npos);
  EXPECT_NE(log.find("\nUSER + 5\t\t\n"), std::string::npos);
  EXPECT_NE(log.find("\tMMSYSERR_??? 20\n"), std::string::npos);
  // Log_mmsyserr(0) writes no bare MMSYSERR_ name.
  EXPECT_EQ(log.find("MMSYSERR_\n"), std::string::npos);
}

TEST_F(Log_test, closed_stays_closed) {
  logfile::Open_log();
  logfile::Log_line("before");
  logfile::Close_log();
  std::string closed = Log();
  // After Close_log, every kind of write is dropped.
  logfile::Log_line("after");
  logfile::Put_text("x");
  logfile::End_line();
  logfile::Close_log();
  EXPECT_EQ(Log(), closed);
  std::remove("log.txt");
  // Even with the file deleted, a closed log is not opened again.
  logfile::Log_line("again");
  EXPECT_FALSE(std::ifstream("log.txt").good()) << "a closed log must not be recreated";
}

TEST_F(Log_test, open_in_an_unwritable_folder_reaches_the_caller) {
  std::filesystem::create_directory("log.txt");  // a folder where the file should go
  EXPECT_THROW(logfile::Open_log(), byte_io::File_not_found);
  EXPECT_FALSE(logfile::Is_open());
  // The failure keeps the system error code, which is EISDIR here because log.txt is a folder.
  EXPECT_EQ(system_pkg::Get_last_error(), static_cast<uint32_t>(EISDIR)) << "the reason is kept";
}

// The handlers that report the failure log their description: that must not
// try to create the file again and throw inside the handler.
TEST_F(Log_test, a_log_that_could_not_be_created_is_not_tried_again) {
  std::filesystem::create_directory("log.txt");
  EXPECT_THROW(logfile::Open_log(), byte_io::File_not_found);
  // After a failed create, logging quietly does nothing instead of throwing.
  EXPECT_NO_THROW(logfile::Log_line("Exception name: COMMON_TYPES.FATAL_ERRORMessage: x"));
  EXPECT_NO_THROW(logfile::Close_log());
  EXPECT_FALSE(logfile::Is_open());
}

}  // namespace
