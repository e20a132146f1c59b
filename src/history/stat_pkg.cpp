#include "history/stat_pkg.h"

namespace stat_pkg {

int16_t Median_filter::Next(int16_t value) {
  if (position_ == 0) {
    position_ = 1;
  } else {
    // Remove the oldest value, the one in the slot after the newest.
    const int16_t oldest = history_[position_ == SIZE ? 1 : position_ + 1];
    int h = 1;
    while (h <= SIZE - 1 && sorted_[h] != oldest) {
      ++h;
    }
    // Not among the first twelve: it is the last one, which the placeholder drops.
    for (int i = h; i <= SIZE - 1; ++i) {
      sorted_[i] = sorted_[i + 1];
    }
    sorted_[SIZE] = 0;
    position_ = position_ == SIZE ? 1 : position_ + 1;
  }
  history_[position_] = value;

  // Insert before the first value that is not smaller; ties go first.
  int k = 1;
  while (k <= SIZE - 1 && value > sorted_[k]) {
    ++k;
  }
  if (k <= SIZE - 1) {
    for (int i = SIZE; i > k; --i) {
      sorted_[i] = sorted_[i - 1];
    }
    sorted_[k] = value;
  } else {
    sorted_[SIZE] = value;
  }
  return sorted_[(SIZE + 1) / 2];
}

namespace {
Median_filter program_filter;
}

int16_t Median_13(int16_t value) {
  return program_filter.Next(value);
}

void Reset_for_tests() {
  program_filter = Median_filter();
}

}  // namespace stat_pkg
