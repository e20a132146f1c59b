// Push buttons: a click (mouse released inside, Space released, BM_CLICK) is
// BN_CLICKED to the parent. The default button is drawn in the accent colour.
#include "platform/dialogs/controls.h"

namespace dialogs::internal {

// Every message it handles returns 0; anything else goes to Common_proc. The flag pressed decides
// how the face is drawn, while tracking means the mouse capture is held for a click in progress.
intptr_t Button_proc(Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q) {
  switch (msg) {
    case messages::WM_PAINT:
      Paint(w, [&](gdi::Dc* dc, Rect r) {
        const bool enabled = window::Is_window_enabled(w);
        const bool def = (c->item_style & BS_TYPE_MASK) == BS_DEFPUSHBUTTON;
        const bool focused = window::Get_focus() == w;
        gdi::Color face = def ? theme::ACCENT : theme::BUTTON;
        if (c->pressed)
          face = def ? theme::ACCENT_PRESSED : theme::BUTTON_PRESSED;
        // A default button keeps its accent border whether focused or not, so only a normal button
        // shows focus in its border.
        gdi::Color border = def || focused ? theme::ACCENT : theme::BORDER;
        gdi::Color text = def ? theme::SELECTION_TEXT : theme::TEXT;
        // The disabled colours replace everything chosen above, including the pressed face.
        if (!enabled) {
          face = theme::FIELD_DISABLED;
          border = theme::BORDER_DISABLED;
          text = theme::TEXT_DISABLED;
        }
        Fill(dc, r, face);
        Frame(dc, r, border);
        if (focused && enabled) {
          // The inner ring sits one pixel inside the border. On a default button the face is
          // already the accent colour, so the ring uses the selection text colour to stay visible.
          Frame(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                def ? theme::SELECTION_TEXT : theme::ACCENT);
        }
        Text(dc, Font_of(c), window::Get_window_text(w), r,
             gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE, text);
      });
      return 0;
    case messages::WM_LBUTTONDOWN:
      window::Set_focus(w);
      c->pressed = c->tracking = true;
      window::Set_capture(w);
      Redraw(w);
      return 0;
    case messages::WM_MOUSEMOVE:
      if (c->tracking) {
        const bool inside = window::Get_client_rect(w).Contains(Point_x(q), Point_y(q));
        // Only crossing the edge repaints. Dragging out draws the button raised, and coming back
        // draws it pushed in again.
        if (inside != c->pressed) {
          c->pressed = inside;
          Redraw(w);
        }
      }
      return 0;
    case messages::WM_LBUTTONUP:
      if (c->tracking) {
        const bool click = window::Get_client_rect(w).Contains(Point_x(q), Point_y(q));
        // The flags are cleared before the capture is released. If the release produces
        // WM_CAPTURECHANGED, that handler finds tracking false and does nothing more.
        c->pressed = c->tracking = false;
        window::Release_capture();
        Redraw(w);
        if (click)
          Notify(w, BN_CLICKED);
      }
      return 0;
    case messages::WM_CAPTURECHANGED:
      // Losing the capture to another window cancels the press without a click.
      if (c->tracking) {
        c->pressed = c->tracking = false;
        Redraw(w);
      }
      return 0;
    case messages::WM_KEYDOWN:
      if (p == messages::VK_SPACE) {
        c->pressed = true;
        Redraw(w);
      }
      return 0;
    case messages::WM_KEYUP:
      // The check on pressed means a Space release without a matching press here sends no click.
      if (p == messages::VK_SPACE && c->pressed) {
        c->pressed = false;
        Redraw(w);
        Notify(w, BN_CLICKED);
      }
      return 0;
    case BM_CLICK:
      // A programmatic click on a disabled button is dropped.
      if (window::Is_window_enabled(w))
        Notify(w, BN_CLICKED);
      return 0;
    default:
      return Common_proc(w, msg, p, q);
  }
}

}  // namespace dialogs::internal
