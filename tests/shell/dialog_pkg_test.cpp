// The program's dialogs: the melody-track rows and template, centring, folder
// cut, and the dialogs run for real in the headless backend.
#include "shell/dialog_pkg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app_harness.h"
#include "audio/calibration_pkg.h"
#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "midi/gm_names.h"
#include "midi/midi_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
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

int16_t Dialog_width(const template_pkg::Dialog_template& t) {
  return static_cast<int16_t>(Word(t.Bytes, 14));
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
    EXPECT_EQ(program.x, 132);
    EXPECT_EQ(program.id, 2001 + n);
    EXPECT_EQ(select.y, rows_y[n] - 2);
    EXPECT_EQ(select.id, buttons[n]);
    EXPECT_EQ(select.title, u"Select");
  }
}

// A song of that many one-voice tracks, numbered from 1, each with a name.
Song Candidates(int32_t count) {
  Song song;
  for (int32_t n = 1; n <= count; ++n) {
    song.tracks.push_back(Make_track(n, 1, "Voice " + std::to_string(n), std::nullopt, 73));
  }
  return song;
}

// Up to MAX_TRACK_ROWS candidates each have a row with its Select button; more
// are listed in a list box with one Select button, whatever their number (a
// template with a row for each of 53 candidates did not fit its bytes, and the
// song was refused).
TEST(Dialog_pkg, many_candidates_are_listed_in_a_list_box) {
  const int32_t most_rows = dialog_pkg::MAX_TRACK_ROWS;
  struct Case {
    int32_t candidates;
    size_t items;
    int16_t height;
  };
  const Case cases[] = {{most_rows, 1 + 3 * static_cast<size_t>(most_rows),
                         static_cast<int16_t>(46 + 20 * most_rows)},
                        {most_rows + 1, 3, dialog_pkg::TRACK_LIST_HEIGHT},
                        {60, 3, dialog_pkg::TRACK_LIST_HEIGHT},
                        {2000, 3, dialog_pkg::TRACK_LIST_HEIGHT}};
  for (const Case& c : cases) {
    auto dialog = dialog_pkg::Track_template(dialog_pkg::Track_rows(Candidates(c.candidates)));
    int16_t height = 0;
    auto items = Items(*dialog, &height);
    ASSERT_EQ(items.size(), c.items) << c.candidates;
    EXPECT_EQ(height, c.height) << c.candidates;
    EXPECT_EQ(items[0].id, 2) << c.candidates;  // Cancel first: the default button
    if (c.items == 3) {
      EXPECT_EQ(items[1].id, dialog_pkg::TRACK_LIST_ID);
      EXPECT_EQ(items[1].atom, 0x0083);  // list box
      EXPECT_LE(items[1].y + items[1].height, items[0].y);
      EXPECT_EQ(items[2].id, 1);
      EXPECT_EQ(items[2].title, u"Select");
      EXPECT_EQ(items[2].x, dialog_pkg::TRACK_LIST_SELECT_X);
      EXPECT_EQ(items[2].y, items[0].y);
    }
  }
  const auto rows = dialog_pkg::Track_rows(Three_candidates());
  EXPECT_EQ(dialog_pkg::Track_list_line(rows[0]), " 1: ??? (Flute)");
  EXPECT_EQ(dialog_pkg::Track_list_line(rows[1]), " 2: " + std::string(25, 'x'));
}

// The General MIDI names the options dialog lists, family by family.
// clang-format off
constexpr const char* FAMILIES[16] = {
    "Piano",      "Chromatic percussion", "Organ",         "Guitar",    "Bass",
    "Solo string", "Ensemble",            "Brass",         "Reed",      "Pipe",
    "Synth lead", "Synth pad",            "Synth effects", "Ethnic",    "Percusive",
    "Sound effects"};
constexpr const char* PROGRAMS[128] = {
    "Acoustic Grand", "Bright Acoustic", "Electric Grand", "Honky-Tonk", "Electric Piano 1",
    "Electric Piano 2", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone",
    "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion",
    "Harmonica", "Tango Accordion",
    "Nylon String Guitar", "Steel String Guitar", "Electric Jazz Guitar", "Electric Clean Guitar",
    "Electric Muted Guitar", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Acoustic Bass", "Electric Bass(finger)", "Electric Bass(pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings",
    "Orchestral Strings", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "SynthStrings 1", "SynthStrings 2", "Choir Aahs",
    "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section",
    "SynthBrass 1", "SynthBrass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon",
    "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Skakuhachi", "Whistle",
    "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass+lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)",
    "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tom",
    "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring",
    "Helicopter", "Applause", "Gunshot"};
// clang-format on

TEST(Dialog_pkg, every_program_and_family_has_its_general_midi_name) {
  for (int32_t p = 0; p < 128; ++p) {
    EXPECT_EQ(gm_names::Program_name(p), PROGRAMS[p]) << p;
    EXPECT_EQ(gm_names::Family_of(p), p / 8) << p;
    EXPECT_EQ(gm_names::Place_in_family(p), p % 8) << p;
    EXPECT_EQ(gm_names::Program_of(p / 8, p % 8), p) << p;
  }
  for (int32_t f = 0; f < 16; ++f) {
    EXPECT_EQ(gm_names::Family_name(f), FAMILIES[f]) << f;
  }
}

// Widths in pixels as the dialog manager lays a template out: the template
// font, and its dialog units.
class Dialog_layout : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = gdi::Create_font(-gdi::Points_to_cell_height(template_pkg::FONT_POINTS), gdi::FW_NORMAL,
                             template_pkg::FONT_FACE);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override { gdi::Delete_object(font_); }
  int Text_width(const std::string& text) const { return gdi::Font_text_extent(font_, text).cx; }
  // A closed combo box shows its selection between a 4-pixel margin and its
  // 20-pixel arrow.
  static constexpr int COMBO_CHROME = 24;
  // The pixels a control's own drawing takes from its width, by class atom: an
  // edit field's border and margins (3 each side), a button's border; a static
  // text has none.
  static int Chrome(uint16_t atom) {
    struct Row {
      uint16_t atom;
      int pixels;
    };
    static constexpr Row ROWS[] = {{0x0080, 4}, {0x0081, 6}, {0x0082, 0}};
    for (const Row& row : ROWS) {
      if (row.atom == atom) {
        return row.pixels;
      }
    }
    return 0;
  }
  // Checks that the items stay inside the dialog, that no two items of one row
  // overlap, and that every caption and label shows whole.
  void Expect_whole(const template_pkg::Dialog_template& t, int16_t dialog_width) {
    int16_t height = 0;
    const std::vector<Item> items = Items(t, &height);
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& a = items[i];
      EXPECT_GE(a.x, 0) << a.id;
      EXPECT_LE(a.x + a.width, dialog_width) << a.id;
      const std::string title(a.title.begin(), a.title.end());
      if (!title.empty()) {
        EXPECT_LE(Text_width(title) + Chrome(a.atom), units_.X(a.width))
            << "\"" << title << "\" is cut";
      }
      for (size_t j = i + 1; j < items.size(); ++j) {
        const Item& b = items[j];
        // A combo box's height is its open list's: closed, it is one row.
        const int a_bottom = a.y + std::min<int>(a.height, 14);
        const int b_bottom = b.y + std::min<int>(b.height, 14);
        const bool same_row = a.y < b_bottom && b.y < a_bottom;
        const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x;
        EXPECT_TRUE(!same_row || apart) << a.id << " overlaps " << b.id;
      }
    }
  }
  // The width of the combo box with that identifier, in pixels.
  int Combo_width(const template_pkg::Dialog_template& t, uint16_t id) const {
    int16_t height = 0;
    for (const Item& item : Items(t, &height)) {
      if (item.id == id) {
        return units_.X(item.width);
      }
    }
    ADD_FAILURE() << "no item " << id;
    return 0;
  }
  gdi::Font* font_ = nullptr;
  app::Dialog_units units_ = app::Template_dialog_units();
};

TEST_F(Dialog_layout, options_show_every_label_and_every_family_and_instrument_whole) {
  auto dialog = dialog_pkg::Options_template(3);
  Expect_whole(*dialog, Dialog_width(*dialog));
  const int families = Combo_width(*dialog, 303) - COMBO_CHROME;
  const int instruments = Combo_width(*dialog, 302) - COMBO_CHROME;
  for (const char* family : FAMILIES) {
    EXPECT_LE(Text_width(family), families) << family;
  }
  for (const char* program : PROGRAMS) {
    EXPECT_LE(Text_width(program), instruments) << program;
  }
}

TEST_F(Dialog_layout, latency_shows_every_label_and_every_result_whole) {
  auto dialog = dialog_pkg::Latency_template();
  Expect_whole(*dialog, Dialog_width(*dialog));
  const int line = Combo_width(*dialog, 401);
  const calibration_pkg::Result results[] = {
      {calibration_pkg::Verdict::ACCEPTED, -500, 30, 8, 8},
      {calibration_pkg::Verdict::NO_SOUND, 0, 0, 0, 8},
      {calibration_pkg::Verdict::FEW_NOTES, 0, 0, 5, 8},
      {calibration_pkg::Verdict::SPREAD, 0, 999, 8, 8},
  };
  for (const calibration_pkg::Result& r : results) {
    const std::string text = calibration_pkg::Describe(r);
    EXPECT_LE(Text_width(text), line) << text;
  }
  EXPECT_LE(Text_width(intl_en::LATENCY_NO_DEVICE), line);
}

TEST_F(Dialog_layout, parameters_show_every_label_and_a_device_name_whole) {
  for (uint32_t wave_in_devices : {0u, 2u}) {
    for (uint32_t midi_devices : {0u, 3u}) {
      auto dialog = dialog_pkg::Parameters_template(wave_in_devices, midi_devices);
      Expect_whole(*dialog, Dialog_width(*dialog));
      EXPECT_LE(Text_width("44100"), Combo_width(*dialog, 302) - COMBO_CHROME);
      // Without a microphone the list's one entry and the line under the rows
      // say so, whole.
      EXPECT_LE(Text_width(intl_en::NO_MICROPHONE_ENTRY), Combo_width(*dialog, 300) - COMBO_CHROME);
      int16_t height = 0;
      const std::vector<Item> items = Items(*dialog, &height);
      const bool line = std::any_of(items.begin(), items.end(), [](const Item& item) {
        return item.id == 205 &&
               std::string(item.title.begin(), item.title.end()) == intl_en::NO_MICROPHONE_LINE;
      });
      EXPECT_EQ(line, wave_in_devices == 0) << wave_in_devices;
    }
  }
}

TEST_F(Dialog_layout, track_dialog_shows_a_long_name_and_every_program_whole) {
  auto rows = dialog_pkg::Track_rows(Three_candidates());
  for (const char* program : PROGRAMS) {
    rows[0].program = program;
    auto dialog = dialog_pkg::Track_template(rows);
    Expect_whole(*dialog, dialog_pkg::TRACK_DIALOG_WIDTH);
  }
}

// The list of many candidates: its buttons whole and apart, and a line with a
// three-digit row, a 25-character name and any program name whole inside the
// list (its border, a 4-pixel margin and the 4-pixel scroll mark take 12).
TEST_F(Dialog_layout, track_list_shows_every_line_whole) {
  auto rows = dialog_pkg::Track_rows(Candidates(dialog_pkg::MAX_TRACK_ROWS + 1));
  auto dialog = dialog_pkg::Track_template(rows);
  Expect_whole(*dialog, dialog_pkg::TRACK_DIALOG_WIDTH);
  const int list_width = Combo_width(*dialog, dialog_pkg::TRACK_LIST_ID);
  dialog_pkg::Track_row row{999, " 999: " + std::string(25, 'x'), ""};
  for (const char* program : PROGRAMS) {
    row.program = program;
    EXPECT_LE(Text_width(dialog_pkg::Track_list_line(row)) + 12, list_width) << program;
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

// A port with nothing behind it ("Midi Through" with nobody listening) is
// never the MIDI device selected by default; one the user chose by name stays.
TEST(Dialog_pkg, a_silent_port_is_never_the_default_midi_choice) {
  using midi_out::Caps;
  using midi_out::Technology;
  const Caps through{"Midi Through:Midi Through Port-", Technology::PORT, true};
  const Caps cable{"USB MIDI cable", Technology::PORT, false};
  const Caps synth{"Vokar synthesizer", Technology::SYNTH, false};
  struct Case {
    const char* what;
    std::vector<Caps> devices;
    intptr_t stored;
    std::string stored_name;
    intptr_t expected;
  };
  const Case cases[] = {
      {"first start, no SoundFont", {through, cable}, 0, "", 1},
      {"first start with the synthesizer", {synth, through}, 0, "", 0},
      {"stored port gone, its number now the through port",
       {synth, through},
       1,
       "USB MIDI cable",
       0},
      {"the through port chosen by name stays", {through, cable}, 0, through.name, 0},
      {"stored number past the list", {through, cable}, 5, "Old synth", 1},
      {"only silent ports: none selected", {through}, 0, "", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialog_pkg::Midi_default_choice(c.devices, c.stored, c.stored_name), c.expected)
        << c.what;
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

// The list of many candidates: End moves to the last, Select picks it (its own
// track number, not its row's); a double click picks the row clicked; Escape
// cancels.
TEST_F(Dialog_run, the_list_of_many_candidates_picks_any_of_them) {
  const Song song = Candidates(60);
  const app::Dialog_units units = app::Template_dialog_units();
  const std::string select = "click " +
                             std::to_string(units.X(dialog_pkg::TRACK_LIST_SELECT_X + 35)) + " " +
                             std::to_string(units.Y(dialog_pkg::TRACK_LIST_HEIGHT - 20 + 8));
  headless::Queue_answer("key 35");  // End
  headless::Queue_answer(select);
  EXPECT_EQ(dialog_pkg::Select_track(song), 60);
  headless::Queue_answer("key 40");  // Down: the second row
  headless::Queue_answer(select);
  EXPECT_EQ(dialog_pkg::Select_track(song), 2);
  headless::Queue_answer("key 27");
  EXPECT_EQ(dialog_pkg::Select_track(song), -1);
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
