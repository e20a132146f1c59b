// What the parts of the window system share: the window record, the module's
// state and the walks up the parent chain. window.cpp keeps windows, classes,
// their lifetime and the message queue; window_input.cpp mouse, keyboard,
// focus, capture, modal loops and drops; window_paint.cpp invalidation and the
// painting targets. Internal to platform/window.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/window.h"

namespace window {

struct Window {
  std::string class_name;
  Proc proc = nullptr;
  std::string title;
  uint32_t style = 0;
  Rect rect;  // outer, screen coordinates (top level) or parent client coordinates (child)
  int32_t client_width = 0, client_height = 0;
  Window* parent = nullptr;
  std::vector<Window*> children;  // z-order, bottom first
  bool visible = false;
  bool enabled = true;
  intptr_t user_data = 0;
  int32_t id = 0;
  Rect invalid;                      // client coordinates; empty when valid
  std::unique_ptr<Surface> surface;  // top level only
  bool alive = true;
};

namespace internal {

struct Raw_input {
  Window* top;  // mouse: the top level the coordinates refer to; keys: nullptr
  uint32_t msg;
  int32_t x, y;
  uintptr_t keys;      // mouse key flags, or the key code
  intptr_t key_flags;  // keys: the modifiers held and the repeat flag (messages::KEY_*)
};

struct State {
  std::unique_ptr<Backend> backend;
  std::map<std::string, Proc> classes;
  std::vector<std::unique_ptr<Window>> windows;    // every live window, creation order
  std::vector<std::unique_ptr<Window>> graveyard;  // destroyed, freed between messages
  // Raw input, resolved to its target window when it is taken from the queue, so
  // that a capture set or released by the input before it decides where it goes.
  std::deque<Raw_input> input;  // UI thread only
  Window* capture = nullptr;
  Window* focus = nullptr;
  std::vector<Window*> modal;
  Window* popup = nullptr;       // a modal drop-down that a press elsewhere closes
  std::set<const Window*> live;  // guarded by post_mutex for Post_message's check
  // Files dropped and not yet taken, by the handle WM_DROPFILES carries.
  std::map<uintptr_t, std::vector<std::string>> drops;
  uintptr_t next_drop = 1;
};

// Never destroyed (see window.cpp).
extern State& state;
extern std::mutex& post_mutex;
extern std::deque<Message>& posted;  // guarded by post_mutex

inline bool Is_top(const Window* w) {
  return (w->style & WS_CHILD) == 0;
}

// Client origin of w in its top level's client (surface) coordinates.
inline void Origin_in_top(const Window* w, int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  for (; w && !Is_top(w); w = w->parent) {
    x += w->rect.left;
    y += w->rect.top;
  }
}

inline bool Really_visible(const Window* w) {
  for (; w; w = w->parent) {
    if (!w->visible) {
      return false;
    }
  }
  return true;
}

inline bool Really_enabled(const Window* w) {
  for (; w; w = w->parent) {
    if (!w->enabled) {
      return false;
    }
  }
  return true;
}

inline Window* Top_of(Window* w) {
  while (w && !Is_top(w)) {
    w = w->parent;
  }
  return w;
}

// Where taken input goes (window_input.cpp): false when no window takes it.
bool Resolve(const Raw_input& raw, Message& message);

// The next visible window with an invalid area, top levels oldest first
// (window_paint.cpp); nullptr when everything is painted.
Window* Next_invalid();

}  // namespace internal
}  // namespace window
