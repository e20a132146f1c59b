// How each played note was sung, on the score: the median deviation beside
// every long note that was sung, and the summary line of the last pass.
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
constexpr int32_t LABEL_HEIGHT = 16;  // pixels above a bar for its label
constexpr int32_t LABEL_WIDTH = 120;

template <size_t N>
struct Note_table {
  std::array<sung_notes::Melody_note, N> notes;
  std::array<sung_notes::Note_result, N> results;
  size_t count = 0;
};

Note_table<VISIBLE_NOTES> visible;
Note_table<data_pkg::NOTE_RING_SIZE> pass_notes;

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

void Draw_note_marks(gdi::Dc* dc, int32_t height, int32_t from, int32_t now) {
  Judge(visible, from, now);
  // The DC's font and text state change only when there is a label to write.
  bool selected = false;
  gdi::Font* font = nullptr;
  int32_t mode = 0;
  gdi::Color color = 0;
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
    if (!selected) {
      selected = true;
      font = gdi::Select_object(dc, Font_14);
      mode = gdi::Set_bk_mode(dc, gdi::TRANSPARENT);
      color = gdi::Set_text_color(dc, LABEL_IN_TUNE);
    }
    char label[16];
    const size_t length = sung_notes::Label(r, label);
    const int32_t x = X_of_time(n.start);
    gdi::Rect box{x, y - state.half_bar - LABEL_HEIGHT, x + LABEL_WIDTH, y - state.half_bar};
    gdi::Set_text_color(dc, Label_color(r));
    gdi::Draw_text(dc, std::string_view(label, length), &box,
                   gdi::DT_LEFT | gdi::DT_BOTTOM | gdi::DT_SINGLELINE);
  }
  if (selected) {
    gdi::Set_text_color(dc, color);
    gdi::Set_bk_mode(dc, mode);
    gdi::Select_object(dc, font);
  }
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
