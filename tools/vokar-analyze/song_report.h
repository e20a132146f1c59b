// vokar-analyze --song: how each melody note of a song was sung in a recording.
//
// The song is loaded as the program loads it (the first melody candidate
// stands in for the melody-track dialog). The recording's first sample sits at
// the start of a measure (the first by default), moved by an offset in ms; its
// sung points are placed on the song's time line from there, and every melody
// note longer than 300 ms that starts inside the recording is judged as the
// score judges it (sung_notes). The result is CSV:
//
//   start_ms,length_ms,note,deviation_cents,sung
//
// one row per judged note (song ms, ms, MIDI note after transposition, the
// median deviation in cents on the pitch class as a plain signed number, e.g.
// "12" or "-30", empty when the note was not sung; sung 1 or 0), then the
// summary of the pass on one line starting with "# ", which counts the notes
// sung in another octave and ends with the offset used and where it came from:
// "; offset -480 ms (found)", "(given)", or "; offset 0 ms (no alignment found)".
//
// Without a given offset the recording is placed by what was sung (song_align):
// within 10 s either side of the measure's start, where its pitch best follows
// the melody.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "audio/sung_notes.h"
#include "history/data_pkg.h"
#include "midi/midi_pkg.h"
#include "song_align.h"

namespace song_report {

// The player's transposition range, in semitones.
inline constexpr int32_t MAX_TRANSPOSE = 11;

struct Request {
  std::string song;
  int32_t transpose = 0;  // semitones added to every melody note
  // The recording starts this much later in the song than the measure; found
  // from the recording when not given.
  std::optional<int32_t> offset_ms;
  int32_t start_measure = 1;  // its first sample is at this measure's start
  bool lenient = false;       // the song read by the lenient rules (--lenient)
};

// Where the offset used came from.
enum class Offset_source { GIVEN, FOUND, NOT_FOUND };

class Report {
 public:
  // Loads the song and places the recording. False, with what the user is to
  // read in *error, when the song is refused or has no such measure.
  bool Load(const Request& request, std::string* error);
  // A stored sung point of the recording (time in ms from its first sample).
  void Add(const data_pkg::Sung_point& point);
  // Places the recording (finding the offset when none was given), judges the
  // notes over its length and writes the CSV.
  void Write(std::FILE* out, int64_t recording_ms);
  // The offset used and where it came from (after Write).
  int32_t Offset_ms() const { return offset_ms_; }
  Offset_source Source() const { return source_; }
  // The picture of the pass (after Write). False, with the reason, on failure.
  bool Plot(const std::string& path, std::string* error) const;

 private:
  // The offset, then the points moved onto the song's time line.
  void Place(int64_t recording_ms);

  midi_pkg::Prepared_song song_;
  std::vector<sung_notes::Melody_note> notes_;
  std::vector<sung_notes::Note_result> results_;
  // Recording ms as they come, song ms once Write has placed the recording.
  std::vector<sung_notes::Point> points_;
  std::optional<int32_t> given_offset_;
  int32_t measure_start_ = 0;  // song ms of the measure the offset counts from
  int32_t offset_ms_ = 0;
  Offset_source source_ = Offset_source::GIVEN;
  int32_t start_ = 0;  // song ms of the recording's first sample
  int32_t end_ = 0;    // song ms of its end
};

}  // namespace song_report
