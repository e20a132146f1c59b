// Fonts: faces resolved by fontconfig, glyphs rendered by FreeType with
// anti-aliasing, sizes chosen so that the cell height is the one asked for.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// FreeType's library object is not thread-safe; every face creation and glyph
// rendering goes through this lock.
std::mutex& Ft_mutex() {
  static std::mutex m;
  return m;
}

FT_Library Library() {
  // Initialised once on first use. A failed init is kept as null, so every later Create_font
  // returns null. Every caller shown holds Ft_mutex.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0)
      return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// Faces the program names that fontconfig does not know by themselves: the
// dialog face of the original platform is a plain sans.
struct Face_alias {
  const char* name;
  const char* family;
};
// Compared against the lowercased requested name. A matching entry replaces the family before the
// cache lookup.
constexpr Face_alias Face_aliases[] = {
    {"ms shell dlg", "Liberation Sans"},
    {"ms shell dlg 2", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"times", "Liberation Serif"},
};

// Lowercases ASCII letters only. Other bytes, such as UTF-8 sequences, pass unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Resolved {
  std::string file;
  int index = 0;
  bool bold_face = false;
};

// Resolves a face name and weight to a font file. Results are cached, since
// fontconfig's matching takes milliseconds.
bool Resolve(std::string_view face, bool bold, Resolved* out) {
  // The cache is keyed by family after aliasing plus boldness. The only caller shown, Create_font,
  // holds Ft_mutex around it. Failed matches are not cached, so they are retried each time.
  static std::map<std::pair<std::string, bool>, Resolved> cache;
  std::string family = face.empty() ? std::string("sans-serif") : std::string(face);
  const std::string lower = Lower(family);
  for (const Face_alias& alias : Face_aliases) {
    if (lower == alias.name)
      family = alias.family;
  }
  const auto key = std::make_pair(family, bold);
  if (auto it = cache.find(key); it != cache.end()) {
    *out = it->second;
    return true;
  }
  // fontconfig counts its initialisations; one, released at exit, keeps leak
  // checkers quiet about a configuration that lives for the whole run anyway.
  static const bool initialised = [] {
    if (!FcInit())
      return false;
    std::atexit([] { FcFini(); });
    return true;
  }();
  if (!initialised)
    return false;
  // Asks for an upright, scalable face. The configuration and default substitutions must run
  // before FcFontMatch so that aliases and defaults are filled in.
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match)
    return false;
  FcChar8* file = nullptr;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  // Only the file is required. Index and weight keep their defaults of 0 and regular when absent.
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    out->file = reinterpret_cast<const char*>(file);
    out->index = index;
    // Records whether the matched file is itself bold, so Create_font emboldens only when a bold
    // request got a regular file.
    out->bold_face = weight >= FC_WEIGHT_DEMIBOLD;
    cache[key] = *out;
  }
  FcPatternDestroy(match);
  return ok;
}

int32_t Round_div(int64_t num, int64_t den) {
  // Rounds to nearest for non-negative values, with halves going up. For example, Round_div(7, 2)
  // is 4.
  return static_cast<int32_t>((num + den / 2) / den);
}

}  // namespace

// FT_Done_Face works on the shared library object, hence the lock.
Font::~Font() {
  if (face) {
    std::lock_guard<std::mutex> lock(Ft_mutex());
    FT_Done_Face(face);
  }
}

int32_t Points_to_cell_height(int32_t points) {
  // Assumes 96 pixels per inch. For example, 9 pt gives 12 px.
  return static_cast<int32_t>(std::lround(points * 96.0 / 72.0));
}

Font* Create_font(int32_t height, int32_t weight, std::string_view face_name) {
  // Zero means a 16 px cell. Positive heights are cell heights; negative ones are em sizes in
  // pixels.
  if (height == 0)
    height = 16;
  const bool bold = weight >= 600;
  std::lock_guard<std::mutex> lock(Ft_mutex());
  if (!Library())
    return nullptr;
  Resolved resolved;
  // If the requested face cannot be resolved, sans-serif is tried before giving up.
  if (!Resolve(face_name, bold, &resolved) && !Resolve("sans-serif", bold, &resolved)) {
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), resolved.file.c_str(), resolved.index, &face) != 0)
    return nullptr;
  auto font = std::make_unique<Font>();
  font->face = face;
  font->embolden = bold && !resolved.bold_face;

  // The cell is the font's Windows ascent plus descent (the OS/2 table), the
  // measure the original platform's fonts are sized by; faces without that table
  // use the horizontal header.
  const int64_t upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  int64_t up = face->ascender;
  int64_t down = -face->descender;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    up = os2->usWinAscent;
    down = os2->usWinDescent;
  }
  // A font reporting no vertical extent gets an assumed 90/10 split of the em.
  if (up + down <= 0) {
    up = upem * 9 / 10;
    down = upem - up;
  }
  // Em size in 1/64 pixel.
  int64_t em64;
  if (height > 0) {
    // Scales the cell height to an em, rounded. For example, height 16 with upem 2048 and up +
    // down 2400 gives (16 * 64 * 2048 + 1200) / 2400 = 874, about 13.7 px.
    em64 = (static_cast<int64_t>(height) * 64 * upem + (up + down) / 2) / (up + down);
  } else {
    em64 = static_cast<int64_t>(-height) * 64;
  }
  if (em64 < 64)
    em64 = 64;
  // At 72 dpi a 26.6 point size equals pixels, so em64 is used directly.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(em64), 72, 72) != 0)
    return nullptr;

  Text_metrics& m = font->metrics;
  // For a negative height the cell is derived from the em. For example, -12 with up + down 2400
  // and upem 2048 gives Round_div(28800, 2048) = 14.
  const int32_t cell =
      height > 0 ? height : Round_div(static_cast<int64_t>(-height) * (up + down), upem);
  // The ascent is capped at the cell so the descent never goes negative.
  m.ascent = Round_div(em64 * up, upem * 64);
  if (m.ascent > cell)
    m.ascent = cell;
  m.descent = cell - m.ascent;
  m.height = cell;
  // The cell less the em in whole pixels, floored at 0. With the 874 example, 16 - 14 = 2.
  m.internal_leading = cell - Round_div(em64, 64);
  if (m.internal_leading < 0)
    m.internal_leading = 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) {
    m.ave_char_width = Round_div(em64 * os2->xAvgCharWidth, upem * 64);
  } else {
    // Without an OS/2 average width, half the em is used.
    m.ave_char_width = Round_div(em64 / 2, 64);
  }
  m.max_char_width = Round_div(em64 * (face->bbox.xMax - face->bbox.xMin), upem * 64);
  return font.release();
}

// ASCII glyphs are read without the lock once published: the release store pairs with the acquire
// load. Other code points live in glyphs and are looked up under the font's mutex.
const Glyph& Font::Glyph_for(char32_t cp) {
  if (cp < 128 && ascii_ready[cp].load(std::memory_order_acquire))
    return ascii[cp];
  std::lock_guard<std::mutex> lock(mutex);
  // Checked again under the lock because another thread may have rendered the glyph meanwhile.
  if (cp < 128 && ascii_ready[cp].load(std::memory_order_relaxed))
    return ascii[cp];
  if (cp >= 128) {
    if (auto it = glyphs.find(cp); it != glyphs.end())
      return it->second;
  }
  Glyph g;
  // Invisible code points get an empty glyph with zero advance and no FreeType call.
  if (!Is_invisible(cp)) {
    std::lock_guard<std::mutex> ft_lock(Ft_mutex());
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    // A glyph that fails to load is still cached with zero advance and no bitmap, so it is not
    // retried.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
      FT_GlyphSlot slot = face->glyph;
      if (embolden)
        FT_GlyphSlot_Embolden(slot);
      // Rounds the 26.6 advance to the nearest pixel. For example, 600 gives (600 + 32) >> 6 = 9.
      g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
      // Only 8-bit grey bitmaps are copied. Other modes keep the advance but have no coverage.
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
          slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int32_t>(bm.width);
        g.rows = static_cast<int32_t>(bm.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        for (int32_t r = 0; r < g.rows; ++r) {
          // Copied row by row because the bitmap's pitch can differ from its width. The coverage
          // is packed at width bytes per row.
          std::memcpy(g.coverage.data() + static_cast<size_t>(r) * g.width,
                      bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch, g.width);
        }
      }
    }
  }
  if (cp < 128) {
    ascii[cp] = std::move(g);
    ascii_ready[cp].store(true, std::memory_order_release);
    return ascii[cp];
  }
  return glyphs.emplace(cp, std::move(g)).first->second;
}

// The width is the plain sum of advances, with no kerning.
int32_t Font::Line_width(std::u32string_view text) {
  int32_t w = 0;
  for (char32_t cp : text)
    w += Glyph_for(cp).advance;
  return w;
}

Font* Default_font() {
  // Created on the first call and kept. If creation fails it stays null, and Font_metrics then
  // returns zeroed metrics.
  static Font* font = Create_font(16, FW_NORMAL, "MS Shell Dlg");
  return font;
}

Text_metrics Font_metrics(const Font* font) {
  if (!font)
    font = Default_font();
  return font ? font->metrics : Text_metrics{};
}

Size Font_text_extent(const Font* font, std::string_view text) {
  // The const_cast is needed because measuring fills the glyph caches. The height is one line's
  // cell height.
  Font* f = const_cast<Font*>(font ? font : Default_font());
  if (!f)
    return {};
  std::u32string cps;
  Decode_text(text, &cps);
  return Size{f->Line_width(cps), f->metrics.height};
}

}  // namespace gdi
