// List boxes: the rows in view and a selection moved by clicks and keys.
#include <algorithm>
#include <chrono>

#include "platform/dialogs/controls.h"
#include "platform/dialogs/item_list.h"

namespace dialogs::internal {

// The shared item messages are tried first. Everything else works inside the client rectangle
// shrunk by one pixel for the frame.
intptr_t List_proc(Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q) {
  bool handled = false;
  const intptr_t r = Item_message(w, c, msg, p, q, false, &handled);
  if (handled)
    return r;
  const Rect client = window::Get_client_rect(w);
  const Rect area{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  switch (msg) {
    case messages::WM_PAINT:
      Paint(w, [&](gdi::Dc* dc, Rect r) {
        const bool enabled = window::Is_window_enabled(w);
        Fill(dc, r, enabled ? theme::FIELD : theme::FIELD_DISABLED);
        Draw_items(dc, c, area, enabled);
        Draw_indicator(dc, c, area);
        Frame(dc, r,
              !enabled                   ? theme::BORDER_DISABLED
              : window::Get_focus() == w ? theme::ACCENT
                                         : theme::BORDER);
      });
      return 0;
    case messages::WM_LBUTTONDOWN: {
      window::Set_focus(w);
      const int32_t y = Point_y(q);
      if (y < area.top || y >= area.bottom)
        return 0;
      // Maps y to a row. For example, with area.top = 1, 16 px rows, top_index 2 and y = 40, (40 -
      // 1) / 16 = 2 gives row 4. Clicks below the last item do nothing.
      const intptr_t i = c->top_index + (y - area.top) / Item_height(c);
      if (i >= static_cast<intptr_t>(c->items.size()))
        return 0;
      const auto now = std::chrono::steady_clock::now();
      // A double click is a second click on the same row within 500 ms. Resetting last_click_item
      // to -1 afterwards makes a third quick click start a new pair instead of firing again.
      const bool again =
          i == c->last_click_item && now - c->last_click_time < std::chrono::milliseconds(500);
      c->last_click_item = again ? -1 : i;
      c->last_click_time = now;
      // Select runs first, so any LBN_SELCHANGE reaches the parent before LBN_DBLCLK.
      Select(w, c, i, false);
      if (again)
        Notify(w, LBN_DBLCLK);
      return 0;
    }
    case messages::WM_MOUSEWHEEL:
      Scroll_by_wheel(w, c, p, area.Height());
      return 0;
    case messages::WM_KEYDOWN: {
      const auto count = static_cast<intptr_t>(c->items.size());
      // Page Up and Page Down move by the rows in view less one, so that the
      // row selected before stays in sight.
      const intptr_t page = std::max(1, Visible_rows(c, area.Height()) - 1);
      intptr_t next = c->selection;
      // With no selection (-1), Up and Down both land on row 0. On an empty list Down, Page Down
      // and End give -1, which the check below rejects.
      if (p == messages::VK_UP)
        next = std::max<intptr_t>(0, c->selection - 1);
      if (p == messages::VK_DOWN)
        next = std::min(count - 1, c->selection + 1);
      if (p == messages::VK_PRIOR)
        next = std::max<intptr_t>(0, c->selection - page);
      if (p == messages::VK_NEXT)
        next = std::min(count - 1, c->selection + page);
      if (p == messages::VK_HOME)
        next = 0;
      if (p == messages::VK_END)
        next = count - 1;
      // Scrolling happens here because Select does not scroll. The extra Redraw paints the new
      // top_index.
      if (next != c->selection && next >= 0) {
        Select(w, c, next, false);
        Scroll_to_selection(c, area.Height());
        Redraw(w);
      }
      return 0;
    }
    default:
      return Common_proc(w, msg, p, q);
  }
}

}  // namespace dialogs::internal
