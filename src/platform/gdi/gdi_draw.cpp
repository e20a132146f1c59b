// The software rasteriser: fills, lines, pixels, text and copies into a DC's
// bitmap or window, clipped to its visible parts.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// What one operation draws into: a pixel grid, where the DC's origin lies in
// it, and the visible parts (disjoint rectangles, grid coordinates).
struct Raster {
  // Pointer to grid row 0 at the top, whatever the memory order; Px walks rows from here by
  // stride.
  uint32_t* row0 = nullptr;  // top row
  // Row step in pixels. A bottom-up bitmap gets -width, so y growing downwards moves backwards
  // through memory.
  ptrdiff_t stride = 0;      // pixels from one row to the next below (negative bottom-up)
  int32_t width = 0, height = 0;
  // Offset added to DC coordinates to reach grid coordinates; 0 for bitmaps, the paint target's
  // origin for windows.
  int32_t ox = 0, oy = 0;  // the DC's (0, 0) in grid coordinates
  // Single clip used by memory DCs (the whole bitmap); ignored while use_many is set.
  Rect one;
  // Disjoint clip pieces of a window surface. They must not overlap, or Draw_run would blend an
  // anti-aliased pixel twice.
  std::vector<Rect> many;
  bool use_many = false;
  // Set only for a window's own DC outside painting; Changed then presents each drawn area at
  // once.
  window::Window* present = nullptr;  // window to present changes on

  // y * stride is negative for bottom-up bitmaps, which still lands inside the buffer because row0
  // is the last row in memory.
  uint32_t* Px(int32_t x, int32_t y) const { return row0 + y * stride + x; }
  const Rect* Clips() const { return use_many ? many.data() : &one; }
  // An empty single clip counts as no pieces, so every drawing loop skips it.
  size_t Count() const { return use_many ? many.size() : (one.Empty() ? 0 : 1); }
  // Smallest rectangle covering all clip pieces, used to limit line stepping and presentation;
  // empty when there are no pieces.
  Rect Bounds() const {
    if (!use_many)
      return one;
    Rect b;
    for (const Rect& r : many)
      b = b.Empty() ? r : window::Union(b, r);
    return b;
  }
  // Restricts drawing to a rectangle of grid coordinates.
  void Clip_to(const Rect& r) {
    // Intersects every piece with r and drops the empty ones, so the pieces stay disjoint and
    // Count shrinks to match.
    if (!use_many) {
      one = window::Intersect(one, r);
      return;
    }
    std::vector<Rect> kept;
    for (const Rect& c : many) {
      Rect i = window::Intersect(c, r);
      if (!i.Empty())
        kept.push_back(i);
    }
    many.swap(kept);
  }
};

// The parts of r not covered by cut (up to four rectangles).
void Subtract(const Rect& r, const Rect& cut, std::vector<Rect>* out) {
  // Top and bottom strips span r's full width; side strips span only the cut's rows, so the pieces
  // never overlap. Example: r {0,0,10,10} minus cut {3,3,5,5} gives {0,0,10,3}, {0,5,10,10},
  // {0,3,3,5} and {5,3,10,5}.
  const Rect i = window::Intersect(r, cut);
  if (i.Empty()) {
    out->push_back(r);
    return;
  }
  if (r.top < i.top)
    out->push_back({r.left, r.top, r.right, i.top});
  if (i.bottom < r.bottom)
    out->push_back({r.left, i.bottom, r.right, r.bottom});
  if (r.left < i.left)
    out->push_back({r.left, i.top, i.left, i.bottom});
  if (i.right < r.right)
    out->push_back({i.right, i.top, r.right, i.bottom});
}

// Window surfaces are top-down with stride equal to width. The clip is limited to the surface,
// then each excluded rectangle is subtracted from every remaining piece in turn. Returns false for
// a missing or empty surface.
bool Raster_from_target(const window::Paint_target& t, Raster* r) {
  if (!t.surface || t.surface->width <= 0 || t.surface->height <= 0)
    return false;
  r->row0 = t.surface->pixels.data();
  r->stride = t.surface->width;
  r->width = t.surface->width;
  r->height = t.surface->height;
  r->ox = t.origin_x;
  r->oy = t.origin_y;
  const Rect clip = window::Intersect(t.clip, {0, 0, r->width, r->height});
  r->use_many = true;
  r->many.clear();
  if (!clip.Empty())
    r->many.push_back(clip);
  for (const Rect& cut : t.excluded) {
    std::vector<Rect> next;
    for (const Rect& piece : r->many)
      Subtract(piece, cut, &next);
    r->many.swap(next);
  }
  return true;
}

// The raster of a DC; false when it has nothing to draw into.
bool Make_raster(Dc* dc, Raster* r) {
  // Makes a raster in one of three ways: a memory DC draws into its bitmap, a DC inside
  // Begin_paint draws into the paint target, and a window's own DC outside painting draws into the
  // current visible surface.
  if (!dc)
    return false;
  if (!dc->window) {
    Bitmap* b = dc->bitmap;
    if (!b)
      return false;
    // Row(0) is the top row. For a bottom-up bitmap that is the last row in memory, paired with a
    // negative stride.
    r->row0 = b->Row(0);
    r->stride = b->Bottom_up() ? -static_cast<ptrdiff_t>(b->Width()) : b->Width();
    r->width = b->Width();
    r->height = b->Height();
    r->ox = r->oy = 0;
    r->one = {0, 0, b->Width(), b->Height()};
    r->use_many = false;
    return true;
  }
  // The invalid rectangle is in client coordinates, so it is moved by the origin before it narrows
  // the clip pieces.
  if (dc->painting) {
    if (!Raster_from_target(dc->paint_target, r))
      return false;
    const Rect inv = dc->paint_target.invalid;
    r->Clip_to({inv.left + r->ox, inv.top + r->oy, inv.right + r->ox, inv.bottom + r->oy});
    return true;
  }
  // A window that has gone leaves its DC with nothing to draw into.
  if (!window::Is_window(dc->window))
    return false;
  if (!Raster_from_target(window::Get_paint_target(dc->window), r))
    return false;
  r->present = dc->window;
  return true;
}

// Shows a changed part (grid coordinates) of a window DC's surface.
void Changed(const Raster& r, const Rect& area) {
  // Only rasters with a present window show changes. The area is cut to the clip bounds, so
  // callers may pass an unclipped or generous rectangle.
  if (!r.present)
    return;
  const Rect shown = window::Intersect(area, r.Bounds());
  if (!shown.Empty())
    window::Present(r.present, shown);
}

// Writes the colour into the part of area inside each clip piece. Because the pieces are disjoint,
// each pixel is written at most once.
void Fill(const Raster& r, const Rect& area, uint32_t px) {
  const Rect* clips = r.Clips();
  for (size_t k = 0; k < r.Count(); ++k) {
    const Rect i = window::Intersect(area, clips[k]);
    if (i.Empty())
      continue;
    for (int32_t y = i.top; y < i.bottom; ++y)
      std::fill_n(r.Px(i.left, y), i.Width(), px);
  }
}

// Writes the pixel only if some piece contains it, and stops at the first such piece.
void Plot(const Raster& r, int32_t x, int32_t y, uint32_t px) {
  const Rect* clips = r.Clips();
  for (size_t k = 0; k < r.Count(); ++k) {
    if (clips[k].Contains(x, y)) {
      *r.Px(x, y) = px;
      return;
    }
  }
}

// Adds without overflow, keeping room for the widths added later: coordinates
// far outside any surface stay far outside.
int32_t Add(int64_t a, int64_t b) {
  // LIMIT is a quarter of the int32 range, so widths, shifts and differences added after the clamp
  // cannot overflow. Example: Add(INT32_MAX, 10) gives 536870911, still far outside any surface of
  // at most 16384 pixels.
  constexpr int64_t LIMIT = INT32_MAX / 4;
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, -LIMIT, LIMIT));
}

// Each edge is clamped separately, so a rectangle pushed past LIMIT can become empty.
Rect Moved(const Rect& r, int32_t dx, int32_t dy) {
  return {Add(r.left, dx), Add(r.top, dy), Add(r.right, dx), Add(r.bottom, dy)};
}

// The line from (x0, y0) to (x1, y1) in grid coordinates. Point i of the
// line lies i steps along the major axis, and the minor coordinate is the exact
// one rounded half up, so the same end points always give the same pixels.
// Only the steps that can touch the grid are visited.
void Draw_line(const Raster& r, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t width,
               uint32_t px) {
  // Ties go to x: a 45-degree line steps along x. With a 1-pixel pen the end point is dropped, so
  // count is n. When both ends are equal, count is 0 and nothing is drawn; a 3-pixel pen draws n +
  // 1 points, a single square there.
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const int64_t major_d = x_major ? dx : dy;
  const int64_t minor_d = x_major ? dy : dx;
  const int64_t n = major_d < 0 ? -major_d : major_d;
  const int64_t count = width == 1 ? n : n + 1;
  if (count <= 0)
    return;
  const int64_t m_sign = major_d < 0 ? -1 : 1;
  const int64_t n_sign = minor_d < 0 ? -1 : 1;
  const int64_t a_minor = minor_d < 0 ? -minor_d : minor_d;
  const int64_t m0 = x_major ? x0 : y0;
  const int64_t n0 = x_major ? y0 : x0;
  const int32_t pad = width == 1 ? 0 : 1;
  const Rect b = r.Bounds();
  if (b.Empty())
    return;
  // Major-axis range of the clip bounds, widened by the pen's half width, so a square centred just
  // outside still reaches in.
  const int64_t lo = (x_major ? b.left : b.top) - pad;
  const int64_t hi = (x_major ? b.right : b.bottom) - 1 + pad;
  int64_t first, last;
  // Turns that range into the first and last step indices, without walking the off-grid steps.
  // Example: m0 = -100 going right with bounds from 0 gives first = 100.
  if (m_sign > 0) {
    first = std::max<int64_t>(0, lo - m0);
    last = std::min<int64_t>(count - 1, hi - m0);
  } else {
    first = std::max<int64_t>(0, m0 - hi);
    last = std::min<int64_t>(count - 1, m0 - lo);
  }
  const int64_t n_lo = (x_major ? b.top : b.left) - pad;
  const int64_t n_hi = (x_major ? b.bottom : b.right) - 1 + pad;
  for (int64_t i = first; i <= last; ++i) {
    const int64_t major = m0 + m_sign * i;
    // Rounds i * a_minor / n half up, as floor((2 i a + n) / 2n). The 128-bit product avoids
    // overflow, since the coordinates can lie far outside. Example: dx 4, dy 2 gives minor offsets
    // 0, 1, 1, 2 for i = 0 to 3.
    const int64_t minor =
        n == 0 ? n0
               : n0 + n_sign * static_cast<int64_t>((static_cast<__int128>(2) * i * a_minor + n) /
                                                    (2 * n));
    // Steps whose minor coordinate misses the padded bounds are skipped but still counted, so the
    // later points stay where they were.
    if (minor < n_lo || minor > n_hi)
      continue;
    const auto x = static_cast<int32_t>(x_major ? major : minor);
    const auto y = static_cast<int32_t>(x_major ? minor : major);
    if (width == 1) {
      Plot(r, x, y, px);
    } else {
      // The 3 x 3 square goes through Fill, so it is clipped per piece like a rectangle.
      Fill(r, {x - 1, y - 1, x + 2, y + 2}, px);
    }
  }
}

// Mixes each channel as (src * a + dst * (255 - a) + 127) / 255, rounded to nearest, and forces
// alpha to 255. Example: src 255 over dst 0 at a = 128 gives 128.
inline uint32_t Blend(uint32_t dst, uint32_t src, uint32_t a) {
  const uint32_t na = 255 - a;
  const uint32_t rb = ((src >> 16) & 0xFF) * a + ((dst >> 16) & 0xFF) * na + 127;
  const uint32_t g = ((src >> 8) & 0xFF) * a + ((dst >> 8) & 0xFF) * na + 127;
  const uint32_t bl = (src & 0xFF) * a + (dst & 0xFF) * na + 127;
  return 0xFF000000u | ((rb / 255) << 16) | ((g / 255) << 8) | (bl / 255);
}

// Draws one line of text with its cell top-left at (x, y), grid coordinates.
// Returns the bounding box of the cell.
Rect Draw_run(const Raster& r, Font* font, std::u32string_view text, int32_t x, int32_t y,
              Color color, bool opaque, Color bk) {
  // The cell spans the sum of advances horizontally and the font's cell height vertically. Glyph
  // boxes may overhang it; they are clipped only by the raster's pieces.
  const int32_t width = font->Line_width(text);
  const Rect cell{x, y, x + width, y + font->metrics.height};
  if (opaque)
    Fill(r, cell, Pixel_of(bk));
  const uint32_t px = Pixel_of(color);
  const int32_t baseline = y + font->metrics.ascent;
  int32_t pen = x;
  const Rect* clips = r.Clips();
  // The pen moves by the advance before empty glyphs are skipped, so spaces still take room.
  for (char32_t cp : text) {
    const Glyph& g = font->Glyph_for(cp);
    const Rect box{pen + g.left, baseline - g.top, pen + g.left + g.width,
                   baseline - g.top + g.rows};
    pen += g.advance;
    if (g.width == 0 || g.rows == 0)
      continue;
    for (size_t k = 0; k < r.Count(); ++k) {
      const Rect i = window::Intersect(box, clips[k]);
      if (i.Empty())
        continue;
      for (int32_t yy = i.top; yy < i.bottom; ++yy) {
        // Coverage is one byte per glyph pixel in rows of g.width. The offsets skip the
        // clipped-away rows above and columns to the left.
        const uint8_t* cov =
            g.coverage.data() + static_cast<size_t>(yy - box.top) * g.width + (i.left - box.left);
        uint32_t* d = r.Px(i.left, yy);
        for (int32_t xx = 0; xx < i.Width(); ++xx) {
          const uint32_t a = cov[xx];
          // Full coverage is written directly and zero coverage leaves the pixel alone; only
          // partial coverage pays for a blend.
          if (a == 255) {
            d[xx] = px;
          } else if (a != 0) {
            d[xx] = Blend(d[xx], px, a);
          }
        }
      }
    }
  }
  return cell;
}

// Splits a text into lines at CR, LF, and CR LF or LF CR pairs.
std::vector<std::u32string_view> Split_lines(std::u32string_view text) {
  // A CR LF or LF CR pair ends one line, while CR CR or LF LF ends two. Example: "a\r\n\r\nb"
  // gives "a", "" and "b". A trailing break yields a final empty line, and empty text yields one
  // empty line.
  std::vector<std::u32string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r' || text[i] == U'\n') {
      lines.push_back(text.substr(start, i - start));
      if (i + 1 < text.size() && (text[i + 1] == U'\r' || text[i + 1] == U'\n') &&
          text[i + 1] != text[i]) {
        ++i;
      }
      start = i + 1;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------
// Drawing.

bool Fill_rect(Dc* dc, const Rect& rect, const Brush* brush) {
  // A null brush fails before any drawing. The rectangle is moved into grid coordinates with
  // clamped adds, then cut per clip piece.
  Raster r;
  if (!brush || !Make_raster(dc, &r))
    return false;
  const Rect area = Moved(rect, r.ox, r.oy);
  Fill(r, area, Pixel_of(brush->color));
  Changed(r, area);
  return true;
}

// Only stores the position, so it works on a DC with nothing selected.
bool Move_to(Dc* dc, int32_t x, int32_t y, Point* previous) {
  if (!dc)
    return false;
  if (previous)
    *previous = dc->position;
  dc->position = {x, y};
  return true;
}

bool Line_to(Dc* dc, int32_t x, int32_t y) {
  Raster r;
  if (!Make_raster(dc, &r))
    return false;
  // Without a selected pen, the fallback pen is used.
  const Pen* pen = dc->pen ? dc->pen : &Black_pen;
  const Point from = dc->position;
  // The position moves to the end point only when the DC has a raster; a failed Make_raster above
  // leaves it unchanged.
  dc->position = {x, y};
  // 64-bit sums, because DC coordinates plus the origin may exceed the int32 range.
  const int64_t x0 = static_cast<int64_t>(from.x) + r.ox, y0 = static_cast<int64_t>(from.y) + r.oy;
  const int64_t x1 = static_cast<int64_t>(x) + r.ox, y1 = static_cast<int64_t>(y) + r.oy;
  Draw_line(r, x0, y0, x1, y1, pen->width, Pixel_of(pen->color));
  // The changed box includes the end point and the pen's padding. It is clamped to half the int32
  // range so the rectangle arithmetic in Changed cannot overflow.
  if (r.present) {
    const int64_t pad = pen->width == 1 ? 0 : 1;
    const auto clamp = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    Changed(r, {clamp(std::min(x0, x1) - pad), clamp(std::min(y0, y1) - pad),
                clamp(std::max(x0, x1) + pad + 1), clamp(std::max(y0, y1) + pad + 1)});
  }
  return true;
}

uint32_t Get_pixel(Dc* dc, int32_t x, int32_t y) {
  Raster r;
  if (!Make_raster(dc, &r))
    return 0;
  // The check is against the whole grid, not the clip pieces: on a window DC hidden or non-invalid
  // pixels are read too, alpha byte included.
  x = Add(x, r.ox);
  y = Add(y, r.oy);
  if (x < 0 || y < 0 || x >= r.width || y >= r.height)
    return 0;
  return *r.Px(x, y);
}

bool Set_pixel(Dc* dc, int32_t x, int32_t y, Color color) {
  Raster r;
  if (!Make_raster(dc, &r))
    return false;
  // The pixel goes through Plot, so it is dropped outside every clip piece.
  const int32_t px = Add(x, r.ox), py = Add(y, r.oy);
  Plot(r, px, py, Pixel_of(color));
  Changed(r, {px, py, px + 1, py + 1});
  return true;
}

bool Text_out(Dc* dc, int32_t x, int32_t y, std::string_view text) {
  Raster r;
  if (!Make_raster(dc, &r))
    return false;
  // Fails when the DC yields no font.
  Font* font = Font_of(dc);
  if (!font)
    return false;
  std::u32string cps;
  Decode_text(text, &cps);
  const Rect cell = Draw_run(r, font, cps, Add(x, r.ox), Add(y, r.oy), dc->text_color,
                             dc->bk_mode == OPAQUE, dc->bk_color);
  // The changed area is widened by the widest character on both sides, because glyphs can overhang
  // the cell.
  Changed(r, {cell.left - font->metrics.max_char_width, cell.top,
              cell.right + font->metrics.max_char_width, cell.bottom});
  return true;
}

// With DT_CALCRECT the text is only measured, and this happens before Make_raster, so it works on
// a DC with no drawable.
int32_t Draw_text(Dc* dc, std::string_view text, Rect* rect, uint32_t flags) {
  if (!dc || !rect)
    return 0;
  Font* font = Font_of(dc);
  if (!font)
    return 0;
  std::u32string cps;
  Decode_text(text, &cps);
  const bool single = (flags & DT_SINGLELINE) != 0;
  std::vector<std::u32string_view> lines;
  if (single) {
    // Line breaks take no room on a single line.
    std::u32string kept;
    for (char32_t cp : cps) {
      if (cp != U'\r' && cp != U'\n')
        kept.push_back(cp);
    }
    cps.swap(kept);
    lines.push_back(cps);
  } else {
    lines = Split_lines(cps);
  }
  const int32_t cell = font->metrics.height;
  // Every line counts one cell height, including empty lines from consecutive or trailing breaks.
  const int32_t total = cell * static_cast<int32_t>(lines.size());
  if (flags & DT_CALCRECT) {
    int32_t widest = 0;
    for (auto line : lines)
      widest = std::max(widest, font->Line_width(line));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  Raster r;
  if (!Make_raster(dc, &r))
    return 0;
  const Rect area = Moved(*rect, r.ox, r.oy);
  // Clipping to the target rectangle narrows the pieces of this raster only, leaving the DC itself
  // unchanged.
  if (!(flags & DT_NOCLIP))
    r.Clip_to(area);
  int32_t y = area.top;
  // DT_BOTTOM is checked first, so it wins when both DT_BOTTOM and DT_VCENTER are given. Example:
  // area height 30 with cell 16 puts the top 7 pixels down when centred.
  if (single && (flags & DT_BOTTOM)) {
    y = area.bottom - cell;
  } else if (single && (flags & DT_VCENTER)) {
    y = area.top + (area.Height() - cell) / 2;
  }
  const int32_t first_top = y;
  for (auto line : lines) {
    const int32_t w = font->Line_width(line);
    int32_t x = area.left;
    // DT_CENTER wins over DT_RIGHT. A line wider than the area starts left of it; the clip cuts it
    // unless DT_NOCLIP is set.
    if (flags & DT_CENTER) {
      x = area.left + (area.Width() - w) / 2;
    } else if (flags & DT_RIGHT) {
      x = area.right - w;
    }
    Draw_run(r, font, line, x, y, dc->text_color, dc->bk_mode == OPAQUE, dc->bk_color);
    y += cell;
  }
  if (r.present) {
    const int32_t slack = font->metrics.max_char_width;
    // With DT_NOCLIP the text may spill anywhere near the area, so a box padded by a cell
    // vertically and four widest characters horizontally is presented.
    Changed(r, (flags & DT_NOCLIP)
                   ? Rect{area.left - 4 * slack, first_top - cell, area.right + 4 * slack, y + cell}
                   : area);
  }
  // After the loop y is the bottom of the single line. Example: VCENTER with area height 30 and
  // cell 16 returns 7 + 16 = 23.
  if (single && (flags & (DT_VCENTER | DT_BOTTOM)))
    return y - area.top;
  return total;
}

bool Get_text_metrics(Dc* dc, Text_metrics* metrics) {
  if (!dc || !metrics)
    return false;
  Font* font = Font_of(dc);
  if (!font)
    return false;
  *metrics = font->metrics;
  return true;
}

Size Get_text_extent(Dc* dc, std::string_view text) {
  if (!dc)
    return {};
  return Font_text_extent(Font_of(dc), text);
}

bool Bit_blt(Dc* dst, int32_t x, int32_t y, int32_t width, int32_t height, Dc* src, int32_t sx,
             int32_t sy) {
  // Both rasters are made before the size check, so a DC without a drawable fails even for an
  // empty block.
  Raster d, s;
  if (!Make_raster(dst, &d) || !Make_raster(src, &s))
    return false;
  if (width <= 0 || height <= 0)
    return true;
  // The source block, clipped to the source grid (a window source reads its whole
  // client area, hidden parts included).
  Rect from{Add(sx, s.ox), Add(sy, s.oy), Add(Add(sx, s.ox), width), Add(Add(sy, s.oy), height)};
  from = window::Intersect(from, {0, 0, s.width, s.height});
  if (from.Empty())
    return true;
  // Destination offset: grid of d minus grid of s.
  const int32_t shift_x = Add(x, d.ox) - Add(sx, s.ox);
  const int32_t shift_y = Add(y, d.oy) - Add(sy, s.oy);
  const Rect to{from.left + shift_x, from.top + shift_y, from.right + shift_x,
                from.bottom + shift_y};
  // A DC copying onto its own grid is detected by the shared top row. Within a row, memmove copes
  // with overlap.
  const bool same = d.row0 == s.row0;
  const Rect* clips = d.Clips();
  for (size_t k = 0; k < d.Count(); ++k) {
    const Rect i = window::Intersect(to, clips[k]);
    if (i.Empty())
      continue;
    const size_t bytes = static_cast<size_t>(i.Width()) * 4;
    // When moving down within one grid, rows are copied from the bottom up, so no source row is
    // overwritten before it is read.
    if (same && shift_y > 0) {
      for (int32_t row = i.bottom - 1; row >= i.top; --row) {
        std::memmove(d.Px(i.left, row), s.Px(i.left - shift_x, row - shift_y), bytes);
      }
    } else {
      for (int32_t row = i.top; row < i.bottom; ++row) {
        std::memmove(d.Px(i.left, row), s.Px(i.left - shift_x, row - shift_y), bytes);
      }
    }
  }
  // The unclipped destination block is passed on; Changed cuts it to the clip bounds.
  Changed(d, to);
  return true;
}

bool Stretch_blt(Dc* dst, int32_t x, int32_t y, int32_t width, int32_t height, Dc* src, int32_t sx,
                 int32_t sy, int32_t sw, int32_t sh) {
  if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
    return false;
  // Equal sizes need no scaling and take the plain copy path.
  if (width == sw && height == sh)
    return Bit_blt(dst, x, y, width, height, src, sx, sy);
  Raster d, s;
  if (!Make_raster(dst, &d) || !Make_raster(src, &s))
    return false;
  // The scaled copy reads and writes different positions, so sharing one bitmap would read pixels
  // already overwritten. A temporary top-down section holds the source block instead; it fails
  // when the block is too large for a section.
  if (dst->bitmap && dst->bitmap == src->bitmap) {
    // Reading and writing one grid: work from a copy of the source block.
    Bitmap* copy = Create_dib_section(sw, -sh);
    if (!copy)
      return false;
    Dc* tmp = Create_compatible_dc(nullptr);
    Select_object(tmp, copy);
    Bit_blt(tmp, 0, 0, sw, sh, src, sx, sy);
    const bool ok = Stretch_blt(dst, x, y, width, height, tmp, 0, 0, sw, sh);
    Delete_dc(tmp);
    Delete_object(copy);
    return ok;
  }
  const Rect to{Add(x, d.ox), Add(y, d.oy), Add(Add(x, d.ox), width), Add(Add(y, d.oy), height)};
  const int64_t src_x0 = static_cast<int64_t>(sx) + s.ox;
  const int64_t src_y0 = static_cast<int64_t>(sy) + s.oy;
  std::vector<int32_t> columns;
  const Rect* clips = d.Clips();
  for (size_t k = 0; k < d.Count(); ++k) {
    const Rect i = window::Intersect(to, clips[k]);
    if (i.Empty())
      continue;
    // Destination pixel j of the block takes source pixel floor((2j + 1) sw / 2w).
    columns.resize(static_cast<size_t>(i.Width()));
    for (int32_t c = 0; c < i.Width(); ++c) {
      const int64_t j = i.left + c - to.left;
      // Column indices are computed once per clip piece and reused for every row. Example: sw 2
      // stretched to width 4 maps destination columns 0 to 3 to source columns 0, 0, 1 and 1.
      columns[c] =
          static_cast<int32_t>(src_x0 + (2 * j + 1) * sw / (2 * static_cast<int64_t>(width)));
    }
    for (int32_t row = i.top; row < i.bottom; ++row) {
      const int64_t j = row - to.top;
      const int64_t src_row = src_y0 + (2 * j + 1) * sh / (2 * static_cast<int64_t>(height));
      // Source rows or columns outside the source grid leave the destination pixels as they were.
      if (src_row < 0 || src_row >= s.height)
        continue;
      const uint32_t* in = s.Px(0, static_cast<int32_t>(src_row));
      uint32_t* out = d.Px(i.left, row);
      for (int32_t c = 0; c < i.Width(); ++c) {
        const int32_t col = columns[c];
        if (col >= 0 && col < s.width)
          out[c] = in[col];
      }
    }
  }
  Changed(d, to);
  return true;
}

}  // namespace gdi
