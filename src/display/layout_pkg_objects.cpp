// Creation of the main window's objects and the resize of the main window.
#include <algorithm>
#include <string>

#include "controls/bitmap_pkg.h"
#include "controls/objects_pkg.h"
#include "core/resources_pkg.h"
#include "display/affichage_pkg.h"
#include "display/layout_pkg.h"
#include "skinning/skins_pkg.h"

namespace layout_pkg {

namespace {

using namespace common_types;
namespace res = resources_pkg;
using objects_pkg::Ui_object;

// Set by Init_objects. Until then Resize_window returns at once, so resizes that come before it
// are ignored.
window::Window* main_window = nullptr;
// The outer size as last laid out, read through Layout_width and Layout_height. Resize_window
// never sets it below the minimum.
int32_t layout_width = MIN_LAYOUT_WIDTH;
int32_t layout_height = MIN_LAYOUT_HEIGHT;

// The two frames, piece by piece in Cadre_piece order.
constexpr objects_pkg::Frame_ids DISPLAY_FRAME = {
    res::DISP_CHG_ID, res::DISP_BH_ID, res::DISP_CHD_ID, res::DISP_BD_ID,
    res::DISP_CBD_ID, res::DISP_BB_ID, res::DISP_CBG_ID, res::DISP_BG_ID};
// The same piece order as DISPLAY_FRAME. It is used by the lyrics display and the three small
// read-outs for transposition, offset and pace.
constexpr objects_pkg::Frame_ids THIN_FRAME = {res::THIN_CHG_ID, res::THIN_BH_ID,  res::THIN_CHD_ID,
                                               res::THIN_BD_ID,  res::THIN_CBD_ID, res::THIN_BB_ID,
                                               res::THIN_CBG_ID, res::THIN_BG_ID};
// Used only for FREQ_ID, which is the one object created without a frame.
constexpr objects_pkg::Frame_ids NO_FRAME = {};

constexpr objects_pkg::Face_ids LARGE_FACES = {res::BUTTON_OFF_ID, res::BUTTON_ON_ID,
                                               res::BUTTON_CLIC_ID, res::BUTTON_INVAL_ID};
constexpr objects_pkg::Face_ids REC_FACES = {res::BUT_REC_OFF_ID, res::BUT_REC_ON_ID,
                                             res::BUT_REC_CLIC_ID, res::BUT_REC_INVAL_ID};
constexpr objects_pkg::Face_ids SMALL_FACES = {res::PET_BUT_OFF_ID, res::PET_BUT_ON_ID,
                                               res::PET_BUT_CLIC_ID, res::PET_BUT_INVAL_ID};
constexpr objects_pkg::Face_ids MEDIUM_FACES = {res::MOY_BUT_OFF_ID, res::MOY_BUT_ON_ID,
                                                res::MOY_BUT_CLIC_ID, res::MOY_BUT_INVAL_ID};

struct Text_button {
  Object_id id;
  const char* label;
};
// Each entry becomes a large button showing its label, created in table order.
constexpr Text_button TEXT_BUTTONS[] = {
    {SORTIE_ID, "Exit"}, {AIDE_ID, "Help"},     {GOTO_SITE_ID, "Web"}, {PARAM_ID, "Param."},
    {REC_ID, "REC."},    {FREEZE_ID, "Freeze"}, {CLEAR_ID, "Delete"},  {OPTIONS_ID, "Options"},
};

struct Icon_button {
  Object_id id;
  uint8_t icon;
};
// Every entry shares SMALL_FACES and the skin's small offsets. Each plus and minus pair reuses the
// same two icons, while the scroll pair uses the triangle icons.
constexpr Icon_button SMALL_BUTTONS[] = {
    {ZOOM_PLUS_ID, res::BMAP_PLUS_ID},       {ZOOM_MOINS_ID, res::BMAP_MOINS_ID},
    {TRANS_PLUS_ID, res::BMAP_PLUS_ID},      {TRANS_MOINS_ID, res::BMAP_MOINS_ID},
    {DECAL_PLUS_ID, res::BMAP_PLUS_ID},      {DECAL_MOINS_ID, res::BMAP_MOINS_ID},
    {HORIZ_PLUS_ID, res::BMAP_PLUS_ID},      {HORIZ_MOINS_ID, res::BMAP_MOINS_ID},
    {SCROLL_PLUS_ID, res::BMAP_TRI_HAUT_ID}, {SCROLL_MOINS_ID, res::BMAP_TRI_BAS_ID},
};
// The transport buttons share the medium faces and offsets and differ only in their icon.
constexpr Icon_button MEDIUM_BUTTONS[] = {
    {LOAD_ID, res::BMAP_LOAD_ID},
    {PLAY_ID, res::BMAP_PLAY_ID},
    {STOP_ID, res::BMAP_STOP_ID},
    {PAUSE_ID, res::BMAP_PAUSE_ID},
};

// The objects' side of affichage_pkg's access table.
Ui_object* Object_of_kind(Object_id id, objects_pkg::Object_kind kind) {
  // A missing object or one of the wrong kind throws Fatal_error naming the id, so affichage_pkg
  // never gets a null object or a text object where it expects a display.
  Ui_object* object = objects_pkg::Get_object(id);
  if (!object || object->kind != kind) {
    throw Fatal_error("layout_pkg: no " +
                      std::string(kind == objects_pkg::DISPLAY ? "display" : "text") + " object " +
                      std::string(Object_name(id)));
  }
  return object;
}

// Hands over the display's memory DC, content size and background, so affichage_pkg can draw into
// the object's buffer without knowing Ui_object.
affichage_pkg::Display_target Display_of(Object_id id) {
  const Ui_object* d = Object_of_kind(id, objects_pkg::DISPLAY);
  return {d->memory_dc, d->content_width, d->content_height, d->background};
}

// Shows what was drawn into the display's buffer. An id that is not a display throws, as in
// Object_of_kind.
void Refresh_display(Object_id id) {
  objects_pkg::Refresh(Object_of_kind(id, objects_pkg::DISPLAY));
}

// Copies the view into a std::string for objects_pkg. Unlike the two display accessors, this one
// has no kind check.
void Set_object_text(Object_id id, std::string_view text) {
  objects_pkg::Set_text(id, std::string(text));
}

}  // namespace

void Init_objects(window::Window* main) {
  // Stored first, so the Resize_window call at the end has a window to measure.
  main_window = main;
  objects_pkg::Set_parent_window(main);
  const skins_pkg::Skin_settings_t& skin = skins_pkg::Skin_settings();
  using affichage_pkg::Brush_black;
  using affichage_pkg::Brush_pale_cream;
  using affichage_pkg::Brush_white;
  using affichage_pkg::Font_14;
  using affichage_pkg::Font_18_bold;
  using affichage_pkg::Font_24_bold;
  using affichage_pkg::Font_48;
  constexpr gdi::Color BLACK = affichage_pkg::COLOR_BLACK;

  // The level fader spans 0 to 65535 and both lifts span 0 to 1000. The fader's third cursor
  // picture reuses the off picture.
  objects_pkg::Create_fader(
      FADER_ID, false, false, res::FADER_FOND_1_ID, res::FADER_FOND_2_ID, res::FADER_FOND_3_ID,
      {res::FADER_CURSEUR_OFF_ID, res::FADER_CURSEUR_ON_ID, res::FADER_CURSEUR_OFF_ID}, 0, 65535,
      skin.Fader_margins.start, skin.Fader_margins.end);
  objects_pkg::Create_fader(
      ASCENSEUR_H_ID, true, true, res::ASC_H_GAUCHE_ID, res::ASC_H_CENTRE_ID, res::ASC_H_DROITE_ID,
      {res::ASC_H_CURS_OFF_ID, res::ASC_H_CURS_ON_ID, res::ASC_H_CURS_INVAL_ID}, 0, 1000,
      skin.Lift_h_margins.start, skin.Lift_h_margins.end);
  objects_pkg::Create_fader(
      ASCENSEUR_V_ID, false, true, res::ASC_V_HAUT_ID, res::ASC_V_CENTRE_ID, res::ASC_V_BAS_ID,
      {res::ASC_V_CURS_OFF_ID, res::ASC_V_CURS_ON_ID, res::ASC_V_CURS_INVAL_ID}, 0, 1000,
      skin.Lift_v_margins.start, skin.Lift_v_margins.end);

  // The sizes given here are only starting sizes. Place_geometry keeps the sizes of fixed objects
  // but stretches the score, the measure strip, the lifts and the file name to fit the client
  // area.
  objects_pkg::Create_display(VOLUME_ID, true, DISPLAY_FRAME, 18, 100, Brush_black, false,
                              Font_24_bold);
  objects_pkg::Create_display(SPECTRE_ID, true, DISPLAY_FRAME, 312, 100, Brush_black, false,
                              Font_24_bold);
  objects_pkg::Create_display(SCORE_ID, true, DISPLAY_FRAME, 622, 275, Brush_white, true,
                              Font_24_bold);
  // Kept so that the strip's own DC can be set up right after creation.
  Ui_object* mesures = objects_pkg::Create_display(MESURES_ID, true, DISPLAY_FRAME, 622, 18,
                                                   Brush_white, true, Font_24_bold);
  // Measure numbers: black on the strip, written straight over its spans.
  gdi::Set_bk_mode(mesures->memory_dc, gdi::TRANSPARENT);
  // Selected after creation, so measure numbers are drawn with Font_18_bold and not with the
  // Font_24_bold passed above.
  gdi::Select_object(mesures->memory_dc, Font_18_bold);
  objects_pkg::Create_display(TEXTE_ID, true, THIN_FRAME, 125, 102, Brush_pale_cream, false,
                              Font_24_bold);
  objects_pkg::Create_display(COMPTEUR_ID, true, DISPLAY_FRAME, 83, 62, Brush_black, false,
                              Font_24_bold);

  objects_pkg::Create_text(PITCH_ID, true, DISPLAY_FRAME, 78, 22, 7, Font_24_bold, BLACK,
                           Brush_pale_cream, objects_pkg::DROITE);
  // The note name is right-aligned and the octave left-aligned. Place_geometry puts the octave 3
  // pixels right of the name, so the two read as one word.
  objects_pkg::Create_text(NOM_ID, true, DISPLAY_FRAME, 85, 45, 4, Font_48, BLACK, Brush_pale_cream,
                           objects_pkg::DROITE);
  objects_pkg::Create_text(OCT_ID, true, DISPLAY_FRAME, 30, 45, 1, Font_48, BLACK, Brush_pale_cream,
                           objects_pkg::GAUCHE);
  // The 300-pixel width holds only until the first layout. Place_objects then sets it to the space
  // left of the counter and recomputes its content size.
  objects_pkg::Create_text(NOM_FIC_ID, true, DISPLAY_FRAME, 300, 18, 128, Font_14, BLACK,
                           Brush_pale_cream, objects_pkg::GAUCHE);
  // A long file name shows its beginning and "..." rather than half a letter.
  objects_pkg::Set_ellipsis(NOM_FIC_ID);
  // No frame and no brush. The font and colour come from the skin, so the "Hz" unit follows the
  // skin.
  objects_pkg::Create_text(FREQ_ID, false, NO_FRAME, 35, 22, 2, skin.Label_font,
                           skin.Label_text_colour, nullptr, objects_pkg::GAUCHE);
  objects_pkg::Set_text(FREQ_ID, "Hz");
  objects_pkg::Create_text(LAB_TRANS_ID, true, THIN_FRAME, 28, 24, 3, Font_24_bold, BLACK,
                           Brush_pale_cream, objects_pkg::CENTRE);
  objects_pkg::Set_text(LAB_TRANS_ID, "0");
  objects_pkg::Create_text(LAB_DECAL_ID, true, THIN_FRAME, 28, 24, 2, Font_24_bold, BLACK,
                           Brush_pale_cream, objects_pkg::CENTRE);
  objects_pkg::Set_text(LAB_DECAL_ID, "0");

  for (const Text_button& b : TEXT_BUTTONS) {
    // REC_ID alone takes REC_FACES; every other text button takes LARGE_FACES. All of them share
    // the skin's button font, colour and large offset.
    objects_pkg::Create_button(b.id, b.id == REC_ID ? REC_FACES : LARGE_FACES, b.label,
                               skin.Button_font, skin.Button_text_colour,
                               skin.Large_button_offset.x, skin.Large_button_offset.y);
  }
  for (const Icon_button& b : SMALL_BUTTONS) {
    objects_pkg::Create_icon_button(b.id, SMALL_FACES, b.icon, skin.Small_button_offset.x,
                                    skin.Small_button_offset.y);
  }
  for (const Icon_button& b : MEDIUM_BUTTONS) {
    objects_pkg::Create_icon_button(b.id, MEDIUM_FACES, b.icon, skin.Medium_button_offset.x,
                                    skin.Medium_button_offset.y);
  }

  // The song's pace: its read-out between two small buttons, after the
  // objects every skin knows, with the small buttons' pictures.
  objects_pkg::Create_text(LAB_TEMPO_ID, true, THIN_FRAME, 32, 24, 4, affichage_pkg::Font_14, BLACK,
                           Brush_pale_cream, objects_pkg::CENTRE);
  objects_pkg::Set_text(LAB_TEMPO_ID, "100%");
  // Tempo plus is created before tempo minus, which gives the creation order the header states.
  for (const Icon_button& b : {Icon_button{TEMPO_PLUS_ID, res::BMAP_PLUS_ID},
                               Icon_button{TEMPO_MOINS_ID, res::BMAP_MOINS_ID}}) {
    objects_pkg::Create_icon_button(b.id, SMALL_FACES, b.icon, skin.Small_button_offset.x,
                                    skin.Small_button_offset.y);
  }

  // Installed only after every display and text object exists, because each accessor throws for an
  // object that is missing.
  affichage_pkg::Set_object_access({Display_of, Refresh_display, Set_object_text});
  // The first layout: until this call every object keeps the position it was created with.
  Resize_window();
  // The score was created at its nominal size and has just been laid out: its
  // semitones follow its real height from the first picture on.
  affichage_pkg::Resize_score();
}

void Resize_window() {
  if (!main_window) {
    return;
  }
  // Read before the layout, so its size can be clamped below.
  const window::Rect outer = window::Get_window_rect(main_window);
  // The test is the same as width >= 703. A width of 650 becomes 703, while 800 stays 800.
  layout_width = outer.Width() > MIN_LAYOUT_WIDTH - 1 ? outer.Width() : MIN_LAYOUT_WIDTH;
  layout_height = outer.Height() > MIN_LAYOUT_HEIGHT - 1 ? outer.Height() : MIN_LAYOUT_HEIGHT;
  // The client area of the window as it is now, which can still be below the minimum. The
  // Move_window call below corrects that.
  const window::Rect client = window::Get_client_rect(main_window);
  Place_objects(client.Width(), client.Height());
  // A window smaller than the minimum grows back; the resize this causes lays
  // the objects out again for the larger client area before we go on.
  window::Move_window(main_window, outer.left, outer.top, layout_width, layout_height, true);
  // Runs after the layout and the move, so the background and the objects' windows are built for
  // the final positions and size.
  bitmap_pkg::Build_background(layout_width, layout_height);
  objects_pkg::Resize_objects();
}

void Place_objects(int32_t client_width, int32_t client_height) {
  // A zero-sized client area, such as when the window is minimised, leaves every object where it
  // was.
  if (client_width <= 0 || client_height <= 0) {
    return;
  }
  // Zero-initialised: ids with no object keep an empty box and are never written back.
  Geometry boxes{};
  // Starts at FADER_ID because NULL_ID has no object.
  for (int id = FADER_ID; id < OBJECT_ID_COUNT; ++id) {
    if (const Ui_object* o = objects_pkg::Get_object(static_cast<Object_id>(id))) {
      // Gives Place_geometry each object's current size, which it keeps for fixed objects.
      boxes[id] = {o->x, o->y, o->width, o->height};
    }
  }
  Place_geometry(boxes, client_width, client_height);
  for (int id = FADER_ID; id < OBJECT_ID_COUNT; ++id) {
    // Writes back every box, including the widths and heights that Place_geometry stretched.
    if (Ui_object* o = objects_pkg::Get_object(static_cast<Object_id>(id))) {
      o->x = boxes[id].x;
      o->y = boxes[id].y;
      o->width = boxes[id].width;
      o->height = boxes[id].height;
    }
  }
  // The file name is not resizable: its buffers do not change, but its content
  // size follows the width the layout gave it.
  if (Ui_object* name = objects_pkg::Get_object(NOM_FIC_ID)) {
    // The frame is subtracted on both sides. A width of 250 with frame_left 3 gives 244, and a box
    // narrower than its frame gives 0.
    name->content_width = std::max(name->width - 2 * name->frame_left, 0);
    name->content_height = std::max(name->height - 2 * name->frame_top, 0);
  }
}

int32_t Layout_width() {
  return layout_width;
}

int32_t Layout_height() {
  return layout_height;
}

}  // namespace layout_pkg
