// Shared between the parts of the graphics layer; not for other modules.
#pragma once

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi.h"

struct FT_FaceRec_;

namespace gdi {

struct Glyph {
  int32_t left = 0;  // from the pen position to the first column
  int32_t top = 0;   // from the baseline up to the first row
  int32_t width = 0, rows = 0;
  int32_t advance = 0;            // whole pixels
  std::vector<uint8_t> coverage;  // rows x width, 0..255
};

class Font {
 public:
  ~Font();
  Text_metrics metrics;
  // The glyph of a code point (the font's missing-glyph shape when it has none).
  // Glyphs are rendered once and kept.
  const Glyph& Glyph_for(char32_t cp);
  // Total advance of a line of code points.
  int32_t Line_width(std::u32string_view text);

  FT_FaceRec_* face = nullptr;
  bool embolden = false;
  std::mutex mutex;  // the glyph cache
  std::unordered_map<char32_t, Glyph> glyphs;
  Glyph ascii[128];
  std::atomic<bool> ascii_ready[128] = {};
};

// The font every DC starts with (never deleted).
Font* Default_font();

struct Bitmap_access {
  static Bitmap* Make(int32_t width, int32_t rows, bool bottom_up) {
    auto* b = new Bitmap();
    b->width_ = width;
    b->height_ = rows;
    b->bottom_up_ = bottom_up;
    b->pixels_.reset(new uint32_t[static_cast<size_t>(width) * rows]());
    return b;
  }
  static void Free(Bitmap* b) { delete b; }
  static Dc*& Selected_in(Bitmap* b) { return b->selected_in_; }
};

struct Dc {
  window::Window* window = nullptr;  // a window DC when set
  bool painting = false;             // made by Begin_paint
  window::Paint_target paint_target;
  Bitmap* bitmap = nullptr;
  Brush* brush = nullptr;
  Pen* pen = nullptr;
  Font* font = nullptr;
  Color text_color = RGB(0, 0, 0);
  Color bk_color = RGB(255, 255, 255);
  int32_t bk_mode = OPAQUE;
  Point position;
};

// What a DC draws with before anything is selected (never deleted).
inline Brush White_brush{RGB(255, 255, 255)};
inline Pen Black_pen{RGB(0, 0, 0), 1};

inline Font* Font_of(Dc* dc) {
  return dc->font ? dc->font : Default_font();
}

// Characters that take no room and draw nothing (control codes).
inline bool Is_invisible(char32_t cp) {
  return cp < 0x20 || cp == 0x7F;
}

}  // namespace gdi
