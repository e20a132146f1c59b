// How each melody note was sung: for one pass over a stretch of the song, the
// median deviation of the sung pitch from every long note, in cents, and a
// summary of the pass. Facts only: nothing here grades the singing.
//
// Times are song milliseconds (the sung points' analysis-clock times minus the
// player's origin, or, offline, the recording's times moved onto the song);
// pitches are cents on the MIDI scale (note number x 100, 0 = no pitch).
//
// A note is judged when it is longer than JUDGED_NOTE_MS and starts inside the
// pass [from, to); it is judged over its length up to `to`. Each voiced point
// stands for the time up to the next point (at most POINT_SPAN_MS, so that a gap
// in the points is not counted as sung); a note is sung when voiced points cover
// at least half of it. Deviations are taken on the pitch class: a note sung an
// octave (or two) away gets its deviation within -600..+599 cents and is marked
// as an octave error, instead of reading as -1200.
//
// Pure computation: no platform code, no lock. A Scorer is fed the points in
// time order as they come (Add_point) and keeps everything in fixed storage, so
// nothing is allocated per point: the live score can update it at every clock
// step, and the offline tool runs it once over a whole recording.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sung_notes {

inline constexpr int32_t JUDGED_NOTE_MS = 300;  // shorter notes are not judged
inline constexpr int32_t IN_TUNE_CENTS = 50;    // the summary's share of sung time within
inline constexpr int32_t POINT_SPAN_MS = 30;  // a point covers at most this (points ~7.5 ms apart)
inline constexpr int32_t OCTAVE_CENTS = 1200;
inline constexpr int32_t NEUTRAL_CENTS = 25;  // a sung note within this leans neither way

struct Melody_note {
  int32_t start = 0;   // song ms
  int32_t length = 0;  // ms
  int32_t note = 0;    // MIDI note number as sounded (transposition applied)
  int32_t End() const { return start + length; }
};

struct Point {
  int32_t time = 0;   // song ms
  int32_t pitch = 0;  // cents, 0 = no pitch
};

struct Note_result {
  bool judged = false;    // long enough and inside the pass
  bool sung = false;      // voiced points on at least half of it (judged notes only)
  int32_t deviation = 0;  // median, cents from the note's pitch class, -600..+599; when sung
  int32_t octaves = 0;    // median octave of the sung pitch from the note's; when sung
  int32_t voiced_ms = 0;  // time covered by voiced points
  bool Octave_error() const { return sung && octaves != 0; }
};

struct Summary {
  int32_t notes = 0;          // judged notes of the pass
  int32_t sung = 0;           // of which sung
  int32_t octave_errors = 0;  // of the sung ones
  int32_t voiced_ms = 0;      // sung time over the judged notes
  int32_t in_tune_ms = 0;     // of which within IN_TUNE_CENTS of the note's pitch class
  int32_t median = 0;         // median deviation over that sung time, cents; when voiced_ms > 0
  // Share of the sung time within IN_TUNE_CENTS, whole percent (0 with no sung time).
  int32_t In_tune_percent() const;
};

// Which way a sung note leans: within NEUTRAL_CENTS (both included) it is in
// tune; beyond, sharp or flat. Notes that were not sung are IN_TUNE too; callers
// tell them apart by Note_result::sung.
enum class Leaning { IN_TUNE, SHARP, FLAT };
Leaning Leaning_of(const Note_result& result);

// The deviation of a pitch from a note on the pitch class: cents in -600..+599
// and the whole octaves between them (pitch = note x 100 + octaves x 1200 + cents).
struct Deviation {
  int32_t cents = 0;
  int32_t octaves = 0;
};
Deviation Deviation_of(int32_t pitch, int32_t note);

class Scorer {
 public:
  // Starts a pass over notes (in start order) for [from, to): every result slot
  // is reset and the judged notes are marked. results must have one slot per
  // note; both spans stay owned by the caller and must outlive the pass. No
  // allocation.
  void Start(std::span<const Melody_note> notes, std::span<Note_result> results, int32_t from,
             int32_t to);
  // The next sung point; points earlier than the one before are ignored. A note
  // gets its result as soon as a point at or after its end arrives. No allocation.
  void Add_point(Point point);
  // Ends the pass: every judged note not yet finished gets its result.
  void Finish();

  // Notes [0, Finished()) have their final result.
  size_t Finished() const { return next_; }
  const Summary& Get_summary() const { return summary_; }

 private:
  static constexpr int32_t OCTAVE_BINS = 21;  // -10..+10 octaves, the ends catch the rest
  using Cents_histogram = std::array<uint32_t, OCTAVE_CENTS>;

  void Cover(int32_t from, int32_t to, int32_t pitch);
  void Count(Point point);
  void Finish_until(int32_t time);
  void Finish_note(size_t index);
  size_t Next_judged(size_t index) const;

  std::span<const Melody_note> notes_;
  std::span<Note_result> results_;
  int32_t to_ = 0;
  size_t next_ = 0;  // first note without its final result
  bool has_previous_ = false;
  Point previous_;
  Summary summary_;
  Cents_histogram note_cents_{};  // the note being sung (next_)
  std::array<uint32_t, OCTAVE_BINS> note_octaves_{};
  uint32_t note_points_ = 0;
  Cents_histogram pass_cents_{};
  uint32_t pass_points_ = 0;
};

// A note's label: "+12", "-30", "0"; an octave error adds the octaves, as in
// "+30 oct-1". Writes a terminated text into out (16 bytes hold every label) and
// returns its length. No allocation (the score draws it at every redraw).
size_t Label(const Note_result& result, std::span<char, 16> out);

// The summary line of a pass, e.g. "Within 50 cents: 87 % of the sung time,
// median deviation +12 cents, notes sung: 9 / 11".
std::string Summary_text(const Summary& summary);

}  // namespace sung_notes
