// The program's dialogs: the melody-track rows and template, centring, folder
// cut, and the dialogs run for real in the headless backend.
#include "skinning/dialog_pkg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app_harness.h"
#include "midi/midi_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "shell/common_types.h"
#include "shell/utils_pkg.h"
#include "testlib/temp_dir.h"

namespace {

using midifile_pkg::Song;
using midifile_pkg::Track;

Track Make_track(int32_t number, int32_t polyphony, std::optional<std::string> name,
                 std::optional<std::string> instrument, uint8_t program) {
  Track t;
  t.number = number;
  t.polyphony = polyphony;
  t.name = std::move(name);
  t.instrument_name = std::move(instrument);
  t.first_program = program;
  return t;
}

// Three candidates among five tracks: tracks 2, 4 and 5.
Song Three_candidates() {
  Song song;
  song.tracks.push_back(Make_track(1, 0, "Tempo", std::nullopt, 0));
  song.tracks.push_back(Make_track(2, 1, std::nullopt, std::nullopt, 73));
  song.tracks.push_back(Make_track(3, 4, "Piano", std::nullopt, 0));
  song.tracks.push_back(Make_track(4, 1, std::string(30, 'x'), "Flute", 200));
  song.tracks.push_back(Make_track(5, 1, std::nullopt, "Lead voice", 52));
  return song;
}

// One item of a template, read back from its bytes.
struct Item {
  int16_t x, y, width, height;
  uint16_t id;
  uint16_t atom;
  std::u16string title;
};

uint16_t Word(const uint8_t* b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

std::vector<Item> Items(const template_pkg::Dialog_template& t, int16_t* height) {
  const uint8_t* b = t.Bytes;
  *height = static_cast<int16_t>(Word(b, 16));
  size_t at = 22;  // after style, extended style, count, x, y, cx, cy, menu, class
  while (Word(b, at) != 0)
    at += 2;    // caption
  at += 2 + 2;  // its 0 unit, the point size
  while (Word(b, at) != 0)
    at += 2;  // font face
  at += 2;
  std::vector<Item> items;
  for (int i = 0; i < template_pkg::Item_count(t); ++i) {
    at = (at + 3) / 4 * 4;
    Item item;
    item.x = static_cast<int16_t>(Word(b, at + 8));
    item.y = static_cast<int16_t>(Word(b, at + 10));
    item.width = static_cast<int16_t>(Word(b, at + 12));
    item.height = static_cast<int16_t>(Word(b, at + 14));
    item.id = Word(b, at + 16);
    item.atom = Word(b, at + 20);
    at += 22;
    while (Word(b, at) != 0) {
      item.title += static_cast<char16_t>(Word(b, at));
      at += 2;
    }
    at += 2 + 2;  // the title's 0 unit, the creation data size
    items.push_back(item);
  }
  return items;
}

TEST(Dialog_pkg, track_rows_list_only_one_voice_tracks_with_their_names) {
  auto rows = dialog_pkg::Track_rows(Three_candidates());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].track, 2);
  EXPECT_EQ(rows[0].label, " 1: ???");
  EXPECT_EQ(rows[0].program, "Flute");
  EXPECT_EQ(rows[1].track, 4);
  EXPECT_EQ(rows[1].label, " 2: " + std::string(25, 'x'));  // cut to 25 characters
  EXPECT_EQ(rows[1].program, "");                           // program above 127
  EXPECT_EQ(rows[2].track, 5);
  EXPECT_EQ(rows[2].label, " 3: Lead voice");  // the instrument name stands in
}

TEST(Dialog_pkg, track_template_places_three_rows_and_track_buttons) {
  auto dialog = dialog_pkg::Track_template(dialog_pkg::Track_rows(Three_candidates()));
  int16_t height = 0;
  auto items = Items(*dialog, &height);
  EXPECT_EQ(height, 106);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0].id, 2);  // Cancel first: the default button
  EXPECT_EQ(items[0].y, 86);
  EXPECT_EQ(items[0].title, u"Cancel");
  const int16_t rows_y[] = {17, 37, 57};
  const uint16_t buttons[] = {1002, 1004, 1005};
  for (int n = 0; n < 3; ++n) {
    const Item& name = items[1 + 3 * n];
    const Item& program = items[2 + 3 * n];
    const Item& select = items[3 + 3 * n];
    EXPECT_EQ(name.y, rows_y[n]);
    EXPECT_EQ(name.id, 2001 + n);
    EXPECT_EQ(program.x, 87);
    EXPECT_EQ(program.id, 2001 + n);
    EXPECT_EQ(select.y, rows_y[n] - 2);
    EXPECT_EQ(select.id, buttons[n]);
    EXPECT_EQ(select.title, u"Select");
  }
}

TEST(Dialog_pkg, centring_truncates_toward_zero) {
  struct Case {
    window::Rect main;
    int32_t width, height;
    int32_t x, y;
  };
  const Case cases[] = {
      {{100, 50, 803, 585}, 345, 160, 279, 237},
      {{0, 0, 703, 535}, 100, 100, 301, 217},
      {{-300, -200, 100, 100}, 51, 31, -125, -65},
  };
  for (const Case& c : cases) {
    window::Rect r = dialog_pkg::Centred(c.main, c.width, c.height);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.Width(), c.width);
    EXPECT_EQ(r.Height(), c.height);
  }
}

TEST(Dialog_pkg, folder_of_a_chosen_path_keeps_the_final_slash) {
  EXPECT_EQ(dialog_pkg::Folder_of("/media/songs/pop/hit.kar"), "/media/songs/pop/");
  EXPECT_EQ(dialog_pkg::Folder_of("/hit.mid"), "/");
  EXPECT_EQ(dialog_pkg::Folder_of("hit.mid"), "");
}

intptr_t Plain_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  return window::Default_proc(w, msg, p, q);
}

// The dialogs shown for real over a main window in the headless backend, with a
// file microphone as the only capture device and the journal MIDI device.
class Dialog_run : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VOKAR_CONFIG_DIR", folder_.File("config").c_str(), 1);
    app::Write_melody_wav(folder_.File("melody.wav"), app::Default_melody());
    setenv("VOKAR_MIC_FILE", folder_.File("melody.wav").c_str(), 1);
    setenv("VOKAR_MIDI_JOURNAL", folder_.File("midi.txt").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    window::Register_class("Dialog_test_main", Plain_proc);
    main_ = window::Create_window("Dialog_test_main", "Vokar", window::WS_OVERLAPPEDWINDOW, 100,
                                  100, 703, 535, nullptr);
    window::Show_window(main_, true);
    utils_pkg::Set_main_window(main_);
    headless::Clear_journal();
  }
  void TearDown() override {
    utils_pkg::Set_main_window(nullptr);
    window::Shutdown();
  }
  testlib::Temp_dir folder_;
  window::Window* main_ = nullptr;
};

TEST_F(Dialog_run, enter_in_the_track_dialog_presses_cancel) {
  headless::Queue_answer("key 13");
  EXPECT_EQ(dialog_pkg::Select_track(Three_candidates()), -1);
  headless::Queue_answer("key 27");
  EXPECT_EQ(dialog_pkg::Select_track(Three_candidates()), -1);
}

TEST_F(Dialog_run, options_ok_without_a_new_skin_applies_the_other_settings) {
  common_types::Settings.Automatic_volume = false;
  midi_pkg::Set_change_instrument(true);
  midi_pkg::Set_melody_instrument_number(41);
  // Enter presses OK: the settings read back as they were shown.
  headless::Queue_answer("key 13");
  EXPECT_FALSE(dialog_pkg::Options());
  EXPECT_FALSE(common_types::Settings.Automatic_volume);
  EXPECT_TRUE(midi_pkg::Change_instrument());
  EXPECT_EQ(midi_pkg::Melody_instrument(), 41);
  // Escape changes nothing.
  headless::Queue_answer("key 27");
  EXPECT_FALSE(dialog_pkg::Options());
}

TEST_F(Dialog_run, yes_to_change_instrument_opens_the_family_list_and_a_family_refills) {
  midi_pkg::Set_change_instrument(false);
  midi_pkg::Set_melody_instrument_number(0);
  // Tab past OK, Cancel and the volume list to "Change instrument"; Down: Yes.
  // The family list now takes the focus on Tab (it was disabled); Down: the
  // second family, whose first instrument is selected; Enter: OK.
  for (const char* key : {"key 9", "key 9", "key 9", "key 40", "key 9", "key 40", "key 13"}) {
    headless::Queue_answer(key);
  }
  EXPECT_FALSE(dialog_pkg::Options());
  EXPECT_TRUE(midi_pkg::Change_instrument());
  EXPECT_EQ(midi_pkg::Melody_instrument(), 8);
}

TEST_F(Dialog_run, parameters_ok_takes_the_file_microphone_and_a_stored_rate) {
  common_types::Settings.Sampling_frequency = 22050;
  common_types::Settings.Wave_in_device = 0;
  common_types::Settings.Midi_out_device = 0;
  headless::Queue_answer("key 13");
  dialog_pkg::Select_all();
  EXPECT_EQ(common_types::Settings.Sampling_frequency, 22050);
  EXPECT_FALSE(common_types::Settings.Wave_in_device_name.empty());
  EXPECT_FALSE(common_types::Settings.No_midi_device);
  EXPECT_FALSE(common_types::Settings.Midi_out_device_name.empty());
}

}  // namespace
