// Builds BMP file bytes field by field, so tests can break one field at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmp_test {

// The defaults describe a 2 by 2, 32-bit picture with no compression. Its pixels start at byte 54,
// right after the 14-byte file header and the 40-byte info header that Bmp_bytes writes.
struct Bmp_fields {
  char b = 'B', m = 'M';
  uint32_t pixel_offset = 54;
  uint32_t header_size = 40;
  int32_t width = 2, height = 2;
  uint16_t planes = 1, bit_count = 32;
  uint32_t compression = 0;
  int32_t x_ppm = 2834, y_ppm = 2834;
  uint32_t clr_used = 0;
  std::vector<uint32_t> pixels;  // bottom-up; default: width * height distinct values
};

// Appends the lowest byte first (little-endian), as BMP stores numbers: 54 gives the bytes 0x36,
// 0, 0, 0.
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}
inline void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

// Pixel i (counted from 1) is 0x010203 * i with 0x80 in the top byte: pixel 1 is 0x80010203 and
// pixel 2 is 0x80020406, so small pictures get distinct values.
inline std::vector<uint32_t> Default_pixels(int32_t w, int32_t h) {
  std::vector<uint32_t> p;
  for (int32_t i = 0; i < w * h; ++i) {
    p.push_back(0x80000000u | static_cast<uint32_t>(0x010203 * (i + 1)));
  }
  return p;
}

inline std::string Bmp_bytes(const Bmp_fields& f) {
  std::string s;
  s.push_back(f.b);
  s.push_back(f.m);
  Put32(s, 0);  // file size: ignored by the reader
  // The reserved bytes of the file header, then the offset at which the reader looks for pixels.
  Put32(s, 0);
  Put32(s, f.pixel_offset);
  Put32(s, f.header_size);
  Put32(s, static_cast<uint32_t>(f.width));
  Put32(s, static_cast<uint32_t>(f.height));
  Put16(s, f.planes);
  Put16(s, f.bit_count);
  Put32(s, f.compression);
  // The image size and, below, the important-colours count are written as 0. Only the fields in
  // Bmp_fields can be broken on purpose.
  Put32(s, 0);
  Put32(s, static_cast<uint32_t>(f.x_ppm));
  Put32(s, static_cast<uint32_t>(f.y_ppm));
  Put32(s, f.clr_used);
  Put32(s, 0);
  // Default pixels fill in only when none are given and both sizes are positive. A zero or
  // negative size with no pixels gives a file that ends right after its headers.
  const std::vector<uint32_t> pixels = f.pixels.empty() && f.width > 0 && f.height > 0
                                           ? Default_pixels(f.width, f.height)
                                           : f.pixels;
  for (uint32_t p : pixels) {
    Put32(s, p);
  }
  return s;
}

}  // namespace bmp_test
