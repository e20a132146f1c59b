/*
 * Checks the built-in image table only through its public lookups. It checks that names match
 * whatever their case and that misses return a null-pixel default header. It checks that each
 * bitmap identifier owns exactly one image whose header equals Make_header for its listed size,
 * that identifier numbers map back to their names, and that the pixel data keeps transparent
 * corners, opaque faces and distinct button states.
 */
#include "core/resources_pkg.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using resources_pkg::BITMAP_IDS;
using resources_pkg::Find_builtin_image;

// The lower-case lookup is the reference; getting the same pixel pointer and header for each
// mixed-case spelling shows the lookup folds case onto one stored image.
TEST(Resources, lookup_ignores_case) {
  auto lower = Find_builtin_image("but_1_off");
  ASSERT_NE(lower.Pixels, nullptr);
  for (const char* name : {"BUT_1_OFF", "But_1_Off", "bUT_1_oFF"}) {
    auto found = Find_builtin_image(name);
    EXPECT_EQ(found.Pixels, lower.Pixels) << name;
    EXPECT_EQ(found.Header, lower.Header) << name;
  }
}

TEST(Resources, unknown_or_empty_name_gives_the_empty_header) {
  // Near misses (one letter short, a trailing space or newline, one letter extra) must all fail,
  // so matching is exact apart from case; an identifier literal such as NULL_ID is not an image
  // name.
  for (const char* name : {"", "but_1_of", "but_1_off ", "but_1_offf", "background\n", "NULL_ID"}) {
    auto found = Find_builtin_image(name);
    EXPECT_EQ(found.Pixels, nullptr) << name;
    EXPECT_EQ(found.Header.width, 0) << name;
    EXPECT_EQ(found.Header.height, 0) << name;
    EXPECT_EQ(found.Header.bit_count, 32) << name;
    EXPECT_EQ(found.Header.x_pels_per_meter, 2834) << name;
  }
}

// Ids run from 1 to BITMAP_ID_COUNT - 1, that is 69 ids, with 0 (NULL_ID) skipped; each must match
// exactly one image and no two ids may share one, so the 69 images are all claimed, one per id.
TEST(Resources, every_identifier_has_exactly_one_image_of_its_listed_size) {
  EXPECT_EQ(resources_pkg::Builtin_images().size(), 69u);
  std::set<std::string> used;
  for (int id = 1; id < resources_pkg::BITMAP_ID_COUNT; ++id) {
    const auto& row = BITMAP_IDS[id];
    SCOPED_TRACE(std::string(row.literal));
    int matches = 0;
    for (const auto& image : resources_pkg::Builtin_images()) {
      // The comparison adds 1 for a matching name and 0 otherwise.
      matches += image.Name == row.image;
    }
    EXPECT_EQ(matches, 1);
    EXPECT_TRUE(used.insert(std::string(row.image)).second) << "image shared by two ids";
    auto found = Find_builtin_image(row.image);
    ASSERT_NE(found.Pixels, nullptr);
    EXPECT_EQ(found.Header, resources_pkg::Make_header(row.width, row.height));
    EXPECT_EQ(found.Header.size, 40u);
    EXPECT_EQ(found.Header.planes, 1);
    EXPECT_EQ(found.Header.compression, 0u);
    EXPECT_EQ(found.Header.clr_used, 0u);
  }
}

TEST(Resources, identifier_names_and_values) {
  struct Row {
    int id;
    const char* literal;
  } rows[] = {{0, "NULL_ID"},
              {1, "MAIN_BACKGROUND_ID"},
              {29, "FADER_CURSEUR_OFF_ID"},
              {47, "BMAP_PLAY_ID"},
              {54, "BMAP_TRI_HAUT_ID"},
              {69, "ASC_V_CURS_INVAL_ID"},
              {70, "NULL_ID"},
              {-1, "NULL_ID"}};
  // Ids outside the table (70, which equals the count, and -1) fall back to NULL_ID, as id 0 does.
  for (const Row& r : rows) {
    EXPECT_EQ(resources_pkg::Bitmap_name(r.id), r.literal) << r.id;
  }
  EXPECT_EQ(resources_pkg::BITMAP_ID_COUNT, 70);
  EXPECT_EQ(resources_pkg::BMAP_TRI_HAUT_ID, 54);
}

// The artwork keeps its promises: see-through parts where the picture is
// rounded or is an icon, opaque faces in the middle, and visibly different states.
TEST(Resources, artwork_alpha_and_states) {
  auto alpha = [](const char* name, int x, int y_from_top) {
    auto img = Find_builtin_image(name);
    // Rows are stored bottom-up, so a row counted from the top is flipped; for a height of 40,
    // y_from_top 0 reads row 39. Alpha is the top byte.
    int row = img.Header.height - 1 - y_from_top;
    return img.Pixels[row * img.Header.width + x] >> 24;
  };
  EXPECT_EQ(alpha("but_1_off", 0, 0), 0u) << "rounded corner is transparent";
  EXPECT_EQ(alpha("but_1_off", 30, 20), 255u) << "face middle is opaque";
  EXPECT_EQ(alpha("plus", 0, 0), 0u);
  EXPECT_EQ(alpha("plus", 4, 4), 255u);
  EXPECT_EQ(alpha("main_chg", 0, 0), 0u);
  EXPECT_EQ(alpha("background", 0, 0), 255u);
  for (const char* family : {"but_1_", "but_rec_", "but_2_", "but_3_"}) {
    std::set<uint32_t> middles;
    for (const char* state : {"off", "on", "clic", "inval"}) {
      auto img = Find_builtin_image(std::string(family) + state);
      // Four different centre pixels in the set mean the off, on, clic and inval states all
      // differ.
      middles.insert(img.Pixels[(img.Header.height / 2) * img.Header.width + img.Header.width / 2]);
    }
    EXPECT_EQ(middles.size(), 4u) << family << ": four distinct states";
  }
  // The record family is reddish, the large buttons bluish grey.
  auto centre = [](const char* name) {
    auto img = Find_builtin_image(name);
    return img.Pixels[(img.Header.height / 2) * img.Header.width + img.Header.width / 2];
  };
  uint32_t rec = centre("but_rec_off"), large = centre("but_1_off");
  // The record button's byte at bits 16 to 23 must exceed its low byte by more than 40, while the
  // large button's low byte is at least as high as that byte.
  EXPECT_GT((rec >> 16) & 0xFF, (rec & 0xFF) + 40);
  EXPECT_GE(large & 0xFF, (large >> 16) & 0xFF);
}

}  // namespace
