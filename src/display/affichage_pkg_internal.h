// Shared between the source files of affichage_pkg; not part of its interface.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "display/affichage_pkg.h"

namespace affichage_pkg::internal {

extern Object_access Objects;
extern Song_access Song;

// The surface of a display; false (and nothing to draw) before the objects'
// access table is installed or when the surface has no DC.
bool Target(Object_id id, Display_target* target);
void Refresh(Object_id id);
void Set_text(Object_id id, std::string_view text);

// The passage played over and over (affichage_pkg_passage.cpp): reads it for
// the drawing in progress and shades its span on the score, from t_left to
// now and, while a pass plays, the rest of that pass; In_passage tells the
// strip which bars to draw in Brush_passage.
void Shade_passage(gdi::Dc* dc, int32_t h, int32_t t_left, int32_t now);
bool In_passage(const data_pkg::Played_measure& m);
gdi::Brush* Brush_passage();
// With the palette, once.
void Create_passage_brushes();

// The integer nearest to v, halves away from zero, kept within +-2^30 so that
// pixel arithmetic on the result cannot overflow.
inline int32_t Nearest(double v) {
  constexpr double LIMIT = 1073741824.0;
  if (!(v > -LIMIT)) {  // also NaN
    return v != v ? 0 : static_cast<int32_t>(-LIMIT);
  }
  if (v > LIMIT) {
    return static_cast<int32_t>(LIMIT);
  }
  return static_cast<int32_t>(std::lround(v));
}

// The score's scale and position and the lyrics panel's lines: everything the
// module keeps between calls, with the values of a fresh start. A reset is the
// assignment of a fresh one, so a field added here is reset with the others.
// The palette, the access tables and the scratch buffers are not state.
inline constexpr float INITIAL_PIXELS_PER_SECOND = 65.0f;
inline constexpr int32_t INITIAL_CENTRE = 63;
inline constexpr int32_t INITIAL_SEMITONE_HEIGHT = 5;
inline constexpr int32_t INITIAL_VISIBLE_SEMITONES = 50;
// The lyrics panel keeps its own copy of each line's text, cut to this many
// bytes (far more than the panel's width can show).
inline constexpr size_t LINE_CAPACITY = 255;

struct Texte_line {
  int32_t time = -1;
  bool has_text = false;
  uint8_t length = 0;
  std::array<char, LINE_CAPACITY> text{};
};

struct State {
  float pixels_per_second = INITIAL_PIXELS_PER_SECOND;
  float pixels_per_ms = INITIAL_PIXELS_PER_SECOND / 1000.0f;
  float lead_time = LIVE_LEAD_TIME;  // seconds
  int32_t centre_note = INITIAL_CENTRE;
  int32_t semitone_height = INITIAL_SEMITONE_HEIGHT;  // pixels
  int32_t half_bar = (INITIAL_SEMITONE_HEIGHT + 1) / 2 - 1;
  int32_t visible_semitones = INITIAL_VISIBLE_SEMITONES;
  int32_t decalage = 0;       // octaves
  int32_t transposition = 0;  // semitones
  bool frozen = false;
  int32_t last_time = 0;  // ms, of the last drawing
  int32_t x_now = 0;
  // Content height of the score while a drawing is in progress (-1 otherwise),
  // so the conversions do not ask the objects for it at every point.
  int32_t drawing_height = -1;

  // The pass being sung (from Begin_pass) and the summary line of the last one.
  bool pass_open = false;
  int32_t pass_start = 0;  // ms
  std::array<char, 192> pass_summary{};
  size_t pass_summary_length = 0;

  // Lyrics panel.
  std::vector<Texte_line> texte_lines;  // allocated once, by the first Init_texte
  bool texte_ready = false;
  int32_t nb_lines = 0;
  int32_t line_height = 0;
};

extern State state;

// How each note was sung (affichage_pkg_marks.cpp): the labels beside the played
// notes of [from, now] that were sung, inside the score's width x height, and the
// last pass's summary line along the bottom of the score.
void Draw_note_marks(gdi::Dc* dc, int32_t width, int32_t height, int32_t from, int32_t now);
void Draw_pass_summary(gdi::Dc* dc, int32_t width, int32_t height);
// The applied latency in the bottom right corner; nothing when it is 0.
void Draw_latency_mark(gdi::Dc* dc, int32_t width, int32_t height);

}  // namespace affichage_pkg::internal
