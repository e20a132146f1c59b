/*
 * Converts between Surface pixels and image files through libpng. Write_png streams the surface
 * row by row as 8-bit RGB and drops alpha. Read_icon parses an .ico directory in memory, picks the
 * widest entry holding a PNG, and decodes it into a fresh Surface. The caller's surface is
 * assigned only after a full decode, so any failure leaves it untouched.
 */
#include "platform/window/surface.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace window {

bool Write_png(const Surface& surface, const std::string& path) {
  if (surface.width <= 0 || surface.height <= 0) {
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  std::vector<png_byte> row(static_cast<size_t>(surface.width) * 3);
  // libpng reports errors by longjmp back to this setjmp, which then returns nonzero; ok stays
  // false, and the structures are still destroyed and the file closed below.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width),
                 static_cast<png_uint_32>(surface.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < surface.height; ++y) {
      for (int32_t x = 0; x < surface.width; ++x) {
        uint32_t pixel = surface.At(x, y);
        // Splits 0xAARRGGBB into R, G, B and drops alpha: 0x80112233 writes 0x11, 0x22, 0x33.
        row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(pixel >> 16);
        row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(pixel >> 8);
        row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(pixel);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // A failed close also counts as failure, even after a complete write.
  return std::fclose(file) == 0 && ok;
}

namespace {

uint32_t Le(const std::vector<uint8_t>& b, size_t at, size_t bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes; ++i) {
    value |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  }
  return value;
}

}  // namespace

bool Read_icon(const std::string& path, Surface& surface) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // Directory: reserved 0, type 1, count; then 16-byte entries whose width byte
  // 0 means 256, with the picture's size and offset.
  if (bytes.size() < 6 || Le(bytes, 0, 2) != 0 || Le(bytes, 2, 2) != 1) {
    return false;
  }
  const size_t count = Le(bytes, 4, 2);
  size_t best_size = 0, best_offset = 0;
  uint32_t best_width = 0;
  // Stops at count entries or at the end of the data, whichever comes first, so an inflated count
  // is cut short.
  for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
    const size_t entry = 6 + 16 * i;
    const uint32_t width = bytes[entry] == 0 ? 256 : bytes[entry];
    const size_t size = Le(bytes, entry + 8, 4), offset = Le(bytes, entry + 12, 4);
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Written as size <= size() - offset so the sum cannot overflow; a size of at least 8 covers
    // the signature compared next.
    const bool inside = offset <= bytes.size() && size <= bytes.size() - offset && size >= 8;
    if (inside && std::memcmp(&bytes[offset], PNG_SIGNATURE, 8) == 0 && width > best_width) {
      best_width = width;
      best_size = size;
      best_offset = offset;
    }
  }
  if (best_width == 0) {
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, &bytes[best_offset], best_size)) {
    return false;
  }
  // BGRA bytes are the surface's 0xAARRGGBB pixels on a little-endian machine.
  image.format = PNG_FORMAT_BGRA;
  // Checked before the pixel buffer is allocated, so a damaged header cannot ask for a huge
  // surface.
  if (image.width > 1024 || image.height > 1024) {  // no icon is that large
    png_image_free(&image);
    return false;
  }
  Surface picture;
  picture.Resize(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), 0);
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  surface = std::move(picture);
  return true;
}

}  // namespace window
