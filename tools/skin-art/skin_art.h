// The skin painter: paints every skin picture from code, so the built-in default
// skin and the shipped dark skin can be rebuilt bit for bit from this source.
// Output is deterministic (integer sample grids, one rounding rule).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skin_art {

enum class Theme { LIGHT, DARK };

// One picture: pixels 0xAARRGGBB with straight alpha, top row first.
struct Image {
  std::string name;  // the built-in image name ("but_1_off")
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// The 69 pictures of a theme, in identifier order (1 .. 69), each at the size
// the identifier table gives.
std::vector<Image> Paint(Theme theme);

// A 32-bit, 72 dpi, bottom-up BMP file of the image, as skins store them.
std::vector<uint8_t> Bmp_file(const Image& image);

// C++ source defining resources_pkg's built-in image table from the images.
std::string Builtin_source(const std::vector<Image>& images);

// The skin file that names each picture written by Write_skin for a theme.
std::string Skin_file_text(Theme theme);

// Writes the skin's pictures as <folder>/<name>.bmp. False when a file fails.
bool Write_skin(const std::vector<Image>& images, const std::string& folder);

}  // namespace skin_art
