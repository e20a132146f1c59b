// The dialog controls: push button, static text, edit field, drop-down combo
// box, list box and scroll bar, drawn flat with the graphics layer. Each control
// keeps its state in its window's user data and tells its parent about user
// actions with WM_COMMAND (or WM_HSCROLL / WM_VSCROLL for scroll bars).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/dialogs/dialogs_internal.h"

namespace dialogs::internal {

namespace {

using messages::Point_x;
using messages::Point_y;
using window::Rect;
using window::Window;

constexpr const char* CLASS_NAMES[] = {"VokarButton",  "VokarEdit",      "VokarStatic",
                                       "VokarListBox", "VokarScrollBar", "VokarComboBox"};
constexpr const char* LIST_CLASS = "VokarComboList";

struct Control {
  Kind kind = Kind::STATIC;
  uint32_t item_style = 0;
  gdi::Font* font = nullptr;
  // Push buttons.
  bool pressed = false;  // drawn pushed in
  bool tracking = false;
  // Edit fields: caret as a byte offset into the window text.
  size_t caret = 0;
  // Combo boxes and list boxes.
  std::vector<std::string> items;
  intptr_t selection = -1;
  int32_t top_index = 0;
  int32_t list_height = 0;  // pixels of the drop-down list
  Window* list = nullptr;   // the open drop-down list
  // List boxes: the last click, for double clicks.
  intptr_t last_click_item = -1;
  std::chrono::steady_clock::time_point last_click_time;
  // Scroll bars.
  int32_t minimum = 0, maximum = 100, position = 0;
};

// Control states by window. Kept here rather than in the window's user data
// because a window being destroyed no longer answers for its user data.
std::unordered_map<Window*, std::unique_ptr<Control>>& Controls() {
  static std::unordered_map<Window*, std::unique_ptr<Control>> controls;
  return controls;
}

Control* State(Window* w) {
  auto& controls = Controls();
  const auto it = controls.find(w);
  return it == controls.end() ? nullptr : it->second.get();
}

gdi::Font* Font_of(const Control* c) {
  return c->font;
}

int32_t Item_height(const Control* c) {
  return gdi::Font_metrics(Font_of(c)).height + 4;
}

void Notify(Window* control, uint32_t code) {
  Window* parent = window::Get_parent(control);
  if (!parent)
    return;
  window::Send_message(parent, messages::WM_COMMAND,
                       Make_wparam(static_cast<uint32_t>(window::Get_id(control)), code),
                       reinterpret_cast<intptr_t>(control));
}

void Redraw(Window* w) {
  window::Invalidate(w);
}

// Paints through a window's own paint cycle.
template <typename F>
void Paint(Window* w, F&& draw) {
  gdi::Paint_struct ps;
  gdi::Dc* dc = gdi::Begin_paint(w, &ps);
  if (dc) {
    gdi::Set_bk_mode(dc, gdi::TRANSPARENT);
    draw(dc, window::Get_client_rect(w));
  }
  gdi::End_paint(w, &ps);
}

void Text(gdi::Dc* dc, gdi::Font* font, const std::string& text, Rect r, uint32_t flags,
          gdi::Color color) {
  if (font)
    gdi::Select_object(dc, font);
  gdi::Set_text_color(dc, color);
  gdi::Draw_text(dc, text, &r, flags);
}

// A small downward chevron centred at (cx, cy).
void Chevron(gdi::Dc* dc, int32_t cx, int32_t cy, gdi::Color color) {
  for (int32_t i = 0; i < 4; ++i) {
    Fill(dc, {cx - 3 + i, cy - 2 + i, cx - 1 + i, cy - 1 + i}, color);
    Fill(dc, {cx + 1 + 3 - i - 1, cy - 2 + i, cx + 3 + 3 - i - 1, cy - 1 + i}, color);
  }
}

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
    Text(dc, Font_of(c), c->items[i], {row.left + 4, row.top, row.right - 2, row.bottom},
         gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE,
         !enabled   ? theme::TEXT_DISABLED
         : selected ? theme::SELECTION_TEXT
                    : theme::TEXT);
  }
}

int32_t Visible_rows(const Control* c, int32_t pixels) {
  return std::max(1, pixels / Item_height(c));
}

// Keeps the selection in view.
void Scroll_to_selection(Control* c, int32_t pixels) {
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
  const int32_t max_top = std::max(0, static_cast<int32_t>(c->items.size()) - rows);
  c->top_index = std::clamp(c->top_index, 0, max_top);
}

// A thin scroll indicator at the right edge when not every row fits.
void Draw_indicator(gdi::Dc* dc, const Control* c, Rect area) {
  const int32_t rows = Visible_rows(c, area.Height());
  const auto count = static_cast<int32_t>(c->items.size());
  if (count <= rows)
    return;
  const int32_t track = area.Height();
  const int32_t thumb = std::max(8, track * rows / count);
  const int32_t top = area.top + (track - thumb) * c->top_index / std::max(1, count - rows);
  Fill(dc, {area.right - 4, top, area.right - 1, top + thumb}, theme::BORDER);
}

// Handles the item-list messages shared by combo and list boxes. *handled says
// whether the message was one of them.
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
      c->items.emplace_back(q ? reinterpret_cast<const char*>(q) : "");
      Redraw(w);
      if (c->list)
        Redraw(c->list);
      return count;
    case CB_RESETCONTENT:
    case LB_RESETCONTENT:
      c->items.clear();
      c->selection = -1;
      c->top_index = 0;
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
      if (q)
        std::memcpy(reinterpret_cast<char*>(q), t->c_str(), t->size() + 1);
      return static_cast<intptr_t>(t->size());
    }
    default:
      *handled = false;
      return 0;
  }
}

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

// ---------------------------------------------------------------------------

intptr_t Button_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Control* c = State(w);
  if (!c)
    return window::Default_proc(w, msg, p, q);
  switch (msg) {
    case messages::WM_PAINT:
      Paint(w, [&](gdi::Dc* dc, Rect r) {
        const bool enabled = window::Is_window_enabled(w);
        const bool def = (c->item_style & BS_TYPE_MASK) == BS_DEFPUSHBUTTON;
        const bool focused = window::Get_focus() == w;
        gdi::Color face = def ? theme::ACCENT : theme::BUTTON;
        if (c->pressed)
          face = def ? theme::ACCENT_PRESSED : theme::BUTTON_PRESSED;
        gdi::Color border = def || focused ? theme::ACCENT : theme::BORDER;
        gdi::Color text = def ? theme::SELECTION_TEXT : theme::TEXT;
        if (!enabled) {
          face = theme::FIELD_DISABLED;
          border = theme::BORDER_DISABLED;
          text = theme::TEXT_DISABLED;
        }
        Fill(dc, r, face);
        Frame(dc, r, border);
        if (focused && enabled) {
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
        if (inside != c->pressed) {
          c->pressed = inside;
          Redraw(w);
        }
      }
      return 0;
    case messages::WM_LBUTTONUP:
      if (c->tracking) {
        const bool click = window::Get_client_rect(w).Contains(Point_x(q), Point_y(q));
        c->pressed = c->tracking = false;
        window::Release_capture();
        Redraw(w);
        if (click)
          Notify(w, BN_CLICKED);
      }
      return 0;
    case messages::WM_CAPTURECHANGED:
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
      if (p == messages::VK_SPACE && c->pressed) {
        c->pressed = false;
        Redraw(w);
        Notify(w, BN_CLICKED);
      }
      return 0;
    case BM_CLICK:
      if (window::Is_window_enabled(w))
        Notify(w, BN_CLICKED);
      return 0;
    case messages::WM_SETFOCUS:
    case messages::WM_KILLFOCUS:
    case messages::WM_ENABLE:
      Redraw(w);
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

intptr_t Static_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Control* c = State(w);
  if (!c)
    return window::Default_proc(w, msg, p, q);
  if (msg == messages::WM_PAINT) {
    Paint(w, [&](gdi::Dc* dc, Rect r) {
      Fill(dc, r, theme::FACE);
      uint32_t flags = gdi::DT_LEFT;
      if ((c->item_style & 0x3) == SS_CENTER)
        flags = gdi::DT_CENTER;
      if ((c->item_style & 0x3) == SS_RIGHT)
        flags = gdi::DT_RIGHT;
      Text(dc, Font_of(c), window::Get_window_text(w), r, flags,
           window::Is_window_enabled(w) ? theme::TEXT : theme::TEXT_DISABLED);
    });
    return 0;
  }
  if (msg == messages::WM_ENABLE) {
    Redraw(w);
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

// Edit fields: one line, caret moved by the arrows, Home and End.
size_t Previous_char(const std::string& s, size_t at) {
  if (at == 0)
    return 0;
  --at;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
    --at;
  return at;
}

size_t Next_char(const std::string& s, size_t at) {
  if (at >= s.size())
    return s.size();
  ++at;
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
    ++at;
  return at;
}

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

intptr_t Edit_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Control* c = State(w);
  if (!c)
    return window::Default_proc(w, msg, p, q);
  std::string text = window::Get_window_text(w);
  c->caret = std::min(c->caret, text.size());
  const auto changed = [&](const std::string& next, size_t caret) {
    window::Set_window_text(w, next);
    c->caret = caret;
    Redraw(w);
    Notify(w, EN_CHANGE);
  };
  switch (msg) {
    case messages::WM_PAINT:
      Paint(w, [&](gdi::Dc* dc, Rect r) {
        const bool enabled = window::Is_window_enabled(w);
        const bool focused = window::Get_focus() == w;
        Fill(dc, r, enabled ? theme::FIELD : theme::FIELD_DISABLED);
        Frame(dc, r, !enabled ? theme::BORDER_DISABLED : focused ? theme::ACCENT : theme::BORDER);
        const Rect inner{r.left + 3, r.top + 1, r.right - 3, r.bottom - 1};
        // Scroll so that the caret stays visible.
        const int32_t caret_x = gdi::Font_text_extent(Font_of(c), text.substr(0, c->caret)).cx;
        const int32_t shift = std::max(0, caret_x - (inner.Width() - 2));
        Rect line{inner.left - shift, inner.top, inner.right, inner.bottom};
        Text(dc, Font_of(c), text, line, gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE,
             enabled ? theme::TEXT : theme::TEXT_DISABLED);
        // The text may not spill over the border.
        Frame(dc, r, !enabled ? theme::BORDER_DISABLED : focused ? theme::ACCENT : theme::BORDER);
        if (focused && enabled) {
          const int32_t h = gdi::Font_metrics(Font_of(c)).height;
          const int32_t top = r.top + (r.Height() - h) / 2;
          const int32_t x = inner.left + caret_x - shift;
          Fill(dc, {x, top, x + 1, top + h}, theme::TEXT);
        }
      });
      return 0;
    case messages::WM_LBUTTONDOWN: {
      window::Set_focus(w);
      // Caret at the character boundary nearest to the click.
      const int32_t x = Point_x(q) - 3;
      size_t best = 0;
      int32_t best_d = INT32_MAX;
      for (size_t at = 0;; at = Next_char(text, at)) {
        const int32_t d = std::abs(gdi::Font_text_extent(Font_of(c), text.substr(0, at)).cx - x);
        if (d < best_d) {
          best_d = d;
          best = at;
        }
        if (at >= text.size())
          break;
      }
      c->caret = best;
      Redraw(w);
      return 0;
    }
    case messages::WM_CHAR:
      if (p >= 0x20 && p != 0x7F) {
        const std::string add = Utf8_of(static_cast<uint32_t>(p));
        changed(text.substr(0, c->caret) + add + text.substr(c->caret), c->caret + add.size());
      }
      return 0;
    case messages::WM_KEYDOWN:
      switch (p) {
        case messages::VK_BACK:
          if (c->caret > 0) {
            const size_t from = Previous_char(text, c->caret);
            changed(text.substr(0, from) + text.substr(c->caret), from);
          }
          break;
        case messages::VK_DELETE:
          if (c->caret < text.size()) {
            const size_t to = Next_char(text, c->caret);
            changed(text.substr(0, c->caret) + text.substr(to), c->caret);
          }
          break;
        case messages::VK_LEFT:
          c->caret = Previous_char(text, c->caret);
          Redraw(w);
          break;
        case messages::VK_RIGHT:
          c->caret = Next_char(text, c->caret);
          Redraw(w);
          break;
        case messages::VK_HOME:
          c->caret = 0;
          Redraw(w);
          break;
        case messages::VK_END:
          c->caret = text.size();
          Redraw(w);
          break;
        default:
          break;
      }
      return 0;
    case messages::WM_SETFOCUS:
      c->caret = text.size();
      Redraw(w);
      return 0;
    case messages::WM_KILLFOCUS:
    case messages::WM_ENABLE:
      Redraw(w);
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

// ---------------------------------------------------------------------------
// Combo boxes: a closed box showing the selection, and a drop-down list that is
// a top-level popup of its own (it may reach beyond the dialog), modal while open.

intptr_t List_popup_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Window* combo = reinterpret_cast<Window*>(window::Get_user_data(w));
  Control* c = State(combo);
  if (!c)
    return window::Default_proc(w, msg, p, q);
  const Rect client = window::Get_client_rect(w);
  const Rect area{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  const auto item_at = [&](int32_t y) -> intptr_t {
    if (y < area.top || y >= area.bottom)
      return -1;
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
        Close_list(combo);
        Select(combo, c, i, true);
      }
      return 0;
    }
    case messages::WM_MOUSEWHEEL: {
      const auto delta = static_cast<int16_t>(messages::High_word(p));
      c->top_index += delta > 0 ? -3 : 3;
      Clamp_top(c, area.Height());
      Redraw(w);
      return 0;
    }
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

void Open(Window* combo, Control* c) {
  if (c->list)
    return;
  const Rect on_screen = Client_on_screen(combo);
  const int32_t h = Item_height(c);
  const auto count = static_cast<int32_t>(std::max<size_t>(1, c->items.size()));
  const int32_t list_h = std::min(count * h, std::max(h, c->list_height - 2)) + 2;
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
  window::Push_modal(list, true);
  window::Set_focus(list);
  Redraw(combo);
}

intptr_t Combo_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Control* c = State(w);
  if (!c)
    return window::Default_proc(w, msg, p, q);
  bool handled = false;
  const intptr_t r = Item_message(w, c, msg, p, q, true, &handled);
  if (handled)
    return r;
  switch (msg) {
    case messages::WM_PAINT:
      Paint(w, [&](gdi::Dc* dc, Rect r) {
        const bool enabled = window::Is_window_enabled(w);
        const bool focused = window::Get_focus() == w || c->list;
        Fill(dc, r, enabled ? theme::FIELD : theme::FIELD_DISABLED);
        const gdi::Color border = !enabled  ? theme::BORDER_DISABLED
                                  : focused ? theme::ACCENT
                                            : theme::BORDER;
        Frame(dc, r, border);
        const std::string shown = c->selection >= 0 ? c->items[c->selection] : "";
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
      if (!p)
        Close_list(w);
      Redraw(w);
      return 0;
    case messages::WM_SETFOCUS:
    case messages::WM_KILLFOCUS:
      Redraw(w);
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

intptr_t List_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Control* c = State(w);
  if (!c)
    return window::Default_proc(w, msg, p, q);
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
      const intptr_t i = c->top_index + (y - area.top) / Item_height(c);
      if (i >= static_cast<intptr_t>(c->items.size()))
        return 0;
      const auto now = std::chrono::steady_clock::now();
      const bool again =
          i == c->last_click_item && now - c->last_click_time < std::chrono::milliseconds(500);
      c->last_click_item = again ? -1 : i;
      c->last_click_time = now;
      Select(w, c, i, false);
      if (again)
        Notify(w, LBN_DBLCLK);
      return 0;
    }
    case messages::WM_MOUSEWHEEL: {
      const auto delta = static_cast<int16_t>(messages::High_word(p));
      c->top_index += delta > 0 ? -3 : 3;
      Clamp_top(c, area.Height());
      Redraw(w);
      return 0;
    }
    case messages::WM_KEYDOWN: {
      const auto count = static_cast<intptr_t>(c->items.size());
      intptr_t next = c->selection;
      if (p == messages::VK_UP)
        next = std::max<intptr_t>(0, c->selection - 1);
      if (p == messages::VK_DOWN)
        next = std::min(count - 1, c->selection + 1);
      if (p == messages::VK_HOME)
        next = 0;
      if (p == messages::VK_END)
        next = count - 1;
      if (next != c->selection && next >= 0) {
        Select(w, c, next, false);
        Scroll_to_selection(c, area.Height());
        Redraw(w);
      }
      return 0;
    }
    case messages::WM_SETFOCUS:
    case messages::WM_KILLFOCUS:
    case messages::WM_ENABLE:
      Redraw(w);
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

intptr_t Scroll_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Control* c = State(w);
  if (!c)
    return window::Default_proc(w, msg, p, q);
  const Rect client = window::Get_client_rect(w);
  const bool vertical = client.Height() >= client.Width();
  const int32_t length = vertical ? client.Height() : client.Width();
  const int32_t breadth = vertical ? client.Width() : client.Height();
  const int32_t span = std::max(1, c->maximum - c->minimum);
  const int32_t thumb = std::max(breadth, length / 8);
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
      if (at >= thumb_at && at < thumb_at + thumb)
        return 0;
      if (Window* parent = window::Get_parent(w)) {
        window::Send_message(parent, vertical ? messages::WM_VSCROLL : messages::WM_HSCROLL,
                             Make_wparam(code, static_cast<uint32_t>(c->position)),
                             reinterpret_cast<intptr_t>(w));
      }
      return 0;
    }
    case SBM_SETRANGE:
      c->minimum = static_cast<int32_t>(p);
      c->maximum = static_cast<int32_t>(q);
      c->position = std::clamp(c->position, c->minimum, std::max(c->minimum, c->maximum));
      Redraw(w);
      return 1;
    case SBM_SETPOS: {
      const int32_t previous = c->position;
      c->position =
          std::clamp(static_cast<int32_t>(p), c->minimum, std::max(c->minimum, c->maximum));
      Redraw(w);
      return previous;
    }
    case SBM_GETPOS:
      return c->position;
    case messages::WM_ENABLE:
      Redraw(w);
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

// Every control frees its state when its window goes away (closing its list first).
template <window::Proc P>
intptr_t With_state(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == messages::WM_DESTROY) {
    if (Control* c = State(w)) {
      if (Window* list = c->list) {
        c->list = nullptr;
        window::Pop_modal(list);
        window::Destroy_window(list);
      }
      Controls().erase(w);
    }
    return 0;
  }
  return P(w, msg, p, q);
}

constexpr window::Proc PROCS[] = {With_state<Button_proc>, With_state<Edit_proc>,
                                  With_state<Static_proc>, With_state<List_proc>,
                                  With_state<Scroll_proc>, With_state<Combo_proc>};

}  // namespace

void Fill(gdi::Dc* dc, const Rect& r, gdi::Color color) {
  gdi::Brush brush{color};
  gdi::Fill_rect(dc, r, &brush);
}

void Frame(gdi::Dc* dc, const Rect& r, gdi::Color color, int32_t thickness) {
  Fill(dc, {r.left, r.top, r.right, r.top + thickness}, color);
  Fill(dc, {r.left, r.bottom - thickness, r.right, r.bottom}, color);
  Fill(dc, {r.left, r.top, r.left + thickness, r.bottom}, color);
  Fill(dc, {r.right - thickness, r.top, r.right, r.bottom}, color);
}

Rect Client_on_screen(Window* w) {
  int32_t x = 0, y = 0;
  Window* at = w;
  // Up through the children only: a top-level window's parent is its owner.
  while (window::Get_style(at) & window::WS_CHILD) {
    Window* parent = window::Get_parent(at);
    if (!parent)
      break;
    const Rect r = window::Get_window_rect(at);
    x += r.left;
    y += r.top;
    at = parent;
  }
  const Rect top = window::Get_window_rect(at);
  const window::Frame f = window::Frame_of(at);
  x += top.left + f.left;
  y += top.top + f.top;
  const Rect client = window::Get_client_rect(w);
  return {x, y, x + client.Width(), y + client.Height()};
}

void Register_control_classes() {
  for (size_t i = 0; i < std::size(CLASS_NAMES); ++i) {
    if (!window::Is_class_registered(CLASS_NAMES[i])) {
      window::Register_class(CLASS_NAMES[i], PROCS[i]);
    }
  }
  if (!window::Is_class_registered(LIST_CLASS))
    window::Register_class(LIST_CLASS, List_popup_proc);
}

Window* Create_control(Window* parent, const Control_init& init, const Rect& rect, int32_t id,
                       const std::string& title) {
  auto state = std::make_unique<Control>();
  state->kind = init.kind;
  state->item_style = init.item_style;
  state->font = init.font;
  Rect r = rect;
  if (init.kind == Kind::COMBO_BOX) {
    // The box itself is one text line high; the rest is the drop-down list.
    const int32_t box = gdi::Font_metrics(init.font).height + 8;
    state->list_height = std::max(0, init.full_height - box);
    r.bottom = r.top + box;
  }
  uint32_t style = window::WS_CHILD | window::WS_CLIPSIBLINGS;
  if (init.item_style & window::WS_VISIBLE)
    style |= window::WS_VISIBLE;
  if (init.item_style & window::WS_DISABLED)
    style |= window::WS_DISABLED;
  Window* w = window::Create_window(CLASS_NAMES[static_cast<int>(init.kind)],
                                    init.kind == Kind::COMBO_BOX ? "" : title, style, r.left, r.top,
                                    r.Width(), r.Height(), parent);
  if (!w)
    return nullptr;
  window::Set_id(w, id);
  Controls()[w] = std::move(state);
  return w;
}

Kind Kind_of(Window* control, bool* is_control) {
  const Control* c = State(control);
  if (is_control)
    *is_control = c != nullptr;
  return c ? c->kind : Kind::STATIC;
}

bool Is_control(Window* w) {
  return State(w) != nullptr;
}

bool Is_push_button(Window* w) {
  const Control* c = State(w);
  return c && c->kind == Kind::BUTTON;
}

bool Is_default_button(Window* w) {
  const Control* c = State(w);
  return c && c->kind == Kind::BUTTON && (c->item_style & BS_TYPE_MASK) == BS_DEFPUSHBUTTON;
}

bool Is_tab_stop(Window* w) {
  const Control* c = State(w);
  // The dialog itself may still be hidden (WM_INITDIALOG): then the control's
  // own style tells.
  const bool visible = window::Is_visible(w) || (!window::Is_visible(window::Get_parent(w)) &&
                                                 (window::Get_style(w) & window::WS_VISIBLE));
  return c && (c->item_style & WS_TABSTOP) && visible && window::Is_window_enabled(w);
}

Window* Open_list(Window* combo) {
  const Control* c = State(combo);
  return c ? c->list : nullptr;
}

void Close_list(Window* combo) {
  Control* c = State(combo);
  if (!c || !c->list)
    return;
  Window* list = c->list;
  c->list = nullptr;
  window::Pop_modal(list);
  window::Destroy_window(list);
  if (window::Is_window(combo) && window::Is_window_enabled(combo))
    window::Set_focus(combo);
  Redraw(combo);
}

}  // namespace dialogs::internal
