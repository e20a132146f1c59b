// vokar-analyze --plot: the melody and the sung curve of a recording on one
// time line, drawn with the program's own rasteriser and written as a PNG.
//
// Time runs left to right in song seconds (labelled every few seconds, with the
// measures numbered along the top); pitch runs upwards, one line per semitone,
// labelled with note names in the program's octave numbering (MIDI 60 = C3).
// Judged notes are coloured by how they were sung (in tune, sharp, flat, not
// sung) and carry their deviation, laid out as on the score (label_layout); the
// sung curve is drawn over them in red.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "audio/sung_notes.h"
#include "midi/midi_pkg.h"

namespace song_plot {

// Colours of the picture (RGB), named for the tests that read it back.
struct Rgb {
  uint8_t r, g, b;
};
inline constexpr Rgb BACKGROUND = {255, 255, 255};
inline constexpr Rgb CURVE = {218, 34, 70};
inline constexpr Rgb NOTE_IN_TUNE = {21, 192, 168};
inline constexpr Rgb NOTE_SHARP = {235, 140, 20};
inline constexpr Rgb NOTE_FLAT = {50, 100, 230};
inline constexpr Rgb NOTE_NOT_SUNG = {170, 170, 170};
inline constexpr Rgb NOTE_NOT_JUDGED = {221, 221, 221};

struct Input {
  std::span<const sung_notes::Melody_note> notes;    // the whole melody, transposed
  std::span<const sung_notes::Note_result> results;  // one per note
  std::span<const sung_notes::Point> points;         // the sung points, song ms
  std::span<const midi_pkg::Measure> measures;
  int32_t from = 0;  // song ms shown: the recording's span
  int32_t to = 0;
};

// Draws and writes the picture. False, with the reason in *error, when it cannot
// be drawn (no font) or the file cannot be written.
bool Write(const std::string& path, const Input& input, std::string* error);

}  // namespace song_plot
