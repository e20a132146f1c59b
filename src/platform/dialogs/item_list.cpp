/*
 * Keeps the rows of text that combo boxes and list boxes share, and draws them. A Control carries
 * the items, a selection (-1 for none) and top_index, the first row in view. Item_message answers
 * the programmatic add, reset, count, select and text queries for both kinds. Select is the user's
 * path and also notifies the parent. Scroll_to_selection and Clamp_top keep top_index in range,
 * both measuring the pane through Visible_rows, and Draw_items and Draw_indicator paint from that
 * state.
 */
#include "platform/dialogs/item_list.h"

#include <algorithm>
#include <cstring>

namespace dialogs::internal {

// Rows are laid out from top_index downward until one would start at or below area.bottom, and the
// last row is cut at the bottom edge. For example, with h = 16, area.top = 10 and top_index = 3,
// item 5 starts at 10 + 2 * 16 = 42.
void Draw_items(gdi::Dc* dc, const Control* c, Rect area, bool enabled) {
  const int32_t h = Item_height(c);
  for (int32_t i = c->top_index; i < static_cast<int32_t>(c->items.size()); ++i) {
    const int32_t top = area.top + (i - c->top_index) * h;
    if (top >= area.bottom)
      break;
    const Rect row{area.left, top, area.right, std::min(top + h, area.bottom)};
    const bool selected = i == c->selection;
    if (selected)
      Fill(dc, row, enabled ? theme::SELECTION : theme::BORDER_DISABLED);
    // The text is inset 4 px on the left and 2 px on the right. For colour, a disabled control
    // wins over selection, so a selected row in a disabled box shows disabled text on the
    // BORDER_DISABLED fill.
    Text(dc, Font_of(c), c->items[i], {row.left + 4, row.top, row.right - 2, row.bottom},
         gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE,
         !enabled   ? theme::TEXT_DISABLED
         : selected ? theme::SELECTION_TEXT
                    : theme::TEXT);
  }
}

int32_t Visible_rows(const Control* c, int32_t pixels) {
  // Partial rows are dropped, and a pane shorter than one row still counts as one row. For
  // example, 40 px with 16 px rows gives 2.
  return std::max(1, pixels / Item_height(c));
}

// Moves top_index as little as possible. If the selection is above the view, it becomes the first
// row; if below, the last. For example, with rows = 5, top_index = 0 and selection 7, top_index
// becomes 3 and rows 3 to 7 show.
void Scroll_to_selection(Control* c, int32_t pixels) {
  // With no selection the view is left where it is.
  if (c->selection < 0)
    return;
  const int32_t rows = Visible_rows(c, pixels);
  const auto sel = static_cast<int32_t>(c->selection);
  if (sel < c->top_index)
    c->top_index = sel;
  if (sel >= c->top_index + rows)
    c->top_index = sel - rows + 1;
}

void Clamp_top(Control* c, int32_t pixels) {
  const int32_t rows = Visible_rows(c, pixels);
  // The highest top that still fills the pane. For example, 10 items with 4 rows visible gives 6;
  // fewer items than rows gives 0.
  const int32_t max_top = std::max(0, static_cast<int32_t>(c->items.size()) - rows);
  c->top_index = std::clamp(c->top_index, 0, max_top);
}

void Scroll_by_wheel(window::Window* w, Control* c, uintptr_t p, int32_t pixels) {
  // The cast makes the high word signed, so only its sign matters. Every wheel message moves
  // exactly three rows, whatever the delta's size, and Clamp_top then pulls an overshoot back into
  // range.
  const auto delta = static_cast<int16_t>(messages::High_word(p));
  c->top_index += delta > 0 ? -3 : 3;
  Clamp_top(c, pixels);
  Redraw(w);
}

void Draw_indicator(gdi::Dc* dc, const Control* c, Rect area) {
  const int32_t rows = Visible_rows(c, area.Height());
  const auto count = static_cast<int32_t>(c->items.size());
  if (count <= rows)
    return;
  const int32_t track = area.Height();
  // The thumb is sized by the share of rows visible, at least 8 px. Its offset scales top_index
  // over count - rows. For example, with track 100, rows 5 and count 20, the thumb is 25 px and
  // top_index 15 puts it at 100 - 25 = 75 below area.top.
  const int32_t thumb = std::max(8, track * rows / count);
  const int32_t top = area.top + (track - thumb) * c->top_index / std::max(1, count - rows);
  Fill(dc, {area.right - 4, top, area.right - 1, top + thumb}, theme::BORDER);
}

// Returns CB_ERR for out-of-range indexes from both box kinds. text_at takes p unsigned, so a
// negative index wraps to a huge value and fails the bounds check.
intptr_t Item_message(Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q, bool combo,
                      bool* handled) {
  *handled = true;
  const auto count = static_cast<intptr_t>(c->items.size());
  const auto text_at = [&](uintptr_t index) -> const std::string* {
    return index < c->items.size() ? &c->items[index] : nullptr;
  };
  switch (msg) {
    case CB_ADDSTRING:
    case LB_ADDSTRING:
      // A null q adds an empty row. The return value is the count before the add, which is the new
      // row's index.
      c->items.emplace_back(q ? reinterpret_cast<const char*>(q) : "");
      Redraw(w);
      // Redrawing the separate list window as well shows the new row there when one is open.
      if (c->list)
        Redraw(c->list);
      return count;
    case CB_RESETCONTENT:
    case LB_RESETCONTENT:
      c->items.clear();
      c->selection = -1;
      c->top_index = 0;
      // A combo's own text is cleared because no row is selected any longer.
      if (combo)
        window::Set_window_text(w, "");
      Redraw(w);
      return 0;
    case CB_GETCOUNT:
    case LB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
    case LB_GETCURSEL:
      return c->selection;
    case CB_SETCURSEL:
    case LB_SETCURSEL: {
      const auto index = static_cast<intptr_t>(p);
      // An out-of-range index clears any selection rather than keeping it, and still repaints.
      if (index < 0 || index >= count) {
        c->selection = -1;
        if (combo)
          window::Set_window_text(w, "");
        Redraw(w);
        return CB_ERR;
      }
      c->selection = index;
      if (combo)
        window::Set_window_text(w, c->items[index]);
      // Only list boxes scroll. The 2 px subtracted matches the one-pixel border on each side that
      // List_proc removes from its drawing area.
      if (!combo)
        Scroll_to_selection(c, window::Get_client_rect(w).Height() - 2);
      Redraw(w);
      return index;
    }
    case CB_GETLBTEXTLEN:
    case LB_GETTEXTLEN: {
      const std::string* t = text_at(p);
      return t ? static_cast<intptr_t>(t->size()) : CB_ERR;
    }
    case CB_GETLBTEXT:
    case LB_GETTEXT: {
      const std::string* t = text_at(p);
      if (!t)
        return CB_ERR;
      // A null q asks only for the length. Otherwise the copy includes the terminating NUL, so the
      // buffer must hold size + 1 bytes.
      if (q)
        std::memcpy(reinterpret_cast<char*>(q), t->c_str(), t->size() + 1);
      return static_cast<intptr_t>(t->size());
    }
    default:
      *handled = false;
      return 0;
  }
}

// Unlike LB_SETCURSEL, this notifies the parent and does not scroll, so callers that need the row
// in view call Scroll_to_selection themselves.
void Select(Window* w, Control* c, intptr_t index, bool combo) {
  if (index < 0 || index >= static_cast<intptr_t>(c->items.size()) || index == c->selection) {
    return;
  }
  c->selection = index;
  if (combo)
    window::Set_window_text(w, c->items[index]);
  Redraw(w);
  if (c->list)
    Redraw(c->list);
  Notify(w, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
}

}  // namespace dialogs::internal
