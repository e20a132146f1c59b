// Skin pictures: reading 32-bit BMP files, the bitmap store keyed by skin bitmap
// id (resources_pkg::Bitmap_Id), and the drawing operations the skinned objects
// are composed with (alpha blending, drawing over the main window's background,
// icons over button faces, stretched borders, plain copies).
//
// Pixels are 32-bit values 0xAARRGGBB (bytes blue, green, red, alpha) with
// straight alpha: 255 opaque, 0 transparent. Stored pictures keep the file's
// bottom-up row order.
//
// UI thread only. Stored bitmaps are read-only and live until Free_bitmaps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/resources_pkg.h"
#include "platform/gdi/gdi.h"

namespace bitmap_pkg {

using resources_pkg::Bitmap_header;

struct Bitmap_node {
  Bitmap_header header;           // width and height are read from here
  gdi::Bitmap* bitmap = nullptr;  // bottom-up section; nullptr for a 0-pixel picture
  uint8_t id = 0;
  uint32_t* pixels = nullptr;  // the section's memory, rows bottom-up
  Bitmap_node* next = nullptr;
};

// The memory DC holding the main window's background image. Created and owned by
// the main window; Build_background fills it. Parts that composite over the
// background read from it. nullptr until the main window sets it.
extern gdi::Dc* Background_dc;

// Reads and checks a 32-bit BMP file and stores it under id. On a missing or bad
// file, shows the box "Error during software initialization" with the reason and
// the file name, and throws byte_io::File_error. A file shorter than its 54
// header bytes throws byte_io::File_error without a box.
void Read_bmp(const std::string& name, uint8_t id);

// Stores a copy of width x height pixels (bottom-up) under id, in front of the
// store: a later picture hides an earlier one with the same id.
void Store_bitmap(uint8_t id, const Bitmap_header& header, const uint32_t* pixels);
// Stores the built-in image of that name (resources_pkg) under id; a name
// without an image stores a 0 x 0 picture.
void Store_resource_bitmap(std::string_view name, uint8_t id);
// The newest picture with that id, or nullptr.
const Bitmap_node* Find_bitmap(uint8_t id);
// Size of the newest picture with that id; 0 when there is none.
int32_t Bitmap_width(uint8_t id);
int32_t Bitmap_height(uint8_t id);
// Deletes every stored picture.
void Free_bitmaps();

// Alpha-blends a source buffer into a destination buffer, both bottom-up. (x, y)
// is where the source's bottom-left pixel goes, counted from the destination's
// bottom-left pixel; nothing happens when it lies outside the destination or a
// buffer is missing. The source is clipped at the destination's right and top.
// Alpha 255 copies blue, green and red, 0 leaves the destination, otherwise
// (a * src + (255 - a) * dst) / 255 per channel. The destination alpha is kept.
void Blend_into(const uint32_t* src, int32_t src_width, int32_t src_height, uint32_t* dst,
                int32_t dst_width, int32_t dst_height, int32_t x, int32_t y);
// One pixel of that rule.
constexpr uint32_t Blend_pixel(uint32_t src, uint32_t dst) {
  const uint32_t a = src >> 24;
  if (a == 255) {
    return (dst & 0xFF000000u) | (src & 0x00FFFFFFu);
  }
  if (a == 0) {
    return dst;
  }
  uint32_t out = dst & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= ((a * s + (255 - a) * d) / 255) << shift;
  }
  return out;
}

// Draws the picture at (x, y) of dc composited over the background image at
// (x + offset_x, y + offset_y) of Background_dc. Nothing when id has no picture.
void Draw_over_background(gdi::Dc* dc, uint8_t id, int32_t x, int32_t y, int32_t offset_x,
                          int32_t offset_y);
// Draws the icon at (x, y) of dc composited over the face picture's pixels at
// the same place (x, y counted from the face's top-left). Parts of the icon
// beyond the face are composited over transparent black. Nothing when either id
// has no picture.
void Draw_icon_on_face(gdi::Dc* dc, uint8_t icon, uint8_t face, int32_t x, int32_t y);
// Opaque stretched copies of the whole picture: to its width and the given height,
// or to the given width and its height. Nothing when length <= 0 or no picture.
void Stretch_vertical(gdi::Dc* dc, uint8_t id, int32_t x, int32_t y, int32_t length);
void Stretch_horizontal(gdi::Dc* dc, uint8_t id, int32_t x, int32_t y, int32_t length);
// Opaque copy at its own size. Nothing when id has no picture; a failed copy is
// logged ("Erreur GDI", "Affiche_bitmap", "code=...") and throws Fatal_error.
void Affiche_bitmap(gdi::Dc* dc, uint8_t id, int32_t x, int32_t y);
// When a MAIN_BACKGROUND_ID picture is stored and Background_dc exists: a new
// width x height section (the main window's size in pixels) replaces the one in
// Background_dc and receives the background picture stretched over all of it.
void Build_background(int32_t width, int32_t height);

// The checks of a BMP file, in the order they are made.
enum class Bmp_fault {
  NONE,
  SHORT_HEADER,    // fewer than 54 bytes: no box
  NOT_BMP,         // "This file is not a valid bitmap file"
  HEADER_SIZE,     // "Invalid header size"
  TOP_DOWN,        // "Invalid top-down image"
  PLANES,          // "Invalid number of planes"
  NOT_32_BITS,     // "This bitmap is not in 32 bits"
  COMPRESSED,      // "Invalid bitmap: compressed"
  H_DENSITY,       // "Horizontal density /= 72 dpi"
  V_DENSITY,       // "Vertical density /= 72 dpi"
  NOT_TRUE_COLOR,  // "This bit maps is not in true color"
  READ_ERROR,      // "Error while reading the bitmap"
};

struct Decoded_bmp {
  Bmp_fault fault = Bmp_fault::NONE;
  Bitmap_header header;
  std::vector<uint32_t> pixels;  // width x height, bottom-up, when fault is NONE
};
// The same reading and checks as Read_bmp over bytes in memory, with no box and
// no store.
Decoded_bmp Decode_bmp(std::span<const uint8_t> bytes);

}  // namespace bitmap_pkg
