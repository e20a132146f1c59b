// How each played note was sung, on the score: the median deviation beside
// every long note that was sung, and the summary line of the last pass. The
// labels are laid out by label_layout: none covers another (the longer note's
// label keeps its place) and none is cut at the score's edges.
//
// Everything comes from the histories at each redraw, like the rest of the
// picture, so a frozen score browsed back shows the marks of what it shows. The
// notes and results live in fixed tables: nothing is allocated per redraw.
#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "audio/sung_notes.h"
#include "core/intl_en.h"
#include "display/affichage_pkg.h"
#include "display/affichage_pkg_internal.h"
#include "display/label_layout.h"

namespace affichage_pkg {

namespace {

using internal::state;

// Played notes marked in one picture, at most: a minute of notes 60 ms apart
// on the widest score at the narrowest scale.
constexpr size_t VISIBLE_NOTES = 1024;
// Label colours: neutral within sung_notes::NEUTRAL_CENTS, else one per side.
constexpr gdi::Color LABEL_IN_TUNE = gdi::RGB(90, 90, 90);
constexpr gdi::Color LABEL_SHARP = gdi::RGB(205, 95, 0);
constexpr gdi::Color LABEL_FLAT = gdi::RGB(30, 80, 210);
constexpr gdi::Color SUMMARY_TEXT = gdi::RGB(40, 40, 40);
constexpr int32_t LABEL_HEIGHT = 16;  // pixels: one line of labels

template <size_t N>
struct Note_table {
  std::array<sung_notes::Melody_note, N> notes;
  std::array<sung_notes::Note_result, N> results;
  size_t count = 0;
};

Note_table<VISIBLE_NOTES> visible;
Note_table<data_pkg::NOTE_RING_SIZE> pass_notes;

// The labels of one picture: their texts, then where they go (label_layout).
struct Mark {
  std::array<char, 16> text{};
  size_t length = 0;
  gdi::Color color = 0;
  std::string_view Text() const { return {text.data(), length}; }
};
std::array<Mark, VISIBLE_NOTES> marks;
std::array<label_layout::Label, VISIBLE_NOTES> label_boxes;
std::array<label_layout::Placement, VISIBLE_NOTES> label_places;
std::array<uint32_t, VISIBLE_NOTES> label_order;

int32_t latency_mark_ms = 0;  // a whole pass: as much as the history keeps
sung_notes::Scorer scorer;

// The played notes of [from, to], as sounded (the player's transposition on
// the note it played), judged against the sung points from the first one's start.
template <size_t N>
void Judge(Note_table<N>& table, int32_t from, int32_t to) {
  table.count = 0;
  data_pkg::For_each_note(from, to, [&table](const data_pkg::Played_note& n) {
    if (table.count < N && n.end > n.start) {
      table.notes[table.count++] = {n.start, n.end - n.start, n.pitch / 100 + state.transposition};
    }
  });
  const std::span notes(table.notes.data(), table.count);
  const std::span results(table.results.data(), table.count);
  const int32_t first = table.count > 0 ? std::min(from, notes.front().start) : from;
  scorer.Start(notes, results, first, to);
  if (table.count == 0) {
    return;
  }
  data_pkg::For_each_sung(first, to, [](const data_pkg::Sung_point& p) {
    scorer.Add_point({p.time, p.pitch});
  });
  scorer.Finish();
}

gdi::Color Label_color(const sung_notes::Note_result& r) {
  switch (sung_notes::Leaning_of(r)) {
    case sung_notes::Leaning::SHARP:
      return LABEL_SHARP;
    case sung_notes::Leaning::FLAT:
      return LABEL_FLAT;
    case sung_notes::Leaning::IN_TUNE:
      break;
  }
  return LABEL_IN_TUNE;
}

}  // namespace

namespace internal {

void Draw_note_marks(gdi::Dc* dc, int32_t width, int32_t height, int32_t from, int32_t now) {
  Judge(visible, from, now);
  // The DC's font and text state change only when there is a label to write.
  size_t count = 0;
  gdi::Font* font = nullptr;
  for (size_t i = 0; i < visible.count; ++i) {
    const sung_notes::Melody_note& n = visible.notes[i];
    const sung_notes::Note_result& r = visible.results[i];
    // A note still sounding gets its mark once it has ended.
    if (!r.sung || n.End() > now) {
      continue;
    }
    // Where its bar is drawn: the note as sounded, moved by the octave offset.
    const int32_t y = Y_of_cents(n.note * 100 + 1200 * state.decalage);
    if (y < 0 || y > height - 1) {
      continue;
    }
    if (count == 0) {
      font = gdi::Select_object(dc, Font_14);
    }
    Mark& m = marks[count];
    m.length = sung_notes::Label(r, m.text);
    m.color = Label_color(r);
    label_boxes[count++] = {.x = X_of_time(n.start),
                            .bar_top = y - state.half_bar,
                            .bar_bottom = y + state.half_bar,
                            .width = gdi::Get_text_extent(dc, m.Text()).cx,
                            .height = LABEL_HEIGHT,
                            .rank = n.length};
  }
  if (count == 0) {
    return;
  }
  label_layout::Place(std::span(label_boxes.data(), count), {0, 0, width, height}, label_places,
                      label_order);
  const int32_t mode = gdi::Set_bk_mode(dc, gdi::TRANSPARENT);
  const gdi::Color color = gdi::Set_text_color(dc, LABEL_IN_TUNE);
  for (size_t i = 0; i < count; ++i) {
    const label_layout::Placement& p = label_places[i];
    if (p.shown) {
      gdi::Rect box{p.box.left, p.box.top, p.box.right, p.box.bottom};
      gdi::Set_text_color(dc, marks[i].color);
      gdi::Draw_text(dc, marks[i].Text(), &box, gdi::DT_LEFT | gdi::DT_BOTTOM | gdi::DT_SINGLELINE);
    }
  }
  gdi::Set_text_color(dc, color);
  gdi::Set_bk_mode(dc, mode);
  gdi::Select_object(dc, font);
}

void Draw_pass_summary(gdi::Dc* dc, int32_t width, int32_t height) {
  const std::string_view text = Pass_summary();
  if (text.empty()) {
    return;
  }
  gdi::Font* font = gdi::Select_object(dc, Font_14);
  const gdi::Size size = gdi::Get_text_extent(dc, text);
  const int32_t top = height - size.cy - 4;
  gdi::Fill_rect(dc, {0, top, std::min(width, size.cx + 8), height}, Brush_pale_cream);
  const int32_t mode = gdi::Set_bk_mode(dc, gdi::TRANSPARENT);
  const gdi::Color color = gdi::Set_text_color(dc, SUMMARY_TEXT);
  gdi::Rect box{4, top + 2, width, height};
  gdi::Draw_text(dc, text, &box, gdi::DT_LEFT | gdi::DT_SINGLELINE);
  gdi::Set_text_color(dc, color);
  gdi::Set_bk_mode(dc, mode);
  gdi::Select_object(dc, font);
}

void Draw_latency_mark(gdi::Dc* dc, int32_t width, int32_t height) {
  if (latency_mark_ms == 0) {
    return;
  }
  char text[48];
  const int length = std::snprintf(text, sizeof text, intl_en::LATENCY_MARK, latency_mark_ms);
  const std::string_view view(text, static_cast<size_t>(std::max(length, 0)));
  gdi::Font* font = gdi::Select_object(dc, Font_14);
  const gdi::Size size = gdi::Get_text_extent(dc, view);
  const int32_t top = height - size.cy - 4;
  gdi::Fill_rect(dc, {std::max(0, width - size.cx - 8), top, width, height}, Brush_pale_cream);
  const int32_t mode = gdi::Set_bk_mode(dc, gdi::TRANSPARENT);
  const gdi::Color color = gdi::Set_text_color(dc, SUMMARY_TEXT);
  gdi::Rect box{0, top + 2, width - 4, height};
  gdi::Draw_text(dc, view, &box, gdi::DT_RIGHT | gdi::DT_SINGLELINE);
  gdi::Set_text_color(dc, color);
  gdi::Set_bk_mode(dc, mode);
  gdi::Select_object(dc, font);
}

}  // namespace internal

void Set_latency_mark(int32_t ms) {
  latency_mark_ms = ms;
}

int32_t Latency_mark() {
  return latency_mark_ms;
}

void Begin_pass(int32_t now) {
  state.pass_open = true;
  state.pass_start = now;
}

std::string End_pass(int32_t now) {
  if (!state.pass_open) {
    return "";
  }
  state.pass_open = false;
  state.pass_summary_length = 0;
  Judge(pass_notes, state.pass_start, now);
  const sung_notes::Summary& summary = scorer.Get_summary();
  if (summary.notes == 0) {
    return "";
  }
  const std::string text = sung_notes::Summary_text(summary);
  state.pass_summary_length = std::min(text.size(), state.pass_summary.size());
  std::copy_n(text.data(), state.pass_summary_length, state.pass_summary.data());
  return text;
}

std::string_view Pass_summary() {
  return {state.pass_summary.data(), state.pass_summary_length};
}

}  // namespace affichage_pkg
