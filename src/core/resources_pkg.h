// Skin picture identifiers and the built-in default skin's pictures.
//
// Every picture the skinned main window draws is addressed by a Bitmap_Id. Its
// values are fixed: they key the bitmap store (one byte) and the skin file reader
// loads consecutive ranges of them. BITMAP_IDS is the one table from which the
// literal names, the built-in image names and the built-in sizes all come.
//
// The built-in images are painted by tools/skin-art at build time and compiled in;
// the table is constant and may be read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace resources_pkg {

enum Bitmap_Id : uint8_t {
  NULL_ID,
  MAIN_BACKGROUND_ID,
  MAIN_CHG_ID,
  MAIN_BH_ID,
  MAIN_CHD_ID,
  MAIN_BD_ID,
  MAIN_CBD_ID,
  MAIN_BB_ID,
  MAIN_CBG_ID,
  MAIN_BG_ID,
  DISP_CHG_ID,
  DISP_BH_ID,
  DISP_CHD_ID,
  DISP_BD_ID,
  DISP_CBD_ID,
  DISP_BB_ID,
  DISP_CBG_ID,
  DISP_BG_ID,
  THIN_CHG_ID,
  THIN_BH_ID,
  THIN_CHD_ID,
  THIN_BD_ID,
  THIN_CBD_ID,
  THIN_BB_ID,
  THIN_CBG_ID,
  THIN_BG_ID,
  FADER_FOND_1_ID,
  FADER_FOND_2_ID,
  FADER_FOND_3_ID,
  FADER_CURSEUR_OFF_ID,
  FADER_CURSEUR_ON_ID,
  BUTTON_OFF_ID,
  BUTTON_ON_ID,
  BUTTON_CLIC_ID,
  BUTTON_INVAL_ID,
  BUT_REC_OFF_ID,
  BUT_REC_ON_ID,
  BUT_REC_CLIC_ID,
  BUT_REC_INVAL_ID,
  MOY_BUT_OFF_ID,
  MOY_BUT_ON_ID,
  MOY_BUT_CLIC_ID,
  MOY_BUT_INVAL_ID,
  PET_BUT_OFF_ID,
  PET_BUT_ON_ID,
  PET_BUT_CLIC_ID,
  PET_BUT_INVAL_ID,
  BMAP_PLAY_ID,
  BMAP_PAUSE_ID,
  BMAP_STOP_ID,
  BMAP_LOAD_ID,
  VOYANT_REC_ID,
  BMAP_PLUS_ID,
  BMAP_MOINS_ID,
  BMAP_TRI_HAUT_ID,
  BMAP_TRI_BAS_ID,
  BMAP_TRI_GAUCHE_ID,
  BMAP_TRI_DROITE_ID,
  ASC_H_GAUCHE_ID,
  ASC_H_CENTRE_ID,
  ASC_H_DROITE_ID,
  ASC_H_CURS_OFF_ID,
  ASC_H_CURS_ON_ID,
  ASC_H_CURS_INVAL_ID,
  ASC_V_HAUT_ID,
  ASC_V_CENTRE_ID,
  ASC_V_BAS_ID,
  ASC_V_CURS_OFF_ID,
  ASC_V_CURS_ON_ID,
  ASC_V_CURS_INVAL_ID
};
inline constexpr int BITMAP_ID_COUNT = ASC_V_CURS_INVAL_ID + 1;  // 70, NULL_ID included
inline constexpr int LAST_PICTURE_ID = ASC_V_CURS_INVAL_ID;      // pictures are 1 .. 69

// One row per identifier, in value order: its literal name, the built-in image
// the default skin uses for it and that image's size in pixels.
struct Id_info {
  std::string_view literal;
  std::string_view image;
  int32_t width;
  int32_t height;
};

inline constexpr std::array<Id_info, BITMAP_ID_COUNT> BITMAP_IDS = {{
    {"NULL_ID", "", 0, 0},
    {"MAIN_BACKGROUND_ID", "background", 2, 2},
    {"MAIN_CHG_ID", "main_chg", 10, 10},
    {"MAIN_BH_ID", "main_bh", 1, 10},
    {"MAIN_CHD_ID", "main_chd", 10, 10},
    {"MAIN_BD_ID", "main_bd", 10, 1},
    {"MAIN_CBD_ID", "main_cbd", 10, 10},
    {"MAIN_BB_ID", "main_bb", 1, 10},
    {"MAIN_CBG_ID", "main_cbg", 10, 10},
    {"MAIN_BG_ID", "main_bg", 10, 1},
    {"DISP_CHG_ID", "disp_chg", 4, 4},
    {"DISP_BH_ID", "disp_bh", 1, 4},
    {"DISP_CHD_ID", "disp_chd", 4, 4},
    {"DISP_BD_ID", "disp_bd", 4, 1},
    {"DISP_CBD_ID", "disp_cbd", 4, 4},
    {"DISP_BB_ID", "disp_bb", 1, 4},
    {"DISP_CBG_ID", "disp_cbg", 4, 4},
    {"DISP_BG_ID", "disp_bg", 4, 1},
    {"THIN_CHG_ID", "fins_chg", 2, 2},
    {"THIN_BH_ID", "fins_bh", 2, 2},
    {"THIN_CHD_ID", "fins_chd", 2, 2},
    {"THIN_BD_ID", "fins_bd", 2, 2},
    {"THIN_CBD_ID", "fins_cbd", 2, 2},
    {"THIN_BB_ID", "fins_bb", 2, 2},
    {"THIN_CBG_ID", "fins_cbg", 2, 2},
    {"THIN_BG_ID", "fins_bg", 2, 2},
    {"FADER_FOND_1_ID", "fond_fader_1", 20, 10},
    {"FADER_FOND_2_ID", "fond_fader_2", 20, 90},
    {"FADER_FOND_3_ID", "fond_fader_3", 20, 10},
    {"FADER_CURSEUR_OFF_ID", "fader_curseur_off", 12, 18},
    {"FADER_CURSEUR_ON_ID", "fader_curseur_on", 12, 18},
    {"BUTTON_OFF_ID", "but_1_off", 60, 40},
    {"BUTTON_ON_ID", "but_1_on", 60, 40},
    {"BUTTON_CLIC_ID", "but_1_clic", 60, 40},
    {"BUTTON_INVAL_ID", "but_1_inval", 60, 40},
    {"BUT_REC_OFF_ID", "but_rec_off", 60, 40},
    {"BUT_REC_ON_ID", "but_rec_on", 60, 40},
    {"BUT_REC_CLIC_ID", "but_rec_clic", 60, 40},
    {"BUT_REC_INVAL_ID", "but_rec_inval", 60, 40},
    {"MOY_BUT_OFF_ID", "but_2_off", 30, 30},
    {"MOY_BUT_ON_ID", "but_2_on", 30, 30},
    {"MOY_BUT_CLIC_ID", "but_2_clic", 30, 30},
    {"MOY_BUT_INVAL_ID", "but_2_inval", 30, 30},
    {"PET_BUT_OFF_ID", "but_3_off", 20, 20},
    {"PET_BUT_ON_ID", "but_3_on", 20, 20},
    {"PET_BUT_CLIC_ID", "but_3_clic", 20, 20},
    {"PET_BUT_INVAL_ID", "but_3_inval", 20, 20},
    {"BMAP_PLAY_ID", "bitmap_play", 15, 11},
    {"BMAP_PAUSE_ID", "bitmap_pause", 11, 11},
    {"BMAP_STOP_ID", "bitmap_stop", 11, 11},
    {"BMAP_LOAD_ID", "bitmap_open", 11, 15},
    {"VOYANT_REC_ID", "voyant_rec", 14, 14},
    {"BMAP_PLUS_ID", "plus", 9, 9},
    {"BMAP_MOINS_ID", "moins", 9, 9},
    {"BMAP_TRI_HAUT_ID", "tri_haut", 9, 9},
    {"BMAP_TRI_BAS_ID", "tri_bas", 9, 9},
    {"BMAP_TRI_GAUCHE_ID", "tri_gauche", 9, 9},
    {"BMAP_TRI_DROITE_ID", "tri_droite", 9, 9},
    {"ASC_H_GAUCHE_ID", "asc_h_g", 4, 18},
    {"ASC_H_CENTRE_ID", "asc_h_c", 1, 18},
    {"ASC_H_DROITE_ID", "asc_h_d", 4, 18},
    {"ASC_H_CURS_OFF_ID", "asc_h_curs_off", 16, 13},
    {"ASC_H_CURS_ON_ID", "asc_h_curs_on", 16, 13},
    {"ASC_H_CURS_INVAL_ID", "asc_h_curs_inval", 16, 13},
    {"ASC_V_HAUT_ID", "asc_v_h", 18, 4},
    {"ASC_V_CENTRE_ID", "asc_v_c", 18, 1},
    {"ASC_V_BAS_ID", "asc_v_b", 18, 4},
    {"ASC_V_CURS_OFF_ID", "asc_v_curs_off", 13, 16},
    {"ASC_V_CURS_ON_ID", "asc_v_curs_on", 13, 16},
    {"ASC_V_CURS_INVAL_ID", "asc_v_curs_inval", 13, 16},
}};

// The literal name of an identifier ("BMAP_TRI_HAUT_ID"); "NULL_ID" out of range.
constexpr std::string_view Bitmap_name(int id) {
  return id >= 0 && id < BITMAP_ID_COUNT ? BITMAP_IDS[id].literal : BITMAP_IDS[0].literal;
}

// Pixels per metre of a 72 dots-per-inch picture: the only density skins use.
inline constexpr int32_t PELS_PER_METRE_72_DPI = 2834;

// The 40-byte bitmap information header, field for field, as stored in a BMP
// file after its 14-byte file header (all little-endian).
struct Bitmap_header {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // positive: rows stored bottom-up
  uint16_t planes = 1;
  uint16_t bit_count = 32;
  uint32_t compression = 0;
  uint32_t size_image = 0;
  int32_t x_pels_per_meter = PELS_PER_METRE_72_DPI;
  int32_t y_pels_per_meter = PELS_PER_METRE_72_DPI;
  uint32_t clr_used = 0;
  uint32_t clr_important = 0;
  bool operator==(const Bitmap_header&) const = default;
};

// A 32-bit header of the given size with the fields every skin picture has.
constexpr Bitmap_header Make_header(int32_t width, int32_t height) {
  Bitmap_header h;
  h.width = width;
  h.height = height;
  return h;
}

// One built-in picture. Pixels are width x height values 0xAARRGGBB (bytes blue,
// green, red, alpha in memory), rows from the bottom up; alpha is straight
// coverage (255 opaque, 0 transparent).
struct Builtin_image {
  std::string_view Name;  // lower case
  Bitmap_header Header;
  const uint32_t* Pixels;
};

// The 69 built-in images; row order has no meaning.
std::span<const Builtin_image> Builtin_images();

// The image whose name equals name once converted to lower case (A-Z only). When
// none does: a header of width 0 and height 0 and Pixels == nullptr. Never fails.
Builtin_image Find_builtin_image(std::string_view name);

}  // namespace resources_pkg
