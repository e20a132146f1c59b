// The median step of the pitch path: every window's candidate pitch (cents,
// 0 = unvoiced) goes through the running median of the last 13 candidates
// before it is stored, which removes lone octave slips of the period search
// and fills short dropouts. A voiced stretch shows once 7 of the last 13
// windows (about 52 ms) carried a pitch.
//
// The running state is the program's one median (stat_pkg::Median_13): it lives
// for the whole run, across clears of the history and restarts of capture.
// UI thread only; nothing is allocated.
#pragma once

#include "history/data_pkg.h"

namespace pitch_median {

// The point to store for a window: its time and level as given, its pitch the
// median of the last 13 candidate pitches, this one included.
data_pkg::Sung_point Smooth(const data_pkg::Sung_point& candidate);

}  // namespace pitch_median
