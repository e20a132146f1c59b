// Skins: the skin file reader, the built-in default skin, the list of installed
// skins and the values a skin sets besides its pictures (fonts, caption offsets,
// cursor margins).
//
// A skin called N is the file <Exedir>/skins/N.skn, a keyword text file that
// names one BMP file (relative to the folder <Exedir>/skins/N/) for each of the
// 69 picture identifiers, and the folder itself. "default" (and "") is the
// built-in skin, which touches no file.
//
// UI thread only (start-up and the options dialog).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/resources_pkg.h"
#include "platform/gdi/gdi.h"
#include "support/named_error.h"

namespace skins_pkg {

struct Syntax_error_tag {
  static constexpr const char* name = "SKINS_PKG.SYNTAX_ERROR";
};
// The skin file is invalid at the reader's current line.
using Syntax_error = named_error::Kind<Syntax_error_tag>;

enum Skin_keyword : uint8_t {
  BACKGROUND,
  MAIN_FRAME,
  BUTTON_LARGE,
  BUTTON_REC,
  BUTTON_MEDIUM,
  BUTTON_SMALL,
  FONT_BUTTON,
  FONT_LABEL,
  FADER,
  LIFT_H,
  LIFT_V,
  DISPLAY_FRAME,
  THIN_FRAME,
  PLAYER,
  ZOOM,
  OFFSET_H,
  OFFSET_V
};
inline constexpr int SKIN_KEYWORD_COUNT = OFFSET_V + 1;

// Which value pair a keyword's two numbers go to.
enum class Pair_slot : uint8_t {
  NONE,
  LARGE_BUTTON_OFFSET,
  DROPPED,  // read and not used
  MEDIUM_BUTTON_OFFSET,
  SMALL_BUTTON_OFFSET,
  FADER_MARGINS,
  LIFT_H_MARGINS,
  LIFT_V_MARGINS
};
enum class Font_slot : uint8_t { NONE, BUTTON, LABEL };

// One row per keyword, in enumeration order: its name, the consecutive picture
// identifiers its files are loaded under, and what follows them.
struct Keyword_info {
  std::string_view name;
  uint8_t first_id;  // resources_pkg::Bitmap_Id of the first file
  uint8_t file_count;
  Pair_slot numbers;
  Font_slot font;
};

inline constexpr std::array<Keyword_info, SKIN_KEYWORD_COUNT> KEYWORDS = {{
    {"BACKGROUND", resources_pkg::MAIN_BACKGROUND_ID, 1, Pair_slot::NONE, Font_slot::NONE},
    {"MAIN_FRAME", resources_pkg::MAIN_CHG_ID, 8, Pair_slot::NONE, Font_slot::NONE},
    {"BUTTON_LARGE", resources_pkg::BUTTON_OFF_ID, 4, Pair_slot::LARGE_BUTTON_OFFSET,
     Font_slot::NONE},
    {"BUTTON_REC", resources_pkg::BUT_REC_OFF_ID, 4, Pair_slot::DROPPED, Font_slot::NONE},
    {"BUTTON_MEDIUM", resources_pkg::MOY_BUT_OFF_ID, 4, Pair_slot::MEDIUM_BUTTON_OFFSET,
     Font_slot::NONE},
    {"BUTTON_SMALL", resources_pkg::PET_BUT_OFF_ID, 4, Pair_slot::SMALL_BUTTON_OFFSET,
     Font_slot::NONE},
    {"FONT_BUTTON", resources_pkg::NULL_ID, 0, Pair_slot::NONE, Font_slot::BUTTON},
    {"FONT_LABEL", resources_pkg::NULL_ID, 0, Pair_slot::NONE, Font_slot::LABEL},
    {"FADER", resources_pkg::FADER_FOND_1_ID, 5, Pair_slot::FADER_MARGINS, Font_slot::NONE},
    {"LIFT_H", resources_pkg::ASC_H_GAUCHE_ID, 6, Pair_slot::LIFT_H_MARGINS, Font_slot::NONE},
    {"LIFT_V", resources_pkg::ASC_V_HAUT_ID, 6, Pair_slot::LIFT_V_MARGINS, Font_slot::NONE},
    {"DISPLAY_FRAME", resources_pkg::DISP_CHG_ID, 8, Pair_slot::NONE, Font_slot::NONE},
    {"THIN_FRAME", resources_pkg::THIN_CHG_ID, 8, Pair_slot::NONE, Font_slot::NONE},
    {"PLAYER", resources_pkg::BMAP_PLAY_ID, 5, Pair_slot::NONE, Font_slot::NONE},
    {"ZOOM", resources_pkg::BMAP_PLUS_ID, 2, Pair_slot::NONE, Font_slot::NONE},
    {"OFFSET_H", resources_pkg::BMAP_TRI_GAUCHE_ID, 2, Pair_slot::NONE, Font_slot::NONE},
    {"OFFSET_V", resources_pkg::BMAP_TRI_HAUT_ID, 2, Pair_slot::NONE, Font_slot::NONE},
}};

// Font weight codes T, ET, L, N, M, SB, B, EB, H: weights 100 to 900.
inline constexpr std::array<std::string_view, 9> WEIGHT_CODES = {"T",  "ET", "L",  "N", "M",
                                                                 "SB", "B",  "EB", "H"};

struct Offset {
  int32_t x = 0, y = 0;
};
struct Margins {
  int32_t start = 0, end = 0;  // pixels kept free at each end of a cursor's travel
};

// The values a skin sets besides its pictures. The fonts are owned here.
struct Skin_settings_t {
  gdi::Font* Button_font = nullptr;
  gdi::Color Button_text_colour = 0;
  gdi::Font* Label_font = nullptr;
  gdi::Color Label_text_colour = 0;
  Offset Large_button_offset;
  Offset Medium_button_offset;
  Offset Small_button_offset;
  Margins Fader_margins;
  Margins Lift_h_margins;
  Margins Lift_v_margins;
};
const Skin_settings_t& Skin_settings();

// Loads the skin called name with the installation folder from the settings
// ("Exedir"). True when every picture 1 .. 69 was received; false after telling
// the user why. "" and "default" (any case) load the built-in skin.
bool Load_skin(const std::string& name);
// The same with an explicit installation folder.
bool Load_skin(const std::string& name, const std::string& exedir);
// Empties the bitmap store and installs the built-in skin and its settings.
void Load_default_skin();
// Rebuilds the list of skins: "default", then the lower-cased names of the
// <Exedir>/skins/*.skn files. Returns the number of names (at least 1).
int32_t List_skins();
int32_t List_skins(const std::string& exedir);
// The name at position 1 .. the latest List_skins count; "" outside.
std::string Skin_name(int32_t position);

// -- The reader's pieces, for tests and fuzzing. --

// A number token: decimal digits with single underscores between digits, an
// optional exponent (E or e, optional +, digits) and based literals
// (base#digits#, bases 2 to 16, with an optional exponent). False when the token
// is not such a literal or its value does not fit a 32-bit signed integer.
bool Parse_integer(std::string_view token, int32_t* value);
// A colour token: hexadecimal digits (underscores between digits allowed) read as
// one number 0x00BBGGRR. False when invalid or beyond 32 bits.
bool Parse_colour(std::string_view token, gdi::Color* colour);
// A weight code, any case: its weight (100 .. 900). False when unknown.
bool Parse_weight(std::string_view token, int32_t* weight);

// What the reader does with an entry's arguments.
struct Skin_sink {
  // Loads the picture file (the skin folder path + the token) under id; throws
  // to make the file invalid.
  std::function<void(const std::string& path, uint8_t id)> picture;
  std::function<void(Pair_slot slot, int32_t first, int32_t second)> numbers;
  std::function<void(Font_slot slot, const std::string& face, int32_t height, int32_t weight,
                     gdi::Color colour)>
      font;
};
struct Parse_result {
  bool ok = true;
  int32_t line_number = 0;  // of the line where the reader stood
  std::string line;         // that line as read
};
// Reads a whole skin file's text, entry after entry. folder ends with '/'. A
// picture name that is absolute or climbs out of the folder once its ".." are
// resolved makes its line invalid; "a/../b.bmp" stays inside and is read.
Parse_result Parse_skin(std::string_view text, const std::string& folder, const Skin_sink& sink);

}  // namespace skins_pkg
