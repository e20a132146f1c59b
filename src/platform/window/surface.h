// A 32-bit BGRA pixel surface, top row first in memory (a bottom-up device
// independent section keeps its own order in the graphics layer). Pixels are
// 0xAARRGGBB in a uint32_t, that is B, G, R, A bytes on a little-endian machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace window {

struct Surface {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // width * height

  void Resize(int32_t w, int32_t h, uint32_t fill = 0xFF000000) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  }
  uint32_t* Row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * width; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Writes the surface as an 8-bit RGB PNG. False when the file cannot be written.
bool Write_png(const Surface& surface, const std::string& path);

// Reads the largest picture of an icon file (.ico whose pictures are PNG images)
// into surface. False, leaving surface unchanged, when the file is missing or
// damaged or holds no PNG picture.
bool Read_icon(const std::string& path, Surface& surface);

}  // namespace window
