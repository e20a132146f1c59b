// The item list that combo boxes and list boxes share: rows of text, a
// selection and the first row in view. Internal to the dialog manager.
#pragma once

#include <cstdint>

#include "platform/dialogs/controls.h"

namespace dialogs::internal {

void Draw_items(gdi::Dc* dc, const Control* c, window::Rect area, bool enabled);
// Whole rows that fit in pixels (at least one).
int32_t Visible_rows(const Control* c, int32_t pixels);
// Keeps the selection in view.
void Scroll_to_selection(Control* c, int32_t pixels);
void Clamp_top(Control* c, int32_t pixels);
// WM_MOUSEWHEEL: three rows per notch, towards the top for a wheel turned away
// from the user; w is repainted.
void Scroll_by_wheel(window::Window* w, Control* c, uintptr_t p, int32_t pixels);
// A thin scroll indicator at the right edge when not every row fits.
void Draw_indicator(gdi::Dc* dc, const Control* c, window::Rect area);
// Handles the item-list messages shared by combo and list boxes. *handled says
// whether the message was one of them.
intptr_t Item_message(window::Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q,
                      bool combo, bool* handled);
// Selects the row the user chose and tells the parent; a row out of range or
// already selected changes nothing.
void Select(window::Window* w, Control* c, intptr_t index, bool combo);

}  // namespace dialogs::internal
