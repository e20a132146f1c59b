// Scroll bars: a thumb on a track; a click beside the thumb pages, told to the
// parent as WM_HSCROLL or WM_VSCROLL.
#include <algorithm>

#include "platform/dialogs/controls.h"

namespace dialogs::internal {

// Orientation comes from the shape: a bar at least as tall as it is wide is vertical. The thumb's
// size and place are recomputed from the range and position on every message.
intptr_t Scroll_proc(Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q) {
  const Rect client = window::Get_client_rect(w);
  const bool vertical = client.Height() >= client.Width();
  const int32_t length = vertical ? client.Height() : client.Width();
  const int32_t breadth = vertical ? client.Width() : client.Height();
  const int32_t span = std::max(1, c->maximum - c->minimum);
  // The thumb is at least as thick as the bar, otherwise an eighth of its length. For example,
  // length 200 and breadth 16 give 25.
  const int32_t thumb = std::max(breadth, length / 8);
  // span is at least 1, so min == max does not divide by zero. For example, with length 200, thumb
  // 25, range 0 to 100 and position 40, the thumb starts at 175 * 40 / 100 = 70.
  const int32_t thumb_at = (length - thumb) * (c->position - c->minimum) / span;
  switch (msg) {
    case messages::WM_PAINT:
      Paint(w, [&](gdi::Dc* dc, Rect r) {
        Fill(dc, r, theme::FIELD_DISABLED);
        const Rect t = vertical ? Rect{r.left + 2, thumb_at, r.right - 2, thumb_at + thumb}
                                : Rect{thumb_at, r.top + 2, thumb_at + thumb, r.bottom - 2};
        Fill(dc, t, window::Is_window_enabled(w) ? theme::BORDER : theme::BORDER_DISABLED);
      });
      return 0;
    case messages::WM_LBUTTONDOWN: {
      const int32_t at = vertical ? Point_y(q) : Point_x(q);
      const uint32_t code = at < thumb_at ? SB_PAGEUP : at >= thumb_at + thumb ? SB_PAGEDOWN : 0;
      // Clicks on the thumb return before anything is sent; there is no dragging.
      if (at >= thumb_at && at < thumb_at + thumb)
        return 0;
      if (Window* parent = window::Get_parent(w)) {
        // The bar does not move itself. The parent gets the page code and current position in
        // wparam and the bar in lparam, and must answer with SBM_SETPOS.
        window::Send_message(parent, vertical ? messages::WM_VSCROLL : messages::WM_HSCROLL,
                             Make_wparam(code, static_cast<uint32_t>(c->position)),
                             reinterpret_cast<intptr_t>(w));
      }
      return 0;
    }
    case SBM_SETRANGE:
      c->minimum = static_cast<int32_t>(p);
      c->maximum = static_cast<int32_t>(q);
      // Using max(minimum, maximum) as the upper bound keeps the clamp valid when maximum <
      // minimum, pinning the position at minimum.
      c->position = std::clamp(c->position, c->minimum, std::max(c->minimum, c->maximum));
      Redraw(w);
      return 1;
    case SBM_SETPOS: {
      const int32_t previous = c->position;
      c->position =
          std::clamp(static_cast<int32_t>(p), c->minimum, std::max(c->minimum, c->maximum));
      Redraw(w);
      // The old position is returned so callers can tell how far it moved.
      return previous;
    }
    case SBM_GETPOS:
      return c->position;
    default:
      return Common_proc(w, msg, p, q);
  }
}

}  // namespace dialogs::internal
