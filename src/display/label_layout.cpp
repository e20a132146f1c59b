#include "display/label_layout.h"

#include <algorithm>
#include <numeric>

namespace label_layout {

namespace {

bool Inside(const Box& b, const Box& bounds) {
  return b.left >= bounds.left && b.right <= bounds.right && b.top >= bounds.top &&
         b.bottom <= bounds.bottom;
}

// Overlapping, or side by side closer than GAP.
bool Crowds(const Box& a, const Box& b) {
  return a.left < b.right + GAP && b.left < a.right + GAP && a.top < b.bottom && b.top < a.bottom;
}

// The label on the line whose top is at top, moved into the bounds sideways.
Box On_line(const Label& label, int32_t top, const Box& bounds) {
  const int32_t left = std::max(std::min(label.x, bounds.right - label.width), bounds.left);
  return {left, top, left + label.width, top + label.height};
}

}  // namespace

void Place(std::span<const Label> labels, Box bounds, std::span<Placement> places,
           std::span<uint32_t> order) {
  const size_t count = std::min({labels.size(), places.size(), order.size()});
  for (Placement& p : places.first(std::min(labels.size(), places.size()))) {
    p = Placement{};
  }
  const std::span<uint32_t> ranked = order.first(count);
  std::iota(ranked.begin(), ranked.end(), 0u);
  // A total order (the index breaks ties), so std::sort, which allocates
  // nothing, gives the same result as a stable sort.
  std::sort(ranked.begin(), ranked.end(), [labels](uint32_t a, uint32_t b) {
    return labels[a].rank != labels[b].rank ? labels[a].rank > labels[b].rank : a < b;
  });
  for (size_t placed = 0; placed < count; ++placed) {
    const Label& label = labels[ranked[placed]];
    const int32_t tops[] = {label.bar_top - label.height, label.bar_top - 2 * label.height,
                            label.bar_bottom};
    for (const int32_t top : tops) {
      const Box box = On_line(label, top, bounds);
      const auto crowds = [&](uint32_t other) {
        return places[other].shown && Crowds(places[other].box, box);
      };
      if (Inside(box, bounds) &&
          std::none_of(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(placed),
                       crowds)) {
        places[ranked[placed]] = {true, box};
        break;
      }
    }
  }
}

}  // namespace label_layout
