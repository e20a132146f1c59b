/*
 * Loads uncompressed, bottom-up, 32-bit BMP images, from a file or from bytes in memory, through
 * one template reader that checks the headers before reading any pixels. Each image becomes a
 * graphics-layer DIB section in a singly linked list keyed by a one-byte id. New nodes go at the
 * head, so the newest node with an id is the one Find_bitmap returns, until Free_bitmaps releases
 * the whole list. The drawing functions look bitmaps up by id and copy, stretch or blend them
 * through Blend_pixel onto a device context, using temporary memory DCs. Build_background fills
 * Background_dc, which Draw_over_background blends over.
 */
#include "controls/bitmap_pkg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "platform/system/system.h"
#include "support/byte_io.h"
#include "support/conversions.h"
#include "support/log.h"

namespace bitmap_pkg {

// While this is null, Build_background does nothing, and Draw_over_background blends onto the
// scratch section's own initial pixels.
gdi::Dc* Background_dc = nullptr;

namespace {

// Newest node first. Every node and its section belong to the list until Free_bitmaps.
Bitmap_node* head = nullptr;

// Read_pixels compares the bytes left after this with what the pixel array needs.
constexpr int64_t HEADERS_SIZE = 54;  // 14-byte file header + 40-byte info header

// Byte sources for the one reader: a file through byte_io, or bytes in memory.
// Both throw byte_io::File_error when no byte is left.
struct File_source {
  byte_io::File* file;
  uint8_t Byte() { return byte_io::Read_file_byte(file); }
  int64_t Size() { return byte_io::Size(file); }
};

// next indexes the following unread byte. Running past the end throws, which Decode_bmp turns into
// SHORT_HEADER.
struct Memory_source {
  std::span<const uint8_t> bytes;
  size_t next = 0;
  uint8_t Byte() {
    if (next >= bytes.size()) {
      throw byte_io::File_error("bitmap_pkg:Memory_source");
    }
    return bytes[next++];
  }
  int64_t Size() { return static_cast<int64_t>(bytes.size()); }
};

template <class Source>
uint32_t Read_u32(Source& src) {
  uint32_t v = src.Byte();
  v |= static_cast<uint32_t>(src.Byte()) << 8;
  v |= static_cast<uint32_t>(src.Byte()) << 16;
  v |= static_cast<uint32_t>(src.Byte()) << 24;
  return v;
}
template <class Source>
uint16_t Read_u16(Source& src) {
  // The second byte is promoted to int before the shift, so no bits are lost before the cast.
  uint16_t v = src.Byte();
  return static_cast<uint16_t>(v | (src.Byte() << 8));
}

// Reads the 54 header bytes (throws byte_io::File_error when they are not all
// there) and makes the checks in order. The pixel-array offset is not used: the
// pixels always follow the info header.
template <class Source>
Bmp_fault Read_headers(Source& src, Bitmap_header& h) {
  // All 54 bytes are read before any check, so a short file throws before a fault is returned. The
  // checks then report only the first mismatch, in the order below.
  const uint8_t b = src.Byte();
  const uint8_t m = src.Byte();
  Read_u32(src);  // file size
  Read_u32(src);  // reserved
  Read_u32(src);  // pixel-array offset
  h.size = Read_u32(src);
  h.width = static_cast<int32_t>(Read_u32(src));
  h.height = static_cast<int32_t>(Read_u32(src));
  h.planes = Read_u16(src);
  h.bit_count = Read_u16(src);
  h.compression = Read_u32(src);
  h.size_image = Read_u32(src);
  h.x_pels_per_meter = static_cast<int32_t>(Read_u32(src));
  h.y_pels_per_meter = static_cast<int32_t>(Read_u32(src));
  h.clr_used = Read_u32(src);
  h.clr_important = Read_u32(src);
  if (b != 'B' || m != 'M') {
    return Bmp_fault::NOT_BMP;
  }
  if (h.size != 40) {
    return Bmp_fault::HEADER_SIZE;
  }
  // A positive height means bottom-up rows; both zero and negative heights are refused.
  if (h.height <= 0) {
    return Bmp_fault::TOP_DOWN;
  }
  if (h.planes != 1) {
    return Bmp_fault::PLANES;
  }
  if (h.bit_count != 32) {
    return Bmp_fault::NOT_32_BITS;
  }
  if (h.compression != 0) {
    return Bmp_fault::COMPRESSED;
  }
  // Both densities must equal the 72 DPI constant exactly.
  if (h.x_pels_per_meter != resources_pkg::PELS_PER_METRE_72_DPI) {
    return Bmp_fault::H_DENSITY;
  }
  if (h.y_pels_per_meter != resources_pkg::PELS_PER_METRE_72_DPI) {
    return Bmp_fault::V_DENSITY;
  }
  if (h.clr_used != 0) {
    return Bmp_fault::NOT_TRUE_COLOR;
  }
  return Bmp_fault::NONE;
}

// Reads width x height pixels. A size that the file cannot hold (it would end
// early) or that no section can have (negative width, a side beyond the graphics
// layer's limit) is a reading failure, found before anything is allocated.
template <class Source>
Bmp_fault Read_pixels(Source& src, const Bitmap_header& h, std::vector<uint32_t>& pixels) {
  // Read_headers already requires a height above 0, so only its upper bound is checked here.
  if (h.width < 0 || h.width > gdi::MAX_BITMAP_SIDE || h.height > gdi::MAX_BITMAP_SIDE) {
    return Bmp_fault::READ_ERROR;
  }
  // Computed in 64 bits, so the product and the times-4 below cannot overflow at the graphics
  // layer's maximum side.
  const int64_t count = static_cast<int64_t>(h.width) * h.height;
  // Example: 10 by 10 pixels need 400 bytes, so a 454-byte file passes. Trailing extra bytes are
  // allowed.
  if (src.Size() - HEADERS_SIZE < count * 4) {
    return Bmp_fault::READ_ERROR;
  }
  pixels.resize(static_cast<size_t>(count));
  try {
    for (uint32_t& p : pixels) {
      p = Read_u32(src);
    }
  } catch (const byte_io::File_error&) {
    return Bmp_fault::READ_ERROR;
  }
  return Bmp_fault::NONE;
}

// Faults with no text of their own share Error_reading_bitmap. The reference points into intl_en's
// texts.
const std::string& Fault_text(Bmp_fault fault) {
  const intl_en::Texts& t = intl_en::Get();
  switch (fault) {
    case Bmp_fault::NOT_BMP:
      return t.Not_valid_bitmap;
    case Bmp_fault::HEADER_SIZE:
      return t.Invalid_header_size;
    case Bmp_fault::TOP_DOWN:
      return t.Invalid_top_down;
    case Bmp_fault::PLANES:
      return t.Invalid_planes;
    case Bmp_fault::NOT_32_BITS:
      return t.Not_32_bits;
    case Bmp_fault::COMPRESSED:
      return t.Compressed;
    case Bmp_fault::H_DENSITY:
      return t.Horizontal_density;
    case Bmp_fault::V_DENSITY:
      return t.Vertical_density;
    case Bmp_fault::NOT_TRUE_COLOR:
      return t.Not_true_color;
    case Bmp_fault::NONE:
    case Bmp_fault::SHORT_HEADER:
    case Bmp_fault::READ_ERROR:
      break;
  }
  return t.Error_reading_bitmap;
}

// A memory DC holding a stored bitmap for the length of a copy.
class Selected {
 public:
  // A null DC means a DC compatible with the screen. If creation fails, Dc() returns null and
  // nothing is selected.
  explicit Selected(gdi::Bitmap* bitmap) : dc_(gdi::Create_compatible_dc(nullptr)) {
    if (dc_ != nullptr) {
      gdi::Select_object(dc_, bitmap);
    }
  }
  ~Selected() {
    if (dc_ != nullptr) {
      // Selecting null back before deleting the DC releases the bitmap from this DC.
      gdi::Select_object(dc_, static_cast<gdi::Bitmap*>(nullptr));
      gdi::Delete_dc(dc_);
    }
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  gdi::Dc* Dc() const { return dc_; }

 private:
  gdi::Dc* dc_;
};

// A temporary bottom-up section selected into its own memory DC; both are freed
// at the end of the scope (the DC first, so the section is never left selected).
class Scratch {
 public:
  Scratch(int32_t width, int32_t height) : bitmap_(gdi::Create_dib_section(width, height)) {
    if (bitmap_ != nullptr) {
      selected_ = std::make_unique<Selected>(bitmap_);
    }
  }
  ~Scratch() {
    // Reset first, so the DC lets go of the section before the section is deleted.
    selected_.reset();
    gdi::Delete_object(bitmap_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool Ok() const { return selected_ != nullptr && selected_->Dc() != nullptr; }
  gdi::Dc* Dc() const { return selected_->Dc(); }
  uint32_t* Pixels() const { return bitmap_->Bits(); }

 private:
  gdi::Bitmap* bitmap_;
  std::unique_ptr<Selected> selected_;
};

// Nodes whose section could not be created stay in the list but are never drawn.
const Bitmap_node* Drawable(uint8_t id) {
  const Bitmap_node* node = Find_bitmap(id);
  return node != nullptr && node->bitmap != nullptr ? node : nullptr;
}

}  // namespace

// A short header gives SHORT_HEADER and a short pixel array gives READ_ERROR. Pixels are cleared
// on any fault, so non-empty pixels mean success.
Decoded_bmp Decode_bmp(std::span<const uint8_t> bytes) {
  Decoded_bmp out;
  Memory_source src{bytes};
  try {
    out.fault = Read_headers(src, out.header);
  } catch (const byte_io::File_error&) {
    out.fault = Bmp_fault::SHORT_HEADER;
    return out;
  }
  if (out.fault == Bmp_fault::NONE) {
    out.fault = Read_pixels(src, out.header, out.pixels);
  }
  if (out.fault != Bmp_fault::NONE) {
    out.pixels.clear();
  }
  return out;
}

// Three outcomes. A missing file shows a message box and throws File_error. A header that is too
// short rethrows the reader's error as it is. Any other fault shows its text with the name and
// throws File_error. The file is closed on every path before Store_bitmap runs.
void Read_bmp(const std::string& name, uint8_t id) {
  const std::string br = intl_en::LINE_BREAK;
  byte_io::File* file = nullptr;
  try {
    file = byte_io::Open_file(name);
  } catch (const byte_io::File_not_found&) {
    utils_pkg::Message_box(intl_en::CAPTION_INIT, intl_en::Get().Missing_bitmap_file + name);
    throw byte_io::File_error("bitmap_pkg:Read_bmp");
  }
  Bitmap_header header;
  std::vector<uint32_t> pixels;
  File_source src{file};
  Bmp_fault fault;
  try {
    fault = Read_headers(src, header);
  } catch (...) {
    // Too short for its headers: the error goes to the caller as it is.
    byte_io::Close_file(file);
    throw;
  }
  if (fault == Bmp_fault::NONE) {
    fault = Read_pixels(src, header, pixels);
  }
  byte_io::Close_file(file);
  if (fault != Bmp_fault::NONE) {
    utils_pkg::Message_box(intl_en::CAPTION_INIT, Fault_text(fault) + name);
    throw byte_io::File_error("bitmap_pkg:Read_bmp");
  }
  Store_bitmap(id, header, pixels.data());
}

// A node is added even when section creation fails; Drawable skips such nodes. The caller's pixels
// must hold at least the section's Byte_size bytes. A null pixels pointer leaves the section as
// created.
void Store_bitmap(uint8_t id, const Bitmap_header& header, const uint32_t* pixels) {
  auto* node = new Bitmap_node;
  node->header = header;
  node->id = id;
  node->bitmap = gdi::Create_dib_section(header.width, std::abs(header.height));
  if (node->bitmap != nullptr) {
    node->pixels = node->bitmap->Bits();
    if (pixels != nullptr) {
      std::memcpy(node->pixels, pixels, node->bitmap->Byte_size());
    }
  }
  node->next = head;
  head = node;
}

// Builtin images skip the reader entirely: their header and pixels go to Store_bitmap directly.
void Store_resource_bitmap(std::string_view name, uint8_t id) {
  resources_pkg::Builtin_image image = resources_pkg::Find_builtin_image(name);
  Store_bitmap(id, image.Header, image.Pixels);
}

// Returns the newest node with the id, even when it has no section.
const Bitmap_node* Find_bitmap(uint8_t id) {
  for (const Bitmap_node* node = head; node != nullptr; node = node->next) {
    if (node->id == id) {
      return node;
    }
  }
  return nullptr;
}

int32_t Bitmap_width(uint8_t id) {
  const Bitmap_node* node = Find_bitmap(id);
  return node != nullptr ? node->header.width : 0;
}

// The raw header height, which Read_headers keeps positive for loaded files.
int32_t Bitmap_height(uint8_t id) {
  const Bitmap_node* node = Find_bitmap(id);
  return node != nullptr ? node->header.height : 0;
}

// Afterwards head is null, so the list can be filled again. Nodes returned earlier by Find_bitmap
// must not be used after this.
void Free_bitmaps() {
  while (head != nullptr) {
    Bitmap_node* next = head->next;
    gdi::Delete_object(head->bitmap);
    delete head;
    head = next;
  }
}

// Nothing is drawn unless the origin lies inside dst; the width and height are clipped to dst.
// Example: a source 10 wide at x = 95 in a destination 100 wide blends 5 columns. Rows go in
// memory order, and a clipped source keeps its stride of src_width.
void Blend_into(const uint32_t* src, int32_t src_width, int32_t src_height, uint32_t* dst,
                int32_t dst_width, int32_t dst_height, int32_t x, int32_t y) {
  if (src == nullptr || dst == nullptr || x < 0 || x >= dst_width || y < 0 || y >= dst_height) {
    return;
  }
  const int32_t w = std::min(src_width, dst_width - x);
  const int32_t h = std::min(src_height, dst_height - y);
  for (int32_t r = 0; r < h; ++r) {
    const uint32_t* s = src + static_cast<size_t>(r) * src_width;
    uint32_t* d = dst + static_cast<size_t>(y + r) * dst_width + x;
    for (int32_t c = 0; c < w; ++c) {
      d[c] = Blend_pixel(s[c], d[c]);
    }
  }
}

// offset_x and offset_y map dc coordinates to Background_dc coordinates. The background area under
// the bitmap is copied into the scratch section, the bitmap is blended over it, and the result
// goes to (x, y).
void Draw_over_background(gdi::Dc* dc, uint8_t id, int32_t x, int32_t y, int32_t offset_x,
                          int32_t offset_y) {
  const Bitmap_node* node = Drawable(id);
  if (node == nullptr) {
    return;
  }
  const int32_t w = node->header.width, h = node->header.height;
  Scratch temp(w, h);
  if (!temp.Ok()) {
    return;
  }
  if (Background_dc != nullptr) {
    gdi::Bit_blt(temp.Dc(), 0, 0, w, h, Background_dc, x + offset_x, y + offset_y);
  }
  Blend_into(node->pixels, w, h, temp.Pixels(), w, h, 0, 0);
  gdi::Bit_blt(dc, x, y, w, h, temp.Dc(), 0, 0);
}

void Draw_icon_on_face(gdi::Dc* dc, uint8_t icon, uint8_t face, int32_t x, int32_t y) {
  const Bitmap_node* icon_node = Drawable(icon);
  const Bitmap_node* face_node = Drawable(face);
  if (icon_node == nullptr || face_node == nullptr) {
    return;
  }
  const int32_t iw = icon_node->header.width, ih = icon_node->header.height;
  const int32_t fw = face_node->header.width, fh = face_node->header.height;
  Scratch temp(iw, ih);
  if (!temp.Ok()) {
    return;
  }
  // Rows counted from the top in both pictures; the sections are bottom-up.
  for (int32_t r = 0; r < ih; ++r) {
    const int32_t face_row = y + r;
    if (face_row < 0 || face_row >= fh) {
      continue;
    }
    const uint32_t* from = face_node->pixels + static_cast<size_t>(fh - 1 - face_row) * fw;
    uint32_t* to = temp.Pixels() + static_cast<size_t>(ih - 1 - r) * iw;
    for (int32_t c = 0; c < iw; ++c) {
      if (x + c >= 0 && x + c < fw) {
        to[c] = from[x + c];
      }
    }
  }
  Blend_into(icon_node->pixels, iw, ih, temp.Pixels(), iw, ih, 0, 0);
  gdi::Bit_blt(dc, x, y, iw, ih, temp.Dc(), 0, 0);
}

// Keeps the width and stretches the whole bitmap to length rows.
void Stretch_vertical(gdi::Dc* dc, uint8_t id, int32_t x, int32_t y, int32_t length) {
  const Bitmap_node* node = Drawable(id);
  if (node == nullptr || length <= 0) {
    return;
  }
  Selected source(node->bitmap);
  gdi::Stretch_blt(dc, x, y, node->header.width, length, source.Dc(), 0, 0, node->header.width,
                   node->header.height);
}

// Keeps the height and stretches the whole bitmap to length columns.
void Stretch_horizontal(gdi::Dc* dc, uint8_t id, int32_t x, int32_t y, int32_t length) {
  const Bitmap_node* node = Drawable(id);
  if (node == nullptr || length <= 0) {
    return;
  }
  Selected source(node->bitmap);
  gdi::Stretch_blt(dc, x, y, length, node->header.height, source.Dc(), 0, 0, node->header.width,
                   node->header.height);
}

void Affiche_bitmap(gdi::Dc* dc, uint8_t id, int32_t x, int32_t y) {
  const Bitmap_node* node = Drawable(id);
  if (node == nullptr) {
    return;
  }
  Selected source(node->bitmap);
  // A failed copy is fatal: it is logged with the system's last error code, then Fatal_error is
  // thrown.
  if (!gdi::Bit_blt(dc, x, y, node->header.width, node->header.height, source.Dc(), 0, 0)) {
    logfile::Put_text("Erreur GDI");
    logfile::Put_text("Affiche_bitmap");
    logfile::Put_text("code=" + conversions::Image(system_pkg::Get_last_error()));
    logfile::End_line();
    throw common_types::Fatal_error("bitmap_pkg:Affiche_bitmap");
  }
}

void Build_background(int32_t width, int32_t height) {
  const Bitmap_node* node = Drawable(resources_pkg::MAIN_BACKGROUND_ID);
  if (node == nullptr || Background_dc == nullptr) {
    return;
  }
  // If the section cannot be created, Background_dc keeps its previous contents.
  gdi::Bitmap* section = gdi::Create_dib_section(width, height);
  if (section == nullptr) {
    return;
  }
  // Select_object returns the section that was selected before, which is deleted now that the new
  // one replaces it.
  gdi::Bitmap* previous = gdi::Select_object(Background_dc, section);
  gdi::Delete_object(previous);
  Selected source(node->bitmap);
  // The whole main background is stretched to width by height.
  gdi::Stretch_blt(Background_dc, 0, 0, width, height, source.Dc(), 0, 0, node->header.width,
                   node->header.height);
}

}  // namespace bitmap_pkg
