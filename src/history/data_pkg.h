// The recent history of three time-stamped streams, kept so that the score can
// redraw any time window, live or frozen: the sung pitch (one point per analysis
// window, about 134 per second), the melody notes as the player started them and
// the measures as the player reached them. Times are milliseconds of capture time
// (process_pkg::Analysis_time).
//
// Each stream is a fixed ring of records allocated once by Init. `head` is the
// slot the next append fills and is always free, so a ring of N slots holds at
// most N - 1 records; when full, an append drops the oldest record. Records are
// addressed by slot index; NONE means no record.
//
// Threads: the player's tick (timer thread) appends notes and measures; the UI
// thread does everything else. Every operation takes the ring's mutex, and the
// walking helpers hold it for the whole walk, so a reader never sees a record half
// written.
#pragma once

#include <cstdint>
#include <optional>

namespace data_pkg {

struct Sung_point {
  int32_t time = 0;   // ms, centre of the analysis window
  int16_t pitch = 0;  // smoothed pitch, cents on the MIDI scale (A 440 Hz = 6900); 0 = none
  int16_t level = 0;  // peak of the analysed band in the window, 0..32767; 0 = silent
};

struct Played_note {
  int32_t start = 0;  // ms when the player started the note
  int32_t end = 0;    // start + the note's duration in the song
  int16_t pitch = 0;  // note number x 100
};

struct Played_measure {
  int32_t start = 0;      // ms when the player reached the measure
  int32_t end = 0;        // start + the measure's length
  int32_t song_time = 0;  // the measure's start in song time, for jumping back to it
  int16_t number = 0;     // counted from 1
};

// Slots per ring (one is always free).
inline constexpr int32_t SUNG_RING_SIZE = 480'000;  // 479,999 points, ~59.8 min at 44100 Hz
inline constexpr int32_t NOTE_RING_SIZE = 10'000;
inline constexpr int32_t MEASURE_RING_SIZE = 1'000;

inline constexpr int32_t NONE = -1;

// A stretch of records to walk from first to last along Next_*, both included.
struct Range {
  int32_t first = NONE;
  int32_t last = NONE;
  bool Empty() const { return first == NONE; }
  bool operator==(const Range&) const = default;
};

// Builds the three rings, every field 0, each ring empty. Call once at start-up,
// before the timer thread exists; calling it again starts over.
void Init();

// Stores the point as given (its pitch has been through the median step of the
// analysis already); returns it. UI thread.
Sung_point Add_sung_point(int32_t time, int16_t pitch, int16_t level);
// Timer thread (the player's tick).
void Add_played_note(int32_t start, int32_t end, int16_t pitch);
void Add_played_measure(int32_t start, int32_t end, int32_t song_time, int16_t number);

// Sung points for the window [from, to] (ms): one point before the window is
// included so the curve enters from the left edge, and a voiced last point is
// extended by one so a voiced stretch reaches the right edge.
Range Sung_range(int32_t from, int32_t to);
// Notes (measures) still sounding at from or starting up to to; the record that
// ended last at or before from is the first.
Range Note_range(int32_t from, int32_t to);
Range Measure_range(int32_t from, int32_t to);

// Record copies and ring neighbours by slot index (index from a Range).
Sung_point Sung_at(int32_t index);
Played_note Note_at(int32_t index);
Played_measure Measure_at_index(int32_t index);
int32_t Next_sung(int32_t index);
int32_t Next_note(int32_t index);
int32_t Next_measure(int32_t index);

// Walks the range of the window [from, to] under the ring's lock, calling
// fn(const Record&) for each record from first to last.
template <class Fn>
void For_each_sung(int32_t from, int32_t to, Fn&& fn);
template <class Fn>
void For_each_note(int32_t from, int32_t to, Fn&& fn);
template <class Fn>
void For_each_measure(int32_t from, int32_t to, Fn&& fn);

// The newest measure with start <= t <= end, or nothing.
std::optional<Played_measure> Measure_at(int32_t t);

// Every stored note and measure whose end is later than t ends at t (the player
// calls it before a jump).
void Cut_at(int32_t t);

// Empties the measure ring (a new song replaces the old one).
void Clear_measures();
// Empties all three rings. Neither the running median nor the analysis clock is
// reset, so points appended afterwards carry later times.
void Clear_all();

// Time of the oldest and of the newest sung point; 0 on an empty ring.
int32_t First_sung_time();
int32_t Last_sung_time();

// Records stored in each ring.
int32_t Sung_count();
int32_t Note_count();
int32_t Measure_count();

// Implementation of the walking helpers.
using Sung_visitor = void (*)(void* context, const Sung_point& point);
using Note_visitor = void (*)(void* context, const Played_note& note);
using Measure_visitor = void (*)(void* context, const Played_measure& measure);
void Walk_sung(int32_t from, int32_t to, Sung_visitor visit, void* context);
void Walk_notes(int32_t from, int32_t to, Note_visitor visit, void* context);
void Walk_measures(int32_t from, int32_t to, Measure_visitor visit, void* context);

template <class Fn>
void For_each_sung(int32_t from, int32_t to, Fn&& fn) {
  Walk_sung(
      from, to,
      [](void* context, const Sung_point& point) { (*static_cast<decltype(&fn)>(context))(point); },
      &fn);
}
template <class Fn>
void For_each_note(int32_t from, int32_t to, Fn&& fn) {
  Walk_notes(
      from, to,
      [](void* context, const Played_note& note) { (*static_cast<decltype(&fn)>(context))(note); },
      &fn);
}
template <class Fn>
void For_each_measure(int32_t from, int32_t to, Fn&& fn) {
  Walk_measures(
      from, to,
      [](void* context, const Played_measure& measure) {
        (*static_cast<decltype(&fn)>(context))(measure);
      },
      &fn);
}

}  // namespace data_pkg
