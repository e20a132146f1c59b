// Optional trace categories, listed one per line in "debug.txt" in the current
// directory ("init", "config", "midifile", "process"). Loaded once at start-up,
// before any other thread exists, and only read afterwards.
#pragma once

#include <string_view>

namespace debug_pkg {

// Reads "debug.txt": leading blanks and TABs are skipped, a line starting with ';'
// is a remark, the rest of a line (trailing blanks included) names a category.
// A missing file activates nothing; a read failure is logged and ends the loading.
void Load_debug_categories();

// True when a loaded category equals the name exactly (case counts).
bool Debug_active(std::string_view category);

// Tests only: forget the loaded categories.
void Reset_for_tests();

}  // namespace debug_pkg
