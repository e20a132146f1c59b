// BMP reader: any bytes are either refused with one of the reader's faults or
// give exactly width x height pixels of a bottom-up 32-bit picture.
#include <cstdint>
#include <cstdlib>

#include "controls/bitmap_pkg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bitmap_pkg::Decoded_bmp bmp = bitmap_pkg::Decode_bmp(std::span(data, size));
  if (bmp.fault == bitmap_pkg::Bmp_fault::NONE) {
    const auto& h = bmp.header;
    if (h.height <= 0 || h.width < 0 || h.bit_count != 32 ||
        bmp.pixels.size() != static_cast<size_t>(h.width) * static_cast<size_t>(h.height) ||
        size < 54 + bmp.pixels.size() * 4) {
      std::abort();
    }
    // Blending the picture into itself exercises every pixel.
    std::vector<uint32_t> copy = bmp.pixels;
    bitmap_pkg::Blend_into(bmp.pixels.data(), h.width, h.height, copy.data(), h.width, h.height, 0,
                           0);
  } else if (!bmp.pixels.empty()) {
    std::abort();
  }
  return 0;
}
