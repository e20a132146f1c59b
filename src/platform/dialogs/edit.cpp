// Edit fields: one line, caret moved by the arrows, Home and End.
#include <algorithm>

#include "platform/dialogs/controls.h"

namespace dialogs::internal {

namespace {

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the previous character;
// for "aé" (61 C3 A9) with at = 3 it passes A9 and stops at C3, returning 1. At 0 it stays 0.
size_t Previous_char(const std::string& s, size_t at) {
  if (at == 0)
    return 0;
  --at;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
    --at;
  return at;
}

// Moves forward to the next lead byte, or to the end; an index at or past the end is clamped to
// the size.
size_t Next_char(const std::string& s, size_t at) {
  if (at >= s.size())
    return s.size();
  ++at;
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
    ++at;
  return at;
}

// Code points from 0x10000 up become a surrogate pair before conversion: 0x1F600 gives 0xD800 +
// 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
std::string Utf8_of(uint32_t cp) {
  std::u16string one;
  if (cp >= 0x10000) {
    one.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    one.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    one.push_back(static_cast<char16_t>(cp));
  }
  return gdi::From_utf16(one);
}

// Replaces the text and tells the parent.
void Change(Window* w, Control* c, const std::string& next, size_t caret) {
  // The text is set before EN_CHANGE so that a parent reading the field on the notification sees
  // the new value.
  window::Set_window_text(w, next);
  c->caret = caret;
  Redraw(w);
  Notify(w, EN_CHANGE);
}

void Paint_field(Window* w, const Control* c, const std::string& text) {
  Paint(w, [&](gdi::Dc* dc, Rect r) {
    const bool enabled = window::Is_window_enabled(w);
    const bool focused = window::Get_focus() == w;
    const gdi::Color border = !enabled  ? theme::BORDER_DISABLED
                              : focused ? theme::ACCENT
                                        : theme::BORDER;
    Fill(dc, r, enabled ? theme::FIELD : theme::FIELD_DISABLED);
    const Rect inner{r.left + 3, r.top + 1, r.right - 3, r.bottom - 1};
    // Scroll so that the caret stays visible.
    const int32_t caret_x = gdi::Font_text_extent(Font_of(c), text.substr(0, c->caret)).cx;
    // Shifts the line left once the caret passes two pixels short of the right edge: with an inner
    // width of 100 and caret_x 130, shift is 32 and the caret is drawn 98 pixels into the inner
    // box.
    const int32_t shift = std::max(0, caret_x - (inner.Width() - 2));
    Rect line{inner.left - shift, inner.top, inner.right, inner.bottom};
    Text(dc, Font_of(c), text, line, gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE,
         enabled ? theme::TEXT : theme::TEXT_DISABLED);
    // Drawn after the text, which may not spill over it.
    Frame(dc, r, border);
    if (focused && enabled) {
      const int32_t h = gdi::Font_metrics(Font_of(c)).height;
      const int32_t top = r.top + (r.Height() - h) / 2;
      const int32_t x = inner.left + caret_x - shift;
      Fill(dc, {x, top, x + 1, top + h}, theme::TEXT);
    }
  });
}

// The character boundary nearest to x pixels into the text.
size_t Boundary_at(const Control* c, const std::string& text, int32_t x) {
  size_t best = 0;
  int32_t best_d = INT32_MAX;
  // Tries every character boundary, the end included; on equal distances the earlier boundary wins
  // because the comparison is strict.
  for (size_t at = 0;; at = Next_char(text, at)) {
    const int32_t d = std::abs(gdi::Font_text_extent(Font_of(c), text.substr(0, at)).cx - x);
    if (d < best_d) {
      best_d = d;
      best = at;
    }
    if (at >= text.size())
      return best;
  }
}

// Editing and caret keys.
void Key(Window* w, Control* c, const std::string& text, uintptr_t key) {
  const size_t caret = c->caret;
  // Backspace and Delete return early because Change already redraws; the caret keys break out to
  // the Redraw below.
  switch (key) {
    case messages::VK_BACK:
      if (caret > 0) {
        const size_t from = Previous_char(text, caret);
        Change(w, c, text.substr(0, from) + text.substr(caret), from);
      }
      return;
    case messages::VK_DELETE:
      if (caret < text.size())
        Change(w, c, text.substr(0, caret) + text.substr(Next_char(text, caret)), caret);
      return;
    case messages::VK_LEFT:
      c->caret = Previous_char(text, caret);
      break;
    case messages::VK_RIGHT:
      c->caret = Next_char(text, caret);
      break;
    case messages::VK_HOME:
      c->caret = 0;
      break;
    case messages::VK_END:
      c->caret = text.size();
      break;
    default:
      return;
  }
  Redraw(w);
}

}  // namespace

intptr_t Edit_proc(Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q) {
  const std::string text = window::Get_window_text(w);
  // The text can be replaced without going through this procedure, so the stored caret is clamped
  // before any use.
  c->caret = std::min(c->caret, text.size());
  switch (msg) {
    case messages::WM_PAINT:
      Paint_field(w, c, text);
      return 0;
    case messages::WM_LBUTTONDOWN:
      window::Set_focus(w);
      // The 3 matches the left padding of the inner box that Paint_field draws the text in.
      c->caret = Boundary_at(c, text, Point_x(q) - 3);
      Redraw(w);
      return 0;
    case messages::WM_CHAR:
      // Backspace and other control keys arrive as WM_KEYDOWN and are handled in Key instead.
      if (p >= 0x20 && p != 0x7F) {  // not a control character
        const std::string add = Utf8_of(static_cast<uint32_t>(p));
        Change(w, c, text.substr(0, c->caret) + add + text.substr(c->caret), c->caret + add.size());
      }
      return 0;
    case messages::WM_KEYDOWN:
      Key(w, c, text, p);
      return 0;
    case messages::WM_SETFOCUS:
      c->caret = text.size();
      Redraw(w);
      return 0;
    default:
      // All other messages go to the behaviour every control shares.
      return Common_proc(w, msg, p, q);
  }
}

}  // namespace dialogs::internal
