/*
 * Keeps the trace categories read from debug.txt in a list private to this file: each
 * Load_debug_categories call appends one entry per line that is not a remark, and Debug_active
 * answers by a linear search of that list, so it sees only what has been loaded so far.
 */
#include "support/debug_pkg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/log.h"

namespace debug_pkg {

namespace {

// Lines are read into a buffer of this size; a longer line counts as several.
constexpr size_t LINE_CAPACITY = 1024;

std::vector<std::string> categories;

void Add_line(std::string_view line) {
  size_t first = line.find_first_not_of(" \t");
  // A blank or all-blank line leaves rest empty and is still stored, as an empty category.
  std::string_view rest = first == std::string_view::npos ? std::string_view{} : line.substr(first);
  if (!rest.empty() && rest.front() == ';') {
    return;
  }
  categories.emplace_back(rest);
}

}  // namespace

void Load_debug_categories() {
  FILE* file = std::fopen("debug.txt", "r");
  if (!file) {
    return;
  }
  // The extra byte holds the NUL that fgets adds, so each read gives up to 1024 characters of a
  // line.
  char buffer[LINE_CAPACITY + 1];
  while (std::fgets(buffer, sizeof buffer, file)) {
    size_t length = std::strlen(buffer);
    if (length > 0 && buffer[length - 1] == '\n') {
      --length;
      if (length > 0 && buffer[length - 1] == '\r') {
        --length;  // a file written on the other platform
      }
    }
    Add_line(std::string_view(buffer, length));
  }
  if (std::ferror(file)) {
    logfile::Log_line("Load_debug_categories: error while reading debug.txt");
  }
  std::fclose(file);
}

bool Debug_active(std::string_view category) {
  return std::find(categories.begin(), categories.end(), category) != categories.end();
}

void Reset_for_tests() {
  categories.clear();
}

}  // namespace debug_pkg
