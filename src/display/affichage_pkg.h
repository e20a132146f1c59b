// The display: the palette of brushes, pens and fonts, the score with its measure
// strip, and the read-outs around it (level bar, band levels, frequency, note and
// octave, file name) and the lyrics panel.
//
// The score shows, on one time axis, the semitone grid, the cursor line at the
// present moment, the coming melody notes right of it (while the song plays), the
// played melody notes, the measures (in the strip below) and the sung-pitch curve
// left of it. It is rebuilt from the histories (data_pkg) and the song at every
// redraw; nothing drawn earlier survives.
//
// Units: times are integer milliseconds on the analysis clock (song time + the
// song's start offset); pitches are integer cents on the MIDI scale (note n = n x
// 100); x grows to the right and y downwards, in pixels of a display's content.
//
// Every drawing goes into a display's off-screen bitmap, which is then copied to
// the screen in one refresh. The module reaches the main window's objects and the
// song model through the two access tables below, which the program installs at
// start-up (layout_pkg installs the objects' one); tests install their own over
// plain sections.
//
// UI thread only. Nothing is allocated per redraw: the palette is created once and
// the lyrics lines and the spectrum's column table are allocated once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/common_types.h"
#include "history/data_pkg.h"
#include "platform/gdi/gdi.h"

namespace affichage_pkg {

using common_types::Object_id;

// ---------------------------------------------------------------------------
// Palette. Created once by Create_palette (before any window exists) and never
// deleted; nullptr before it.

extern gdi::Brush* Brush_green;       // 0, 170, 17: level bar, normal level
extern gdi::Brush* Brush_red;         // 218, 34, 70: level bar, clipping
extern gdi::Brush* Brush_white;       // score and measure strip background
extern gdi::Brush* Brush_black;       // level, spectrum, counter background; bar lines
extern gdi::Brush* Brush_grey;        // 136, 136, 136: level bar, low level
extern gdi::Brush* Brush_light_grey;  // 221, 221, 221: coming melody notes
extern gdi::Brush* Brush_pale_cream;  // 250, 246, 234: lyrics and text read-outs
extern gdi::Brush* Brush_teal;        // 21, 192, 168: played melody notes
extern gdi::Brush* Brush_dot_red;     // 218, 34, 70: dots of the sung curve
extern gdi::Brush* Brush_pale_green;  // 204, 255, 204: measure spans
extern gdi::Pen* Pen_green;           // 1 px: spectrum outside the highlighted band
extern gdi::Pen* Pen_red;             // 1 px: spectrum, highlighted band
extern gdi::Pen* Pen_grey;            // 1 px: spectrum without highlight
extern gdi::Pen* Pen_red_thick;       // 3 px: sung curve
extern gdi::Pen* Pen_octave;          // 1 px, 136 grey: lines of every C, cursor
extern gdi::Pen* Pen_semitone;        // 1 px, 221 grey: other semitone lines
extern gdi::Font* Font_48;            // "Times" 48, normal: note name and octave
extern gdi::Font* Font_24_bold;       // "Times" 24, bold: frequency, labels, displays
extern gdi::Font* Font_18_bold;       // "Times" 18, bold: measure numbers, current lyric
extern gdi::Font* Font_18;            // "Times" 18, normal: other lyrics lines
extern gdi::Font* Font_14;            // "Times" 14, normal: file name

// Colours of the palette, for callers and tests that compare pixels.
inline constexpr gdi::Color COLOR_GREEN = gdi::RGB(0, 170, 17);
inline constexpr gdi::Color COLOR_RED = gdi::RGB(218, 34, 70);
inline constexpr gdi::Color COLOR_WHITE = gdi::RGB(255, 255, 255);
inline constexpr gdi::Color COLOR_BLACK = gdi::RGB(0, 0, 0);
inline constexpr gdi::Color COLOR_GREY = gdi::RGB(136, 136, 136);
inline constexpr gdi::Color COLOR_LIGHT_GREY = gdi::RGB(221, 221, 221);
inline constexpr gdi::Color COLOR_PALE_CREAM = gdi::RGB(250, 246, 234);
inline constexpr gdi::Color COLOR_TEAL = gdi::RGB(21, 192, 168);
inline constexpr gdi::Color COLOR_PALE_GREEN = gdi::RGB(204, 255, 204);

// Creates every brush, pen and font above. A second call does nothing. Throws
// common_types::Fatal_error when a font cannot be created at all.
void Create_palette();

// ---------------------------------------------------------------------------
// Access to the main window's objects and to the song.

// A display's off-screen drawing surface: its memory DC (bitmap selected), the
// content size and the background brush it was created with.
struct Display_target {
  gdi::Dc* dc = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  gdi::Brush* background = nullptr;
};

struct Object_access {
  // The surface of a DISPLAY object (SCORE_ID, MESURES_ID, VOLUME_ID, SPECTRE_ID,
  // TEXTE_ID). A missing object is a programming error: the function throws.
  Display_target (*Display)(Object_id id) = nullptr;
  // Copies a display's off-screen bitmap to its window.
  void (*Refresh)(Object_id id) = nullptr;
  // Sets the text of a TEXT object (cut to its capacity) and repaints it.
  void (*Set_text)(Object_id id, std::string_view text) = nullptr;
};
// Installs the table (copied). Until then every drawing operation does nothing.
void Set_object_access(const Object_access& access);

// One melody note to draw: start and end in analysis-clock ms (song ms + the
// song's start offset), and the MIDI note number as in the song.
struct Melody_note {
  int32_t start = 0;
  int32_t end = 0;
  int32_t note = 0;
};
using Melody_visitor = void (*)(void* context, const Melody_note& note);

// A text event of the song: start in song milliseconds and its text. At the end
// of the song: time INT32_MAX and has_text false. The text need only stay valid
// until the next call into the song model; the panel keeps its own copy.
struct Text_event {
  int32_t time = INT32_MAX;
  bool has_text = false;
  std::string_view text;
};

// The passage played over and over: song ms [start, end), and the analysis-
// clock time of song time 0 in the pass now playing (playing false: no pass
// plays now). The strip shades its bars, the score their span.
struct Passage_span {
  bool active = false;
  bool playing = false;
  int32_t start = 0;
  int32_t end = 0;
  int32_t offset = 0;
};

struct Song_access {
  // The player is in state PLAYING.
  bool (*Is_playing)() = nullptr;
  // Visits, in start order, the melody notes to draw for the analysis-clock
  // window [t1, t2]: with offset the analysis-clock time of song time 0, the
  // first note whose end >= t1 - offset, then every following note whose start <
  // t2 - offset.
  void (*Melody_notes_in)(int32_t t1, int32_t t2, Melody_visitor visit, void* context) = nullptr;
  // Advances the song's text position to the next lyrics or text event.
  Text_event (*Next_text_event)() = nullptr;
  // The player's current song time, ms.
  int32_t (*Song_time)() = nullptr;
  // The loaded song's file name, empty when there is none.
  std::string_view (*File_name)() = nullptr;
  // The passage the player plays over and over, if any.
  Passage_span (*Passage)() = nullptr;
};
// Installs the table (copied). Missing functions read as: not playing, no
// notes, no text, song time 0, no file name, no passage.
void Set_song_access(const Song_access& access);
// Installs the program's song model and player (midi_pkg) as the song access.
// Lives in the library vokar_affichage_song, so that drawing alone does not
// pull in the player and its devices.
void Use_song_model();

// The 40 band levels of the filter bank (band 1..40 -> 0..32767), read by
// Draw_spectre. Missing: every band reads 0.
using Band_level_source = int16_t (*)(int32_t band);
void Set_band_source(Band_level_source source);

// ---------------------------------------------------------------------------
// Score: state.

// Pixels_per_ms := Pixels_per_second / 1000. Once, during start-up.
void Init_display();

// Span of future time right of the cursor while live, seconds (0 while frozen).
inline constexpr float LIVE_LEAD_TIME = 2.0f;
// The visible range of the score is kept within these MIDI notes.
inline constexpr int32_t LOWEST_NOTE = 38;
inline constexpr int32_t HIGHEST_NOTE = 88;
// A level above this one (10 % of full scale) is a useful signal: the level bar
// turns green and the spectrum marks the chosen band.
inline constexpr int32_t LOW_LEVEL = 3275;

// Span of future time right of the cursor, seconds: LIVE_LEAD_TIME live, 0.0
// frozen. Does not redraw.
void Set_lead_time(float seconds);
float Lead_time();

// The display's own freeze flag. While frozen, the settings below redraw at once
// (a frozen display gets no periodic redraw).
void Toggle_freeze();
bool Is_frozen();

// Vertical zoom: the semitone height grows (shrinks) by 2 pixels, between 6
// pixels (and height / 50) and height / 6 - 2, height being the score's content
// height; the number of visible semitones follows and the centre is clamped
// again. Nothing changes on a score with no height. Redraw if frozen.
void Zoom_plus();
void Zoom_moins();
// Horizontal scale +- 5 pixels per second (65 at start); never below 30, and
// never above 100000, far beyond any useful zoom, so that every time-to-pixel
// conversion stays well inside 32-bit range. Redraw if frozen.
void Horiz_plus();
void Horiz_moins();
// Centre note (63 at start) +1 (up) / -1 (down) / set, then clamped so that the
// visible range stays within LOWEST_NOTE..HIGHEST_NOTE: at most HIGHEST_NOTE -
// n / 2, else at least LOWEST_NOTE + n / 2, n being the visible semitones.
// Redraw if frozen.
void Scroll_up();
void Scroll_down();
void Set_centre(int32_t note);
int32_t Get_centre();
// Octave offset added to the drawn melody, -4..4; returns the new value. No
// redraw.
int32_t Decal_plus();
int32_t Decal_moins();
int32_t Get_decalage();
// Semitone shift added to the drawn melody (the player's transposition). No
// redraw.
void Set_transposition(int32_t semitones);

// The latency applied to the sung points (ms, 0 = none), shown in the score's
// bottom right corner while it is not 0 so the user knows the curve is moved.
// No redraw.
void Set_latency_mark(int32_t ms);
int32_t Latency_mark();

// Read-only views of the scale, for the main window and tests.
float Pixels_per_second();
int32_t Semitone_height();
int32_t Half_bar();
int32_t Visible_semitones();
int32_t Last_time();  // time of the last Draw_score, ms
int32_t X_now();      // x of the cursor line in the last Draw_score

// ---------------------------------------------------------------------------
// Score: coordinates (on the score's content; "now" is the time of the drawing in
// progress or of the last one).

int32_t Y_of_cents(int32_t cents);
// The MIDI note whose semitone line is nearest to y.
int32_t Note_at_y(int32_t y);
int32_t X_of_time(int32_t t);
int32_t Time_at_x(int32_t x);
// The measure under x in the picture last drawn (uses Last_time), if any.
std::optional<data_pkg::Played_measure> Measure_at_x(int32_t x);

// ---------------------------------------------------------------------------
// Score: drawing.

// Full redraw of SCORE_ID and MESURES_ID for time now (ms); Last_time := now.
void Draw_score(int32_t now);
// Draw_score(Last_time()).
void Redraw_score();
// After the score changed size: the semitone height follows the new height with
// the same number of visible semitones. Draws nothing.
void Resize_score();

// ---------------------------------------------------------------------------
// Score: how each note was sung.
//
// Every played note longer than 300 ms that was sung carries its median
// deviation in cents above its bar ("+12", "-30"; an octave error adds the
// octaves, "+30 oct-1"), grey within 25 cents, orange sharp, blue flat
// (sung_notes judges them). A pass runs from Begin_pass to End_pass; its
// summary stays along the bottom of the score, through the next pass, until
// that one ends too.

// A pass begins at now (analysis-clock ms): Play from stopped, a new loop pass.
// The last pass's summary line stays.
void Begin_pass(int32_t now);
// The pass ends at now: the played notes of [its start, now] are judged and the
// summary line replaces the last one on the score; returned for the log. ""
// when no pass was open; "" and no line when it held no note to judge.
std::string End_pass(int32_t now);
// The summary line shown, "" when none.
std::string_view Pass_summary();

// ---------------------------------------------------------------------------
// Read-outs and lyrics panel.

// Level bar on VOLUME_ID; level 0..32767 (peak of the buffer).
void Draw_volume(int16_t level);
// Band levels on SPECTRE_ID with band (1..40) in red; band <= 0: all grey.
void Draw_spectre(int32_t band);
// Frequency (Hz, tenths), note name (index 0..11 from C) and octave read-outs.
void Show_pitch(float frequency, int32_t note, int32_t octave);
// NOM_FIC_ID := the song's file name (empty when none).
void Show_file_name();
// A notice where the band levels are drawn, for as long as no buffer comes to
// draw them (capture off or its device gone): the headline and, under it, the
// detail (may be empty), centred in white on the display's background.
void Show_notice(std::string_view headline, std::string_view detail);

// Decimal digits of v >= 0, no sign, no blank.
std::string Image_integer(int32_t v);
// nearest(v x 10) as a signed image (a blank before non-negative values) with a
// point before its last digit: 440.0 -> " 440.0", 0.04 -> " .0", -1.5 -> "-1.5".
std::string Image_tenths(float v);
// The same into a caller's buffer (no allocation); returns the text's length.
// The buffer must hold at least 16 characters.
int32_t Image_tenths_into(float v, char* buffer);
// The four-character name of note index 0..11 ("   C", "  C#", ...).
std::string_view Note_name(int32_t note);

// Lyrics panel on TEXTE_ID. Init_texte: the first call sets the panel up (line
// height from the panel's font, number of lines from its height); every call
// refills all lines from the song's text position and paints.
void Init_texte();
// Refills all lines from the song's current text position and paints.
void Reload_texte();
// Moves the lines up by one when the song time has reached line 2, then paints.
void Scroll_texte();
// Paints the panel: line 1 in Font_18_bold, later lines in Font_18.
void Draw_texte();
// Lines of the panel (0 before the first Init_texte) and their line height.
int32_t Nb_lines();
int32_t Line_height();
// Line i (1..Nb_lines): start time in song ms (-1 when empty) and text.
int32_t Line_time(int32_t i);
std::string_view Line_text(int32_t i);

// Back to the start-up state (scale, centre, offsets, freeze, lyrics lines); the
// palette and the access tables stay. For tests.
void Reset_for_tests();

}  // namespace affichage_pkg
