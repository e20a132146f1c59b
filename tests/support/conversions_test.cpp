/*
 * Checks the small text and number helpers: C_to_text stops at the first NUL or at the given
 * length, To_lower changes only ASCII capitals, Swap_halves exchanges the 16-bit halves, and Image
 * puts a blank before non-negative values.
 */
#include "support/conversions.h"

#include <gtest/gtest.h>

namespace {

TEST(Conversions, c_to_text) {
  const char empty[4] = {'\0', 'a', 'b', 'c'};
  const char full[3] = {'a', 'b', 'c'};
  const char middle[5] = {'a', 'b', '\0', 'd', 'e'};
  EXPECT_EQ(conversions::C_to_text(empty, 4), "");
  EXPECT_EQ(conversions::C_to_text(full, 3), "abc");
  EXPECT_EQ(conversions::C_to_text(middle, 5), "ab");
}

TEST(Conversions, to_lower_changes_only_ascii_capitals) {
  EXPECT_EQ(conversions::To_lower("Main_Background"), "main_background");
  // Only A to Z change; @, [, ` and { sit next to the letter ranges and stay as they are.
  EXPECT_EQ(conversions::To_lower("\xC9t\xC9 AZ@[`{"), "\xC9t\xC9 az@[`{");
}

TEST(Conversions, swap_halves) {
  EXPECT_EQ(conversions::Swap_halves(1u * 65536 + 2), 2u * 65536 + 1);
  EXPECT_EQ(conversions::Swap_halves(0xFFFF0000u), 0x0000FFFFu);
}

TEST(Conversions, image_has_a_blank_before_non_negative_values) {
  EXPECT_EQ(conversions::Image(0), " 0");
  EXPECT_EQ(conversions::Image(42), " 42");
  EXPECT_EQ(conversions::Image(-42), "-42");
  // INT32_MIN prints in full, with no overflow.
  EXPECT_EQ(conversions::Image(INT32_MIN), "-2147483648");
}

}  // namespace
