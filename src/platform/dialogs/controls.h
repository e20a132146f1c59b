// The state every dialog control keeps, and the helpers the controls share.
// Internal to the dialog manager: each control's window procedure lives in a
// file named after the control.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialogs/dialogs_internal.h"

namespace dialogs::internal {

// The names every control's file speaks in.
using messages::Point_x;
using messages::Point_y;
using window::Rect;
using window::Window;

inline constexpr const char* LIST_CLASS = "VokarComboList";  // a combo box's drop-down list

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
  int32_t list_height = 0;         // pixels of the drop-down list
  window::Window* list = nullptr;  // the open drop-down list
  // List boxes: the last click, for double clicks.
  intptr_t last_click_item = -1;
  std::chrono::steady_clock::time_point last_click_time;
  // Scroll bars.
  int32_t minimum = 0, maximum = 100, position = 0;
};

// The state of a control window, nullptr for any other window.
Control* State(window::Window* w);

gdi::Font* Font_of(const Control* c);
// Pixels of one row of a list.
int32_t Item_height(const Control* c);
// Tells the control's parent about a user action: WM_COMMAND with code.
void Notify(window::Window* control, uint32_t code);
void Redraw(window::Window* w);
// What a control does with the messages it leaves alone: a change of focus or of
// the enabled state repaints it; the rest goes to the default procedure.
intptr_t Common_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q);
void Text(gdi::Dc* dc, gdi::Font* font, const std::string& text, window::Rect r, uint32_t flags,
          gdi::Color color);

// Paints through a window's own paint cycle.
template <typename F>
void Paint(window::Window* w, F&& draw) {
  gdi::Paint_struct ps;
  gdi::Dc* dc = gdi::Begin_paint(w, &ps);
  if (dc) {
    gdi::Set_bk_mode(dc, gdi::TRANSPARENT);
    draw(dc, window::Get_client_rect(w));
  }
  gdi::End_paint(w, &ps);
}

// The window procedures, given the control's state. Register_control_classes
// wraps each in the state bookkeeping every control shares: a window without a
// state goes to the default procedure.
using Control_proc = intptr_t (*)(window::Window* w, Control* c, uint32_t msg, uintptr_t p,
                                  intptr_t q);
intptr_t Button_proc(window::Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q);
intptr_t Static_proc(window::Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q);
intptr_t Edit_proc(window::Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q);
intptr_t List_proc(window::Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q);
intptr_t Scroll_proc(window::Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q);
intptr_t Combo_proc(window::Window* w, Control* c, uint32_t msg, uintptr_t p, intptr_t q);
// A combo box's open drop-down list.
intptr_t List_popup_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q);

}  // namespace dialogs::internal
