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
// sung in another octave.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/data_pkg.h"
#include "audio/sung_notes.h"
#include "midi/midi_pkg.h"

namespace song_report {

// The player's transposition range, in semitones.
inline constexpr int32_t MAX_TRANSPOSE = 11;

struct Request {
  std::string song;
  int32_t transpose = 0;      // semitones added to every melody note
  int32_t offset_ms = 0;      // the recording starts this much later in the song
  int32_t start_measure = 1;  // its first sample is at this measure's start
};

class Report {
 public:
  // Loads the song and places the recording. False, with what the user is to
  // read in *error, when the song is refused or has no such measure.
  bool Load(const Request& request, std::string* error);
  // A stored sung point of the recording (time in ms from its first sample).
  void Add(const data_pkg::Sung_point& point);
  // Judges the notes over the recording's length and writes the CSV.
  void Write(std::FILE* out, int64_t recording_ms);
  // The picture of the pass (after Write). False, with the reason, on failure.
  bool Plot(const std::string& path, std::string* error) const;

 private:
  midi_pkg::Prepared_song song_;
  std::vector<sung_notes::Melody_note> notes_;
  std::vector<sung_notes::Note_result> results_;
  std::vector<sung_notes::Point> points_;  // song ms
  int32_t start_ = 0;                      // song ms of the recording's first sample
  int32_t end_ = 0;                        // song ms of its end
};

}  // namespace song_report
