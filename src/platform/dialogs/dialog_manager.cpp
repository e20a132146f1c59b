// Modal dialogs from in-memory templates: reading the template, creating the
// dialog and its controls, the nested modal loop with the dialog keyboard.
#include <cstdlib>
#include <memory>

#include "platform/dialogs/dialogs_internal.h"
#include "platform/system/system.h"
#include "platform/window/headless.h"

namespace dialogs {

using internal::Item;
using internal::Kind;
using internal::Parsed;
using window::Rect;
using window::Window;

namespace {

constexpr const char* DIALOG_CLASS = "VokarDialog";
constexpr uint32_t DS_SETFONT = 0x00000040;
constexpr uint16_t MAX_ITEMS = 512;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr int32_t MAX_DIALOG_SIDE = 4096;  // pixels

// Bounds-checked little-endian reader over the template bytes.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool Word(uint16_t* v) {
    if (at_ + 2 > size_)
      return false;
    *v = static_cast<uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool Dword(uint32_t* v) {
    uint16_t lo, hi;
    if (!Word(&lo) || !Word(&hi))
      return false;
    *v = lo | (static_cast<uint32_t>(hi) << 16);
    return true;
  }
  bool Short(int16_t* v) {
    uint16_t u;
    if (!Word(&u))
      return false;
    *v = static_cast<int16_t>(u);
    return true;
  }
  // A 0-terminated UTF-16 text.
  bool Text(std::string* out) {
    std::u16string units;
    for (;;) {
      uint16_t u;
      if (!Word(&u))
        return false;
      if (u == 0)
        break;
      units.push_back(static_cast<char16_t>(u));
    }
    *out = gdi::From_utf16(units);
    return true;
  }
  // A field that is 0 (none), 0xFFFF and a number, or a text.
  bool Name_or_number(std::string* text, uint16_t* number) {
    uint16_t first;
    if (!Word(&first))
      return false;
    *number = 0;
    text->clear();
    if (first == 0)
      return true;
    if (first == 0xFFFF)
      return Word(number);
    at_ -= 2;
    return Text(text);
  }
  bool Align(size_t boundary) {
    at_ = (at_ + boundary - 1) / boundary * boundary;
    return at_ <= size_;
  }
  bool Skip(size_t n) {
    if (at_ + n > size_)
      return false;
    at_ += n;
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

bool Kind_of_class(uint16_t atom, const std::string& name, Kind* kind) {
  struct Entry {
    uint16_t atom;
    const char* name;
    Kind kind;
  };
  static constexpr Entry table[] = {
      {0x0080, "button", Kind::BUTTON},        {0x0081, "edit", Kind::EDIT},
      {0x0082, "static", Kind::STATIC},        {0x0083, "listbox", Kind::LIST_BOX},
      {0x0084, "scrollbar", Kind::SCROLL_BAR}, {0x0085, "combobox", Kind::COMBO_BOX},
  };
  std::string lower;
  for (char c : name)
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const Entry& e : table) {
    if ((name.empty() && atom == e.atom) || (!name.empty() && lower == e.name)) {
      *kind = e.kind;
      return true;
    }
  }
  return false;
}

}  // namespace

bool internal::Parse(const uint8_t* bytes, size_t size, Parsed* out) {
  if (!bytes)
    return false;
  Reader r(bytes, size);
  uint32_t ex_style;
  uint16_t count, number;
  std::string name;
  if (!r.Dword(&out->style) || !r.Dword(&ex_style) || !r.Word(&count))
    return false;
  // The extended template starts with version 1 and 0xFFFF: not ours.
  if ((out->style & 0xFFFF) == 1 && (out->style >> 16) == 0xFFFF)
    return false;
  if (count > MAX_ITEMS)
    return false;
  if (!r.Short(&out->x) || !r.Short(&out->y) || !r.Short(&out->cx) || !r.Short(&out->cy)) {
    return false;
  }
  if (out->cx <= 0 || out->cy <= 0)
    return false;
  if (!r.Name_or_number(&name, &number))
    return false;  // menu
  if (!name.empty() || number != 0)
    return false;  // dialogs here have no menu
  if (!r.Name_or_number(&name, &number))
    return false;  // class
  if (!name.empty() || number != 0)
    return false;  // only the standard dialog class
  if (!r.Text(&out->caption))
    return false;
  if (out->style & DS_SETFONT) {
    uint16_t points;
    if (!r.Word(&points) || !r.Text(&out->face))
      return false;
    if (points == 0 || points > 72)
      return false;
    out->points = points;
  }
  for (uint16_t i = 0; i < count; ++i) {
    Item item;
    uint32_t item_ex;
    uint16_t atom, extra;
    if (!r.Align(4) || !r.Dword(&item.style) || !r.Dword(&item_ex) || !r.Short(&item.x) ||
        !r.Short(&item.y) || !r.Short(&item.cx) || !r.Short(&item.cy) || !r.Word(&item.id)) {
      return false;
    }
    if (item.cx < 0 || item.cy < 0)
      return false;
    if (!r.Name_or_number(&name, &atom) || !Kind_of_class(atom, name, &item.kind))
      return false;
    uint16_t title_number;
    if (!r.Name_or_number(&item.title, &title_number))
      return false;
    if (!r.Word(&extra) || !r.Skip(extra))
      return false;
    out->items.push_back(std::move(item));
  }
  return true;
}

namespace {

struct Dialog_state {
  Dialog_proc proc = nullptr;
  gdi::Font* font = nullptr;
  int32_t base_x = 6, base_y = 13;  // pixels per 4 horizontal / 8 vertical units
  bool ended = false;
  intptr_t result = 0;
  bool shift = false;
  int32_t give_up_step = 0;
  std::string caption;
};

std::vector<std::pair<Window*, Dialog_state*>>& Running() {
  static std::vector<std::pair<Window*, Dialog_state*>> running;
  return running;
}

Dialog_state* State_of(Window* w) {
  for (auto& [dialog, state] : Running()) {
    if (dialog == w)
      return state;
  }
  return nullptr;
}

// Rounds x * base / div half away from zero (the original platform's MulDiv).
int32_t Mul_div(int32_t x, int32_t base, int32_t div) {
  const int64_t n = static_cast<int64_t>(x) * base;
  return static_cast<int32_t>(n >= 0 ? (2 * n + div) / (2 * div) : -((-2 * n + div) / (2 * div)));
}

Rect To_pixels(const Dialog_state& s, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  const int32_t left = Mul_div(x, s.base_x, 4);
  const int32_t top = Mul_div(y, s.base_y, 8);
  return {left, top, left + Mul_div(cx, s.base_x, 4), top + Mul_div(cy, s.base_y, 8)};
}

void Press_escape(Window* dialog);

intptr_t Dialog_window_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Dialog_state* s = State_of(w);
  if (s && s->proc) {
    if (const intptr_t handled = s->proc(w, msg, p, q))
      return handled;
  }
  switch (msg) {
    case messages::WM_PAINT: {
      gdi::Paint_struct ps;
      if (gdi::Dc* dc = gdi::Begin_paint(w, &ps)) {
        internal::Fill(dc, window::Get_client_rect(w), internal::theme::FACE);
      }
      gdi::End_paint(w, &ps);
      return 0;
    }
    case messages::WM_CLOSE:
      // A window manager may give the dialog a close box all the same: it
      // answers as Escape does (Cancel, when the dialog has one).
      if (s)
        Press_escape(w);
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

bool Inside(Window* dialog, Window* w) {
  for (Window* at = w; at; at = window::Get_parent(at)) {
    if (at == dialog)
      return true;
  }
  return false;
}

std::vector<Window*> Tab_stops(Window* dialog) {
  std::vector<Window*> stops;
  for (Window* c : window::Children(dialog)) {
    if (internal::Is_tab_stop(c))
      stops.push_back(c);
  }
  return stops;
}

void Move_focus(Window* dialog, bool backwards) {
  const std::vector<Window*> stops = Tab_stops(dialog);
  if (stops.empty())
    return;
  Window* focus = window::Get_focus();
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i) {
    if (stops[i] == focus)
      at = i;
  }
  size_t next;
  if (at == stops.size()) {
    next = backwards ? stops.size() - 1 : 0;
  } else {
    next = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  }
  window::Set_focus(stops[next]);
}

void Command(Window* dialog, int32_t id, Window* control) {
  window::Send_message(dialog, messages::WM_COMMAND,
                       Make_wparam(static_cast<uint32_t>(id), BN_CLICKED),
                       reinterpret_cast<intptr_t>(control));
}

void Press_enter(Window* dialog) {
  Window* focus = window::Get_focus();
  if (Inside(dialog, focus) && internal::Is_push_button(focus)) {
    window::Send_message(focus, BM_CLICK);
    return;
  }
  for (Window* c : window::Children(dialog)) {
    if (internal::Is_default_button(c)) {
      if (window::Is_window_enabled(c))
        window::Send_message(c, BM_CLICK);
      return;
    }
  }
  Command(dialog, IDOK, window::Get_child_by_id(dialog, IDOK));
}

void Press_escape(Window* dialog) {
  Window* cancel = window::Get_child_by_id(dialog, IDCANCEL);
  if (cancel && !window::Is_window_enabled(cancel))
    return;
  Command(dialog, IDCANCEL, cancel);
}

// The dialog keyboard, before a message reaches its window. True when used up.
// Keys for a window of its own (an open drop-down list) are that window's.
bool Translate(Window* dialog, Dialog_state* s, const window::Message& m) {
  if (!m.window || window::Get_top_level(m.window) != dialog)
    return false;
  if (m.msg == messages::WM_KEYUP && m.p == messages::VK_SHIFT)
    s->shift = false;
  if (m.msg != messages::WM_KEYDOWN)
    return false;
  switch (m.p) {
    case messages::VK_SHIFT:
      s->shift = true;
      return false;
    case messages::VK_TAB:
      Move_focus(dialog, s->shift);
      return true;
    case messages::VK_RETURN:
      Press_enter(dialog);
      return true;
    case messages::VK_ESCAPE:
      Press_escape(dialog);
      return true;
    default:
      return false;
  }
}

// Nobody can answer the dialog (a scripted run out of answers): Escape, then
// Enter, then abandon it, each journalled.
void Give_up(Window* dialog, Dialog_state* s) {
  switch (s->give_up_step++) {
    case 0:
      headless::Record({"dialog-auto", s->caption, "escape"});
      Press_escape(dialog);
      break;
    case 1:
      headless::Record({"dialog-auto", s->caption, "enter"});
      Press_enter(dialog);
      break;
    default:
      headless::Record({"dialog-auto", s->caption, "abandon"});
      End_dialog(dialog, -1);
      break;
  }
}

// Undoes everything a running dialog set up, on every way out.
struct Running_dialog {
  Window* dialog = nullptr;
  std::unique_ptr<Dialog_state> state;
  Window* previous_focus = nullptr;
  bool modal = false;
  ~Running_dialog() {
    auto& running = Running();
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (it->first == dialog) {
        running.erase(it);
        break;
      }
    }
    if (modal)
      window::Pop_modal(dialog);
    if (window::Is_window(dialog))
      window::Destroy_window(dialog);
    if (state)
      gdi::Delete_object(state->font);
    if (window::Is_window(previous_focus))
      window::Set_focus(previous_focus);
  }
};

// Shows the dialog and runs it; *quit tells that a quit message ended it.
intptr_t Run(const Parsed& t, Window* owner, Dialog_proc proc, intptr_t init_value, bool* quit,
             int32_t* quit_code) {
  internal::Register_control_classes();
  if (!window::Is_class_registered(DIALOG_CLASS) &&
      !window::Register_class(DIALOG_CLASS, Dialog_window_proc)) {
    return -1;
  }
  Running_dialog run;
  run.previous_focus = window::Get_focus();
  run.state = std::make_unique<Dialog_state>();
  Dialog_state& s = *run.state;
  s.proc = proc;
  s.caption = t.caption;
  // Dialog units: a quarter of the font's average letter width across, an
  // eighth of its cell height down. The font is sized in points at 96 dpi.
  s.font = gdi::Create_font(-gdi::Points_to_cell_height(t.points), gdi::FW_NORMAL, t.face);
  if (!s.font)
    return -1;
  const gdi::Size letters =
      gdi::Font_text_extent(s.font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  s.base_x = (letters.cx / 26 + 1) / 2;
  s.base_y = gdi::Font_metrics(s.font).height;

  const Rect client = To_pixels(s, 0, 0, t.cx, t.cy);
  // A dialog larger than any screen is a damaged template, not a request for a
  // gigabyte surface.
  if (client.Width() > MAX_DIALOG_SIDE || client.Height() > MAX_DIALOG_SIDE)
    return -1;
  // A dialog keeps the size its template gives (its controls do not follow a
  // resize), whatever frame the template asks for.
  const uint32_t style =
      window::WS_POPUP | window::WS_CLIPCHILDREN | (t.style & window::WS_CAPTION);
  const window::Frame frame = window::Active_backend()->Frame_for(style);
  int32_t x = window::USE_DEFAULT, y = window::USE_DEFAULT;
  if (window::Is_window(owner)) {
    const Rect at = internal::Client_on_screen(window::Get_top_level(owner));
    const Rect offset = To_pixels(s, t.x, t.y, 0, 0);
    x = at.left + offset.left - frame.left;
    y = at.top + offset.top - frame.top;
  }
  run.dialog = window::Create_window(
      DIALOG_CLASS, t.caption, style, x, y, client.Width() + frame.left + frame.right,
      client.Height() + frame.top + frame.bottom,
      window::Is_window(owner) ? window::Get_top_level(owner) : nullptr);
  if (!run.dialog)
    return -1;
  Window* dialog = run.dialog;
  Running().emplace_back(dialog, &s);

  for (const Item& item : t.items) {
    internal::Control_init init;
    init.kind = item.kind;
    init.item_style = item.style;
    init.font = s.font;
    const Rect r = To_pixels(s, item.x, item.y, item.cx, item.cy);
    init.full_height = r.Height();
    if (!internal::Create_control(dialog, init, r, item.id, item.title))
      return -1;
  }
  headless::Record({"dialog", t.caption, ""});

  const std::vector<Window*> stops = Tab_stops(dialog);
  Window* first = stops.empty() ? nullptr : stops.front();
  // Modal from the start: input the procedure provokes while initialising must
  // not reach the other windows either.
  window::Push_modal(dialog);
  run.modal = true;
  const intptr_t focus_first = window::Send_message(dialog, messages::WM_INITDIALOG,
                                                    reinterpret_cast<uintptr_t>(first), init_value);
  if (s.ended)
    return s.result;
  window::Show_window(dialog, true);
  if (focus_first && first) {
    window::Set_focus(first);
  } else if (!Inside(dialog, window::Get_focus())) {
    window::Set_focus(dialog);  // keys must reach the dialog even with nothing focused
  }

  while (!s.ended) {
    window::Message m;
    if (!window::Peek_message(m)) {
      const window::Modal_idle idle = window::Active_backend()->Idle_in_modal_loop();
      if (idle == window::Modal_idle::NOBODY)
        Give_up(dialog, &s);
      if (idle != window::Modal_idle::WAIT)
        continue;
      if (!window::Get_message(m)) {
        *quit = true;
        *quit_code = static_cast<int32_t>(m.p);
      }
      if (*quit) {
        // Ended like a cancel; the quit goes on to the outer loop.
        Command(dialog, IDCANCEL, window::Get_child_by_id(dialog, IDCANCEL));
        if (!s.ended)
          End_dialog(dialog, IDCANCEL);
        break;
      }
    }
    if (Translate(dialog, &s, m))
      continue;
    window::Dispatch_message(m);
    if (!window::Is_window(dialog)) {
      // Destroyed by its procedure without End_dialog.
      if (!s.ended)
        s.result = -1;
      break;
    }
  }
  return s.result;
}

}  // namespace

intptr_t Dialog_box_indirect(const uint8_t* bytes, size_t size, Window* owner, Dialog_proc proc,
                             intptr_t init_value) {
  Parsed t;
  if (!window::Active_backend()) {
    system_pkg::Set_last_error(ERROR_INVALID_WINDOW_HANDLE, "The window system is not running.");
    return -1;
  }
  if (!proc || !internal::Parse(bytes, size, &t)) {
    system_pkg::Set_last_error(ERROR_INVALID_PARAMETER, "The dialog template is not valid.");
    return -1;
  }
  bool quit = false;
  int32_t quit_code = 0;
  const intptr_t result = Run(t, owner, proc, init_value, &quit, &quit_code);
  // The quit goes on to the outer loop once the dialog is gone.
  if (quit)
    window::Post_quit_message(quit_code);
  return result;
}

bool End_dialog(Window* dialog, intptr_t result) {
  Dialog_state* s = State_of(dialog);
  if (!s)
    return false;
  if (!s->ended) {
    s->ended = true;
    s->result = result;
  }
  // The modal loop looks at the flag after every message it handles, and End_dialog
  // runs only on the UI thread inside that loop: no wake-up is needed.
  return true;
}

bool Is_dialog(Window* w) {
  return State_of(w) != nullptr;
}

Window* Get_dlg_item(Window* dialog, int32_t id) {
  return window::Is_window(dialog) ? window::Get_child_by_id(dialog, id) : nullptr;
}

intptr_t Send_dlg_item_message(Window* dialog, int32_t id, uint32_t msg, uintptr_t p, intptr_t q) {
  Window* item = Get_dlg_item(dialog, id);
  return item ? window::Send_message(item, msg, p, q) : 0;
}

bool Set_dlg_item_text(Window* dialog, int32_t id, const std::string& text) {
  Window* item = Get_dlg_item(dialog, id);
  if (!item)
    return false;
  window::Set_window_text(item, text);
  window::Invalidate(item);
  return true;
}

std::string Get_dlg_item_text(Window* dialog, int32_t id) {
  Window* item = Get_dlg_item(dialog, id);
  return item ? window::Get_window_text(item) : std::string();
}

Rect Map_dialog_rect(Window* dialog, const Rect& units) {
  const Dialog_state* s = State_of(dialog);
  if (!s)
    return {};
  return To_pixels(*s, units.left, units.top, units.Width(), units.Height());
}

intptr_t Combo_add(Window* combo, const std::string& text) {
  return window::Send_message(combo, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

std::string Combo_text(Window* combo, intptr_t index) {
  const intptr_t length =
      window::Send_message(combo, CB_GETLBTEXTLEN, static_cast<uintptr_t>(index));
  if (length < 0)
    return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  window::Send_message(combo, CB_GETLBTEXT, static_cast<uintptr_t>(index),
                       reinterpret_cast<intptr_t>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

std::vector<std::string> Combo_items(Window* combo) {
  std::vector<std::string> items;
  const intptr_t count = window::Send_message(combo, CB_GETCOUNT);
  for (intptr_t i = 0; i < count; ++i)
    items.push_back(Combo_text(combo, i));
  return items;
}

}  // namespace dialogs
