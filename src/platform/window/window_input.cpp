// Input: mouse capture, keyboard focus, modal loops, and the raw input the
// backends feed, resolved to its target window when the queue takes it.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/window_internal.h"

namespace window {

using namespace internal;

namespace {

// While a modal loop runs, only windows whose top level is the innermost (last pushed) modal
// window take input. With no modal loop, every window does.
bool Input_allowed(Window* w) {
  if (state.modal.empty()) {
    return true;
  }
  return Top_of(w) == state.modal.back();
}

}  // namespace

// A non-window argument clears capture. The old holder gets WM_CAPTURECHANGED, carrying the new
// holder or 0, only when the holder really changes. Setting the same window twice sends nothing.
Window* Set_capture(Window* w) {
  Window* previous = state.capture;
  state.capture = Is_window(w) ? w : nullptr;
  if (previous && previous != state.capture) {
    Send_message(previous, messages::WM_CAPTURECHANGED, 0,
                 reinterpret_cast<intptr_t>(state.capture));
  }
  return previous;
}

void Release_capture() {
  // Capture is cleared before the message goes out, so the old holder's handler already sees no
  // capture.
  Window* previous = state.capture;
  state.capture = nullptr;
  if (previous) {
    Send_message(previous, messages::WM_CAPTURECHANGED, 0, 0);
  }
}

Window* Get_capture() {
  return state.capture;
}

// Passing the current focus returns at once with no messages. Otherwise the old window hears
// WM_KILLFOCUS, naming the new one, before the new window hears WM_SETFOCUS, naming the old one. A
// non-window argument clears focus.
Window* Set_focus(Window* w) {
  Window* previous = state.focus;
  if (previous == w) {
    return previous;
  }
  state.focus = Is_window(w) ? w : nullptr;
  if (previous) {
    Send_message(previous, messages::WM_KILLFOCUS, reinterpret_cast<uintptr_t>(state.focus), 0);
  }
  if (state.focus) {
    Send_message(state.focus, messages::WM_SETFOCUS, reinterpret_cast<uintptr_t>(previous), 0);
  }
  return previous;
}

Window* Get_focus() {
  return state.focus;
}

// Capture is released first because captured mouse input skips the modal check in Resolve_mouse. A
// drag in progress would otherwise keep reaching windows behind the modal one.
void Push_modal(Window* top, bool popup) {
  if (state.capture) {
    Release_capture();
  }
  state.modal.push_back(top);
  if (popup) {
    state.popup = top;
  }
}

bool Modal_active() {
  return !state.modal.empty();
}

void Pop_modal(Window* top) {
  if (state.popup == top) {
    state.popup = nullptr;
  }
  // The search runs from the back, so the last occurrence is removed. std::next(it).base() is the
  // forward iterator to that same element. A window not on the stack changes nothing beyond the
  // popup being cleared.
  auto it = std::find(state.modal.rbegin(), state.modal.rend(), top);
  if (it != state.modal.rend()) {
    state.modal.erase(std::next(it).base());
  }
}

// Children are tried top of z-order first, walking the bottom-first list backwards. The point
// moves into the first visible child whose rect contains it. For example, (50, 40) over a child at
// left 10, top 20 becomes (40, 20). The deepest window is returned with the point in its terms.
Window* Child_from_point(Window* w, int32_t x, int32_t y, int32_t* child_x, int32_t* child_y) {
  if (!Is_window(w)) {
    return nullptr;
  }
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* child = *it;
    if (child->visible && child->rect.Contains(x, y)) {
      return Child_from_point(child, x - child->rect.left, y - child->rect.top, child_x, child_y);
    }
  }
  if (child_x) {
    *child_x = x;
  }
  if (child_y) {
    *child_y = y;
  }
  return w;
}

namespace {

bool Is_button_down(uint32_t msg) {
  return msg == messages::WM_LBUTTONDOWN || msg == messages::WM_RBUTTONDOWN;
}

// A press outside the open popup on top of the modal stack closes it.
bool Dismisses_popup(const Raw_input& raw) {
  // Only the innermost modal window counts, and only if it was pushed as a popup.
  if (state.modal.empty() || !Is_button_down(raw.msg)) {
    return false;
  }
  Window* popup = state.modal.back();
  if (popup != state.popup) {
    return false;
  }
  // raw.x and raw.y are in the top level's client coordinates, so a press inside the popup's
  // client area keeps it open.
  if (raw.top == popup &&
      Rect{0, 0, popup->client_width, popup->client_height}.Contains(raw.x, raw.y)) {
    return false;
  }
  // The close is posted rather than sent, and returning true swallows the press.
  Post_message(popup, messages::WM_CLOSE);
  return true;
}

// With capture, every event goes to the capturing window, moved into its own coordinates. A window
// with client origin (30, 10) gets raw (100, 50) as (70, 40). Events over a different top level
// are dropped. Without capture, the hit-tested window must pass the modal check and be enabled up
// its whole parent chain.
bool Resolve_mouse(const Raw_input& raw, Message& message) {
  Window* top = raw.top;
  if (!Is_window(top) || Dismisses_popup(raw)) {
    return false;
  }
  Window* target = nullptr;
  int32_t tx = raw.x, ty = raw.y;
  if (state.capture) {
    target = state.capture;
    int32_t ox = 0, oy = 0;
    Origin_in_top(target, ox, oy);
    if (Top_of(target) != top) {
      return false;
    }
    tx = raw.x - ox;
    ty = raw.y - oy;
  } else {
    if (!Input_allowed(top)) {
      return false;
    }
    target = Child_from_point(top, raw.x, raw.y, &tx, &ty);
    if (!target || !Really_enabled(target)) {
      return false;
    }
  }
  message = Message{target, raw.msg, raw.keys, messages::Make_point(tx, ty)};
  return true;
}

// The target is the focus window, else the innermost modal window, else a visible top level. The
// chosen window is then dropped if it is disabled or blocked by a modal loop.
bool Resolve_key(const Raw_input& raw, Message& message) {
  Window* target = state.focus;
  if (!target) {
    target = !state.modal.empty() ? state.modal.back() : nullptr;
  }
  if (!target) {
    // No break: the last visible top level in creation order wins.
    for (auto& w : state.windows) {
      if (Is_top(w.get()) && w->visible) {
        target = w.get();
      }
    }
  }
  if (!target || !Really_enabled(target) || !Input_allowed(target)) {
    return false;
  }
  message = Message{target, raw.msg, raw.keys, raw.key_flags};
  return true;
}

}  // namespace

bool internal::Resolve(const Raw_input& raw, Message& message) {
  // Only mouse input carries a top level; Input_key leaves it null.
  return raw.top ? Resolve_mouse(raw, message) : Resolve_key(raw, message);
}

void Input_mouse(Window* top, uint32_t msg, int32_t x, int32_t y, uintptr_t keys) {
  if (Is_window(top)) {
    state.input.push_back(Raw_input{top, msg, x, y, keys, 0});
  }
}

void Input_key(uint32_t msg, uint32_t key, intptr_t flags) {
  state.input.push_back(Raw_input{nullptr, msg, 0, 0, key, flags});
}

// A close request for a window blocked by a modal loop is ignored.
void Input_close(Window* top) {
  if (Is_window(top) && Input_allowed(top)) {
    Post_message(top, messages::WM_CLOSE);
  }
}

void Input_drop(Window* top, std::vector<std::string> paths) {
  if (!Is_window(top) || !Is_top(top) || paths.empty() || !Input_allowed(top) ||
      !Really_enabled(top)) {
    return;
  }
  // next_drop starts at 1, so handle 0 is never issued. If posting fails, the stored paths are
  // erased so they do not linger.
  const uintptr_t drop = state.next_drop++;
  state.drops[drop] = std::move(paths);
  if (!Post_message(top, messages::WM_DROPFILES, drop)) {
    state.drops.erase(drop);
  }
}

std::vector<std::string> Take_drop(uintptr_t drop) {
  // extract removes the entry, so a second take or an unknown handle yields an empty list.
  auto node = state.drops.extract(drop);
  return node.empty() ? std::vector<std::string>{} : std::move(node.mapped());
}

// The reported client size becomes an outer size by adding the backend's frame for the window's
// style, keeping the position. For example, 800×600 with frame 8/8/31/8 becomes 816×639.
void Input_resize(Window* top, int32_t client_width, int32_t client_height) {
  if (!Is_window(top) || !Is_top(top)) {
    return;
  }
  Frame f = state.backend->Frame_for(top->style);
  Rect r = top->rect;
  Move_window(top, r.left, r.top, client_width + f.left + f.right, client_height + f.top + f.bottom,
              true);
}

}  // namespace window
