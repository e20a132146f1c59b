#include "platform/window/window.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/system/system.h"
#include "platform/window/backend.h"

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

namespace {

constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;

struct Raw_input {
  Window* top;  // mouse: the top level the coordinates refer to; keys: nullptr
  uint32_t msg;
  int32_t x, y;
  uintptr_t keys;      // mouse key flags, or the key code
  intptr_t key_flags;  // keys: the modifiers held and the repeat flag (messages::KEY_*)
};

bool Resolve(const Raw_input& raw, Message& message);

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

// Never destroyed: a thread still running when the process ends (a capture
// thread posting a buffer) must find them intact, and no exit handler may wait
// for a lock that such a thread holds.
State& state = *new State;
std::mutex& post_mutex = *new std::mutex;
std::deque<Message>& posted = *new std::deque<Message>;  // guarded by post_mutex
std::atomic<bool> quit_pending{false};
std::atomic<int32_t> quit_code{0};

bool Alive(const Window* w) {
  std::lock_guard lock(post_mutex);
  return w && state.live.count(w) != 0;
}

bool Is_top(const Window* w) {
  return (w->style & WS_CHILD) == 0;
}

void Set_client_size(Window* w) {
  if (Is_top(w)) {
    Frame f = state.backend->Frame_for(w->style);
    w->client_width = std::max(0, w->rect.Width() - f.left - f.right);
    w->client_height = std::max(0, w->rect.Height() - f.top - f.bottom);
    if (w->surface->width != w->client_width || w->surface->height != w->client_height) {
      w->surface->Resize(w->client_width, w->client_height);
    }
  } else {
    w->client_width = std::max(0, w->rect.Width());
    w->client_height = std::max(0, w->rect.Height());
  }
}

// Client origin of w in its top level's client (surface) coordinates.
void Origin_in_top(const Window* w, int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  for (; w && !Is_top(w); w = w->parent) {
    x += w->rect.left;
    y += w->rect.top;
  }
}

bool Really_visible(const Window* w) {
  for (; w; w = w->parent) {
    if (!w->visible) {
      return false;
    }
  }
  return true;
}

bool Really_enabled(const Window* w) {
  for (; w; w = w->parent) {
    if (!w->enabled) {
      return false;
    }
  }
  return true;
}

Window* Top_of(Window* w) {
  while (w && !Is_top(w)) {
    w = w->parent;
  }
  return w;
}

bool Input_allowed(Window* w) {
  if (state.modal.empty()) {
    return true;
  }
  return Top_of(w) == state.modal.back();
}

void Free_graveyard() {
  state.graveyard.clear();
}

void Send_size(Window* w) {
  Send_message(w, messages::WM_SIZE, 0, messages::Make_point(w->client_width, w->client_height));
}

Window* Find_invalid(Window* w) {
  if (!w->visible) {
    return nullptr;
  }
  if (!w->invalid.Empty()) {
    return w;
  }
  for (Window* child : w->children) {
    if (Window* found = Find_invalid(child)) {
      return found;
    }
  }
  return nullptr;
}

Window* Next_invalid() {
  for (auto& w : state.windows) {
    if (Is_top(w.get()) && w->alive) {
      if (Window* found = Find_invalid(w.get())) {
        return found;
      }
    }
  }
  return nullptr;
}

bool Pop_posted(Message& message) {
  std::lock_guard lock(post_mutex);
  if (posted.empty()) {
    return false;
  }
  message = posted.front();
  posted.pop_front();
  return true;
}

// One step of the queue without blocking: posted, input, quit, paint.
enum class Step { MESSAGE, QUIT, NOTHING };
Step Next(Message& message) {
  if (Pop_posted(message)) {
    return Step::MESSAGE;
  }
  if (state.backend->Pump_events() && Pop_posted(message)) {
    return Step::MESSAGE;
  }
  while (!state.input.empty()) {
    Raw_input raw = state.input.front();
    state.input.pop_front();
    if (Resolve(raw, message)) {
      return Step::MESSAGE;
    }
  }
  if (quit_pending.exchange(false)) {
    message = Message{nullptr, messages::WM_QUIT, static_cast<uintptr_t>(quit_code.load()), 0};
    return Step::QUIT;
  }
  if (Window* w = Next_invalid()) {
    message = Message{w, messages::WM_PAINT, 0, 0};
    return Step::MESSAGE;
  }
  return Step::NOTHING;
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.Empty() ? Rect{} : r;
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) {
    return b;
  }
  if (b.Empty()) {
    return a;
  }
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

Backend* Active_backend() {
  return state.backend.get();
}

Surface* Top_surface(Window* top) {
  return top && top->surface ? top->surface.get() : nullptr;
}

bool Init(std::string* error) {
  const char* name = std::getenv("VOKAR_BACKEND");
  if (name && std::string(name) == "headless") {
    return Init(Backend_kind::HEADLESS, error);
  }
  if (name && *name && std::string(name) != "sdl") {
    if (error) {
      *error = std::string("unknown VOKAR_BACKEND '") + name + "' (use 'sdl' or 'headless')";
    }
    return false;
  }
  return Init(Backend_kind::SDL, error);
}

bool Init(Backend_kind kind, std::string* error) {
  if (state.backend) {
    return true;
  }
  std::unique_ptr<Backend> backend =
      kind == Backend_kind::HEADLESS ? Make_headless_backend() : Make_sdl_backend(error);
  const bool made = backend != nullptr;
  {
    std::lock_guard lock(post_mutex);  // posting threads may already run
    state.backend = std::move(backend);
  }
  quit_pending = false;
  return made;
}

void Shutdown() {
  while (!state.windows.empty()) {
    Window* top = nullptr;
    for (auto& w : state.windows) {
      if (Is_top(w.get())) {
        top = w.get();
        break;
      }
    }
    if (!top) {
      break;
    }
    Destroy_window(top);
  }
  Free_graveyard();
  state.classes.clear();
  state.modal.clear();
  state.popup = nullptr;
  state.input.clear();
  state.drops.clear();
  {
    std::lock_guard lock(post_mutex);
    posted.clear();
  }
  // Other threads may still post (a late signal): they reach the backend only
  // under post_mutex, so it is taken away under that lock and destroyed after.
  std::unique_ptr<Backend> backend;
  {
    std::lock_guard lock(post_mutex);
    backend = std::move(state.backend);
  }
  backend.reset();
  quit_pending = false;
}

Backend_kind Current_backend() {
  return state.backend ? state.backend->Kind() : Backend_kind::HEADLESS;
}

bool Register_class(const std::string& name, Proc proc) {
  if (name.empty() || !proc || state.classes.count(name)) {
    system_pkg::Set_last_error(ERROR_CLASS_ALREADY_EXISTS, "Class already exists.");
    return false;
  }
  state.classes[name] = proc;
  return true;
}

bool Is_class_registered(const std::string& name) {
  return state.classes.count(name) != 0;
}

Window* Create_window(const std::string& class_name, const std::string& title, uint32_t style,
                      int32_t x, int32_t y, int32_t width, int32_t height, Window* parent,
                      intptr_t user_data) {
  auto found = state.classes.find(class_name);
  if (found == state.classes.end() || !state.backend) {
    system_pkg::Set_last_error(ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class.");
    return nullptr;
  }
  if ((style & WS_CHILD) && !Alive(parent)) {
    system_pkg::Set_last_error(ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle.");
    return nullptr;
  }
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->class_name = class_name;
  w->proc = found->second;
  w->title = title;
  w->style = style;
  w->visible = (style & WS_VISIBLE) != 0;
  w->enabled = (style & WS_DISABLED) == 0;
  w->user_data = 0;
  if (style & WS_CHILD) {
    w->parent = parent;
    parent->children.push_back(w);
  } else {
    w->parent = parent;  // owner, for boxes and dialogs
    w->surface = std::make_unique<Surface>();
    Rect screen = state.backend->Screen();
    if (width == USE_DEFAULT) {
      width = 640;
      height = 480;
    }
    if (x == USE_DEFAULT) {
      x = screen.left + (screen.Width() - width) / 2;
      y = screen.top + (screen.Height() - height) / 2;
    }
  }
  w->rect = Rect{x, y, x + width, y + height};
  state.windows.push_back(std::move(owned));
  {
    std::lock_guard lock(post_mutex);
    state.live.insert(w);
  }
  Set_client_size(w);
  if (!(style & WS_CHILD)) {
    state.backend->Top_created(w);
  }
  if (Send_message(w, messages::WM_CREATE, 0, user_data) == -1) {
    Destroy_window(w);
    system_pkg::Set_last_error(ERROR_INVALID_WINDOW_HANDLE, "Window creation refused.");
    return nullptr;
  }
  Send_size(w);
  w->invalid = Rect{0, 0, w->client_width, w->client_height};
  if (w->visible && !(style & WS_CHILD)) {
    state.backend->Top_shown(w, true);
  }
  return w;
}

static std::vector<Destroy_listener>& Destroy_listeners() {
  static std::vector<Destroy_listener> listeners;
  return listeners;
}

void Add_destroy_listener(Destroy_listener listener) {
  if (listener) {
    Destroy_listeners().push_back(listener);
  }
}

namespace {

// Takes w off the live set and drops what was posted to it but not yet taken:
// the allocator may hand its address to a new window, which must never receive
// them. A dropped WM_DROPFILES also lets go of its files.
void Forget(Window* w) {
  std::lock_guard lock(post_mutex);
  state.live.erase(w);
  std::erase_if(posted, [w](const Message& m) {
    if (m.window != w) {
      return false;
    }
    if (m.msg == messages::WM_DROPFILES) {
      state.drops.erase(m.p);
    }
    return true;
  });
}

}  // namespace

bool Destroy_window(Window* w) {
  if (!Alive(w) || !w->alive) {
    return false;
  }
  w->alive = false;
  if (state.capture == w) {
    Release_capture();
  }
  if (state.focus == w) {
    state.focus = nullptr;
  }
  state.modal.erase(std::remove(state.modal.begin(), state.modal.end(), w), state.modal.end());
  if (state.popup == w) {
    state.popup = nullptr;
  }
  w->proc(w, messages::WM_DESTROY, 0, 0);
  for (Window* child : std::vector<Window*>(w->children)) {
    Destroy_window(child);
  }
  w->proc(w, messages::WM_NCDESTROY, 0, 0);
  for (Destroy_listener listener : Destroy_listeners()) {
    listener(w);
  }
  if (w->parent && !Is_top(w)) {
    auto& siblings = w->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
  }
  // Owned top-level windows (dialogs) whose owner goes stay alive but lose it.
  for (auto& other : state.windows) {
    if (other->parent == w) {
      other->parent = nullptr;
    }
  }
  if (Is_top(w) && state.backend) {
    state.backend->Top_destroyed(w);
  }
  Forget(w);
  auto it = std::find_if(state.windows.begin(), state.windows.end(),
                         [w](const auto& owned) { return owned.get() == w; });
  if (it != state.windows.end()) {
    state.graveyard.push_back(std::move(*it));
    state.windows.erase(it);
  }
  return true;
}

bool Is_window(Window* w) {
  return Alive(w) && w->alive;
}

intptr_t Send_message(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (!Is_window(w)) {
    return 0;
  }
  return w->proc(w, msg, p, q);
}

bool Post_message(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  {
    std::lock_guard lock(post_mutex);
    if (!state.live.count(w)) {
      return false;
    }
    posted.push_back(Message{w, msg, p, q});
    // Under the lock: Shutdown takes the backend away under the same lock.
    if (Backend* b = state.backend.get()) {
      b->Wake();
    }
  }
  return true;
}

void Post_quit_message(int32_t exit_code) {
  quit_code = exit_code;
  quit_pending = true;
  std::lock_guard lock(post_mutex);
  if (Backend* b = state.backend.get()) {
    b->Wake();
  }
}

int32_t Get_message(Message& message) {
  for (;;) {
    Free_graveyard();
    switch (Next(message)) {
      case Step::MESSAGE:
        return 1;
      case Step::QUIT:
        return 0;
      case Step::NOTHING:
        state.backend->Wait(-1);
        break;
    }
  }
}

bool Peek_message(Message& message) {
  Free_graveyard();
  Step step = Next(message);
  if (step == Step::QUIT) {
    quit_pending = true;  // left for Get_message
    return false;
  }
  return step == Step::MESSAGE;
}

intptr_t Dispatch_message(const Message& message) {
  if (!message.window || !Is_window(message.window)) {
    return 0;
  }
  intptr_t result = message.window->proc(message.window, message.msg, message.p, message.q);
  if (message.msg == messages::WM_PAINT && Is_window(message.window)) {
    message.window->invalid = Rect{};  // a procedure that did not paint must not loop
  }
  return result;
}

intptr_t Default_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t) {
  switch (msg) {
    case messages::WM_CLOSE:
      Destroy_window(w);
      return 0;
    case messages::WM_DROPFILES:
      Take_drop(p);  // a window that takes no files lets them go
      return 0;
    case messages::WM_PAINT:
      if (Is_window(w)) {
        w->invalid = Rect{};
      }
      return 0;
    default:
      return 0;
  }
}

Rect Get_client_rect(Window* w) {
  return Is_window(w) ? Rect{0, 0, w->client_width, w->client_height} : Rect{};
}

Rect Get_window_rect(Window* w) {
  return Is_window(w) ? w->rect : Rect{};
}

bool Move_window(Window* w, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  if (!Is_window(w)) {
    return false;
  }
  Rect old_rect = w->rect;
  int32_t old_w = w->client_width, old_h = w->client_height;
  w->rect = Rect{x, y, x + std::max(0, width), y + std::max(0, height)};
  Set_client_size(w);
  if (Is_top(w)) {
    state.backend->Top_moved(w);
  } else if (repaint && w->parent && !(old_rect == w->rect)) {
    Invalidate(w->parent, &old_rect, false);
  }
  if (old_w != w->client_width || old_h != w->client_height) {
    Send_size(w);
  }
  if (repaint) {
    Invalidate(w);
  }
  return true;
}

Frame Frame_of(Window* w) {
  if (!Is_window(w) || !Is_top(w)) {
    return Frame{0, 0, 0, 0};
  }
  return state.backend->Frame_for(w->style);
}

void Set_min_size(Window* w, int32_t width, int32_t height) {
  if (Is_window(w) && Is_top(w) && state.backend) {
    state.backend->Top_min_size(w, width, height);
  }
}

Frame Frame_for_style(uint32_t style) {
  return state.backend ? state.backend->Frame_for(style) : Frame{0, 0, 0, 0};
}

void Show_window(Window* w, bool visible) {
  if (!Is_window(w) || w->visible == visible) {
    return;
  }
  w->visible = visible;
  Send_message(w, messages::WM_SHOWWINDOW, visible ? 1 : 0, 0);
  if (Is_top(w)) {
    state.backend->Top_shown(w, visible);
  } else if (w->parent) {
    Invalidate(w->parent, &w->rect, false);
  }
  if (visible) {
    Invalidate(w);
  }
}

bool Is_visible(Window* w) {
  return Is_window(w) && Really_visible(w);
}

void Enable_window(Window* w, bool enabled) {
  if (!Is_window(w) || w->enabled == enabled) {
    return;
  }
  w->enabled = enabled;
  if (!enabled && state.capture == w) {
    Release_capture();
  }
  Send_message(w, messages::WM_ENABLE, enabled ? 1 : 0, 0);
}

bool Is_window_enabled(Window* w) {
  return Is_window(w) && w->enabled;
}
Window* Get_parent(Window* w) {
  return Is_window(w) ? w->parent : nullptr;
}
Window* Get_top_level(Window* w) {
  return Is_window(w) ? Top_of(w) : nullptr;
}

void Set_window_text(Window* w, const std::string& text) {
  if (Is_window(w)) {
    w->title = text;
    if (Is_top(w)) {
      state.backend->Top_title(w);
    }
  }
}

bool Set_icon(Window* w, const std::string& ico_path) {
  Surface icon;
  if (!Is_window(w) || !Is_top(w) || !Read_icon(ico_path, icon)) {
    return false;
  }
  state.backend->Top_icon(w, icon);
  return true;
}

std::string Get_window_text(Window* w) {
  return Is_window(w) ? w->title : std::string();
}
void Set_user_data(Window* w, intptr_t data) {
  if (Is_window(w)) {
    w->user_data = data;
  }
}
intptr_t Get_user_data(Window* w) {
  return Is_window(w) ? w->user_data : 0;
}
uint32_t Get_style(Window* w) {
  return Is_window(w) ? w->style : 0;
}

const std::string& Class_name(Window* w) {
  static const std::string none;
  return Is_window(w) ? w->class_name : none;
}

void Set_id(Window* w, int32_t id) {
  if (Is_window(w)) {
    w->id = id;
  }
}
int32_t Get_id(Window* w) {
  return Is_window(w) ? w->id : 0;
}

Window* Get_child_by_id(Window* parent, int32_t id) {
  if (!Is_window(parent)) {
    return nullptr;
  }
  for (Window* child : parent->children) {
    if (child->id == id) {
      return child;
    }
  }
  return nullptr;
}

std::vector<Window*> Children(Window* w) {
  return Is_window(w) ? w->children : std::vector<Window*>{};
}

void Bring_to_top(Window* w) {
  if (!Is_window(w) || Is_top(w) || !w->parent) {
    return;
  }
  auto& siblings = w->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
  siblings.push_back(w);
  Invalidate(w);
}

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
  Window* previous = state.capture;
  state.capture = nullptr;
  if (previous) {
    Send_message(previous, messages::WM_CAPTURECHANGED, 0, 0);
  }
}

Window* Get_capture() {
  return state.capture;
}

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
  auto it = std::find(state.modal.rbegin(), state.modal.rend(), top);
  if (it != state.modal.rend()) {
    state.modal.erase(std::next(it).base());
  }
}

void Invalidate(Window* w, const Rect* rect, bool children) {
  if (!Is_window(w)) {
    return;
  }
  Rect client{0, 0, w->client_width, w->client_height};
  Rect area = rect ? Intersect(*rect, client) : client;
  if (area.Empty()) {
    return;
  }
  w->invalid = Union(w->invalid, area);
  if (children && !(w->style & WS_CLIPCHILDREN)) {
    for (Window* child : w->children) {
      Rect in_child = Intersect(area, child->rect);
      if (!in_child.Empty()) {
        in_child = Rect{in_child.left - child->rect.left, in_child.top - child->rect.top,
                        in_child.right - child->rect.left, in_child.bottom - child->rect.top};
        Invalidate(child, &in_child, true);
      }
    }
  }
  if (state.backend) {
    state.backend->Wake();
  }
}

void Update_window(Window* w) {
  if (!Is_window(w) || !Really_visible(w)) {
    return;
  }
  if (!w->invalid.Empty()) {
    Dispatch_message(Message{w, messages::WM_PAINT, 0, 0});
  }
  for (Window* child : std::vector<Window*>(w->children)) {
    Update_window(child);
  }
}

bool Is_invalid(Window* w) {
  return Is_window(w) && !w->invalid.Empty();
}

Paint_target Get_paint_target(Window* w) {
  Paint_target target;
  if (!Is_window(w)) {
    return target;
  }
  Window* top = Top_of(w);
  target.surface = top->surface.get();
  Origin_in_top(w, target.origin_x, target.origin_y);
  Rect clip{target.origin_x, target.origin_y, target.origin_x + w->client_width,
            target.origin_y + w->client_height};
  for (const Window* a = w; a && !Is_top(a); a = a->parent) {
    const Window* parent = a->parent;
    int32_t px = 0, py = 0;
    Origin_in_top(parent, px, py);
    clip = Intersect(clip, Rect{px, py, px + parent->client_width, py + parent->client_height});
    if (a->style & WS_CLIPSIBLINGS) {
      auto& siblings = parent->children;
      auto self = std::find(siblings.begin(), siblings.end(), a);
      for (auto it = self + 1; it < siblings.end(); ++it) {
        if ((*it)->visible) {
          const Rect& r = (*it)->rect;
          target.excluded.push_back(Rect{px + r.left, py + r.top, px + r.right, py + r.bottom});
        }
      }
    }
  }
  if (w->style & WS_CLIPCHILDREN) {
    for (const Window* child : w->children) {
      if (child->visible) {
        const Rect& r = child->rect;
        target.excluded.push_back(Rect{target.origin_x + r.left, target.origin_y + r.top,
                                       target.origin_x + r.right, target.origin_y + r.bottom});
      }
    }
  }
  target.clip = Intersect(clip, Rect{0, 0, target.surface->width, target.surface->height});
  target.invalid = Rect{0, 0, w->client_width, w->client_height};
  return target;
}

Paint_target Begin_paint(Window* w) {
  Paint_target target = Get_paint_target(w);
  if (Is_window(w)) {
    if (!w->invalid.Empty()) {
      target.invalid = w->invalid;
    }
    w->invalid = Rect{};
  }
  return target;
}

void End_paint(Window* w, const Paint_target& target) {
  if (Is_window(w) && target.surface) {
    state.backend->Present(Top_of(w), target.clip);
  }
}

void Present(Window* w, const Rect& surface_rect) {
  if (Is_window(w) && state.backend) {
    state.backend->Present(Top_of(w), surface_rect);
  }
}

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
  if (state.modal.empty() || !Is_button_down(raw.msg)) {
    return false;
  }
  Window* popup = state.modal.back();
  if (popup != state.popup) {
    return false;
  }
  if (raw.top == popup &&
      Rect{0, 0, popup->client_width, popup->client_height}.Contains(raw.x, raw.y)) {
    return false;
  }
  Post_message(popup, messages::WM_CLOSE);
  return true;
}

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

bool Resolve_key(const Raw_input& raw, Message& message) {
  Window* target = state.focus;
  if (!target) {
    target = !state.modal.empty() ? state.modal.back() : nullptr;
  }
  if (!target) {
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

bool Resolve(const Raw_input& raw, Message& message) {
  return raw.top ? Resolve_mouse(raw, message) : Resolve_key(raw, message);
}

}  // namespace

void Input_mouse(Window* top, uint32_t msg, int32_t x, int32_t y, uintptr_t keys) {
  if (Is_window(top)) {
    state.input.push_back(Raw_input{top, msg, x, y, keys, 0});
  }
}

void Input_key(uint32_t msg, uint32_t key, intptr_t flags) {
  state.input.push_back(Raw_input{nullptr, msg, 0, 0, key, flags});
}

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
  const uintptr_t drop = state.next_drop++;
  state.drops[drop] = std::move(paths);
  if (!Post_message(top, messages::WM_DROPFILES, drop)) {
    state.drops.erase(drop);
  }
}

std::vector<std::string> Take_drop(uintptr_t drop) {
  auto node = state.drops.extract(drop);
  return node.empty() ? std::vector<std::string>{} : std::move(node.mapped());
}

void Input_resize(Window* top, int32_t client_width, int32_t client_height) {
  if (!Is_window(top) || !Is_top(top)) {
    return;
  }
  Frame f = state.backend->Frame_for(top->style);
  Rect r = top->rect;
  Move_window(top, r.left, r.top, client_width + f.left + f.right, client_height + f.top + f.bottom,
              true);
}

bool Pump_until_idle() {
  Message message;
  for (;;) {
    Free_graveyard();
    Step step = Next(message);
    if (step == Step::NOTHING) {
      return true;
    }
    if (step == Step::QUIT) {
      quit_pending = true;
      return false;
    }
    Dispatch_message(message);
  }
}

std::vector<Window*> Top_level_windows() {
  std::vector<Window*> tops;
  for (auto& w : state.windows) {
    if (Is_top(w.get())) {
      tops.push_back(w.get());
    }
  }
  return tops;
}

Rect Screen_rect() {
  return state.backend ? state.backend->Screen() : Rect{0, 0, 1920, 1080};
}

}  // namespace window
