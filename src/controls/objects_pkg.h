// The skinned objects of the main window: faders (the volume fader and the two
// lifts), buttons (caption or icon), one-line texts and displays (panels with an
// off-screen bitmap that other modules paint). Each object is a child window of
// the class "VokarUIObjects", drawn entirely from the skin's pictures and
// composited over the main window's background (bitmap_pkg::Background_dc).
//
// Objects report user actions only by messages sent to their parent window, with
// the object's id as first parameter: UI_FADER_MOVED, UI_BUTTON_CLICKED,
// UI_COUNTER_PAINTED, and the mouse presses and releases on displays.
//
// Objects are created once, in one list in creation order, and live until the
// program ends. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/common_types.h"
#include "platform/gdi/gdi.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace objects_pkg {

using common_types::Object_id;

enum Object_kind : uint8_t { FADER, BUTTON, TEXT, DISPLAY };
enum Fader_state : uint8_t { FADER_OFF, FADER_ON, FADER_INVAL };
enum Button_state : uint8_t { BUT_OFF, BUT_ON, BUT_CLIC, BUT_INVAL };
enum Alignment : uint8_t { GAUCHE, CENTRE, DROITE };
enum Cadre_piece : uint8_t {
  CORNER_LT,
  BORDER_T,
  CORNER_RT,
  BORDER_R,
  CORNER_RB,
  BORDER_B,
  CORNER_LB,
  BORDER_L
};
// Skin picture ids (resources_pkg::Bitmap_Id) of the eight frame pieces.
using Frame_ids = std::array<uint8_t, 8>;
// Face picture ids of a button in BUT_OFF, BUT_ON, BUT_CLIC, BUT_INVAL.
using Face_ids = std::array<uint8_t, 4>;

// Messages to the parent (common_types): the first parameter is the object's id,
// the second 0.
using common_types::UI_BUTTON_CLICKED;
using common_types::UI_COUNTER_PAINTED;
using common_types::UI_FADER_MOVED;

inline constexpr const char* CLASS_NAME = "VokarUIObjects";

struct Ui_object {
  Object_kind kind = DISPLAY;
  Object_id id = common_types::NULL_ID;
  window::Window* window = nullptr;
  gdi::Dc* window_dc = nullptr;  // the window's own DC, kept for its lifetime
  // Placement in the parent's client area; width and height include the frame.
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t content_width = 0, content_height = 0;  // drawable area inside the frame
  bool framed = false;
  Frame_ids frame{};
  int32_t frame_left = 0, frame_top = 0;  // frame thickness; the frame is symmetrical
  bool resizable = false;
  gdi::Brush* background = nullptr;  // TEXT and DISPLAY content; not owned
  gdi::Color text_colour = 0;
  gdi::Font* font = nullptr;      // not owned
  gdi::Dc* memory_dc = nullptr;   // DISPLAY and FADER off-screen DC
  gdi::Bitmap* bitmap = nullptr;  // selected into memory_dc
  uint32_t* pixels = nullptr;     // a FADER's bitmap memory, rows bottom-up
  Ui_object* next = nullptr;

  struct Fader_part {
    Fader_state state = FADER_OFF;
    bool horizontal = false;
    uint8_t start_cap = 0, middle = 0, end_cap = 0;  // track pictures
    std::array<uint8_t, 3> cursor{};                 // by Fader_state
    int32_t cursor_x = 0, cursor_y = 0;              // inside the window
    int32_t grab_offset = 0;
    int32_t cursor_width = 0, cursor_height = 0;  // of the FADER_OFF cursor
    int32_t start_margin = 0, end_margin = 0;
    int32_t minimum = 0, maximum = 0, value = 0;
    int32_t start_cap_length = 0, end_cap_length = 0;  // along the axis
  } fader;

  struct Button_part {
    Button_state state = BUT_OFF;
    Face_ids face{};
    std::string label;  // empty: an icon button
    uint8_t icon = 0;
    window::Rect label_rect;  // for an icon, left and top place the icon
  } button;

  struct Text_part {
    std::string buffer;  // capacity characters, blanks at creation
    int32_t length = 0;
    Alignment alignment = GAUCHE;
    bool ellipsis = false;  // too wide for the content: shown shortened, "..." at the end
  } text;
};

// The parent of every object (the main window). Set before the first creation.
void Set_parent_window(window::Window* parent);

// Registers the window class. On failure: box "Error in the class creation" /
// "Error creating class Objects, code=" + code, then throws Fatal_error.
void Create_objects_class();

// Creation. Each returns the new object, already in the list and with its
// window. Window, DC and bitmap failures go through utils_pkg::Fatal_windows_error.
// font: selected into the off-screen DC of the display (nullptr: the DC's default).
Ui_object* Create_display(Object_id id, bool framed, const Frame_ids& frame, int32_t content_width,
                          int32_t content_height, gdi::Brush* background, bool resizable,
                          gdi::Font* font = nullptr);
// background may be nullptr: the text is then drawn over what the window shows.
Ui_object* Create_text(Object_id id, bool framed, const Frame_ids& frame, int32_t content_width,
                       int32_t content_height, int32_t capacity, gdi::Font* font,
                       gdi::Color text_colour, gdi::Brush* background, Alignment alignment);
// label_x, label_y: the caption's offset inside the button.
Ui_object* Create_button(Object_id id, const Face_ids& faces, const std::string& label,
                         gdi::Font* font, gdi::Color text_colour, int32_t label_x, int32_t label_y);
// icon_x, icon_y: added to the centred position of the icon.
Ui_object* Create_icon_button(Object_id id, const Face_ids& faces, uint8_t icon, int32_t icon_x,
                              int32_t icon_y);
// cursor: the cursor pictures for FADER_OFF, FADER_ON and FADER_INVAL.
Ui_object* Create_fader(Object_id id, bool horizontal, bool resizable, uint8_t start_cap,
                        uint8_t middle, uint8_t end_cap, const std::array<uint8_t, 3>& cursor,
                        int32_t minimum, int32_t maximum, int32_t start_margin, int32_t end_margin);

// Lookups: the first object of the list with that id or window; nullptr if none.
Ui_object* Get_object(Object_id id);
Ui_object* Object_of_window(window::Window* window);

// Operations by id. An id with no object, or of the wrong kind, is a programming
// error: Fatal_error is thrown.
// TEXT: keeps at most capacity characters of text, then draws.
void Set_text(Object_id id, const std::string& text);
// TEXT: from now on a text wider than the content is shown shortened to fit,
// ending with "..." (Fit_text at every drawing, so it follows a resize), instead
// of being cut in the middle of a letter.
void Set_ellipsis(Object_id id);
// The longest beginning of text (whole characters, trailing blanks dropped)
// that fits width pixels in the font with "..." after it; the text itself when
// it fits whole, "" when not even "..." fits.
std::string Fit_text(gdi::Font* font, std::string_view text, int32_t width);
// FADER: value clamped to the range; the cursor is placed and drawn.
void Set_value(Object_id id, int32_t value);
int32_t Get_value(Object_id id);
// FADER: new range, value clamped into it, cursor placed; nothing drawn.
void Set_range(Object_id id, int32_t minimum, int32_t maximum);
// FADER and BUTTON: to the enabled or disabled state, drawn. TEXT, DISPLAY:
// nothing. A disabled fader takes no drag.
void Enable(Object_id id);
void Disable(Object_id id);
// BUTTON: state is not BUT_INVAL.
bool Is_enabled(Object_id id);
// FADER: moves the cursor along the track by pixels (right or down when
// positive, clamped to the track) exactly as a drag of the mouse would, and
// reports the new value to the parent as a drag does. A disabled fader does
// not move: false.
bool Drag_fader(Object_id id, int32_t pixels);
void Redraw_object(Object_id id);
// DISPLAY: copies the off-screen bitmap to the window inside the frame.
void Refresh(Ui_object* object);
// After the layout changed positions and sizes: moves every window; resizable
// objects get content sizes and off-screen bitmaps of their new size, and a
// resizable fader's cursor goes where its value puts it on the new track.
void Resize_objects();

// The cursor position along the axis for the fader's value, in any state (a
// disabled fader shows its disabled cursor where its value puts it). An empty
// range (minimum = maximum) or a track with no room for travel puts the cursor at
// the start.
int32_t Cursor_position(const Ui_object& fader);
// The value for a cursor position along the axis (top = maximum for a vertical
// fader, left = minimum for a horizontal one); the minimum when the range is
// empty or the track has no room for travel.
int32_t Value_at(const Ui_object& fader, int32_t position);

// The window procedure of the class.
intptr_t Objects_proc(window::Window* window, uint32_t msg, uintptr_t p, intptr_t q);

// Tests only: forget every object (their windows belong to the window system).
void Reset_for_tests();

}  // namespace objects_pkg
