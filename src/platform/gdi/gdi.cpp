// Device contexts and the objects selected into them: bitmaps, brushes,
// pens, fonts, and the window DCs of painting. The drawing operations are in
// gdi_draw.cpp.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// Every live DC, so that deleting a selected object can deselect it.
std::mutex& Registry_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<Dc*>& Live_dcs() {
  static std::unordered_set<Dc*> set;
  return set;
}

// Every DC enters Live_dcs here. That lets Delete_dc reject pointers it does not know and lets the
// Delete_object overloads clear selections.
Dc* Register(Dc* dc) {
  std::lock_guard<std::mutex> lock(Registry_mutex());
  Live_dcs().insert(dc);
  return dc;
}
}  // namespace

// ---------------------------------------------------------------------------
// Objects.

Bitmap* Create_dib_section(int32_t width, int32_t height) {
  // A negative height means top-down rows. For example, -100 makes 100 rows with a false bottom-up
  // flag.
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (width <= 0 || width > MAX_BITMAP_SIDE || rows <= 0 || rows > MAX_BITMAP_SIDE) {
    return nullptr;
  }
  return Bitmap_access::Make(width, static_cast<int32_t>(rows), height > 0);
}

Bitmap* Create_compatible_bitmap(Dc* /*dc*/, int32_t width, int32_t height) {
  if (height <= 0)
    return nullptr;
  // Compatible bitmaps are always top-down: the height is negated before the call.
  return Create_dib_section(width, -height);
}

Brush* Create_solid_brush(Color color) {
  // Only the low 24 bits of the colour are kept.
  return new Brush{color & 0x00FFFFFF};
}

Pen* Create_pen(int32_t width, Color color) {
  // A width of 1 or less gives 1; anything wider gives 3.
  return new Pen{color & 0x00FFFFFF, width <= 1 ? 1 : 3};
}

namespace {
Dc* Own_dc_of(window::Window* window);
}  // namespace

Dc* Create_compatible_dc(Dc* /*dc*/) {
  return Register(new Dc());
}

bool Delete_dc(Dc* dc) {
  // Own DCs are refused here; Window_destroyed frees them.
  if (!dc || (dc->window && Own_dc_of(dc->window) == dc)) {
    return false;  // own DCs go with their windows
  }
  {
    std::lock_guard<std::mutex> lock(Registry_mutex());
    // A DC missing from the registry, including one already deleted, is refused without being
    // freed.
    if (!Live_dcs().erase(dc))
      return false;
  }
  // Clears the bitmap's back-link so it can be selected elsewhere or deleted without reaching the
  // freed DC.
  if (dc->bitmap)
    Bitmap_access::Selected_in(dc->bitmap) = nullptr;
  delete dc;
  return true;
}

namespace {

// Each window's own DC, made on first request and freed with the window.
std::unordered_map<window::Window*, Dc*>& Own_dcs() {
  static std::unordered_map<window::Window*, Dc*> dcs;
  return dcs;
}

Dc* Own_dc_of(window::Window* window) {
  auto it = Own_dcs().find(window);
  return it == Own_dcs().end() ? nullptr : it->second;
}

// The map entry is erased first so Delete_dc no longer sees an own DC and frees it.
void Window_destroyed(window::Window* window) {
  auto it = Own_dcs().find(window);
  if (it == Own_dcs().end()) {
    return;
  }
  Dc* dc = it->second;
  Own_dcs().erase(it);
  Delete_dc(dc);
}

}  // namespace

Dc* Get_dc(window::Window* window) {
  if (!window::Is_window(window)) {
    return nullptr;
  }
  if (Dc* own = Own_dc_of(window)) {
    return own;
  }
  // The destroy listener is registered once, when the first own DC is made.
  static const bool listening = [] {
    window::Add_destroy_listener(Window_destroyed);
    return true;
  }();
  (void)listening;
  Dc* dc = new Dc();
  dc->window = window;
  Own_dcs()[window] = dc;
  return Register(dc);
}

// A no-op, since own DCs stay with their windows.
void Release_dc(window::Window* /*window*/, Dc* /*dc*/) {
  // A window's own DC lives as long as the window.
}

Dc* Begin_paint(window::Window* window, Paint_struct* ps) {
  if (!ps || !window::Is_window(window)) {
    return nullptr;
  }
  // A window that has its own DC paints with it, keeping its selected objects
  // and colours; others get a DC for this paint only.
  Dc* dc = Own_dc_of(window);
  ps->own = dc != nullptr;
  if (!dc) {
    dc = Register(new Dc());
    dc->window = window;
  }
  dc->painting = true;
  // The window layer supplies the paint target, and its invalid area becomes ps->paint.
  dc->paint_target = window::Begin_paint(window);
  ps->target = dc->paint_target;
  ps->paint = dc->paint_target.invalid;
  ps->dc = dc;
  return dc;
}

void End_paint(window::Window* window, Paint_struct* ps) {
  if (!ps || !ps->dc) {
    return;
  }
  if (window::Is_window(window)) {
    window::End_paint(window, ps->target);
  }
  // An own DC survives with its painting state reset; the temporary one is deleted.
  if (ps->own) {
    ps->dc->painting = false;
    ps->dc->paint_target = {};
  } else {
    Delete_dc(ps->dc);
  }
  ps->dc = nullptr;
}

Bitmap* Select_object(Dc* dc, Bitmap* bitmap) {
  // Window DCs take no bitmaps, and a bitmap can be selected into only one DC at a time.
  if (!dc || !bitmap || dc->window)
    return nullptr;
  Dc*& owner = Bitmap_access::Selected_in(bitmap);
  if (owner && owner != dc)
    return nullptr;
  Bitmap* previous = dc->bitmap;
  // The old bitmap is freed for other DCs and returned so the caller can reselect it.
  if (previous)
    Bitmap_access::Selected_in(previous) = nullptr;
  dc->bitmap = bitmap;
  owner = dc;
  return previous;
}

Brush* Select_object(Dc* dc, Brush* brush) {
  if (!dc || !brush)
    return nullptr;
  // A null member stands for the stock White_brush, which is returned so callers can restore it.
  Brush* previous = dc->brush ? dc->brush : &White_brush;
  dc->brush = brush;
  return previous;
}

Pen* Select_object(Dc* dc, Pen* pen) {
  if (!dc || !pen)
    return nullptr;
  // A null member stands for the stock Black_pen, returned for restoring.
  Pen* previous = dc->pen ? dc->pen : &Black_pen;
  dc->pen = pen;
  return previous;
}

Font* Select_object(Dc* dc, Font* font) {
  if (!dc || !font)
    return nullptr;
  // Returns what Font_of reported before the change.
  Font* previous = Font_of(dc);
  dc->font = font;
  return previous;
}

Bitmap* Get_current_bitmap(Dc* dc) {
  return dc ? dc->bitmap : nullptr;
}

bool Delete_object(Bitmap* bitmap) {
  if (!bitmap)
    return false;
  // Clears the owning DC's link so it no longer refers to the freed bitmap.
  if (Dc* owner = Bitmap_access::Selected_in(bitmap))
    owner->bitmap = nullptr;
  Bitmap_access::Free(bitmap);
  return true;
}

template <typename T>
static void Deselect_everywhere(T* object, T* Dc::*member) {
  std::lock_guard<std::mutex> lock(Registry_mutex());
  for (Dc* dc : Live_dcs()) {
    if (dc->*member == object)
      dc->*member = nullptr;
  }
}

bool Delete_object(Brush* brush) {
  // The stock brush cannot be deleted.
  if (!brush || brush == &White_brush)
    return false;
  Deselect_everywhere(brush, &Dc::brush);
  delete brush;
  return true;
}

bool Delete_object(Pen* pen) {
  if (!pen || pen == &Black_pen)
    return false;
  Deselect_everywhere(pen, &Dc::pen);
  delete pen;
  return true;
}

bool Delete_object(Font* font) {
  // The default font cannot be deleted.
  if (!font || font == Default_font())
    return false;
  Deselect_everywhere(font, &Dc::font);
  delete font;
  return true;
}

Color Set_text_color(Dc* dc, Color color) {
  if (!dc)
    return 0;
  const Color previous = dc->text_color;
  dc->text_color = color & 0x00FFFFFF;
  return previous;
}

Color Set_bk_color(Dc* dc, Color color) {
  if (!dc)
    return 0;
  const Color previous = dc->bk_color;
  dc->bk_color = color & 0x00FFFFFF;
  return previous;
}

int32_t Set_bk_mode(Dc* dc, int32_t mode) {
  // Any other mode returns 0 and leaves the DC unchanged.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
    return 0;
  const int32_t previous = dc->bk_mode;
  dc->bk_mode = mode;
  return previous;
}

Size Get_dc_size(Dc* dc) {
  if (!dc)
    return {};
  // A memory DC measures its selected bitmap, or zero without one.
  if (!dc->window)
    return dc->bitmap ? Size{dc->bitmap->Width(), dc->bitmap->Height()} : Size{};
  // A window DC whose window is gone measures zero.
  if (!window::Is_window(dc->window))
    return {};
  const Rect c = window::Get_client_rect(dc->window);
  return {c.Width(), c.Height()};
}

}  // namespace gdi
