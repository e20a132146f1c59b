/*
 * Checks the skin reader. Load_skin opens skins/<name>.skn under an installation folder, reads its
 * keyword entries, loads the BMP files they name from the folder of the same name, and fills
 * Skin_settings. Every failure appears as a message box in the headless journal. Skins_test builds
 * that installation in a temporary folder and frees the loaded bitmaps before and after each test,
 * so each load starts empty. Most tests write a skin text through Load and compare the journal's
 * last box with Error_box, which rebuilds the reader's message for a given line. The number and
 * weight parsers, the skin listing and the fuzz dictionary are checked on their own.
 */
#include "skinning/skins_pkg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "../controls/bmp_builder.h"
#include "controls/bitmap_pkg.h"
#include "platform/window/headless.h"
#include "support/log.h"
#include "testlib/headless_fixture.h"
#include "testlib/temp_dir.h"

// fontconfig keeps a few hundred bytes of its configuration past FcFini; the
// leak checker is told about that library only, not about our own allocations.
extern "C" const char* __lsan_default_suppressions() {
  // Each line of the returned text is one suppression rule. This one matches leaks whose stack
  // passes through that shared library.
  return "leak:libfontconfig.so\n";
}

namespace {

using skins_pkg::Load_skin;
using skins_pkg::Skin_settings;

// The caption shared by every error box these tests check.
constexpr const char* CAPTION = "Error during software initialization";

// Every entry of a complete skin; each picture file is the same 1 x 1 BMP.
const char* const ENTRIES[] = {
    "BACKGROUND back.bmp",
    "MAIN_FRAME a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp",
    "DISPLAY_FRAME a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp",
    "THIN_FRAME a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp",
    "BUTTON_LARGE big.bmp a.bmp a.bmp a.bmp 8 12",
    "BUTTON_REC a.bmp a.bmp a.bmp a.bmp 5 5",
    "BUTTON_MEDIUM a.bmp a.bmp a.bmp a.bmp 2 3",
    "BUTTON_SMALL a.bmp a.bmp a.bmp a.bmp 1 16#A#",
    "FONT_BUTTON Times 16 B 000000",
    "FONT_LABEL Times 22 sb FF",
    "FADER a.bmp a.bmp a.bmp a.bmp a.bmp 4 5",
    "LIFT_H a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp 6 7",
    "LIFT_V a.bmp a.bmp a.bmp a.bmp a.bmp a.bmp 1_0 1E1",
    "PLAYER a.bmp a.bmp a.bmp a.bmp a.bmp",
    "ZOOM a.bmp a.bmp",
    "OFFSET_H a.bmp a.bmp",
    "OFFSET_V a.bmp a.bmp",
};

// Joins ENTRIES one per line and leaves out every entry that begins with except. The match is on
// the prefix, so "OFFSET" drops both OFFSET_H and OFFSET_V. A null except keeps them all.
std::string All_entries(const char* except = nullptr) {
  std::string text;
  for (const char* e : ENTRIES) {
    if (except == nullptr || std::string_view(e).substr(0, std::strlen(except)) != except) {
      text += std::string(e) + "\n";
    }
  }
  return text;
}

class Skins_test : public testlib::Headless_test {
 protected:
  void SetUp() override {
    // A fatal failure in the base setup stops SetUp here rather than building on a missing
    // temporary folder.
    ASSERT_NO_FATAL_FAILURE(Headless_test::SetUp());
    exedir = dir.File("install");
    std::filesystem::create_directories(exedir + "/skins/test");
    bmp_test::Bmp_fields one;
    one.width = one.height = 1;
    testlib::Write_file(exedir + "/skins/test/a.bmp", bmp_test::Bmp_bytes(one));
    bmp_test::Bmp_fields big;
    // big.bmp is the first picture of BUTTON_LARGE. A BUTTON_OFF_ID width of 7 therefore shows
    // that the skin's pictures were loaded rather than the built-in ones.
    big.width = 7, big.height = 5;
    testlib::Write_file(exedir + "/skins/test/big.bmp", bmp_test::Bmp_bytes(big));
    testlib::Write_file(exedir + "/skins/test/back.bmp", bmp_test::Bmp_bytes(one));
    // Starts without bitmaps left by an earlier test, so a picture the skin fails to load is seen
    // as missing.
    bitmap_pkg::Free_bitmaps();
  }
  void TearDown() override {
    bitmap_pkg::Free_bitmaps();
    Headless_test::TearDown();
  }
  // Writes the skin file "test" and loads it.
  bool Load(const std::string& text) {
    // Each call overwrites the same file, so a test can load several texts in turn.
    testlib::Write_file(Skin_file(), text);
    return Load_skin("test", exedir);
  }
  std::string Skin_file() const { return exedir + "/skins/test.skn"; }
  // Matches the reader's own text, with its "\n\r" separators and the skin file's full path at the
  // end. Lines count from 1, and comment lines count too.
  std::string Error_box(int line, const std::string& text) const {
    return "There is an error in the skin file at line " + std::to_string(line) + "\n\r" + text +
           "\n\r\n\r" + Skin_file();
  }
  std::string Last_box() const {
    auto journal = headless::Journal();
    // An empty journal gives "", so a comparison fails with a readable value instead of touching
    // an empty vector.
    return journal.empty() ? "" : journal.back().text;
  }
  std::string exedir;
};

TEST_F(Skins_test, builtin_names_load_the_default_skin_without_the_disk) {
  // The empty name and "default" in any case use the built-in pictures, so neither an installation
  // folder nor an existing one is needed, and no box appears.
  for (const char* name : {"", "default", "DEFAULT", "Default"}) {
    SCOPED_TRACE(name);
    bitmap_pkg::Free_bitmaps();
    EXPECT_TRUE(Load_skin(name));  // no installation folder needed
    EXPECT_TRUE(Load_skin(name, dir.File("nowhere")));
    EXPECT_TRUE(headless::Journal().empty());
    // Ids run from 1, and every built-in picture must have the size its BITMAP_IDS row gives.
    for (int id = 1; id <= resources_pkg::LAST_PICTURE_ID; ++id) {
      EXPECT_EQ(bitmap_pkg::Bitmap_width(static_cast<uint8_t>(id)),
                resources_pkg::BITMAP_IDS[id].width);
      EXPECT_EQ(bitmap_pkg::Bitmap_height(static_cast<uint8_t>(id)),
                resources_pkg::BITMAP_IDS[id].height);
    }
    const auto& s = Skin_settings();
    EXPECT_NE(s.Button_font, nullptr);
    EXPECT_NE(s.Label_font, nullptr);
    EXPECT_EQ(s.Fader_margins.start, 4);
    EXPECT_EQ(s.Lift_v_margins.end, 4);
    EXPECT_EQ(s.Large_button_offset.x, 0);
  }
}

TEST_F(Skins_test, default_skin_replaces_what_a_skin_file_stored) {
  // The skin file's big.bmp gives width 7. Load_default_skin must put back both the built-in
  // pictures and the default settings the file had changed.
  ASSERT_TRUE(Load(All_entries()));
  EXPECT_EQ(bitmap_pkg::Bitmap_width(resources_pkg::BUTTON_OFF_ID), 7);
  skins_pkg::Load_default_skin();
  EXPECT_EQ(bitmap_pkg::Bitmap_width(resources_pkg::BUTTON_OFF_ID), 60);
  EXPECT_EQ(Skin_settings().Large_button_offset.x, 0);
  EXPECT_EQ(Skin_settings().Label_text_colour, 0u);
}

TEST_F(Skins_test, the_shipped_dark_skin_loads_completely) {
  // The dark skin is read from the source tree's data folder. Each of its pictures must have the
  // size its BITMAP_IDS row gives, and no box may appear.
  EXPECT_TRUE(Load_skin("dark", std::string(VOKAR_SOURCE_DIR) + "/data"));
  EXPECT_TRUE(headless::Journal().empty()) << Last_box();
  for (int id = 1; id <= resources_pkg::LAST_PICTURE_ID; ++id) {
    EXPECT_EQ(bitmap_pkg::Bitmap_width(static_cast<uint8_t>(id)),
              resources_pkg::BITMAP_IDS[id].width)
        << resources_pkg::Bitmap_name(id);
  }
  EXPECT_NE(Skin_settings().Button_text_colour, 0u) << "light captions on dark faces";
}

TEST_F(Skins_test, complete_file_in_any_case_sets_every_value) {
  std::string text = All_entries();
  // Keywords and weight codes in mixed case.
  for (auto [from, to] : {std::pair{"BACKGROUND", "background"},
                          {"THIN_FRAME", "thin_frame"},
                          {"FONT_LABEL", "Font_Label"},
                          {"OFFSET_V", "oFFSET_v"}}) {
    // Only the first occurrence of each keyword is replaced, which is enough since each appears
    // once in ENTRIES.
    text.replace(text.find(from), std::strlen(from), to);
  }
  ASSERT_TRUE(Load(text)) << Last_box();
  EXPECT_TRUE(headless::Journal().empty());
  const auto& s = Skin_settings();
  EXPECT_EQ(s.Large_button_offset.x, 8);
  EXPECT_EQ(s.Large_button_offset.y, 12);
  EXPECT_EQ(s.Medium_button_offset.x, 2);
  EXPECT_EQ(s.Medium_button_offset.y, 3);
  // BUTTON_SMALL's "16#A#" is ten in base 16.
  EXPECT_EQ(s.Small_button_offset.y, 10);
  EXPECT_EQ(s.Fader_margins.start, 4);
  EXPECT_EQ(s.Fader_margins.end, 5);
  EXPECT_EQ(s.Lift_h_margins.start, 6);
  // LIFT_V's "1_0" and "1E1" both read as 10.
  EXPECT_EQ(s.Lift_v_margins.start, 10);
  EXPECT_EQ(s.Lift_v_margins.end, 10);
  // Colour digits are read as blue, green, red from the left. A two-digit token fills only the
  // last pair, so "FF" is full red.
  EXPECT_EQ(s.Label_text_colour, gdi::RGB(255, 0, 0)) << "FF is red";
  ASSERT_NE(s.Label_font, nullptr);
  EXPECT_EQ(bitmap_pkg::Bitmap_width(resources_pkg::BUTTON_OFF_ID), 7);
}

TEST_F(Skins_test, colour_digits_are_blue_green_red) {
  struct Row {
    const char* token;
    gdi::Color colour;
  } rows[] = {{"0000FF", gdi::RGB(255, 0, 0)},
              {"FF0000", gdi::RGB(0, 0, 255)},
              {"00ff00", gdi::RGB(0, 255, 0)},
              {"0", 0}};
  for (const Row& r : rows) {
    // The FONT_BUTTON entry is replaced by one carrying the token under test. The rest of the skin
    // stays complete, so only the colour can change.
    std::string text = All_entries("FONT_BUTTON") + "FONT_BUTTON Arial 12 N " + r.token + "\n";
    ASSERT_TRUE(Load(text)) << r.token;
    EXPECT_EQ(Skin_settings().Button_text_colour, r.colour) << r.token;
  }
}

TEST_F(Skins_test, missing_offset_v_names_the_first_picture_without_a_file) {
  // Without OFFSET_V, the picture BMAP_TRI_HAUT_ID has no file. The reader names it in a single
  // box that carries no line number.
  EXPECT_FALSE(Load(All_entries("OFFSET_V")));
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, CAPTION);
  EXPECT_EQ(journal[0].text, "Invalid skin, a file is missing for\n\rBMAP_TRI_HAUT_ID");
}

TEST_F(Skins_test, minus_sign_in_fader_margins_starts_a_comment) {
  // A '-' starts a comment that runs to the end of the line, so "-3 -3 hidden" is skipped. The two
  // margins are then taken from the next line: an entry's arguments may span lines.
  std::string text =
      All_entries("FADER") + "FADER a.bmp a.bmp a.bmp a.bmp a.bmp -3 -3 hidden\n 11 13\n";
  ASSERT_TRUE(Load(text)) << Last_box();
  EXPECT_EQ(Skin_settings().Fader_margins.start, 11);
  EXPECT_EQ(Skin_settings().Fader_margins.end, 13);
}

TEST_F(Skins_test, token_with_a_bad_first_character_names_its_line) {
  for (const char* bad : {"_a.bmp", ".a.bmp", "+4"}) {
    SCOPED_TRACE(bad);
    headless::Clear_journal();
    std::string line = std::string("ZOOM a.bmp ") + bad;
    std::string text = "; comment\nBACKGROUND back.bmp\n" + line + "\n" + All_entries();
    EXPECT_FALSE(Load(text));
    EXPECT_EQ(Last_box(), Error_box(3, line));
    EXPECT_EQ(headless::Journal().back().caption, CAPTION);
  }
}

TEST_F(Skins_test, cut_off_arguments_and_bad_values_make_the_file_invalid) {
  struct Row {
    const char* what;
    std::string text;
    int line;
    std::string line_text;
  } rows[] = {
      {"background last", "; start\nBACKGROUND", 2, "BACKGROUND"},
      {"background last, line ended", "; start\nBACKGROUND\n", 2, "BACKGROUND"},
      {"unknown keyword", "BACKGROUND back.bmp\nBUTTON_HUGE a.bmp\n", 2, "BUTTON_HUGE a.bmp"},
      {"bad number", "ZOOM a.bmp a.bmp\nFADER a.bmp a.bmp a.bmp a.bmp a.bmp 4 x\n", 2,
       "FADER a.bmp a.bmp a.bmp a.bmp a.bmp 4 x"},
      {"bad weight", "FONT_BUTTON Times 16 Bold 0\n", 1, "FONT_BUTTON Times 16 Bold 0"},
      {"bad height", "FONT_BUTTON Times big B 0\n", 1, "FONT_BUTTON Times big B 0"},
      {"bad colour", "FONT_LABEL Times 16 B 00GG00\n", 1, "FONT_LABEL Times 16 B 00GG00"},
      {"font cut off", "FONT_LABEL Times 16\n\n; nothing\n", 3, "; nothing"},
      {"missing picture file", "ZOOM a.bmp gone.bmp\n", 1, "ZOOM a.bmp gone.bmp"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    headless::Clear_journal();
    EXPECT_FALSE(Load(r.text));
    EXPECT_EQ(Last_box(), Error_box(r.line, r.line_text));
  }
  // A bad picture file is first reported by the picture reader itself.
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].text, "Missing bitmap file\n\r" + exedir + "/skins/test/gone.bmp");
}

// A picture name is read inside the skin's folder: one that leaves it once its
// ".." are resolved is refused as a bad line, before any file is opened, even
// when the file it names outside is a good picture.
TEST_F(Skins_test, picture_names_stay_inside_the_skin_folder) {
  // sub/a.bmp lies inside the skin folder. outside.bmp lies one level up in skins, and secret.bmp
  // lies in the installation folder. All are valid 1 x 1 pictures, so only the name check can
  // refuse them.
  std::filesystem::create_directories(exedir + "/skins/test/sub");
  bmp_test::Bmp_fields one;
  one.width = one.height = 1;
  testlib::Write_file(exedir + "/skins/test/sub/a.bmp", bmp_test::Bmp_bytes(one));
  testlib::Write_file(exedir + "/skins/outside.bmp", bmp_test::Bmp_bytes(one));
  testlib::Write_file(exedir + "/secret.bmp", bmp_test::Bmp_bytes(one));
  struct Row {
    const char* name;
    bool inside;
  } rows[] = {
      {"sub/a.bmp", true},
      {"sub/../a.bmp", true},
      {"sub/./a.bmp", true},
      {"sub/../sub/../a.bmp", true},
      {"a.bmp/../../outside.bmp", false},
      {"sub/../../outside.bmp", false},
      {"sub/../../../secret.bmp", false},
      {"sub/../../test/../../secret.bmp", false},
      {"a/../../../../../../../../../etc/ssl/private/key.bmp", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    headless::Clear_journal();
    const std::string line = std::string("ZOOM a.bmp ") + r.name;
    EXPECT_EQ(Load(All_entries("ZOOM") + line + "\n"), r.inside) << Last_box();
    if (!r.inside) {
      // Only the skin's own error: no picture reader's box about the file.
      ASSERT_EQ(headless::Journal().size(), 1u);
      // All_entries("ZOOM") drops one entry and the ZOOM line is appended last, so the bad line's
      // number equals the count of ENTRIES.
      EXPECT_EQ(Last_box(), Error_box(static_cast<int>(std::size(ENTRIES)), line));
    }
  }
}

// The fuzz target's dictionary offers every keyword and weight code of the
// reader's tables, so that the fuzzer can form each entry.
TEST(Skin_fuzz_dictionary, holds_every_keyword_and_weight_code) {
  const std::string dictionary =
      testlib::Read_file(std::string(VOKAR_SOURCE_DIR) + "/fuzz/skin/skin.dict");
  // Each dictionary entry is a line of the form name="word". The search includes the newline, so
  // the last entry must end with one.
  auto listed = [&dictionary](std::string_view word) {
    return dictionary.find("=\"" + std::string(word) + "\"\n") != std::string::npos;
  };
  for (const skins_pkg::Keyword_info& k : skins_pkg::KEYWORDS) {
    EXPECT_TRUE(listed(k.name)) << k.name;
  }
  for (std::string_view code : skins_pkg::WEIGHT_CODES) {
    EXPECT_TRUE(listed(code)) << code;
  }
}

// A binary file given as a skin: the box shows the line with its control bytes
// as "?" (a NUL would end the box's text before the file's name) and names the
// file.
TEST_F(Skins_test, a_binary_skin_file_is_named_and_shown_without_control_bytes) {
  // The length is given because the bytes contain NULs, which would end a plain C string early.
  const std::string elf(
      "\x7f"
      "ELF\x02\x01\x01\0\0\0\x03\x00>\x00\x01\n\0\0",
      18);
  EXPECT_FALSE(Load(elf));
  // The shown line stops at the file's first newline byte, and each control byte before it becomes
  // '?'.
  EXPECT_EQ(Last_box(), Error_box(1, "?ELF" + std::string(8, '?') + ">??"));
  EXPECT_EQ(headless::Journal().back().caption, CAPTION);
}

TEST_F(Skins_test, font_errors_write_their_log_line) {
  EXPECT_FALSE(Load("FONT_BUTTON Times 16 Bold 0\n"));
  EXPECT_FALSE(Load("FONT_BUTTON Times x B 0\n"));
  EXPECT_FALSE(Load("FONT_BUTTON Times 1 B 0x\n"));
  // Log() returns the log the fixture collected; each of the three refusals must have written its
  // own tab-ended line.
  std::string log = Log();
  EXPECT_NE(log.find("\nInvalide font weight\t\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nInvalide font height\t\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nInvalid color\t\n"), std::string::npos) << log;
}

TEST_F(Skins_test, only_the_first_entry_of_the_last_line_is_read) {
  for (const char* end : {"", "\n"}) {
    headless::Clear_journal();
    bitmap_pkg::Free_bitmaps();
    // On the last line of the file, only OFFSET_H is read, with or without a final newline.
    // OFFSET_V is then missing, yet OFFSET_H's BMAP_TRI_GAUCHE_ID picture is still loaded.
    std::string text = All_entries("OFFSET") + "OFFSET_H a.bmp a.bmp OFFSET_V a.bmp a.bmp" + end;
    EXPECT_FALSE(Load(text));
    EXPECT_EQ(Last_box(), "Invalid skin, a file is missing for\n\rBMAP_TRI_HAUT_ID");
    EXPECT_NE(bitmap_pkg::Find_bitmap(resources_pkg::BMAP_TRI_GAUCHE_ID), nullptr);
  }
  // The same two entries on a line that is not the last are both read.
  EXPECT_TRUE(Load(All_entries("OFFSET") + "OFFSET_H a.bmp a.bmp OFFSET_V a.bmp a.bmp\n; end\n"));
}

TEST_F(Skins_test, trailing_comments_and_blank_lines_end_normally) {
  // Lines made of ';', '#', "--" or "//" comments, or of blanks and tabs only, may end the file.
  // The second load accepts "\r\n" line ends.
  EXPECT_TRUE(Load(All_entries() + "\n; the end\n\n   \t\n# more\n-- and more\n// done"));
  EXPECT_TRUE(headless::Journal().empty()) << Last_box();
  EXPECT_TRUE(Load("\r\n" + All_entries() + "; windows line ends\r\n"));
}

TEST_F(Skins_test, long_lines_come_in_pieces_of_256_characters) {
  // A comment of 256 characters hides only its own piece: the rest is a line.
  std::string comment = ";" + std::string(255, 'x');
  ASSERT_TRUE(Load(comment + "ZOOM a.bmp a.bmp\n" + All_entries("ZOOM"))) << Last_box();
  EXPECT_FALSE(Load(comment + "?\n" + All_entries()));
  EXPECT_EQ(Last_box(), Error_box(2, "?"));
}

TEST_F(Skins_test, unopenable_skin_file) {
  // The box names the full path tried. With an empty folder the path is just "/skins/absent.skn",
  // since folder and name are joined as text.
  EXPECT_FALSE(Load_skin("absent", exedir));
  EXPECT_EQ(Last_box(), "Unable to open the skin file:\n\r" + exedir + "/skins/absent.skn");
  EXPECT_FALSE(Load_skin("absent", ""));
  EXPECT_EQ(Last_box(), "Unable to open the skin file:\n\r/skins/absent.skn");
}

TEST_F(Skins_test, list_skins_counts_and_lower_cases) {
  // The built-in "default" is always number 1, so a folder without skins gives a count of 1.
  EXPECT_EQ(skins_pkg::List_skins(dir.File("empty")), 1);
  EXPECT_EQ(skins_pkg::Skin_name(1), "default");
  testlib::Write_file(exedir + "/skins/Ocean.skn", "");
  testlib::Write_file(exedir + "/skins/not_a_skin.txt", "");
  // test.skn is removed, so only .skn files count here: Ocean and slate, named in lower case. The
  // .txt file is skipped, and a number past the count gives "".
  std::filesystem::remove(Skin_file());
  std::filesystem::create_directories(exedir + "/skins/test");
  testlib::Write_file(exedir + "/skins/slate.skn", "");
  EXPECT_EQ(skins_pkg::List_skins(exedir), 3);
  EXPECT_EQ(skins_pkg::Skin_name(1), "default");
  EXPECT_EQ(skins_pkg::Skin_name(2), "ocean");
  EXPECT_EQ(skins_pkg::Skin_name(3), "slate");
  EXPECT_EQ(skins_pkg::Skin_name(4), "");
  // The source tree's data folder holds only the dark skin beside the default.
  EXPECT_EQ(skins_pkg::List_skins(std::string(VOKAR_SOURCE_DIR) + "/data"), 2);
  EXPECT_EQ(skins_pkg::Skin_name(2), "dark");
}

// The options list offers every skin lower-cased; a file system that keeps
// case must still find the file and folder spelled as installed.
TEST_F(Skins_test, a_listed_name_loads_a_skin_whose_file_has_capitals) {
  // The skin file and its picture folder are both spelled "Fancy", while the listing offers
  // "fancy". Each spelling of the name must still find both.
  std::filesystem::rename(exedir + "/skins/test", exedir + "/skins/Fancy");
  testlib::Write_file(exedir + "/skins/Fancy.skn", All_entries());
  ASSERT_EQ(skins_pkg::List_skins(exedir), 2);
  ASSERT_EQ(skins_pkg::Skin_name(2), "fancy");
  for (const char* name : {"fancy", "FANCY", "Fancy"}) {
    SCOPED_TRACE(name);
    bitmap_pkg::Free_bitmaps();
    headless::Clear_journal();
    EXPECT_TRUE(Load_skin(name, exedir)) << Last_box();
    EXPECT_EQ(bitmap_pkg::Bitmap_width(resources_pkg::BUTTON_OFF_ID), 7);
  }
  // A file spelled exactly as asked is the one read, even beside another spelling.
  std::filesystem::rename(exedir + "/skins/Fancy", exedir + "/skins/test");
  // TEST.skn would fail at its first line. The load only succeeds if test.skn, spelled as asked,
  // is the file read.
  testlib::Write_file(exedir + "/skins/TEST.skn", "BROKEN\n");
  testlib::Write_file(Skin_file(), All_entries());
  EXPECT_TRUE(Load_skin("test", exedir)) << Last_box();
}

// Digits may be split by single underscores, and a decimal exponent may carry '+'. A based form
// base#digits# takes bases 2 to 16, with the exponent in that base: "16#F#E1" is 15 x 16 = 240,
// and "8#1_7#" is 8 + 7 = 15. Negative exponents, fractions, empty text, bad bases and values past
// 2147483647 are refused.
TEST(Skin_numbers, integer_literals) {
  struct Row {
    const char* token;
    bool ok;
    int32_t value;
  } rows[] = {
      {"0", true, 0},         {"12", true, 12},         {"1_000", true, 1000},
      {"1E2", true, 100},     {"1e+2", true, 100},      {"2E0", true, 2},
      {"16#1F#", true, 31},   {"16#1f#", true, 31},     {"2#1010#", true, 10},
      {"16#F#E1", true, 240}, {"8#1_7#", true, 15},     {"2147483647", true, 2147483647},
      {"0E99", true, 0},      {"2147483648", false, 0}, {"1E10", false, 0},
      {"1__0", false, 0},     {"1_", false, 0},         {"12a", false, 0},
      {"E2", false, 0},       {"1E-2", false, 0},       {"1E", false, 0},
      {"17#1#", false, 0},    {"1#1#", false, 0},       {"16#1G#", false, 0},
      {"16#1F", false, 0},    {"16##", false, 0},       {"16#1#2", false, 0},
      {"1.5", false, 0},      {"", false, 0},           {"16#FFFFFFFF#", false, 0},
  };
  for (const Row& r : rows) {
    int32_t value = -1;
    // value starts at -1, so a success that leaves it unset shows up. On failure it is not
    // checked.
    EXPECT_EQ(skins_pkg::Parse_integer(r.token, &value), r.ok) << r.token;
    if (r.ok) {
      EXPECT_EQ(value, r.value) << r.token;
    }
  }
}

// Weight codes are read in any case and map to the hundreds from 100 to 900. On a refused code,
// Parse_weight returns false and the weight still reads 0 afterwards.
TEST(Skin_numbers, weight_codes) {
  struct Row {
    const char* token;
    int32_t weight;
  } rows[] = {{"T", 100},  {"et", 200}, {"L", 300}, {"n", 400}, {"M", 500}, {"Sb", 600}, {"B", 700},
              {"eB", 800}, {"h", 900},  {"X", 0},   {"BB", 0},  {"", 0},    {"700", 0}};
  for (const Row& r : rows) {
    int32_t weight = 0;
    EXPECT_EQ(skins_pkg::Parse_weight(r.token, &weight), r.weight != 0) << r.token;
    EXPECT_EQ(weight, r.weight) << r.token;
  }
}

}  // namespace
