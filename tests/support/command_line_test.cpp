#include "support/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using command_line::Option;
using command_line::Value;

constexpr Option TABLE[] = {
    {"state-dir", 0, Value::OPTIONAL, "DIR", "work in DIR"},
    {"rate", 'r', Value::REQUIRED, "HZ", "sampling rate"},
    {"work-dir", 0, Value::REQUIRED, "DIR", "work in DIR"},
    command_line::HELP,
    command_line::VERSION,
};

command_line::Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "program");
  return command_line::Parse(static_cast<int>(args.size()), args.data(), TABLE);
}

// What a line reads as: the options as "name" or "name=value", then the
// operands, or the error alone.
std::string Reading(const command_line::Parsed& parsed) {
  if (!parsed.error.empty()) {
    return "error: " + parsed.error;
  }
  std::string text;
  for (const auto& given : parsed.options) {
    text += std::string(given.name) + (given.value ? "=" + *given.value : "") + " ";
  }
  text += "|";
  for (const auto& operand : parsed.operands) {
    text += " " + operand;
  }
  return text;
}

TEST(Command_line, reads_options_values_and_operands) {
  struct Case {
    std::vector<const char*> args;
    std::string reading;
  } cases[] = {
      {{}, "|"},
      {{"song.kar"}, "| song.kar"},
      {{"--help"}, "help |"},
      {{"-h", "-V"}, "help version |"},
      {{"--state-dir"}, "state-dir |"},
      // An optional value only ever comes with "=": the next word stays an operand.
      {{"--state-dir", "song.kar"}, "state-dir | song.kar"},
      {{"--state-dir=/tmp/x", "song.kar"}, "state-dir=/tmp/x | song.kar"},
      {{"--state-dir="}, "state-dir= |"},
      {{"--rate", "22050", "a"}, "rate=22050 | a"},
      {{"--rate=11025"}, "rate=11025 |"},
      {{"-r", "44100"}, "rate=44100 |"},
      {{"-r22050"}, "rate=22050 |"},
      // "--" ends the options; "-" alone is an operand (standard input by custom).
      {{"--", "--help", "-x"}, "| --help -x"},
      {{"-", "a b"}, "| - a b"},
      {{"a", "--help", "b"}, "help | a b"},
      {{"--bogus"}, "error: unknown option '--bogus'"},
      {{"--bogus=1"}, "error: unknown option '--bogus'"},
      {{"-x"}, "error: unknown option '-x'"},
      {{"-hV"}, "error: unknown option '-hV'"},
      {{"--rate"}, "error: option '--rate' needs a value"},
      {{"-r"}, "error: option '-r' needs a value"},
      {{"--help=yes"}, "error: option '--help' takes no value"},
      // The first error stops the reading: what follows is not looked at.
      {{"--bogus", "--also-bogus"}, "error: unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reading(Parse(c.args)), c.reading) << (c.args.empty() ? "" : c.args.front());
  }
}

// A folder given to an option that needs a value: every spelling a user may
// write reads as the same folder and the same song, or as an error; none
// makes the folder an operand or the song a folder.
TEST(Command_line, a_required_value_is_the_next_word_or_after_the_equals_sign) {
  struct Case {
    std::vector<const char*> args;
    std::string reading;
  } cases[] = {
      {{"--work-dir", "/tmp/x", "song.kar"}, "work-dir=/tmp/x | song.kar"},
      {{"--work-dir=/tmp/x", "song.kar"}, "work-dir=/tmp/x | song.kar"},
      {{"song.kar", "--work-dir", "/tmp/x"}, "work-dir=/tmp/x | song.kar"},
      {{"--work-dir", "/tmp/x"}, "work-dir=/tmp/x |"},
      {{"--work-dir", "song.kar"}, "work-dir=song.kar |"},
      // The next word is the value even when it looks like an option.
      {{"--work-dir", "--help"}, "work-dir=--help |"},
      {{"--work-dir", "-"}, "work-dir=- |"},
      {{"--work-dir=a=b"}, "work-dir=a=b |"},
      {{"--work-dir"}, "error: option '--work-dir' needs a value"},
      {{"song.kar", "--work-dir"}, "error: option '--work-dir' needs a value"},
      // An empty value is no folder: refused, not read as "the default".
      {{"--work-dir="}, "error: option '--work-dir' needs a value"},
      {{"--work-dir", ""}, "error: option '--work-dir' needs a value"},
      {{"--work-dir=", "song.kar"}, "error: option '--work-dir' needs a value"},
      {{"--rate="}, "error: option '--rate' needs a value"},
      {{"-r", ""}, "error: option '-r' needs a value"},
      // After "--" it is an operand like any other word.
      {{"--", "--work-dir", "/tmp/x"}, "| --work-dir /tmp/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reading(Parse(c.args)), c.reading) << (c.args.empty() ? "" : c.args.front());
  }
}

TEST(Command_line, operand_count) {
  struct Case {
    std::vector<const char*> args;
    size_t minimum, maximum;
    std::string error;
  } cases[] = {
      {{}, 1, 1, "no file given"},
      {{"a"}, 1, 1, ""},
      {{"a", "b"}, 1, 1, "more than one file given"},
      {{}, 0, 1, ""},
      // Help and the version need no operand, and an earlier error stays.
      {{"--help"}, 1, 1, ""},
      {{"-V", "a", "b"}, 1, 1, ""},
      {{"--bogus"}, 1, 1, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    auto parsed = Parse(c.args);
    command_line::Check_operands(parsed, c.minimum, c.maximum, "file");
    EXPECT_EQ(parsed.error, c.error) << c.args.size();
  }
}

TEST(Command_line, the_last_value_given_counts) {
  const auto parsed = Parse({"--rate=1", "--rate", "2"});
  EXPECT_EQ(parsed.Value_of("rate"), "2");
  EXPECT_FALSE(Parse({"--state-dir"}).Value_of("state-dir").has_value());
  EXPECT_FALSE(Parse({}).Value_of("rate").has_value());
}

TEST(Command_line, usage_lists_every_option_in_aligned_columns) {
  const std::string usage = command_line::Usage("tool", "FILE", "Does things.", TABLE);
  EXPECT_EQ(usage,
            "usage: tool [OPTION]... FILE\n"
            "Does things.\n"
            "\n"
            "Options:\n"
            "      --state-dir[=DIR]  work in DIR\n"
            "  -r, --rate HZ          sampling rate\n"
            "      --work-dir DIR     work in DIR\n"
            "  -h, --help             print this help and exit\n"
            "  -V, --version          print the version and exit\n");
}

TEST(Command_line, version_is_the_projects_three_numbers) {
  const std::string version = command_line::Version();
  int major = -1, minor = -1, patch = -1;
  char end = 0;
  EXPECT_EQ(std::sscanf(version.c_str(), "%d.%d.%d%c", &major, &minor, &patch, &end), 3) << version;
}

TEST(Command_line, standard_answers) {
  const std::string usage = "usage: tool\n";
  struct Case {
    std::vector<const char*> args;
    std::optional<int> status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, std::string("tool ") + command_line::Version() + "\n", ""},
      {{"--bogus"}, command_line::EXIT_USAGE, "", "tool: unknown option '--bogus'\n" + usage},
      // A usage error wins over a request for help on the same line.
      {{"--help", "--bogus"},
       command_line::EXIT_USAGE,
       "",
       "tool: unknown option '--bogus'\n" + usage},
      {{"file"}, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto status = command_line::Standard_answer(Parse(c.args), "tool", usage);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.args.front();
    EXPECT_EQ(out, c.out) << c.args.front();
    EXPECT_EQ(err, c.err) << c.args.front();
  }
}

}  // namespace
