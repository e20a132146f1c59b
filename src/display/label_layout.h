// Where the short texts written over a picture's notes go (the deviation of
// each sung note), so that none hides another and none is cut at the edges.
//
// The rule: labels are placed one after the other by rank, the highest first
// (the longer note's label wins; equal ranks go in list order). Each tries, in
// turn, the line just above its note's bar, the line above that, and the line
// just below the bar; on each line it is moved left or right as little as
// needed to lie inside the bounds. It takes the first of these places that lies
// inside the bounds and stays GAP pixels clear of every label placed before it;
// a label with no such place is not shown.
//
// Pure computation on the caller's storage: nothing is allocated (the score
// lays its labels out at every redraw).
#pragma once

#include <cstdint>
#include <span>

namespace label_layout {

inline constexpr int32_t GAP = 4;  // pixels kept between two labels side by side

// Pixels; right and bottom are excluded.
struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Label {
  int32_t x = 0;           // where the label would start (near its note's start)
  int32_t bar_top = 0;     // the label's bottom when it sits above the note's bar
  int32_t bar_bottom = 0;  // its top when it sits below the bar
  int32_t width = 0;       // the text's extent
  int32_t height = 0;
  int32_t rank = 0;  // higher is placed first: the note's length
};

struct Placement {
  bool shown = false;
  Box box;  // where to write the text, when shown
};

// Lays out labels inside bounds: places[i] receives the place of labels[i].
// order is scratch storage. places and order hold at least labels.size()
// entries; labels beyond them are not shown.
void Place(std::span<const Label> labels, Box bounds, std::span<Placement> places,
           std::span<uint32_t> order);

}  // namespace label_layout
