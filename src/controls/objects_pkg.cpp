/*
 * Builds the skinned child controls (faders, buttons, text labels and displays) as Ui_object
 * records kept in one creation-ordered list, each with its own child window under parent_window.
 * Objects_proc finds the record for a window and sends paint and mouse messages to per-kind
 * drawing and message routines. Those routines report clicks, drags and releases to the parent
 * through Send_parent. Creation needs parent_window set by Set_parent_window and CLASS_NAME
 * registered by Create_objects_class. A fader maps its value to a cursor place with
 * Cursor_position and back with Value_at, and composes its picture in its own pixel buffer over
 * the skin background.
 */
#include "controls/objects_pkg.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "controls/bitmap_pkg.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "platform/system/system.h"
#include "support/conversions.h"
#include "support/log.h"
#include "support/named_error.h"

namespace objects_pkg {

namespace {

using messages::WM_CAPTURECHANGED;
using messages::WM_ERASEBKGND;
using messages::WM_LBUTTONDOWN;
using messages::WM_LBUTTONUP;
using messages::WM_MOUSEMOVE;
using messages::WM_PAINT;

// Every created object in creation order; tail makes Append constant-time. Get_object and
// Object_of_window walk from head, so with a duplicate id or window the earliest object wins.
// Reset_for_tests empties the list.
Ui_object* head = nullptr;
Ui_object* tail = nullptr;
// The window every object is created under and that Send_parent reports to; nullptr until
// Set_parent_window and again after Reset_for_tests.
window::Window* parent_window = nullptr;

// lo is tested first, so when lo > hi the result is lo: Clamp(5, 10, 0) gives 10.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Only kind and id are set; every other field keeps the Ui_object defaults, and the object is not
// in the list until Append.
Ui_object* New_object(Object_kind kind, Object_id id) {
  auto* object = new Ui_object;
  object->kind = kind;
  object->id = id;
  return object;
}

// An empty list is recognised by a null tail; the new object becomes head as well.
void Append(Ui_object* object) {
  if (tail == nullptr) {
    head = object;
  } else {
    tail->next = object;
  }
  tail = object;
}

// The message names the caller, e.g. "objects_pkg:Set_text", for an id with no object or an object
// of the wrong kind.
[[noreturn]] void Programming_error(const char* place) {
  throw common_types::Fatal_error(std::string("objects_pkg:") + place);
}

// Only the first object with that id is checked, so a wrong kind throws even if a later object
// with the same id has the right kind.
Ui_object* Object_of_kind(Object_id id, Object_kind kind, const char* place) {
  Ui_object* object = Get_object(id);
  if (object == nullptr || object->kind != kind) {
    Programming_error(place);
  }
  return object;
}

// The left border's width and the top border's height serve as the thickness on both opposite
// sides; a border id with no picture counts as 0. Example: content 100 x 20, left border 4 wide,
// top border 3 high gives 108 x 26.
void Total_from_content(Ui_object* o) {
  if (o->framed) {
    o->frame_left = bitmap_pkg::Bitmap_width(o->frame[BORDER_L]);
    o->frame_top = bitmap_pkg::Bitmap_height(o->frame[BORDER_T]);
  } else {
    o->frame_left = 0;
    o->frame_top = 0;
  }
  o->width = o->content_width + 2 * o->frame_left;
  o->height = o->content_height + 2 * o->frame_top;
}

// Inverse of Total_from_content; it relies on frame_left and frame_top already holding the current
// thickness.
void Content_from_total(Ui_object* o) {
  o->content_width = o->width - 2 * o->frame_left;
  o->content_height = o->height - 2 * o->frame_top;
}

// Only the BUT_OFF face gives the size; the content is the whole window.
void Size_button(Ui_object* o) {
  o->width = bitmap_pkg::Bitmap_width(o->button.face[BUT_OFF]);
  o->height = bitmap_pkg::Bitmap_height(o->button.face[BUT_OFF]);
  o->content_width = o->width;
  o->content_height = o->height;
}

// With a label, label_rect is a button-sized rectangle moved by (x, y), and the text is centred in
// it. With an icon, (x, y) is added to the icon's centred place: a 40 x 20 face, a 16 x 16 icon
// and (0, 0) give left 12, top 2. Only left and top are used for an icon.
void Place_label(Ui_object* o, int32_t x, int32_t y) {
  window::Rect& r = o->button.label_rect;
  if (!o->button.label.empty()) {
    r = {x, y, x + o->width, y + o->height};
  } else {
    r.left = x + (o->width - bitmap_pkg::Bitmap_width(o->button.icon)) / 2;
    r.top = y + (o->height - bitmap_pkg::Bitmap_height(o->button.icon)) / 2;
    r.right = r.left + o->width;
    r.bottom = r.top + o->height;
  }
}

// Horizontal: height from the start cap, width from both caps plus the wider of cursor and middle
// piece, cursor centred across. Caps 10 and 12 wide, cursor 8 x 14, middle 30, start cap 20 high
// give 52 x 20 and cursor_y 3. Vertical swaps the axes.
void Size_fader(Ui_object* o) {
  auto& f = o->fader;
  f.cursor_width = bitmap_pkg::Bitmap_width(f.cursor[FADER_OFF]);
  f.cursor_height = bitmap_pkg::Bitmap_height(f.cursor[FADER_OFF]);
  if (f.horizontal) {
    f.start_cap_length = bitmap_pkg::Bitmap_width(f.start_cap);
    f.end_cap_length = bitmap_pkg::Bitmap_width(f.end_cap);
    o->height = bitmap_pkg::Bitmap_height(f.start_cap);
    o->width = f.start_cap_length + f.end_cap_length +
               std::max(f.cursor_width, bitmap_pkg::Bitmap_width(f.middle));
    f.cursor_y = (o->height - f.cursor_height) / 2;
  } else {
    f.start_cap_length = bitmap_pkg::Bitmap_height(f.start_cap);
    f.end_cap_length = bitmap_pkg::Bitmap_height(f.end_cap);
    o->width = bitmap_pkg::Bitmap_width(f.start_cap);
    o->height = f.start_cap_length + f.end_cap_length +
                std::max(f.cursor_height, bitmap_pkg::Bitmap_height(f.middle));
    f.cursor_x = (o->width - f.cursor_width) / 2;
  }
  Content_from_total(o);
}

// Track geometry along the fader's axis.
struct Axis {
  // Lengths along the fader's axis: whole length, cursor length and the two margins; a cursor
  // place runs from start to Last.
  int32_t total, cursor, start, end;
  // Example: total 52, end margin 5, cursor 8 give Last 39.
  int32_t Last() const { return total - end - cursor; }  // last cursor position
  // Span is 0 or less when the cursor and margins fill the track; every caller then pins the
  // cursor to start.
  int32_t Span() const { return Last() - start; }
};

// Uses the whole width or height, not the content size.
Axis Axis_of(const Ui_object& o) {
  const auto& f = o.fader;
  return {f.horizontal ? o.width : o.height, f.horizontal ? f.cursor_width : f.cursor_height,
          f.start_margin, f.end_margin};
}

// Only the coordinate along the axis moves; the cross-axis one set by Size_fader stays.
void Place_cursor(Ui_object* o) {
  int32_t p = Cursor_position(*o);
  if (o->fader.horizontal) {
    o->fader.cursor_x = p;
  } else {
    o->fader.cursor_y = p;
  }
}

int32_t Position(const Ui_object& o) {
  return o.fader.horizontal ? o.fader.cursor_x : o.fader.cursor_y;
}

// Blends a stored picture into the fader's bottom-up buffer with its top-left
// corner at (x, y).
void Blend_picture(Ui_object* o, uint8_t id, int32_t x, int32_t y) {
  // A missing or zero-pixel picture draws nothing. The top-down y is turned into Blend_into's
  // bottom-up one: content 20 high, picture 14 high at y 3 gives 3.
  const bitmap_pkg::Bitmap_node* node = bitmap_pkg::Find_bitmap(id);
  if (node == nullptr || node->pixels == nullptr) {
    return;
  }
  const int32_t w = node->header.width, h = node->header.height;
  bitmap_pkg::Blend_into(node->pixels, w, h, o->pixels, o->content_width, o->content_height, x,
                         o->content_height - y - h);
}

// The middle piece over length pixels from the start cap: repeated along the axis
// (a nearest-neighbour stretch of the piece) for a resizable fader, at its own
// size otherwise.
void Blend_middle(Ui_object* o, int32_t length) {
  // length <= 0 leaves the middle undrawn.
  const auto& f = o->fader;
  const bitmap_pkg::Bitmap_node* node = bitmap_pkg::Find_bitmap(f.middle);
  if (node == nullptr || node->pixels == nullptr || length <= 0) {
    return;
  }
  const int32_t w = node->header.width, h = node->header.height;
  if (!o->resizable) {
    Blend_picture(o, f.middle, f.horizontal ? f.start_cap_length : 0,
                  f.horizontal ? 0 : f.start_cap_length);
    return;
  }
  // Only the axis dimension is stretched; the other keeps the piece's size.
  const int32_t sw = f.horizontal ? length : w, sh = f.horizontal ? h : length;
  std::vector<uint32_t> stretched(static_cast<size_t>(sw) * sh);
  for (int32_t r = 0; r < sh; ++r) {
    // Both buffers are bottom-up, so row r takes source row r * h / sh; 64-bit products keep large
    // sizes from overflowing.
    const int32_t from_r = f.horizontal ? r : static_cast<int32_t>(int64_t{r} * h / sh);
    for (int32_t c = 0; c < sw; ++c) {
      // Column c takes source column c * w / sw: w 4 and length 10 take columns
      // 0,0,0,1,1,2,2,2,3,3.
      const int32_t from_c = f.horizontal ? static_cast<int32_t>(int64_t{c} * w / sw) : c;
      stretched[static_cast<size_t>(r) * sw + c] =
          node->pixels[static_cast<size_t>(from_r) * w + from_c];
    }
  }
  // The stretched piece starts right after the start cap; y is then turned bottom-up as in
  // Blend_picture.
  const int32_t x = f.horizontal ? f.start_cap_length : 0;
  const int32_t y = f.horizontal ? 0 : f.start_cap_length;
  bitmap_pkg::Blend_into(stretched.data(), sw, sh, o->pixels, o->content_width, o->content_height,
                         x, o->content_height - y - sh);
}

void Draw_fader(Ui_object* o) {
  auto& f = o->fader;
  // A fader missing its memory DC or pixel buffer draws nothing.
  if (o->memory_dc == nullptr || o->pixels == nullptr) {
    return;
  }
  // The buffer first gets the skin background lying under the fader's content, so transparent
  // parts of the pieces show the main window's picture.
  if (bitmap_pkg::Background_dc != nullptr) {
    gdi::Bit_blt(o->memory_dc, 0, 0, o->content_width, o->content_height, bitmap_pkg::Background_dc,
                 o->x + o->frame_left, o->y + o->frame_top);
  }
  const int32_t total = f.horizontal ? o->content_width : o->content_height;
  // Caps and middle come first and the cursor last, so the cursor is always drawn on top.
  Blend_picture(o, f.start_cap, 0, 0);
  if (f.horizontal) {
    Blend_picture(o, f.end_cap, total - f.end_cap_length, 0);
  } else {
    Blend_picture(o, f.end_cap, 0, total - f.end_cap_length);
  }
  Blend_middle(o, total - f.start_cap_length - f.end_cap_length);
  // The cursor picture is chosen by the current state, which must be an index into the three
  // cursor ids.
  Blend_picture(o, f.cursor[f.state], f.cursor_x, f.cursor_y);
  // The finished buffer is copied to the window at the frame offset.
  gdi::Bit_blt(o->window_dc, o->frame_left, o->frame_top, o->content_width, o->content_height,
               o->memory_dc, 0, 0);
}

// The face for the current state is composited over the background at the button's place in the
// main window.
void Draw_button(Ui_object* o) {
  const auto& b = o->button;
  const uint8_t face = b.face[b.state];
  bitmap_pkg::Draw_over_background(o->window_dc, face, 0, 0, o->x, o->y);
  if (!b.label.empty()) {
    // A local copy is passed, so whatever the call does to the rectangle leaves label_rect
    // unchanged.
    window::Rect r = b.label_rect;
    gdi::Draw_text(o->window_dc, b.label, &r,
                   gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
  } else {
    // The icon is composited over the same face, at label_rect's top-left.
    bitmap_pkg::Draw_icon_on_face(o->window_dc, b.icon, face, b.label_rect.left, b.label_rect.top);
  }
}

// Paints inside the frame: fills with the object's brush or restores the skin background, then
// draws the first length characters of the buffer, shortened with "..." to the content width when
// ellipsis is set.
void Draw_text(Ui_object* o) {
  window::Rect content{o->frame_left, o->frame_top, o->frame_left + o->content_width,
                       o->frame_top + o->content_height};
  if (o->background != nullptr) {
    gdi::Fill_rect(o->window_dc, content, o->background);
  } else if (bitmap_pkg::Background_dc != nullptr) {
    // A text without its own background stands on the skin background: put back
    // the part that lies under it, so a new text never overprints the old one and
    // the label does not depend on how the parent clips its children.
    gdi::Bit_blt(o->window_dc, content.left, content.top, o->content_width, o->content_height,
                 bitmap_pkg::Background_dc, o->x + o->frame_left, o->y + o->frame_top);
  }
  // Indexed by text.alignment: no horizontal flag (left), centre, right; alignment must be 0, 1 or
  // 2.
  static constexpr uint32_t FLAGS[] = {gdi::DT_VCENTER, gdi::DT_VCENTER | gdi::DT_CENTER,
                                       gdi::DT_VCENTER | gdi::DT_RIGHT};
  const std::string_view text = std::string_view(o->text.buffer).substr(0, o->text.length);
  if (o->text.ellipsis) {
    gdi::Draw_text(o->window_dc, Fit_text(o->font, text, o->content_width), &content,
                   FLAGS[o->text.alignment]);
  } else {
    gdi::Draw_text(o->window_dc, text, &content, FLAGS[o->text.alignment]);
  }
}

// Corners are composited over the background, and borders are stretched opaquely between them. One
// thickness is used per axis: width 108 and fl 4 put the right corner at 104 and stretch the top
// border from 4 over 100 pixels.
void Draw_frame(Ui_object* o) {
  const Frame_ids& f = o->frame;
  const int32_t fl = o->frame_left, ft = o->frame_top, w = o->width, h = o->height;
  gdi::Dc* dc = o->window_dc;
  bitmap_pkg::Draw_over_background(dc, f[CORNER_LT], 0, 0, o->x, o->y);
  bitmap_pkg::Draw_over_background(dc, f[CORNER_RT], w - fl, 0, o->x, o->y);
  bitmap_pkg::Draw_over_background(dc, f[CORNER_LB], 0, h - ft, o->x, o->y);
  bitmap_pkg::Draw_over_background(dc, f[CORNER_RB], w - fl, h - ft, o->x, o->y);
  bitmap_pkg::Stretch_horizontal(dc, f[BORDER_T], fl, 0, w - 2 * fl);
  bitmap_pkg::Stretch_horizontal(dc, f[BORDER_B], fl, h - ft, w - 2 * fl);
  bitmap_pkg::Stretch_vertical(dc, f[BORDER_L], 0, ft, h - 2 * ft);
  bitmap_pkg::Stretch_vertical(dc, f[BORDER_R], w - fl, ft, h - 2 * ft);
}

// The content is drawn before the frame, so the frame covers the content's edges. A display only
// copies its memory bitmap.
void Draw_object(Ui_object* o) {
  switch (o->kind) {
    case FADER:
      Draw_fader(o);
      break;
    case BUTTON:
      Draw_button(o);
      break;
    case TEXT:
      Draw_text(o);
      break;
    case DISPLAY:
      Refresh(o);
      break;
  }
  // Any kind with framed set gets its frame drawn on every redraw.
  if (o->framed) {
    Draw_frame(o);
  }
}

// The window starts at o->x, o->y, which creation leaves at their defaults; Resize_objects later
// moves every window to its x, y, width and height.
void Create_Window(Ui_object* o) {
  o->window = window::Create_window(CLASS_NAME, "",
                                    window::WS_CHILD | window::WS_VISIBLE | window::WS_CLIPSIBLINGS,
                                    o->x, o->y, o->width, o->height, parent_window);
  // The object is not yet in the list, so it is deleted before the error is reported, with its id
  // saved first.
  if (o->window == nullptr) {
    const Object_id id = o->id;
    delete o;
    utils_pkg::Fatal_windows_error(id, "Objects_pkg.Create_Window");
  }
  window::Set_id(o->window, o->id);
  // The window's DC is kept for the object's life; Reset_for_tests releases it.
  o->window_dc = gdi::Get_dc(o->window);
}

// A window that loses the capture must not take it from the window that now has
// it: release only a capture this window still holds.
void Release_own_capture(const Ui_object* o) {
  if (window::Get_capture() == o->window) {
    window::Release_capture();
  }
}

void Send_parent(uint32_t msg, Object_id id, intptr_t q) {
  // Synchronous: the parent handles the message before this returns. The object id travels as the
  // first parameter.
  window::Send_message(parent_window, msg, id, q);
}

// A drag's step: the cursor to a place on the track (clamped), the value from
// that place, drawn, and the parent told.
void Drag_cursor_to(Ui_object* o, int32_t along) {
  auto& f = o->fader;
  const Axis a = Axis_of(*o);
  // A track with no room pins the cursor at start.
  const int32_t p = a.Span() > 0 ? Clamp(along, a.start, a.Last()) : a.start;
  (f.horizontal ? f.cursor_x : f.cursor_y) = p;
  f.value = Value_at(*o, p);
  Draw_fader(o);
  Send_parent(UI_FADER_MOVED, o->id, 0);
}

// mx and my are in the fader window's coordinates and are hit-tested against cursor_x and
// cursor_y, edges included.
void Fader_message(Ui_object* o, uint32_t msg, int32_t mx, int32_t my) {
  auto& f = o->fader;
  switch (msg) {
    case WM_MOUSEMOVE:
      if (f.state == FADER_ON) {
        Drag_cursor_to(o, (f.horizontal ? mx : my) - f.grab_offset);
      }
      break;
    case WM_LBUTTONDOWN:
      // A disabled fader takes no drag: its value means nothing to the window
      // (the history lift while live) and the drag would show it enabled.
      if (f.state != FADER_INVAL && f.cursor_x <= mx && mx <= f.cursor_x + f.cursor_width &&
          f.cursor_y <= my && my <= f.cursor_y + f.cursor_height) {
        f.state = FADER_ON;
        window::Set_capture(o->window);
        // Keeps the grabbed point under the mouse: cursor at 20 and a press at 23 give offset 3,
        // so a move to 30 drags the cursor to 27.
        f.grab_offset = (f.horizontal ? mx : my) - Position(*o);
        Draw_fader(o);
      }
      break;
    case WM_LBUTTONUP:
      // Also a fader disabled during its drag lets the mouse go.
      Release_own_capture(o);
      if (f.state == FADER_ON) {
        f.state = FADER_OFF;
        Draw_fader(o);
      }
      break;
    case WM_CAPTURECHANGED:
      // Only a drag ends here: a disabled fader keeps its disabled look.
      if (f.state == FADER_ON) {
        Release_own_capture(o);
        f.state = FADER_OFF;
        Draw_fader(o);
      }
      break;
    default:
      break;
  }
}

// Hover takes the capture and shows BUT_ON, a press shows BUT_CLIC, leaving gives BUT_OFF and
// releases, and a release reports UI_BUTTON_CLICKED. Inside includes the right and bottom edges.
void Button_message(Ui_object* o, uint32_t msg, int32_t mx, int32_t my) {
  auto& b = o->button;
  const bool inside = 0 <= mx && mx <= o->width && 0 <= my && my <= o->height;
  switch (msg) {
    case WM_MOUSEMOVE:
      if (b.state == BUT_OFF && !inside) {
        // A button keeps the capture after its click; the first move away must
        // let it go, or the next click elsewhere would still come here.
        Release_own_capture(o);
      } else if (b.state == BUT_OFF) {
        window::Set_capture(o->window);
        b.state = BUT_ON;
        Draw_button(o);
      } else if ((b.state == BUT_ON || b.state == BUT_CLIC) && !inside) {
        Release_own_capture(o);
        b.state = BUT_OFF;
        Draw_button(o);
      }
      break;
    case WM_LBUTTONDOWN:
      // A disabled button keeps BUT_INVAL but is still redrawn.
      if (b.state != BUT_INVAL) {
        b.state = BUT_CLIC;
      }
      Draw_button(o);
      break;
    case WM_LBUTTONUP:
      // A release sends UI_BUTTON_CLICKED whenever the button is enabled, whether the press began
      // on it or not.
      if (b.state != BUT_INVAL) {
        b.state = BUT_OFF;
        Draw_button(o);
        Send_parent(UI_BUTTON_CLICKED, o->id, 0);
      }
      break;
    case WM_CAPTURECHANGED:
      if (b.state == BUT_ON) {
        Release_own_capture(o);
      }
      // Also a button disabled while it held the capture comes back as BUT_OFF.
      b.state = BUT_OFF;
      Draw_button(o);
      break;
    default:
      break;
  }
}

// Only the SCORE_ID display follows the mouse: it holds the capture while the pointer is inside,
// and on leaving it releases and tells the parent WM_LBUTTONUP with a 0 position. Presses and
// releases go to the parent with q unchanged.
void Display_message(Ui_object* o, uint32_t msg, uintptr_t keys, intptr_t q, int32_t mx,
                     int32_t my) {
  switch (msg) {
    case WM_MOUSEMOVE:
      if (o->id == common_types::SCORE_ID) {
        if (0 <= mx && mx <= o->width && 0 <= my && my <= o->height) {
          window::Set_capture(o->window);
        } else {
          Release_own_capture(o);
          Send_parent(WM_LBUTTONUP, o->id, 0);
        }
      }
      break;
    case WM_LBUTTONDOWN:
      Send_parent(msg, o->id, q);
      break;
    case WM_LBUTTONUP:
      // A release with Shift held is reported as UI_SHIFT_RELEASED instead of WM_LBUTTONUP.
      Send_parent((keys & messages::MK_SHIFT) ? common_types::UI_SHIFT_RELEASED : msg, o->id, q);
      break;
    default:
      break;
  }
}

}  // namespace

// Must come before any creation, since every window is created under this parent.
void Set_parent_window(window::Window* parent) {
  parent_window = parent;
}

// Registers CLASS_NAME with Objects_proc; every Create_* needs it. On failure it shows the system
// error code and throws Fatal_error.
void Create_objects_class() {
  if (!window::Register_class(CLASS_NAME, Objects_proc)) {
    utils_pkg::Message_box(
        intl_en::CAPTION_CLASS,
        "Error creating class Objects, code=" + conversions::Image(system_pkg::Get_last_error()));
    throw common_types::Fatal_error("objects_pkg:Create_objects_class");
  }
}

// The sizes given are the content; the window is larger by the frame. The object joins the list
// before its memory DC and bitmap exist, so a failure there leaves it listed. The memory bitmap
// starts filled with the background brush, when there is one.
Ui_object* Create_display(Object_id id, bool framed, const Frame_ids& frame, int32_t content_width,
                          int32_t content_height, gdi::Brush* background, bool resizable,
                          gdi::Font* font) {
  Ui_object* o = New_object(DISPLAY, id);
  o->framed = framed;
  o->frame = frame;
  o->content_width = content_width;
  o->content_height = content_height;
  o->background = background;
  o->resizable = resizable;
  Total_from_content(o);
  Create_Window(o);
  Append(o);
  o->memory_dc = gdi::Create_compatible_dc(o->window_dc);
  if (o->memory_dc == nullptr) {
    utils_pkg::Fatal_windows_error(id, "Objects_pkg.Create_display: CreateCompatibleDC");
  }
  o->bitmap = gdi::Create_compatible_bitmap(o->window_dc, content_width, content_height);
  if (o->bitmap == nullptr) {
    utils_pkg::Fatal_windows_error(id, "Objects_pkg.Create_display: CreateCompatibleBitmap");
  }
  gdi::Select_object(o->memory_dc, o->bitmap);
  if (font != nullptr) {
    gdi::Select_object(o->memory_dc, font);
  }
  if (background != nullptr) {
    gdi::Fill_rect(o->memory_dc, {0, 0, content_width + 1, content_height + 1}, background);
  }
  return o;
}

// The buffer gets capacity spaces, with a negative capacity giving 0, and that capacity caps every
// later Set_text. Text is drawn transparently, so Draw_text's fill or background copy is what
// stands behind it.
Ui_object* Create_text(Object_id id, bool framed, const Frame_ids& frame, int32_t content_width,
                       int32_t content_height, int32_t capacity, gdi::Font* font,
                       gdi::Color text_colour, gdi::Brush* background, Alignment alignment) {
  Ui_object* o = New_object(TEXT, id);
  o->framed = framed;
  o->frame = frame;
  o->content_width = content_width;
  o->content_height = content_height;
  o->text.buffer.assign(static_cast<size_t>(std::max(capacity, 0)), ' ');
  o->text.alignment = alignment;
  o->font = font;
  o->text_colour = text_colour;
  o->background = background;
  Total_from_content(o);
  Create_Window(o);
  Append(o);
  gdi::Set_bk_mode(o->window_dc, gdi::TRANSPARENT);
  if (font != nullptr) {
    gdi::Select_object(o->window_dc, font);
  }
  if (background != nullptr) {
    gdi::Select_object(o->window_dc, background);
  }
  gdi::Set_text_color(o->window_dc, text_colour);
  return o;
}

// label_x and label_y shift the button-sized label rectangle; see Place_label.
Ui_object* Create_button(Object_id id, const Face_ids& faces, const std::string& label,
                         gdi::Font* font, gdi::Color text_colour, int32_t label_x,
                         int32_t label_y) {
  Ui_object* o = New_object(BUTTON, id);
  o->button.face = faces;
  o->button.label = label;
  o->font = font;
  o->text_colour = text_colour;
  Size_button(o);
  Place_label(o, label_x, label_y);
  Create_Window(o);
  Append(o);
  gdi::Set_bk_mode(o->window_dc, gdi::TRANSPARENT);
  if (font != nullptr) {
    gdi::Select_object(o->window_dc, font);
  }
  gdi::Set_text_color(o->window_dc, text_colour);
  return o;
}

// No font or text colour is set; the icon's place is centred on the face and then shifted by
// icon_x and icon_y.
Ui_object* Create_icon_button(Object_id id, const Face_ids& faces, uint8_t icon, int32_t icon_x,
                              int32_t icon_y) {
  Ui_object* o = New_object(BUTTON, id);
  o->button.face = faces;
  o->button.icon = icon;
  Size_button(o);
  Place_label(o, icon_x, icon_y);
  Create_Window(o);
  Append(o);
  return o;
}

// The value starts at minimum, and the cursor is placed from it before the window exists. The
// pixel buffer is a section of the content size, which Blend_picture treats as bottom-up.
Ui_object* Create_fader(Object_id id, bool horizontal, bool resizable, uint8_t start_cap,
                        uint8_t middle, uint8_t end_cap, const std::array<uint8_t, 3>& cursor,
                        int32_t minimum, int32_t maximum, int32_t start_margin,
                        int32_t end_margin) {
  Ui_object* o = New_object(FADER, id);
  auto& f = o->fader;
  o->resizable = resizable;
  f.horizontal = horizontal;
  f.start_cap = start_cap;
  f.middle = middle;
  f.end_cap = end_cap;
  f.cursor = cursor;
  f.minimum = minimum;
  f.maximum = maximum;
  f.value = minimum;
  f.start_margin = start_margin;
  f.end_margin = end_margin;
  Size_fader(o);
  Place_cursor(o);
  Create_Window(o);
  Append(o);
  o->memory_dc = gdi::Create_compatible_dc(o->window_dc);
  if (o->memory_dc == nullptr) {
    utils_pkg::Fatal_windows_error(id, "Objects_pkg.Create_fader: CreateCompatibleDC");
  }
  o->bitmap = gdi::Create_dib_section(o->content_width, o->content_height);
  if (o->bitmap == nullptr) {
    utils_pkg::Fatal_windows_error(id, "Objects_pkg.Create_fader: CreateDIBSection");
  }
  o->pixels = o->bitmap->Bits();
  gdi::Select_object(o->memory_dc, o->bitmap);
  return o;
}

// Linear search; the first object with that id, or nullptr.
Ui_object* Get_object(Object_id id) {
  for (Ui_object* o = head; o != nullptr; o = o->next) {
    if (o->id == id) {
      return o;
    }
  }
  return nullptr;
}

// Called for every message Objects_proc receives.
Ui_object* Object_of_window(window::Window* window) {
  for (Ui_object* o = head; o != nullptr; o = o->next) {
    if (o->window == window) {
      return o;
    }
  }
  return nullptr;
}

// Text longer than the capacity is cut: capacity 10 keeps the first 10 bytes of a 14-byte text.
// Bytes after length stay in the buffer but are not drawn. The object is drawn at once.
void Set_text(Object_id id, const std::string& text) {
  Ui_object* o = Object_of_kind(id, TEXT, "Set_text");
  const size_t count = std::min(o->text.buffer.size(), text.size());
  o->text.buffer.replace(0, count, text, 0, count);
  o->text.length = static_cast<int32_t>(count);
  Draw_text(o);
}

// Only sets the flag; it takes effect at the next draw.
void Set_ellipsis(Object_id id) {
  Object_of_kind(id, TEXT, "Set_ellipsis")->text.ellipsis = true;
}

// Returns the text unchanged when it fits. Otherwise each shorter byte length is tried from the
// longest down, never cutting a UTF-8 sequence, with trailing spaces dropped and "..." added; the
// first that fits wins, e.g. a cut at "Hello " gives "Hello...". If none fits, "..." alone or an
// empty string.
std::string Fit_text(gdi::Font* font, std::string_view text, int32_t width) {
  static constexpr std::string_view ELLIPSIS = "...";
  if (gdi::Font_text_extent(font, text).cx <= width) {
    return std::string(text);
  }
  std::string fitted;
  for (size_t end = text.size(); end > 0; --end) {
    // Whole characters only: never end inside a UTF-8 sequence.
    if (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      continue;
    }
    std::string_view head = text.substr(0, end);
    while (!head.empty() && head.back() == ' ') {
      head.remove_suffix(1);
    }
    fitted.assign(head);
    fitted += ELLIPSIS;
    if (gdi::Font_text_extent(font, fitted).cx <= width) {
      return fitted;
    }
  }
  return gdi::Font_text_extent(font, ELLIPSIS).cx <= width ? std::string(ELLIPSIS) : std::string();
}

// Clamps, moves the cursor and draws, but sends no UI_FADER_MOVED, unlike a drag.
void Set_value(Object_id id, int32_t value) {
  Ui_object* o = Object_of_kind(id, FADER, "Set_value");
  o->fader.value = Clamp(value, o->fader.minimum, o->fader.maximum);
  Place_cursor(o);
  Draw_fader(o);
}

int32_t Get_value(Object_id id) {
  return Object_of_kind(id, FADER, "Get_value")->fader.value;
}

// The value is clamped into the new range and the cursor placed, but nothing is drawn.
void Set_range(Object_id id, int32_t minimum, int32_t maximum) {
  Ui_object* o = Object_of_kind(id, FADER, "Set_range");
  o->fader.minimum = minimum;
  o->fader.maximum = maximum;
  o->fader.value = Clamp(o->fader.value, minimum, maximum);
  Place_cursor(o);
}

// Any id without an object throws; texts and displays are left as they are. A fader or button
// comes back to its OFF state even mid-drag or hovered.
void Enable(Object_id id) {
  Ui_object* o = Get_object(id);
  if (o == nullptr) {
    Programming_error("Enable");
  }
  if (o->kind == FADER) {
    o->fader.state = FADER_OFF;
    Draw_fader(o);
  } else if (o->kind == BUTTON) {
    o->button.state = BUT_OFF;
    Draw_button(o);
  }
}

void Disable(Object_id id) {
  Ui_object* o = Get_object(id);
  if (o == nullptr) {
    Programming_error("Disable");
  }
  if (o->kind == FADER) {
    o->fader.state = FADER_INVAL;
    Draw_fader(o);
  } else if (o->kind == BUTTON) {
    // A hovered button holds the capture until the pointer leaves it, which a
    // disabled button no longer notices: it lets the capture go now, or every
    // later click of the window would come to it and be ignored (a key that
    // disables the button under a resting pointer). The capture's end makes
    // the face BUT_OFF, so the disabled face is set after it.
    Release_own_capture(o);
    o->button.state = BUT_INVAL;
    Draw_button(o);
  }
}

// Buttons only; any other kind throws.
bool Is_enabled(Object_id id) {
  return Object_of_kind(id, BUTTON, "Is_enabled")->button.state != BUT_INVAL;
}

// Moves the cursor by pixels along the axis exactly as a mouse drag does, with clamping, value,
// redraw and UI_FADER_MOVED. A disabled fader is left alone and false is returned. The state is
// not changed.
bool Drag_fader(Object_id id, int32_t pixels) {
  Ui_object* o = Object_of_kind(id, FADER, "Drag_fader");
  if (o->fader.state == FADER_INVAL) {
    return false;
  }
  Drag_cursor_to(o, Position(*o) + pixels);
  return true;
}

// Any id without an object throws.
void Redraw_object(Object_id id) {
  Ui_object* o = Get_object(id);
  if (o == nullptr) {
    Programming_error("Redraw_object");
  }
  Draw_object(o);
}

// Copies whatever the memory bitmap holds to the window at the frame offset; nothing when there is
// no memory DC.
void Refresh(Ui_object* o) {
  if (o->memory_dc != nullptr) {
    gdi::Bit_blt(o->window_dc, o->frame_left, o->frame_top, o->content_width, o->content_height,
                 o->memory_dc, 0, 0);
  }
}

// Every window is moved and repainted at its x, y, width and height. Only resizable objects get a
// new content size, and faders and displays a new buffer of it; the old bitmap comes back from
// Select_object and is deleted. Cap lengths are kept from creation.
void Resize_objects() {
  for (Ui_object* o = head; o != nullptr; o = o->next) {
    window::Move_window(o->window, o->x, o->y, o->width, o->height, true);
    if (!o->resizable) {
      continue;
    }
    Content_from_total(o);
    if (o->kind == FADER) {
      gdi::Bitmap* bitmap = gdi::Create_dib_section(o->content_width, o->content_height);
      if (bitmap == nullptr) {
        utils_pkg::Fatal_windows_error(o->id, "Objects_pkg.Resize_fader: CreateDIBSection");
      }
      gdi::Delete_object(gdi::Select_object(o->memory_dc, bitmap));
      o->bitmap = bitmap;
      o->pixels = bitmap->Bits();
      // The track's length changed: the cursor goes where the value puts it
      // now (the repaint that the move asked for draws it there).
      Place_cursor(o);
    } else if (o->kind == DISPLAY) {
      gdi::Bitmap* bitmap =
          gdi::Create_compatible_bitmap(o->window_dc, o->content_width, o->content_height);
      if (bitmap == nullptr) {
        continue;  // keeps the previous bitmap; Refresh copies what it holds
      }
      gdi::Delete_object(gdi::Select_object(o->memory_dc, bitmap));
      o->bitmap = bitmap;
      if (o->background != nullptr) {
        gdi::Fill_rect(o->memory_dc, {0, 0, o->content_width + 1, o->content_height + 1},
                       o->background);
      }
    }
  }
}

// Maximum maps to start and minimum to Last. Example: range 0..100, value 25, start 5, Last 39
// (Span 34): offset 75 * 34 / 100 = 25, place 30. An empty range or track gives start.
int32_t Cursor_position(const Ui_object& o) {
  const auto& f = o.fader;
  const Axis a = Axis_of(o);
  if (f.maximum == f.minimum || a.Span() <= 0) {
    return a.start;
  }
  const int64_t offset =
      (int64_t{f.maximum} - f.value) * a.Span() / (int64_t{f.maximum} - f.minimum);
  return static_cast<int32_t>(std::clamp<int64_t>(a.start + offset, a.start, a.Last()));
}

// The place is not clamped here; Drag_cursor_to clamps before calling. Vertical example: range
// 0..100, start 5, Span 34, place 30: step 100 * 25 / 34 = 73, value 100 - 73 = 27. Horizontal
// gives minimum + step. An empty range or track gives minimum.
int32_t Value_at(const Ui_object& o, int32_t position) {
  const auto& f = o.fader;
  const Axis a = Axis_of(o);
  if (f.maximum == f.minimum || a.Span() <= 0) {
    return f.minimum;
  }
  const int64_t step = (int64_t{f.maximum} - f.minimum) * (position - a.start) / a.Span();
  return static_cast<int32_t>(f.horizontal ? f.minimum + step : f.maximum - step);
}

// Windows with no object get default handling. Paint and erase redraw the whole object, and mouse
// messages go to the kind's handler. Any exception is logged, a fatal-error box is shown and 0 is
// returned.
intptr_t Objects_proc(window::Window* window, uint32_t msg, uintptr_t p, intptr_t q) {
  try {
    Ui_object* o = Object_of_window(window);
    if (o == nullptr) {
      return window::Default_proc(window, msg, p, q);
    }
    const int32_t mx = messages::Point_x(q), my = messages::Point_y(q);
    switch (msg) {
      case WM_PAINT:
      case WM_ERASEBKGND: {
        gdi::Paint_struct ps;
        gdi::Begin_paint(window, &ps);
        Draw_object(o);
        gdi::End_paint(window, &ps);
        // Because paint and erase share this case, the parent hears UI_COUNTER_PAINTED after both.
        if (o->id == common_types::COMPTEUR_ID) {
          Send_parent(UI_COUNTER_PAINTED, o->id, 0);
        }
        return 0;
      }
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_CAPTURECHANGED:
        switch (o->kind) {
          case FADER:
            Fader_message(o, msg, mx, my);
            break;
          case BUTTON:
            Button_message(o, msg, mx, my);
            break;
          case DISPLAY:
            Display_message(o, msg, p, q, mx, my);
            break;
          case TEXT:
            break;
        }
        return 0;
      default:
        return window::Default_proc(window, msg, p, q);
    }
  } catch (const std::exception& error) {
    logfile::Log_line(named_error::Describe(error));
  } catch (...) {
    logfile::Log_line(named_error::Describe_unknown());
  }
  utils_pkg::Message_box(intl_en::CAPTION_ERROR, intl_en::FATAL_TEXT);
  return 0;
}

// Deletes every object with its DCs and bitmap and releases a window DC only while its window
// still exists; windows themselves are not destroyed, and the class stays registered.
void Reset_for_tests() {
  while (head != nullptr) {
    Ui_object* next = head->next;
    if (window::Is_window(head->window)) {
      gdi::Release_dc(head->window, head->window_dc);
    }
    gdi::Delete_dc(head->memory_dc);
    gdi::Delete_object(head->bitmap);
    delete head;
    head = next;
  }
  tail = nullptr;
  parent_window = nullptr;
}

}  // namespace objects_pkg
