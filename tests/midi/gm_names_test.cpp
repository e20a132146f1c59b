/*
 * Checks the General MIDI name tables: program and family names for sample programs, how a program
 * splits into family and place and back, and that out-of-range indices give an empty name.
 */
#include "midi/gm_names.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace gm_names;

// Each row checks a program's name and the name of the family that Family_of puts it in. The
// streamed program number labels any failure.
TEST(GmNames, NamesAndFamiliesTable) {
  struct Case {
    int32_t program;
    const char* name;
    const char* family;
  };
  const Case cases[] = {
      {0, "Acoustic Grand", "Piano"},
      {7, "Clavinet", "Piano"},
      {8, "Celesta", "Chromatic percussion"},
      {33, "Electric Bass(finger)", "Bass"},
      {47, "Timpani", "Solo string"},
      {50, "SynthStrings 1", "Ensemble"},
      {73, "Flute", "Pipe"},
      {77, "Skakuhachi", "Pipe"},
      {87, "Lead 8 (bass+lead)", "Synth lead"},
      {103, "FX 8 (sci-fi)", "Synth effects"},
      {112, "Tinkle Bell", "Percusive"},
      {127, "Gunshot", "Sound effects"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Program_name(c.program), c.name) << c.program;
    EXPECT_EQ(Family_name(Family_of(c.program)), c.family) << c.program;
  }
}

TEST(GmNames, FamilyAndPlaceOfTheMelodyInstrument) {
  // 73 is 9 × 8 + 1, which fits sixteen families of eight programs. Program_of must rebuild 73
  // from the pair.
  EXPECT_EQ(Family_of(73), 9);
  EXPECT_EQ(Place_in_family(73), 1);
  EXPECT_EQ(Program_name(Program_of(Family_of(73), Place_in_family(73))), "Flute");
}

// Sets drop duplicates, so the sizes show that every name is distinct.
TEST(GmNames, EveryNameIsPresentAndDistinct) {
  std::set<std::string_view> programs(Program_names.begin(), Program_names.end());
  std::set<std::string_view> families(Family_names.begin(), Family_names.end());
  EXPECT_EQ(programs.size(), 128u);
  EXPECT_EQ(families.size(), 16u);
  EXPECT_EQ(programs.count(""), 0u);
  EXPECT_EQ(Program_name(128), "");
  EXPECT_EQ(Program_name(-1), "");
  EXPECT_EQ(Family_name(16), "");
}

}  // namespace
