// What every dialog control shares: the states by window, the drawing and
// notification helpers, class registration and the questions the dialog manager
// asks about its controls. Controls tell their parent about user actions with
// WM_COMMAND (or WM_HSCROLL / WM_VSCROLL for scroll bars).
#include "platform/dialogs/controls.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace dialogs::internal {

namespace {

// Control states by window. Kept here rather than in the window's user data
// because a window being destroyed no longer answers for its user data.
std::unordered_map<Window*, std::unique_ptr<Control>>& Controls() {
  static std::unordered_map<Window*, std::unique_ptr<Control>> controls;
  return controls;
}

}  // namespace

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

intptr_t Common_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  switch (msg) {
    case messages::WM_SETFOCUS:
    case messages::WM_KILLFOCUS:
    case messages::WM_ENABLE:
      Redraw(w);
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

void Text(gdi::Dc* dc, gdi::Font* font, const std::string& text, Rect r, uint32_t flags,
          gdi::Color color) {
  if (font)
    gdi::Select_object(dc, font);
  gdi::Set_text_color(dc, color);
  gdi::Draw_text(dc, text, &r, flags);
}

namespace {

constexpr const char* CLASS_NAMES[] = {"VokarButton",  "VokarEdit",      "VokarStatic",
                                       "VokarListBox", "VokarScrollBar", "VokarComboBox"};

// Every control frees its state when its window goes away (closing its list first).
template <Control_proc P>
intptr_t With_state(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  Control* c = State(w);
  if (msg == messages::WM_DESTROY) {
    if (c) {
      if (Window* list = c->list) {
        c->list = nullptr;
        window::Pop_modal(list);
        window::Destroy_window(list);
      }
      Controls().erase(w);
    }
    return 0;
  }
  return c ? P(w, c, msg, p, q) : window::Default_proc(w, msg, p, q);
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
