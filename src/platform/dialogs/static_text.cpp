// Static text: a label aligned by its item style.
#include "platform/dialogs/controls.h"

namespace dialogs::internal {

intptr_t Static_proc(Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == messages::WM_PAINT) {
    Paint(w, [&](gdi::Dc* dc, Rect r) {
      Fill(dc, r, theme::FACE);
      uint32_t flags = gdi::DT_LEFT;
      // The low two bits of item_style choose the alignment. Any other value draws left-aligned.
      if ((c->item_style & 0x3) == SS_CENTER)
        flags = gdi::DT_CENTER;
      if ((c->item_style & 0x3) == SS_RIGHT)
        flags = gdi::DT_RIGHT;
      Text(dc, Font_of(c), window::Get_window_text(w), r, flags,
           window::Is_window_enabled(w) ? theme::TEXT : theme::TEXT_DISABLED);
    });
    return 0;
  }
  // A change of enabled state repaints so the text colour follows it. All other messages go to the
  // default procedure.
  if (msg == messages::WM_ENABLE) {
    Redraw(w);
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

}  // namespace dialogs::internal
