// The main window's pure rules: the counter's text, the recording name cut and
// the keyboard shortcuts.
// What the window does with them is checked on the running program (tests/app).
#include "shell/user_interface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/wave_in/wave_in.h"

namespace {

// Counter_text turns a signed millisecond count into minutes, seconds and tenths. Each case pairs
// an input with the exact text expected, and the message names the input that failed.
TEST(User_interface, counter_shows_minutes_seconds_and_tenths) {
  struct Case {
    int32_t ms;
    const char* text;
  };
  // Tenths are cut, not rounded: 59'999 ms shows 00:59.9, not 01:00.0, and 99 ms still shows
  // 00:00.0. 65'432 ms is 65 s, so 1 minute, 5 s and 4 tenths. 5'999'999 ms is the highest case,
  // 99:59.9. A negative time shows as zero.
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
  // A dot inside a folder name ("take.1", "a.b") is kept. The extension is dropped whatever its
  // case, and only the last one goes: "voice.take2.wav" keeps ".take2". A name made of a leading
  // dot and a word (".take") stays whole, while ".take.wav" loses only ".wav".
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

// Each key of the list, its near misses, and the auto-repeat: the
// toggles ignore a held key, the steps repeat.
TEST(User_interface, keys_map_to_the_buttons_they_press) {
  using namespace common_types;
  using messages::KEY_ALT;
  using messages::KEY_CONTROL;
  using messages::KEY_REPEAT;
  using messages::KEY_SHIFT;
  using messages::WM_CHAR;
  using messages::WM_KEYDOWN;
  using messages::WM_KEYUP;
  using user_interface::Shortcut;
  // flags is a bit set of the KEY_ modifiers. started picks between the play and pause meaning of
  // the space bar.
  struct Case {
    uint32_t msg;
    uint32_t key;
    intptr_t flags;
    bool started;
    Shortcut shortcut;
  };
  // A default Shortcut ({}) is the expected answer for a key that presses nothing. Letters and
  // named keys come as WM_KEYDOWN. Zoom and tempo come as WM_CHAR characters, so Shift or repeat
  // does not stop them. Ctrl blocks F, R and Page Down, and Alt blocks F. O needs Ctrl, allows
  // Shift with it and refuses Alt. Left and right move the horizontal lift by a drag of -10 and
  // +10.
  const Case cases[] = {
      {WM_KEYDOWN, messages::VK_SPACE, 0, false, {PLAY_ID}},
      {WM_KEYDOWN, messages::VK_SPACE, 0, true, {PAUSE_ID}},
      {WM_KEYDOWN, messages::VK_SPACE, KEY_REPEAT, true, {}},
      {WM_KEYDOWN, messages::VK_SPACE, KEY_SHIFT, false, {PLAY_ID}},
      {WM_KEYUP, messages::VK_SPACE, 0, false, {}},
      {WM_CHAR, ' ', 0, false, {}},
      {WM_KEYDOWN, messages::VK_ESCAPE, 0, true, {STOP_ID}},
      {WM_KEYDOWN, 'F', 0, false, {FREEZE_ID}},
      {WM_KEYDOWN, 'F', KEY_CONTROL, false, {}},
      {WM_KEYDOWN, 'F', KEY_ALT, false, {}},
      {WM_KEYDOWN, 'F', KEY_REPEAT, false, {}},
      {WM_CHAR, 'f', 0, false, {}},
      {WM_KEYDOWN, 'O', KEY_CONTROL, false, {LOAD_ID}},
      {WM_KEYDOWN, 'O', KEY_CONTROL | KEY_SHIFT, true, {LOAD_ID}},
      {WM_KEYDOWN, 'O', 0, false, {}},
      {WM_KEYDOWN, 'O', KEY_CONTROL | KEY_ALT, false, {}},
      {WM_KEYDOWN, 'R', 0, true, {REC_ID}},
      {WM_KEYDOWN, 'R', KEY_CONTROL, false, {}},
      {WM_CHAR, '+', 0, false, {ZOOM_PLUS_ID}},
      {WM_CHAR, '+', KEY_SHIFT | KEY_REPEAT, false, {ZOOM_PLUS_ID}},
      {WM_CHAR, '-', 0, true, {ZOOM_MOINS_ID}},
      {WM_KEYDOWN, messages::VK_PRIOR, 0, true, {TRANS_PLUS_ID}},
      {WM_KEYDOWN, messages::VK_NEXT, KEY_REPEAT, false, {TRANS_MOINS_ID}},
      {WM_KEYDOWN, messages::VK_NEXT, KEY_CONTROL, false, {}},
      {WM_KEYDOWN, messages::VK_UP, 0, false, {SCROLL_PLUS_ID}},
      {WM_KEYDOWN, messages::VK_DOWN, KEY_REPEAT, false, {SCROLL_MOINS_ID}},
      {WM_KEYDOWN, messages::VK_LEFT, 0, false, {ASCENSEUR_H_ID, -10}},
      {WM_KEYDOWN, messages::VK_RIGHT, KEY_REPEAT, false, {ASCENSEUR_H_ID, 10}},
      {WM_CHAR, '[', 0, true, {TEMPO_MOINS_ID}},
      {WM_CHAR, ']', KEY_REPEAT, false, {TEMPO_PLUS_ID}},
      {WM_KEYDOWN, messages::VK_RETURN, 0, false, {}},
      {WM_KEYDOWN, 'P', 0, false, {}},
  };
  for (const Case& c : cases) {
    const Shortcut got = user_interface::Shortcut_for(c.msg, c.key, c.flags, c.started);
    // Both fields are compared; in these cases only the arrow keys give a non-zero drag.
    EXPECT_EQ(got.object, c.shortcut.object)
        << "msg " << c.msg << " key " << c.key << " flags " << c.flags << " started " << c.started;
    EXPECT_EQ(got.drag, c.shortcut.drag) << "key " << c.key;
  }
}

// The capture buffer Start_appli derives from the rate: bytes for the device,
// half as many 16-bit samples for the analysis.
TEST(User_interface, capture_buffer_follows_the_rate) {
  struct Case {
    int32_t rate;
    int32_t bytes;
    int32_t samples;
  };
  // The byte size halves with the rate down to 11025, and 8000 keeps the 1024 bytes of 11025.
  // Samples are half the bytes because each sample takes two bytes.
  const Case cases[] = {
      {44100, 4096, 2048}, {22050, 2048, 1024}, {11025, 1024, 512}, {8000, 1024, 512}};
  for (const Case& c : cases) {
    EXPECT_EQ(common_types::Buffer_size_bytes(c.rate), c.bytes) << c.rate;
    EXPECT_EQ(common_types::Buffer_samples(c.bytes), c.samples) << c.rate;
  }
}

// The private messages are the one table's: every message common_types defines is
// in it, and no two share a number, nor one with the platform's capture message.
TEST(User_interface, private_messages_are_distinct) {
  // The header is read as text from the source tree; without it the whole test stops here.
  std::ifstream header(std::string(VOKAR_SOURCE_DIR) + "/src/core/common_types.h");
  ASSERT_TRUE(header);
  // The names in "inline constexpr uint32_t NAME = messages::...".
  const std::string definition = "inline constexpr uint32_t ";
  std::set<std::string> defined;
  // Each matching line gives the text between the prefix and " = messages::". For example, "inline
  // constexpr uint32_t NAME = messages::WM_USER + 1;" gives "NAME". Lines in any other form are
  // skipped.
  for (std::string line; std::getline(header, line);) {
    const size_t name = line.find(definition);
    const size_t end = line.find(" = messages::");
    if (name != std::string::npos && end != std::string::npos) {
      defined.insert(line.substr(name + definition.size(), end - name - definition.size()));
    }
  }
  std::set<std::string> listed;
  // The platform's capture message is entered first, so a private message with its number fails
  // just as two private messages with one number do.
  std::map<uint32_t, std::string_view> owner = {{wave_in::MM_WIM_LOST, "MM_WIM_LOST"}};
  for (const common_types::Private_message& m : common_types::PRIVATE_MESSAGES) {
    listed.insert(std::string(m.name));
    // emplace does not replace. added is false when the number is already owned, and at then
    // points to the earlier owner, whose name goes into the message.
    const auto [at, added] = owner.emplace(m.number, m.name);
    EXPECT_TRUE(added) << m.name << " has the number of " << at->second;
    EXPECT_GE(m.number, messages::WM_USER) << m.name << " is among the system's messages";
  }
  // Set equality fails both ways: a constant missing from PRIVATE_MESSAGES, or a table entry with
  // no such constant.
  EXPECT_EQ(listed, defined);
}

}  // namespace
