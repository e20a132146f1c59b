// The read-outs around the score (level bar, band levels, frequency, note name,
// octave, file name) and the lyrics panel.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "display/affichage_pkg.h"
#include "display/affichage_pkg_internal.h"

namespace affichage_pkg {

using internal::Nearest;

namespace {

// Full scale of a level (signed 16 bits), and the thresholds of the level bar:
// above 95 % clipping (red), above LOW_LEVEL (10 %) a useful level (green),
// below it grey.
constexpr int32_t FULL_SCALE = 32767;
constexpr int32_t CLIP_LEVEL = 31128;

// The spectrum: 40 bands, 8 pixels apart, the lowest band at x = 0.
constexpr int32_t BANDS = 40;
constexpr int32_t BAND_STEP = 8;
constexpr int32_t SPECTRUM_SPAN = (BANDS - 1) * BAND_STEP;  // 312

Band_level_source band_source = nullptr;
// Column heights of the spectrum, one per x; grows only when a wider display
// asks for more, so the per-buffer drawing does not allocate.
std::vector<int16_t> columns;

constexpr std::string_view NOTE_NAMES = "   C  C#   D  D#   E   F  F#   G  G#   A  A#   B";

using internal::LINE_CAPACITY;
using internal::state;
using internal::Texte_line;

void Fill_line(Texte_line* line) {
  Text_event event;
  if (internal::Song.Next_text_event) {
    event = internal::Song.Next_text_event();
  }
  line->time = event.time;
  line->has_text = event.has_text;
  line->length = static_cast<uint8_t>(std::min(event.text.size(), LINE_CAPACITY));
  if (event.has_text) {
    std::memcpy(line->text.data(), event.text.data(), line->length);
  } else {
    line->length = 0;
  }
}

void Fill_all_lines() {
  for (Texte_line& line : state.texte_lines) {
    Fill_line(&line);
  }
}

}  // namespace

void Set_band_source(Band_level_source source) {
  band_source = source;
}

void Draw_volume(int16_t level) {
  Display_target t;
  if (!internal::Target(common_types::VOLUME_ID, &t)) {
    return;
  }
  gdi::Fill_rect(t.dc, {0, 0, t.width, t.height}, t.background ? t.background : Brush_black);
  const int32_t clamped = std::clamp<int32_t>(level, 0, FULL_SCALE);
  const int32_t top = t.height - (clamped * t.height) / FULL_SCALE;
  const gdi::Brush* brush = clamped > CLIP_LEVEL  ? Brush_red
                            : clamped > LOW_LEVEL ? Brush_green
                                                  : Brush_grey;
  gdi::Fill_rect(t.dc, {0, top, t.width, t.height}, brush);
  internal::Refresh(common_types::VOLUME_ID);
}

void Draw_spectre(int32_t band) {
  Display_target t;
  if (!internal::Target(common_types::SPECTRE_ID, &t)) {
    return;
  }
  const int32_t w = std::max(t.width, 0);
  const int32_t h = t.height;
  const size_t needed = static_cast<size_t>(std::max(w, SPECTRUM_SPAN)) + 1;
  if (columns.size() < needed) {
    columns.resize(needed);
  }
  std::fill(columns.begin(), columns.end(), int16_t{0});

  // One column per band at every 8th x, scaled to the display's height, the
  // lowest band (40) at x = 0.
  for (int32_t i = 0; i < BANDS; ++i) {
    const int32_t level = band_source ? band_source(BANDS - i) : 0;
    const double scaled = static_cast<double>(level) * h / FULL_SCALE;
    columns[BAND_STEP * i] = static_cast<int16_t>(std::clamp(Nearest(scaled), -32768, 32767));
  }
  // Straight lines between neighbouring bands.
  for (int32_t i = 0; i < BANDS - 1; ++i) {
    const int32_t base = BAND_STEP * i;
    const float step = static_cast<float>(columns[base + BAND_STEP] - columns[base]) * 0.125f;
    float along = 0.0f;
    for (int32_t j = 1; j < BAND_STEP; ++j) {
      along += step;
      columns[base + j] = static_cast<int16_t>(columns[base] + Nearest(along));
    }
  }

  gdi::Fill_rect(t.dc, {0, 0, w, h}, t.background ? t.background : Brush_black);
  // The highlighted band's column and four on each side are red.
  const int32_t centre = (BANDS - band) * BAND_STEP;
  gdi::Select_object(t.dc, band >= 1 ? Pen_green : Pen_grey);
  for (int32_t x = 0; x <= w; ++x) {
    if (band >= 1) {
      if (x == centre - 4) {
        gdi::Select_object(t.dc, Pen_red);
      } else if (x == centre + 5) {
        gdi::Select_object(t.dc, Pen_green);
      }
    }
    // c + 1 pixels from the bottom row up, so a silent band still shows a
    // 1-pixel stub. A 1-pixel line leaves out its end point.
    gdi::Move_to(t.dc, x, h - 1);
    gdi::Line_to(t.dc, x, h - 1 - (columns[x] + 1));
  }
  internal::Refresh(common_types::SPECTRE_ID);
}

int32_t Image_tenths_into(float v, char* buffer) {
  const int32_t n = Nearest(static_cast<double>(v) * 10.0);
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, n < 0 ? -int64_t{n} : n);
  const int32_t count = static_cast<int32_t>(result.ptr - digits);
  int32_t length = 0;
  buffer[length++] = n < 0 ? '-' : ' ';
  std::memcpy(buffer + length, digits, count - 1);
  length += count - 1;
  buffer[length++] = '.';
  buffer[length++] = digits[count - 1];
  return length;
}

std::string Image_tenths(float v) {
  char buffer[16];
  return std::string(buffer, Image_tenths_into(v, buffer));
}

std::string Image_integer(int32_t v) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, v);
  return std::string(digits, result.ptr);
}

std::string_view Note_name(int32_t note) {
  if (note < 0 || note > 11) {
    return "    ";
  }
  return NOTE_NAMES.substr(static_cast<size_t>(note) * 4, 4);
}

void Show_pitch(float frequency, int32_t note, int32_t octave) {
  char buffer[16];
  internal::Set_text(common_types::PITCH_ID,
                     std::string_view(buffer, Image_tenths_into(frequency, buffer)));
  internal::Set_text(common_types::NOM_ID, Note_name(note));
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, octave);
  internal::Set_text(common_types::OCT_ID, std::string_view(buffer, result.ptr - buffer));
}

void Show_notice(std::string_view headline, std::string_view detail) {
  Display_target t;
  if (!internal::Target(common_types::SPECTRE_ID, &t)) {
    return;
  }
  gdi::Fill_rect(t.dc, {0, 0, t.width, t.height}, t.background ? t.background : Brush_black);
  gdi::Select_object(t.dc, Font_18_bold);
  gdi::Set_bk_mode(t.dc, gdi::TRANSPARENT);
  gdi::Set_text_color(t.dc, COLOR_WHITE);
  const uint32_t flags = gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE;
  const int32_t middle = t.height / 2;
  window::Rect top{0, detail.empty() ? 0 : middle - 24, t.width,
                   detail.empty() ? t.height : middle};
  gdi::Draw_text(t.dc, headline, &top, flags);
  if (!detail.empty()) {
    window::Rect bottom{0, middle, t.width, middle + 24};
    gdi::Draw_text(t.dc, detail, &bottom, flags);
  }
  internal::Refresh(common_types::SPECTRE_ID);
}

void Show_file_name() {
  const std::string_view name =
      internal::Song.File_name ? internal::Song.File_name() : std::string_view();
  internal::Set_text(common_types::NOM_FIC_ID, name);
}

// ---------------------------------------------------------------------------
// Lyrics panel.

void Init_texte() {
  if (!state.texte_ready) {
    Display_target t;
    if (!internal::Target(common_types::TEXTE_ID, &t)) {
      return;
    }
    gdi::Set_bk_mode(t.dc, gdi::TRANSPARENT);
    gdi::Text_metrics metrics;
    state.line_height = gdi::Get_text_metrics(t.dc, &metrics) ? metrics.height : 0;
    state.nb_lines = state.line_height > 0 ? std::max(t.height, 0) / state.line_height : 0;
    state.texte_lines.assign(static_cast<size_t>(state.nb_lines), Texte_line{});
    state.texte_ready = true;
  }
  Fill_all_lines();
  Draw_texte();
}

void Reload_texte() {
  Fill_all_lines();
  Draw_texte();
}

void Scroll_texte() {
  // A line stays at the top until its successor starts. A panel of a single
  // line has no successor to wait for and never scrolls.
  if (state.nb_lines >= 2) {
    const int32_t now = internal::Song.Song_time ? internal::Song.Song_time() : 0;
    if (now >= state.texte_lines[1].time) {
      std::rotate(state.texte_lines.begin(), state.texte_lines.begin() + 1,
                  state.texte_lines.end());
      Fill_line(&state.texte_lines.back());
    }
  }
  Draw_texte();
}

void Draw_texte() {
  Display_target t;
  if (!internal::Target(common_types::TEXTE_ID, &t)) {
    return;
  }
  gdi::Fill_rect(t.dc, {0, 0, t.width, t.height}, t.background ? t.background : Brush_pale_cream);
  int32_t y = 0;
  for (int32_t i = 0; i < state.nb_lines; ++i) {
    const Texte_line& line = state.texte_lines[static_cast<size_t>(i)];
    if (line.has_text) {
      // The line being sung in bold, the coming ones in normal weight.
      gdi::Select_object(t.dc, i == 0 ? Font_18_bold : Font_18);
      gdi::Rect box{3, y, t.width, y + state.line_height};
      gdi::Draw_text(t.dc, std::string_view(line.text.data(), line.length), &box, gdi::DT_VCENTER);
    }
    y += state.line_height;
  }
  internal::Refresh(common_types::TEXTE_ID);
}

int32_t Nb_lines() {
  return state.nb_lines;
}

int32_t Line_height() {
  return state.line_height;
}

int32_t Line_time(int32_t i) {
  if (i < 1 || i > state.nb_lines) {
    return -1;
  }
  return state.texte_lines[static_cast<size_t>(i - 1)].time;
}

std::string_view Line_text(int32_t i) {
  if (i < 1 || i > state.nb_lines) {
    return {};
  }
  const Texte_line& line = state.texte_lines[static_cast<size_t>(i - 1)];
  return std::string_view(line.text.data(), line.length);
}

}  // namespace affichage_pkg
