// The palette, the access tables and the score with its measure strip.
#include "display/affichage_pkg.h"

#include <algorithm>
#include <charconv>

#include "display/affichage_pkg_internal.h"

namespace affichage_pkg {

gdi::Brush* Brush_green = nullptr;
gdi::Brush* Brush_red = nullptr;
gdi::Brush* Brush_white = nullptr;
gdi::Brush* Brush_black = nullptr;
gdi::Brush* Brush_grey = nullptr;
gdi::Brush* Brush_light_grey = nullptr;
gdi::Brush* Brush_pale_cream = nullptr;
gdi::Brush* Brush_teal = nullptr;
gdi::Brush* Brush_dot_red = nullptr;
gdi::Brush* Brush_pale_green = nullptr;
gdi::Pen* Pen_green = nullptr;
gdi::Pen* Pen_red = nullptr;
gdi::Pen* Pen_grey = nullptr;
gdi::Pen* Pen_red_thick = nullptr;
gdi::Pen* Pen_octave = nullptr;
gdi::Pen* Pen_semitone = nullptr;
gdi::Font* Font_48 = nullptr;
gdi::Font* Font_24_bold = nullptr;
gdi::Font* Font_18_bold = nullptr;
gdi::Font* Font_18 = nullptr;
gdi::Font* Font_14 = nullptr;

namespace internal {

State state;
Object_access Objects;
Song_access Song;

bool Target(Object_id id, Display_target* target) {
  if (!Objects.Display) {
    return false;
  }
  *target = Objects.Display(id);
  return target->dc != nullptr;
}

void Refresh(Object_id id) {
  if (Objects.Refresh) {
    Objects.Refresh(id);
  }
}

void Set_text(Object_id id, std::string_view text) {
  if (Objects.Set_text) {
    Objects.Set_text(id, text);
  }
}

}  // namespace internal

using internal::Nearest;

namespace {

gdi::Font* Times(int32_t height, int32_t weight) {
  gdi::Font* font = gdi::Create_font(height, weight, "Times");
  if (!font) {
    throw common_types::Fatal_error("affichage_pkg.Create_palette: no font");
  }
  return font;
}

constexpr int32_t MAX_DECALAGE = 4;
// Horizontal scale limits (pixels per second): the least value reachable from
// the initial one, and a ceiling far above any useful zoom that keeps every
// time-to-pixel conversion well inside 32-bit range.
constexpr float MIN_PIXELS_PER_SECOND = 30.0f;
constexpr float MAX_PIXELS_PER_SECOND = 100000.0f;
// The grid: semitone lines of MIDI notes 36 to 95, darker on every C.
constexpr int32_t GRID_FIRST_NOTE = 36;
constexpr int32_t GRID_LINES = 60;

using internal::state;

int32_t Score_height() {
  if (state.drawing_height >= 0) {
    return state.drawing_height;
  }
  Display_target t;
  return internal::Target(common_types::SCORE_ID, &t) ? t.height : 0;
}

void Recompute_half_bar() {
  state.half_bar = (state.semitone_height + 1) / 2 - 1;
}

void Set_pixels_per_second(float value) {
  state.pixels_per_second = value;
  state.pixels_per_ms = state.pixels_per_second / 1000.0f;
}

void Clamp_centre() {
  if (state.centre_note > HIGHEST_NOTE - state.visible_semitones / 2) {
    state.centre_note = HIGHEST_NOTE - state.visible_semitones / 2;
  } else if (state.centre_note < state.visible_semitones / 2 + LOWEST_NOTE) {
    state.centre_note = state.visible_semitones / 2 + LOWEST_NOTE;
  }
}

void Redraw_if_frozen() {
  if (state.frozen) {
    Redraw_score();
  }
}

// Bars of melody notes: nothing unless the note's line lies on the score.
void Draw_note_bar(gdi::Dc* dc, int32_t height, int32_t x0, int32_t x1, int32_t y,
                   const gdi::Brush* brush) {
  if (y < 0 || y > height - 1) {
    return;
  }
  const gdi::Rect bar{x0, y - state.half_bar, x1, y + state.half_bar};
  gdi::Fill_rect(dc, bar, brush);
}

// A 2 x 2 dot that also starts the next curve segment.
void Draw_dot(gdi::Dc* dc, int32_t x, int32_t y) {
  gdi::Fill_rect(dc, {x - 1, y - 1, x + 1, y + 1}, Brush_dot_red);
  gdi::Move_to(dc, x, y);
}

int32_t Melody_cents(int32_t cents) {
  return cents + 1200 * state.decalage + 100 * state.transposition;
}

struct Coming_context {
  gdi::Dc* dc;
  int32_t height;
};

void Draw_coming_note(void* context, const Melody_note& note) {
  const auto* c = static_cast<const Coming_context*>(context);
  const int32_t y = Y_of_cents(Melody_cents(note.note * 100));
  Draw_note_bar(c->dc, c->height, X_of_time(note.start), X_of_time(note.end), y, Brush_light_grey);
}

// The sung curve: strokes of 3-pixel lines between voiced points, each stroke
// starting with a dot. Silence (pitch 0 and level 0) ends a stroke; a point with
// voice but no pitch is passed over without ending it.
struct Curve_walker {
  gdi::Dc* dc;
  bool started = false;  // a first pitched point has been met
  bool stroke_ended = false;

  void operator()(const data_pkg::Sung_point& p) {
    const int32_t x = X_of_time(p.time);
    const int32_t y = Y_of_cents(p.pitch);
    if (!started) {
      if (p.pitch != 0) {
        started = true;
        Draw_dot(dc, x, y);
      }
      return;
    }
    if (p.pitch == 0 && p.level == 0) {
      stroke_ended = true;
    } else if (p.pitch <= 0) {
      // voiced without a detected pitch: the stroke goes on
    } else if (stroke_ended) {
      stroke_ended = false;
      Draw_dot(dc, x, y);
    } else {
      gdi::Line_to(dc, x, y);
    }
  }
};

}  // namespace

void Create_palette() {
  if (Brush_green) {
    return;
  }
  Brush_green = gdi::Create_solid_brush(COLOR_GREEN);
  Brush_red = gdi::Create_solid_brush(COLOR_RED);
  Brush_white = gdi::Create_solid_brush(COLOR_WHITE);
  Brush_black = gdi::Create_solid_brush(COLOR_BLACK);
  Brush_grey = gdi::Create_solid_brush(COLOR_GREY);
  Brush_light_grey = gdi::Create_solid_brush(COLOR_LIGHT_GREY);
  Brush_pale_cream = gdi::Create_solid_brush(COLOR_PALE_CREAM);
  Brush_teal = gdi::Create_solid_brush(COLOR_TEAL);
  Brush_dot_red = gdi::Create_solid_brush(COLOR_RED);
  Brush_pale_green = gdi::Create_solid_brush(COLOR_PALE_GREEN);
  Pen_green = gdi::Create_pen(1, COLOR_GREEN);
  Pen_red = gdi::Create_pen(1, COLOR_RED);
  Pen_grey = gdi::Create_pen(1, COLOR_GREY);
  Pen_red_thick = gdi::Create_pen(3, COLOR_RED);
  Pen_octave = gdi::Create_pen(1, COLOR_GREY);
  Pen_semitone = gdi::Create_pen(1, COLOR_LIGHT_GREY);
  Font_48 = Times(48, gdi::FW_NORMAL);
  Font_24_bold = Times(24, gdi::FW_BOLD);
  Font_18_bold = Times(18, gdi::FW_BOLD);
  Font_18 = Times(18, gdi::FW_NORMAL);
  Font_14 = Times(14, gdi::FW_NORMAL);
  internal::Create_passage_brushes();
}

void Set_object_access(const Object_access& access) {
  internal::Objects = access;
}

void Set_song_access(const Song_access& access) {
  internal::Song = access;
}

// ---------------------------------------------------------------------------
// State.

void Init_display() {
  Set_pixels_per_second(state.pixels_per_second);
}

void Set_lead_time(float seconds) {
  state.lead_time = seconds;
}
float Lead_time() {
  return state.lead_time;
}

void Toggle_freeze() {
  state.frozen = !state.frozen;
}
bool Is_frozen() {
  return state.frozen;
}

void Zoom_plus() {
  const int32_t h = Score_height();
  if (h > 0 && h / 6 - 2 > state.semitone_height) {
    state.semitone_height += 2;
    Recompute_half_bar();
    state.visible_semitones = h / state.semitone_height;
    Clamp_centre();
  }
  Redraw_if_frozen();
}

void Zoom_moins() {
  const int32_t h = Score_height();
  if (h > 0 && state.semitone_height > 6 && state.semitone_height > h / 50) {
    state.semitone_height -= 2;
    Recompute_half_bar();
    state.visible_semitones = h / state.semitone_height;
    Clamp_centre();
  }
  Redraw_if_frozen();
}

void Horiz_plus() {
  if (state.pixels_per_second + 5.0f <= MAX_PIXELS_PER_SECOND) {
    Set_pixels_per_second(state.pixels_per_second + 5.0f);
  }
  Redraw_if_frozen();
}

void Horiz_moins() {
  if (state.pixels_per_second > MIN_PIXELS_PER_SECOND) {
    Set_pixels_per_second(state.pixels_per_second - 5.0f);
  }
  Redraw_if_frozen();
}

void Scroll_up() {
  state.centre_note += 1;
  Clamp_centre();
  Redraw_if_frozen();
}

void Scroll_down() {
  state.centre_note -= 1;
  Clamp_centre();
  Redraw_if_frozen();
}

void Set_centre(int32_t note) {
  state.centre_note = note;
  Clamp_centre();
  Redraw_if_frozen();
}

int32_t Get_centre() {
  return state.centre_note;
}

int32_t Decal_plus() {
  if (state.decalage < MAX_DECALAGE) {
    state.decalage += 1;
  }
  return state.decalage;
}

int32_t Decal_moins() {
  if (state.decalage > -MAX_DECALAGE) {
    state.decalage -= 1;
  }
  return state.decalage;
}

int32_t Get_decalage() {
  return state.decalage;
}

void Set_transposition(int32_t semitones) {
  state.transposition = semitones;
}

float Pixels_per_second() {
  return state.pixels_per_second;
}
int32_t Semitone_height() {
  return state.semitone_height;
}
int32_t Half_bar() {
  return state.half_bar;
}
int32_t Visible_semitones() {
  return state.visible_semitones;
}
int32_t Last_time() {
  return state.last_time;
}
int32_t X_now() {
  return state.x_now;
}

// ---------------------------------------------------------------------------
// Coordinates.

int32_t Y_of_cents(int32_t cents) {
  const int64_t offset =
      ((static_cast<int64_t>(state.centre_note) * 100 - cents) * state.semitone_height) / 100;
  return static_cast<int32_t>(
      std::clamp<int64_t>(Score_height() / 2 + offset, -(int64_t{1} << 30), int64_t{1} << 30));
}

int32_t Note_at_y(int32_t y) {
  const int32_t m = Score_height() / 2;
  const int32_t s = std::max(state.semitone_height, 1);
  if (y >= m) {
    return state.centre_note - (y - m + s / 2) / s;
  }
  return state.centre_note - (y - m - s / 2) / s;
}

int32_t X_of_time(int32_t t) {
  const double dt = static_cast<double>(state.last_time) - static_cast<double>(t);
  return static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(state.x_now) - Nearest(dt * state.pixels_per_ms),
                          -(int64_t{1} << 30), int64_t{1} << 30));
}

int32_t Time_at_x(int32_t x) {
  const double dx = static_cast<double>(state.x_now) - static_cast<double>(x);
  return Nearest(static_cast<double>(state.last_time) -
                 dx / static_cast<double>(state.pixels_per_ms));
}

std::optional<data_pkg::Played_measure> Measure_at_x(int32_t x) {
  return data_pkg::Measure_at(Time_at_x(x));
}

// ---------------------------------------------------------------------------
// Drawing.

void Draw_score(int32_t now) {
  state.last_time = now;
  Display_target score, strip;
  if (!internal::Target(common_types::SCORE_ID, &score)) {
    return;
  }
  const bool has_strip = internal::Target(common_types::MESURES_ID, &strip);
  const int32_t w = score.width;
  const int32_t h = score.height;
  state.drawing_height = h;
  struct End_of_drawing {
    ~End_of_drawing() { state.drawing_height = -1; }
  } end_of_drawing;
  state.x_now = w - Nearest(static_cast<double>(state.lead_time) *
                            static_cast<double>(state.pixels_per_second));

  gdi::Dc* dc = score.dc;
  gdi::Fill_rect(dc, {0, 0, w, h}, score.background ? score.background : Brush_white);
  if (has_strip) {
    gdi::Fill_rect(strip.dc, {0, 0, strip.width, strip.height},
                   strip.background ? strip.background : Brush_white);
  }

  internal::Shade_passage(dc, h, Time_at_x(0), now);

  // Semitone grid from note 36 upwards; lines off the score are clipped.
  int32_t y = Y_of_cents(GRID_FIRST_NOTE * 100);
  for (int32_t k = 0; k < GRID_LINES; ++k) {
    gdi::Select_object(dc, k % 12 == 0 ? Pen_octave : Pen_semitone);
    gdi::Move_to(dc, 0, y);
    gdi::Line_to(dc, w, y);
    y -= state.semitone_height;
  }

  // Cursor: the present moment.
  gdi::Select_object(dc, Pen_octave);
  gdi::Move_to(dc, state.x_now, h);
  gdi::Line_to(dc, state.x_now, 0);

  const int32_t t_left = Time_at_x(0);

  // Coming melody notes, from the song.
  if (internal::Song.Is_playing && internal::Song.Is_playing() && internal::Song.Melody_notes_in) {
    Coming_context context{dc, h};
    internal::Song.Melody_notes_in(now, Time_at_x(w), Draw_coming_note, &context);
  }

  // Played melody notes, over the coming ones where they meet at the cursor.
  data_pkg::For_each_note(t_left, now, [&](const data_pkg::Played_note& note) {
    const int32_t ny = Y_of_cents(Melody_cents(note.pitch));
    Draw_note_bar(dc, h, X_of_time(note.start), X_of_time(note.end), ny, Brush_teal);
  });

  // Measures in the strip: a pale span between 2-pixel bar lines, and the
  // measure's number from the top-left of the span. Negative numbers mark
  // stretches without measures.
  if (has_strip) {
    const int32_t hm = strip.height;
    data_pkg::For_each_measure(t_left, now, [&](const data_pkg::Played_measure& m) {
      if (m.number < 0) {
        return;
      }
      const int32_t x0 = X_of_time(m.start);
      const int32_t x1 = X_of_time(m.end);
      gdi::Fill_rect(strip.dc, {x0, 0, x1, hm},
                     internal::In_passage(m) ? internal::Brush_passage() : Brush_pale_green);
      gdi::Fill_rect(strip.dc, {x0, 0, x0 + 2, hm}, Brush_black);
      gdi::Fill_rect(strip.dc, {x1 - 2, 0, x1, hm}, Brush_black);
      char digits[8];
      const auto result = std::to_chars(digits, digits + sizeof digits, m.number);
      // Not clipped to its span: the number of a short bar (the song's last
      // one, cut at the song's end) shows whole; over a following bar, that
      // bar's span, drawn next, covers it.
      gdi::Rect box{x0 + 7, 0, x1 - 7, hm};
      gdi::Draw_text(strip.dc, std::string_view(digits, result.ptr - digits), &box,
                     gdi::DT_VCENTER | gdi::DT_NOCLIP);
    });
  }

  // The sung pitch, on top of everything, never shifted.
  gdi::Select_object(dc, Pen_red_thick);
  Curve_walker walker{dc};
  data_pkg::For_each_sung(t_left, now, walker);

  // How the played notes were sung, over the curve so that it stays legible.
  internal::Draw_note_marks(dc, w, h, t_left, now);
  internal::Draw_pass_summary(dc, w, h);
  internal::Draw_latency_mark(dc, w, h);

  internal::Refresh(common_types::SCORE_ID);
  if (has_strip) {
    internal::Refresh(common_types::MESURES_ID);
  }
}

void Redraw_score() {
  Draw_score(state.last_time);
}

void Resize_score() {
  const int32_t h = Score_height();
  // No score yet (a resize before the objects exist) or none to see: keep the
  // scale for when there is one.
  if (h > 0 && state.visible_semitones > 0) {
    // A score too low for one pixel per semitone keeps lines 1 pixel apart.
    state.semitone_height = std::max(h / state.visible_semitones, 1);
  }
  Recompute_half_bar();
}

void Reset_for_tests() {
  state = internal::State{};
}

}  // namespace affichage_pkg
