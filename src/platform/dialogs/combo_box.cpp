// Combo boxes: a closed box showing the selection, and a drop-down list that is
// a top-level popup of its own (it may reach beyond the dialog), modal while open.
#include <algorithm>

#include "platform/dialogs/controls.h"
#include "platform/dialogs/item_list.h"

namespace dialogs::internal {

namespace {

// A small downward chevron centred at (cx, cy).
void Chevron(gdi::Dc* dc, int32_t cx, int32_t cy, gdi::Color color) {
  // Each pass draws one 2×1 block of each stroke, one row lower and one column closer to the
  // centre. At i = 0 they are {cx-3, cy-2} and {cx+3, cy-2}. At i = 3 both are {cx, cy+1, cx+2,
  // cy+2}, which forms the tip.
  for (int32_t i = 0; i < 4; ++i) {
    Fill(dc, {cx - 3 + i, cy - 2 + i, cx - 1 + i, cy - 1 + i}, color);
    Fill(dc, {cx + 1 + 3 - i - 1, cy - 2 + i, cx + 3 + 3 - i - 1, cy - 1 + i}, color);
  }
}

}  // namespace

// The popup's user data holds the combo window, and the list reads and changes that combo's state.
intptr_t List_popup_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Window* combo = reinterpret_cast<Window*>(window::Get_user_data(w));
  Control* c = State(combo);
  // Before Open stores the combo in the user data, or once the combo's state is gone, the popup
  // behaves as a plain window.
  if (!c)
    return window::Default_proc(w, msg, p, q);
  const Rect client = window::Get_client_rect(w);
  // The area is inset by one pixel on each side so rows do not cover the frame.
  const Rect area{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  const auto item_at = [&](int32_t y) -> intptr_t {
    if (y < area.top || y >= area.bottom)
      return -1;
    // With rows 20 pixels high and top_index 3, y = area.top + 45 gives 3 + 2 = 5. A row past the
    // last item gives -1.
    const intptr_t i = c->top_index + (y - area.top) / Item_height(c);
    return i < static_cast<intptr_t>(c->items.size()) ? i : -1;
  };
  switch (msg) {
    case messages::WM_PAINT:
      Paint(w, [&](gdi::Dc* dc, Rect r) {
        Fill(dc, r, theme::FIELD);
        Draw_items(dc, c, area, true);
        Draw_indicator(dc, c, area);
        Frame(dc, r, theme::ACCENT);
      });
      return 0;
    case messages::WM_LBUTTONUP: {
      const intptr_t i = item_at(Point_y(q));
      if (i >= 0) {
        // The list closes first, which returns focus to the combo, and then the choice is made.
        Close_list(combo);
        Select(combo, c, i, true);
      }
      return 0;
    }
    case messages::WM_MOUSEWHEEL:
      Scroll_by_wheel(w, c, p, area.Height());
      return 0;
    case messages::WM_KEYDOWN:
      switch (p) {
        case messages::VK_UP:
          Select(combo, c, std::max<intptr_t>(0, c->selection - 1), true);
          Scroll_to_selection(c, area.Height());
          Redraw(w);
          break;
        case messages::VK_DOWN:
          Select(combo, c, c->selection + 1, true);
          Scroll_to_selection(c, area.Height());
          Redraw(w);
          break;
        // These keys only close the list. The arrows have already selected as they moved.
        case messages::VK_RETURN:
        case messages::VK_ESCAPE:
        case messages::VK_TAB:
          Close_list(combo);
          break;
        default:
          break;
      }
      return 0;
    case messages::WM_CLOSE:
      Close_list(combo);
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

namespace {

// Opening an open combo does nothing.
void Open(Window* combo, Control* c) {
  if (c->list)
    return;
  const Rect on_screen = Client_on_screen(combo);
  const int32_t h = Item_height(c);
  // At least one row, so an empty combo still opens a list one row high.
  const auto count = static_cast<int32_t>(std::max<size_t>(1, c->items.size()));
  // The height is capped by list_height, and the 2 pixels are the frame. With 20-pixel rows, 10
  // items and list_height 102: min(200, max(20, 100)) + 2 = 102.
  const int32_t list_h = std::min(count * h, std::max(h, c->list_height - 2)) + 2;
  // The list is placed just below the box on the screen, with the same width, and is owned by the
  // dialog's top-level window.
  Window* list = window::Create_window(
      LIST_CLASS, "", window::WS_POPUP, on_screen.left, on_screen.bottom, on_screen.Width(), list_h,
      window::Get_top_level(combo), reinterpret_cast<intptr_t>(combo));
  if (!list)
    return;
  window::Set_user_data(list, reinterpret_cast<intptr_t>(combo));
  c->list = list;
  Scroll_to_selection(c, list_h - 2);
  Clamp_top(c, list_h - 2);
  window::Show_window(list, true);
  // The list becomes modal, then takes the focus, so keys reach it rather than the dialog.
  window::Push_modal(list, true);
  window::Set_focus(list);
  Redraw(combo);
}

}  // namespace

intptr_t Combo_proc(Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q) {
  bool handled = false;
  // Item messages shared with list boxes are answered first, and only unhandled messages fall
  // through.
  const intptr_t r = Item_message(w, c, msg, p, q, true, &handled);
  if (handled)
    return r;
  switch (msg) {
    case messages::WM_PAINT:
      Paint(w, [&](gdi::Dc* dc, Rect r) {
        const bool enabled = window::Is_window_enabled(w);
        // While the list is open, focus is on the popup, so the box still draws as focused.
        const bool focused = window::Get_focus() == w || c->list;
        Fill(dc, r, enabled ? theme::FIELD : theme::FIELD_DISABLED);
        const gdi::Color border = !enabled  ? theme::BORDER_DISABLED
                                  : focused ? theme::ACCENT
                                            : theme::BORDER;
        Frame(dc, r, border);
        const std::string shown = c->selection >= 0 ? c->items[c->selection] : "";
        // The right 20 pixels are left for the chevron centred 11 pixels from the edge.
        Text(dc, Font_of(c), shown, {r.left + 4, r.top, r.right - 20, r.bottom},
             gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE,
             enabled ? theme::TEXT : theme::TEXT_DISABLED);
        Chevron(dc, r.right - 11, r.top + r.Height() / 2,
                enabled ? theme::TEXT : theme::TEXT_DISABLED);
      });
      return 0;
    case messages::WM_LBUTTONDOWN:
      window::Set_focus(w);
      if (c->list) {
        Close_list(w);
      } else {
        Open(w, c);
      }
      return 0;
    case messages::WM_KEYDOWN:
      if (p == messages::VK_UP)
        Select(w, c, std::max<intptr_t>(0, c->selection - 1), true);
      if (p == messages::VK_DOWN)
        Select(w, c, c->selection + 1, true);
      if (p == messages::VK_SPACE)
        Open(w, c);
      return 0;
    case CB_SHOWDROPDOWN:
      if (p) {
        Open(w, c);
      } else {
        Close_list(w);
      }
      return 1;
    case CB_GETDROPPEDSTATE:
      return c->list ? 1 : 0;
    case messages::WM_ENABLE:
      // Disabling the combo closes an open list.
      if (!p)
        Close_list(w);
      Redraw(w);
      return 0;
    default:
      return Common_proc(w, msg, p, q);
  }
}

}  // namespace dialogs::internal
