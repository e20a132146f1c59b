// The main window's pure rules: the counter's text and the recording name cut.
// What the window does with them is checked on the running program (tests/app).
#include "shell/user_interface.h"

#include <gtest/gtest.h>

namespace {

TEST(User_interface, counter_shows_minutes_seconds_and_tenths) {
  struct Case {
    int32_t ms;
    const char* text;
  };
  const Case cases[] = {
      {0, "00:00.0"},  {65'432, "01:05.4"},    {59'999, "00:59.9"},    {60'000, "01:00.0"},
      {99, "00:00.0"}, {5'999'999, "99:59.9"}, {3'599'950, "59:59.9"}, {-1'200, "00:00.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_interface::Counter_text(c.ms), c.text) << c.ms;
  }
}

TEST(User_interface, recording_name_loses_only_a_file_extension) {
  struct Case {
    const char* chosen;
    const char* name;
  };
  const Case cases[] = {
      {"/home/me/songs/take.1/voice", "/home/me/songs/take.1/voice"},
      {"/home/me/voice.wav", "/home/me/voice"},
      {"/home/me/voice.WAV", "/home/me/voice"},
      {"/home/me/a.b/voice.take2.wav", "/home/me/a.b/voice.take2"},
      {"voice", "voice"},
      {"voice.wav", "voice"},
      {"/home/me/.take", "/home/me/.take"},
      {".take.wav", ".take"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_interface::Recording_base_name(c.chosen), c.name) << c.chosen;
  }
}

}  // namespace
