#include "song_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "display/label_layout.h"
#include "platform/gdi/gdi.h"
#include "platform/window/surface.h"

namespace song_plot {

namespace {

constexpr float PIXELS_PER_SECOND = 40.0f;
constexpr int32_t MAX_PLOT_WIDTH = 12'000;  // longer recordings are drawn denser
constexpr int32_t MIN_PLOT_WIDTH = 480;
constexpr int32_t SEMITONE = 10;       // pixels between two semitone lines
constexpr int32_t HALF_BAR = 3;        // a note bar is 2 x 3 + 1 pixels high
constexpr int32_t LABEL_INDENT = 4;    // clears the 3-pixel curve at the note's start
constexpr int32_t LABEL_HEIGHT = 15;   // one line of the notes' labels
constexpr int32_t MARGIN_NOTE = 2;     // semitones shown beyond the highest and lowest note
constexpr int32_t MIN_SEMITONES = 12;  // the pitch range shown is at least an octave
constexpr int32_t CURVE_REACH = 12;    // sung pitch shown at most this far beyond the melody
constexpr int32_t LEFT = 44;           // note names
constexpr int32_t RIGHT = 12;
constexpr int32_t TOP = 22;                // measure numbers
constexpr int32_t BOTTOM = 26;             // seconds
constexpr int32_t MIN_LABEL_SPACING = 56;  // pixels between two time labels, at least
constexpr int32_t TIME_STEPS_S[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
constexpr std::string_view NOTE_NAMES[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
// Note names are written on every C, E and G line: at least 3 semitones apart.
constexpr bool LABELLED[] = {true,  false, false, false, true,  false,
                             false, true,  false, false, false, false};

gdi::Color Color_of(Rgb c) {
  return gdi::RGB(c.r, c.g, c.b);
}

// The gdi objects of one drawing, freed with it.
struct Dc_deleter {
  void operator()(gdi::Dc* dc) const { gdi::Delete_dc(dc); }
};
template <class T>
struct Object_deleter {
  void operator()(T* object) const { gdi::Delete_object(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Object_deleter<T>>;

// Song time and pitch to pixels.
struct Scale {
  int32_t from = 0;
  float pixels_per_ms = PIXELS_PER_SECOND / 1000;
  int32_t high_note = 72;  // MIDI note of the top line
  int32_t low_note = 60;
  int32_t X(int32_t t) const {
    return LEFT + static_cast<int32_t>(std::lround(static_cast<double>(t - from) * pixels_per_ms));
  }
  int32_t Y(int32_t cents) const { return TOP + (high_note * 100 - cents) * SEMITONE / 100; }
};

// The pitch range: the melody inside the span with a margin, widened to take the
// sung curve where it strays (not further than CURVE_REACH beyond the melody).
Scale Make_scale(const Input& in, int32_t plot_width) {
  Scale s;
  s.from = in.from;
  s.pixels_per_ms =
      static_cast<float>(plot_width) / static_cast<float>(std::max(in.to - in.from, 1));
  int32_t low = 127, high = 0;
  for (const sung_notes::Melody_note& n : in.notes) {
    if (n.End() > in.from && n.start < in.to) {
      low = std::min(low, n.note);
      high = std::max(high, n.note);
    }
  }
  const bool melody = low <= high;
  const int32_t reach_low = melody ? low - CURVE_REACH : 0;
  const int32_t reach_high = melody ? high + CURVE_REACH : 127;
  for (const sung_notes::Point& p : in.points) {
    const int32_t note = (p.pitch + 50) / 100;
    if (p.pitch > 0 && note >= reach_low && note <= reach_high) {
      low = std::min(low, note);
      high = std::max(high, note);
    }
  }
  if (low > high) {
    low = 60;
    high = 72;
  }
  low -= MARGIN_NOTE;
  high += MARGIN_NOTE;
  if (high - low < MIN_SEMITONES) {
    const int32_t grow = MIN_SEMITONES - (high - low);
    low -= grow / 2;
    high += grow - grow / 2;
  }
  s.low_note = std::max(low, 0);
  s.high_note = std::min(high, 127);
  return s;
}

struct Canvas {
  gdi::Dc* dc;
  Scale scale;
  int32_t width, height;
  int32_t Plot_right() const { return width - RIGHT; }
  int32_t Plot_bottom() const { return height - BOTTOM; }
};

void Fill(const Canvas& c, const gdi::Rect& r, Rgb colour) {
  const Owned<gdi::Brush> brush(gdi::Create_solid_brush(Color_of(colour)));
  gdi::Fill_rect(c.dc, r, brush.get());
}

void Text(const Canvas& c, std::string_view text, gdi::Rect r, uint32_t flags, Rgb colour) {
  gdi::Set_text_color(c.dc, Color_of(colour));
  gdi::Draw_text(c.dc, text, &r, flags | gdi::DT_SINGLELINE | gdi::DT_NOCLIP);
}

void Draw_pitch_grid(const Canvas& c) {
  for (int32_t note = c.scale.low_note; note <= c.scale.high_note; ++note) {
    const int32_t y = c.scale.Y(note * 100);
    const bool is_c = note % 12 == 0;
    Fill(c, {LEFT, y, c.Plot_right(), y + 1}, is_c ? Rgb{160, 160, 160} : Rgb{232, 232, 232});
    if (LABELLED[note % 12]) {
      char name[16];
      std::snprintf(name, sizeof name, "%.*s%d", static_cast<int>(NOTE_NAMES[note % 12].size()),
                    NOTE_NAMES[note % 12].data(), note / 12 - 2);
      Text(c, name, {0, y - SEMITONE, LEFT - 6, y + SEMITONE}, gdi::DT_RIGHT | gdi::DT_VCENTER,
           {60, 60, 60});
    }
  }
}

void Draw_time_axis(const Canvas& c, const Input& in) {
  int32_t step_s = TIME_STEPS_S[std::size(TIME_STEPS_S) - 1];
  for (int32_t s : TIME_STEPS_S) {
    if (static_cast<float>(s) * 1000 * c.scale.pixels_per_ms >= MIN_LABEL_SPACING) {
      step_s = s;
      break;
    }
  }
  const int32_t step = step_s * 1000;
  // The first whole step at or after the start (song times may be negative);
  // counted in 64 bits so that a span ending near the largest time cannot wrap.
  const int64_t from = in.from;
  for (int64_t t = from >= 0 ? (from + step - 1) / step * step : -(-from / step * step); t <= in.to;
       t += step) {
    const int32_t x = c.scale.X(static_cast<int32_t>(t));
    Fill(c, {x, c.Plot_bottom(), x + 1, c.Plot_bottom() + 5}, {60, 60, 60});
    char label[24];
    std::snprintf(label, sizeof label, "%lld s", static_cast<long long>(t / 1000));
    Text(c, label, {x - 40, c.Plot_bottom() + 5, x + 40, c.height}, gdi::DT_CENTER, {60, 60, 60});
  }
}

void Draw_measures(const Canvas& c, const Input& in) {
  int32_t last_label_x = -MIN_LABEL_SPACING;
  for (const midi_pkg::Measure& m : in.measures) {
    if (m.start < in.from || m.start > in.to) {
      continue;
    }
    const int32_t x = c.scale.X(m.start);
    Fill(c, {x, TOP, x + 1, c.Plot_bottom()}, {200, 225, 200});
    if (x - last_label_x >= 24) {
      char number[8];
      std::snprintf(number, sizeof number, "%d", m.number);
      Text(c, number, {x + 3, 0, x + 60, TOP}, gdi::DT_LEFT | gdi::DT_VCENTER, {0, 120, 20});
      last_label_x = x;
    }
  }
}

Rgb Note_colour(const sung_notes::Note_result& r) {
  if (!r.judged) {
    return NOTE_NOT_JUDGED;
  }
  if (!r.sung) {
    return NOTE_NOT_SUNG;
  }
  switch (sung_notes::Leaning_of(r)) {
    case sung_notes::Leaning::SHARP:
      return NOTE_SHARP;
    case sung_notes::Leaning::FLAT:
      return NOTE_FLAT;
    case sung_notes::Leaning::IN_TUNE:
      break;
  }
  return NOTE_IN_TUNE;
}

// A drawn note's bar: its row and its span, clipped to the plot.
struct Bar {
  int32_t y, x0, x1;
};
Bar Bar_of(const Canvas& c, const sung_notes::Melody_note& n) {
  return {c.scale.Y(n.note * 100), std::max(c.scale.X(n.start), LEFT),
          std::min(c.scale.X(n.End()), c.Plot_right())};
}

bool Shown(const Input& in, const sung_notes::Melody_note& n) {
  return n.End() > in.from && n.start < in.to;
}

void Draw_notes(const Canvas& c, const Input& in) {
  for (size_t i = 0; i < in.notes.size() && i < in.results.size(); ++i) {
    if (Shown(in, in.notes[i])) {
      const Bar b = Bar_of(c, in.notes[i]);
      Fill(c, {b.x0, b.y - HALF_BAR, b.x1, b.y + HALF_BAR + 1}, Note_colour(in.results[i]));
    }
  }
}

// Drawn after the curve and a little right of the note's start: the voice
// moving onto a note climbs or falls there, and would hide the label's sign.
// Laid out as on the score: none covers another, none leaves the plot.
void Draw_note_labels(const Canvas& c, const Input& in) {
  struct Mark {
    char text[16];
    size_t length;
  };
  std::vector<Mark> marks;
  std::vector<label_layout::Label> labels;
  for (size_t i = 0; i < in.notes.size() && i < in.results.size(); ++i) {
    if (Shown(in, in.notes[i]) && in.results[i].sung) {
      const Bar b = Bar_of(c, in.notes[i]);
      Mark& m = marks.emplace_back();
      m.length = sung_notes::Label(in.results[i], m.text);
      const gdi::Size size = gdi::Get_text_extent(c.dc, std::string_view(m.text, m.length));
      labels.push_back({b.x0 + LABEL_INDENT, b.y - HALF_BAR - 1, b.y + HALF_BAR + 2, size.cx,
                        LABEL_HEIGHT, in.notes[i].length});
    }
  }
  std::vector<label_layout::Placement> places(labels.size());
  std::vector<uint32_t> order(labels.size());
  label_layout::Place(labels, {LEFT, TOP, c.Plot_right(), c.Plot_bottom()}, places, order);
  for (size_t i = 0; i < marks.size(); ++i) {
    if (places[i].shown) {
      const label_layout::Box& box = places[i].box;
      Text(c, std::string_view(marks[i].text, marks[i].length),
           {box.left, box.top, box.right, box.bottom}, gdi::DT_LEFT | gdi::DT_BOTTOM, {40, 40, 40});
    }
  }
}

// The curve breaks where the voice has no pitch, where points are missing and
// where it leaves the plot.
void Draw_curve(const Canvas& c, const Input& in) {
  const Owned<gdi::Pen> pen(gdi::Create_pen(3, Color_of(CURVE)));
  gdi::Pen* previous_pen = gdi::Select_object(c.dc, pen.get());
  bool stroke = false;
  int32_t last_time = 0;
  for (const sung_notes::Point& p : in.points) {
    const int32_t y = c.scale.Y(p.pitch);
    const bool inside =
        p.pitch > 0 && y >= TOP && y < c.Plot_bottom() && p.time >= in.from && p.time <= in.to;
    if (!inside) {
      stroke = false;
      continue;
    }
    const int32_t x = c.scale.X(p.time);
    if (stroke && p.time - last_time <= sung_notes::POINT_SPAN_MS) {
      gdi::Line_to(c.dc, x, y);
    } else {
      gdi::Move_to(c.dc, x, y);
      gdi::Line_to(c.dc, x, y);
    }
    stroke = true;
    last_time = p.time;
  }
  gdi::Select_object(c.dc, previous_pen);
}

}  // namespace

bool Write(const std::string& path, const Input& in, std::string* error) {
  const float seconds = static_cast<float>(std::max(in.to - in.from, 1)) / 1000;
  const int32_t plot_width =
      std::clamp(static_cast<int32_t>(std::lround(seconds * PIXELS_PER_SECOND)), MIN_PLOT_WIDTH,
                 MAX_PLOT_WIDTH);
  Canvas c{};
  c.scale = Make_scale(in, plot_width);
  c.width = LEFT + plot_width + RIGHT;
  c.height = TOP + (c.scale.high_note - c.scale.low_note) * SEMITONE + 1 + BOTTOM;

  const std::unique_ptr<gdi::Dc, Dc_deleter> dc(gdi::Create_compatible_dc(nullptr));
  const Owned<gdi::Bitmap> bitmap(gdi::Create_dib_section(c.width, -c.height));
  const Owned<gdi::Font> font(gdi::Create_font(14, gdi::FW_NORMAL, "MS Shell Dlg"));
  if (!dc || !bitmap || !font) {
    *error = !font ? "no font could be found to write the labels" : "the picture cannot be made";
    return false;
  }
  c.dc = dc.get();
  gdi::Select_object(c.dc, bitmap.get());
  gdi::Select_object(c.dc, font.get());
  gdi::Set_bk_mode(c.dc, gdi::TRANSPARENT);

  Fill(c, {0, 0, c.width, c.height}, BACKGROUND);
  Draw_pitch_grid(c);
  Draw_measures(c, in);
  Draw_notes(c, in);
  Draw_curve(c, in);
  Draw_note_labels(c, in);
  Fill(c, {LEFT, c.Plot_bottom(), c.Plot_right(), c.Plot_bottom() + 1}, {60, 60, 60});
  Draw_time_axis(c, in);

  window::Surface surface;
  surface.Resize(c.width, c.height);
  for (int32_t y = 0; y < c.height; ++y) {
    std::copy_n(bitmap->Row(y), c.width, surface.Row(y));
  }
  if (!window::Write_png(surface, path)) {
    *error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace song_plot
