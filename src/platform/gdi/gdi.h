// The graphics layer: 32-bit BGRA bitmaps (device-independent sections, top-down
// or bottom-up), device contexts (memory DCs with one selected bitmap, window DCs
// over the window system's surfaces), solid brushes, solid pens of width 1 and 3,
// fonts by face, cell height and weight, text colour and background, and the
// drawing operations the program uses.
//
// Coordinates are integer pixels with y growing downwards, whatever the memory
// order of the selected bitmap. Rectangles exclude their right and bottom edges.
// Every operation is a deterministic software rasteriser: the same calls always
// give the same pixels. Drawing writes opaque pixels (alpha 255); copies move all
// four bytes of each pixel unchanged.
//
// Texts are 8-bit: a valid UTF-8 sequence is read as UTF-8, any other byte as
// Windows-1252.
//
// Threads: a DC and the objects selected into it are used by one thread at a time;
// window DCs only on the UI thread. Objects are owned by their creator and freed
// with Delete_object / Delete_dc (nullptr is accepted and ignored).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/text_codec.h"
#include "platform/window/window.h"

namespace gdi {

using window::Rect;

// Colours are 0x00BBGGRR.
using Color = uint32_t;
constexpr Color RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}
constexpr uint8_t Get_r(Color c) {
  return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t Get_g(Color c) {
  return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t Get_b(Color c) {
  return static_cast<uint8_t>((c >> 16) & 0xFF);
}
// A colour as an opaque pixel (0xAARRGGBB, B G R A bytes in memory) and back.
constexpr uint32_t Pixel_of(Color c) {
  return 0xFF000000u | (static_cast<uint32_t>(Get_r(c)) << 16) |
         (static_cast<uint32_t>(Get_g(c)) << 8) | Get_b(c);
}
constexpr Color Color_of(uint32_t pixel) {
  return RGB(static_cast<uint8_t>((pixel >> 16) & 0xFF), static_cast<uint8_t>((pixel >> 8) & 0xFF),
             static_cast<uint8_t>(pixel & 0xFF));
}

// ---------------------------------------------------------------------------
// Bitmaps: device-independent sections with direct pixel access.

class Bitmap {
 public:
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Bottom_up() const { return bottom_up_; }
  // The pixel memory in the section's own order: for a bottom-up section the
  // first width pixels are the bottom row (as in a BMP file). Rows are exactly
  // width pixels (4 bytes each), without padding.
  uint32_t* Bits() { return pixels_.get(); }
  const uint32_t* Bits() const { return pixels_.get(); }
  size_t Byte_size() const { return static_cast<size_t>(width_) * height_ * 4; }
  // Row y counted from the top (0 .. height - 1).
  uint32_t* Row(int32_t y) {
    return pixels_.get() + static_cast<size_t>(bottom_up_ ? height_ - 1 - y : y) * width_;
  }
  const uint32_t* Row(int32_t y) const {
    return pixels_.get() + static_cast<size_t>(bottom_up_ ? height_ - 1 - y : y) * width_;
  }
  uint32_t At(int32_t x, int32_t y) const { return Row(y)[x]; }

 private:
  friend struct Bitmap_access;  // the implementation's door
  Bitmap() = default;
  ~Bitmap() = default;
  int32_t width_ = 0, height_ = 0;
  bool bottom_up_ = false;
  std::unique_ptr<uint32_t[]> pixels_;
  struct Dc* selected_in_ = nullptr;
};

// Largest width or height accepted for a section.
inline constexpr int32_t MAX_BITMAP_SIDE = 16384;

// A 32-bit section, as a 40-byte info header describes it: height > 0 is a
// bottom-up section, height < 0 a top-down one of -height rows. All pixels are 0.
// nullptr when a side is 0 or beyond MAX_BITMAP_SIDE.
Bitmap* Create_dib_section(int32_t width, int32_t height);
// A top-down section (what the original platform calls a bitmap compatible with
// the screen). The dc argument is accepted for the vocabulary and may be nullptr.
Bitmap* Create_compatible_bitmap(struct Dc* dc, int32_t width, int32_t height);

// ---------------------------------------------------------------------------
// Brushes, pens, fonts.

struct Brush {
  Color color;
};
struct Pen {
  Color color;
  int32_t width;  // 1 or 3 pixels
};
Brush* Create_solid_brush(Color color);
// Widths other than 1 and 3 are drawn as 1 (0 too, as a cosmetic pen) or 3 (more).
Pen* Create_pen(int32_t width, Color color);

inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_BOLD = 700;

class Font;  // opaque: a resolved face at a pixel size, with its glyph cache
// A font by face name, height in pixels and weight (FW_NORMAL, FW_BOLD; >= 600 is
// bold). height > 0 asks for that cell height (ascent + descent); height < 0 asks
// for a character height (em size) of -height; 0 means 16. "Times" resolves to a
// metric-compatible serif, "MS Shell Dlg" to a sans; other names through
// fontconfig. nullptr only when no usable font file exists at all.
Font* Create_font(int32_t height, int32_t weight, std::string_view face);
// Pixels of a size given in points, at 96 dots per inch, rounded: the em
// height of a dialog font (pass it negated to Create_font).
int32_t Points_to_cell_height(int32_t points);

struct Text_metrics {
  int32_t height = 0;            // cell height = ascent + descent
  int32_t ascent = 0;            // from the cell top to the baseline
  int32_t descent = 0;           // from the baseline to the cell bottom
  int32_t internal_leading = 0;  // height - em size
  int32_t ave_char_width = 0;    // width of "x"-sized letters, used for dialog units
  int32_t max_char_width = 0;
};

struct Size {
  int32_t cx = 0, cy = 0;
};
struct Point {
  int32_t x = 0, y = 0;
};

// ---------------------------------------------------------------------------
// Device contexts.

struct Dc;  // opaque

// A memory DC with nothing drawable selected until a bitmap is. The argument is
// accepted for the vocabulary and may be nullptr.
Dc* Create_compatible_dc(Dc* dc);
// The window's own DC, for drawing on its client area: the same DC on every call
// for one window, so its state (objects, colours, position) persists; it is
// freed with the window (Delete_dc refuses it). Drawing is clipped to the visible
// part of the client area and shows at once. nullptr when the window does not
// exist.
Dc* Get_dc(window::Window* window);
// Accepted for the vocabulary: an own DC stays until its window goes.
void Release_dc(window::Window* window, Dc* dc);
bool Delete_dc(Dc* dc);

// Painting in WM_PAINT: the window's own DC when it has one (Get_dc was called),
// else a DC for this paint only; either way clipped to the invalid part of the
// client area until End_paint.
struct Paint_struct {
  Dc* dc = nullptr;
  Rect paint;  // the invalid rectangle, client coordinates
  window::Paint_target target;
  bool own = false;  // dc is the window's own DC
};
Dc* Begin_paint(window::Window* window, Paint_struct* ps);
void End_paint(window::Window* window, Paint_struct* ps);

// Selection returns the previously selected object of that kind. A new memory DC
// holds no bitmap; every DC starts with a white brush, a black 1-pixel pen and a
// default sans font of cell height 16. Selecting nullptr selects nothing and
// returns nullptr. A bitmap is selected in at most one DC at a time: selecting it
// elsewhere fails (nullptr).
Bitmap* Select_object(Dc* dc, Bitmap* bitmap);
Brush* Select_object(Dc* dc, Brush* brush);
Pen* Select_object(Dc* dc, Pen* pen);
Font* Select_object(Dc* dc, Font* font);
Bitmap* Get_current_bitmap(Dc* dc);

// Deleting an object that is selected in a DC deselects it first (the DC then
// falls back to its default for pens, brushes and fonts).
bool Delete_object(Bitmap* bitmap);
bool Delete_object(Brush* brush);
bool Delete_object(Pen* pen);
bool Delete_object(Font* font);

// Text state.
enum Bk_mode : int32_t { TRANSPARENT = 1, OPAQUE = 2 };
Color Set_text_color(Dc* dc, Color color);  // returns the previous one; default black
Color Set_bk_color(Dc* dc, Color color);    // default white
int32_t Set_bk_mode(Dc* dc, int32_t mode);  // default OPAQUE

// Drawing surface size (selected bitmap, or the window's client area).
Size Get_dc_size(Dc* dc);

// Fills left <= x < right, top <= y < bottom with the brush.
bool Fill_rect(Dc* dc, const Rect& rect, const Brush* brush);
// Current position: Move_to sets it (previous one in *previous when given).
// Line_to draws with the selected pen from the position to (x, y) and moves the
// position there. A 1-pixel pen draws every pixel of the Bresenham line except the
// end point; a 3-pixel pen draws a 3 x 3 square centred on every point of that
// line, end point included.
bool Move_to(Dc* dc, int32_t x, int32_t y, Point* previous = nullptr);
bool Line_to(Dc* dc, int32_t x, int32_t y);
uint32_t Get_pixel(Dc* dc, int32_t x, int32_t y);  // 0xAARRGGBB; 0 outside
bool Set_pixel(Dc* dc, int32_t x, int32_t y, Color color);

// Writes the text with its cell's top-left corner at (x, y), in the selected font
// and text colour; in OPAQUE mode the cell behind the text is first filled with
// the background colour. Glyphs are anti-aliased and blended in the text colour.
bool Text_out(Dc* dc, int32_t x, int32_t y, std::string_view text);

// Draw_text flags.
inline constexpr uint32_t DT_LEFT = 0x0000;
inline constexpr uint32_t DT_CENTER = 0x0001;
inline constexpr uint32_t DT_RIGHT = 0x0002;
inline constexpr uint32_t DT_VCENTER = 0x0004;  // only with DT_SINGLELINE
inline constexpr uint32_t DT_BOTTOM = 0x0008;   // only with DT_SINGLELINE
inline constexpr uint32_t DT_SINGLELINE = 0x0020;
inline constexpr uint32_t DT_NOCLIP = 0x0100;
inline constexpr uint32_t DT_CALCRECT = 0x0400;  // measures into *rect, draws nothing
// Draws the text in the rectangle, clipped to it (unless DT_NOCLIP). Without
// DT_SINGLELINE, line feeds and carriage returns (a pair of different ones counts
// once) start new lines from the top. Returns the height of the drawn text, or,
// with DT_VCENTER or DT_BOTTOM, the offset from rect.top to its bottom; 0 on
// failure.
int32_t Draw_text(Dc* dc, std::string_view text, Rect* rect, uint32_t flags);

bool Get_text_metrics(Dc* dc, Text_metrics* metrics);
// Width of the text in the selected font (integer advances, no kerning) and the
// cell height.
Size Get_text_extent(Dc* dc, std::string_view text);
Text_metrics Font_metrics(const Font* font);
Size Font_text_extent(const Font* font, std::string_view text);

// Plain copy of a width x height block from src at (sx, sy) to dst at (x, y).
// Parts outside either surface are left out. False when a DC has no drawable.
bool Bit_blt(Dc* dst, int32_t x, int32_t y, int32_t width, int32_t height, Dc* src, int32_t sx,
             int32_t sy);
// Stretched copy of the src block (sw x sh) onto the dst block (w x h): each
// destination pixel takes the source pixel under its centre (nearest neighbour,
// no blending). False when a size is not positive or a DC has no drawable.
bool Stretch_blt(Dc* dst, int32_t x, int32_t y, int32_t width, int32_t height, Dc* src, int32_t sx,
                 int32_t sy, int32_t sw, int32_t sh);

// ---------------------------------------------------------------------------
// Texts.

// Decode_text, To_utf16, To_utf8 and From_utf16: platform/gdi/text_codec.h.

}  // namespace gdi
