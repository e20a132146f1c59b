// The shipped dark skin and the built-in pictures come from the painter: the
// files in data/skins must be what the painter writes today, byte for byte.
#include "skin_art.h"

#include <gtest/gtest.h>

#include "core/resources_pkg.h"
#include "testlib/temp_dir.h"

namespace {

TEST(Skin_art, shipped_dark_skin_is_what_the_painter_writes) {
  const std::string skins = std::string(VOKAR_SOURCE_DIR) + "/data/skins";
  EXPECT_EQ(testlib::Read_file(skins + "/dark.skn"),
            skin_art::Skin_file_text(skin_art::Theme::DARK))
      << "regenerate with: vokar-skin-art skin dark data/skins dark";
  for (const skin_art::Image& image : skin_art::Paint(skin_art::Theme::DARK)) {
    auto bytes = skin_art::Bmp_file(image);
    EXPECT_EQ(testlib::Read_file(skins + "/dark/" + image.name + ".bmp"),
              std::string(bytes.begin(), bytes.end()))
        << image.name;
  }
}

TEST(Skin_art, builtin_table_is_the_light_painting) {
  for (const skin_art::Image& image : skin_art::Paint(skin_art::Theme::LIGHT)) {
    auto builtin = resources_pkg::Find_builtin_image(image.name);
    ASSERT_NE(builtin.Pixels, nullptr) << image.name;
    // The table stores rows bottom-up; the painter paints them top first.
    for (int32_t y = 0; y < image.height; ++y) {
      for (int32_t x = 0; x < image.width; ++x) {
        ASSERT_EQ(builtin.Pixels[(image.height - 1 - y) * image.width + x],
                  image.pixels[y * image.width + x])
            << image.name << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
