/*
 * Builds the English message texts once and returns that same set at every call, each text joined
 * from literals and the line break.
 */
#include "core/intl_en.h"

namespace intl_en {

namespace {

Texts Build() {
  // A std::string, so each literal plus br uses std::string concatenation; adding two bare
  // character literals would not compile.
  const std::string br = LINE_BREAK;
  Texts t;
  t.Unable_to_create_file =
      "Unable to create the file !" + br + br + "Check if it is not used by another application.";
  t.Unable_to_open_skin = "Unable to open the skin file:" + br;
  t.Not_valid_bitmap = "This file is not a valid bitmap file" + br;
  t.Invalid_header_size = "Invalid header size" + br;
  t.Invalid_top_down = "Invalid top-down image" + br;
  t.Invalid_planes = "Invalid number of planes" + br;
  t.Not_32_bits = "This bitmap is not in 32 bits" + br;
  t.Compressed = "Invalid bitmap: compressed" + br;
  t.Horizontal_density = "Horizontal density /= 72 dpi" + br;
  t.Vertical_density = "Vertical density /= 72 dpi" + br;
  t.Not_true_color = "This bit maps is not in true color" + br;
  t.Error_reading_bitmap = "Error while reading the bitmap" + br;
  t.Skin_file_missing = "Invalid skin, a file is missing for" + br;
  t.Missing_bitmap_file = "Missing bitmap file" + br;
  t.Skin_change =
      "The skin change will be effective at" + br + "the next startup of the application.";
  return t;
}

}  // namespace

const Texts& Get() {
  // A function-local static: Build runs at the first call only, and later calls get the same
  // object.
  static const Texts texts = Build();
  return texts;
}

}  // namespace intl_en
