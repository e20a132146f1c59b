/*
 * Keeps the window tree, the message queue and the backend in one process-wide state and builds
 * the public window calls on it. Other threads touch only the posted deque, the live set and the
 * backend pointer, each under post_mutex; everything else belongs to the UI thread. Get_message,
 * Peek_message and Pump_until_idle all draw from Next, which tries in order posted messages,
 * backend events, raw input, a pending quit and last WM_PAINT. A destroyed window moves to a
 * graveyard and is freed at the start of the next queue call, so a procedure still running on it
 * keeps valid memory.
 */
#include "platform/window/window.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/system/system.h"
#include "platform/window/window_internal.h"

namespace window {

using namespace internal;

namespace internal {

// Never destroyed: a thread still running when the process ends (a capture
// thread posting a buffer) must find them intact, and no exit handler may wait
// for a lock that such a thread holds.
State& state = *new State;
// Guards posted and state.live, and is held wherever the backend pointer is swapped or used from a
// posting thread.
std::mutex& post_mutex = *new std::mutex;
std::deque<Message>& posted = *new std::deque<Message>;  // guarded by post_mutex

}  // namespace internal

namespace {

constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;

// Set by any thread; Next consumes it with exchange, so one request yields one WM_QUIT.
// Peek_message and Pump_until_idle set it again to leave the quit for Get_message.
std::atomic<bool> quit_pending{false};
std::atomic<int32_t> quit_code{0};

// The pointer is only looked up, never dereferenced, so a stale address answers false unless a new
// window has reused it.
bool Alive(const Window* w) {
  std::lock_guard lock(post_mutex);
  return w && state.live.count(w) != 0;
}

// Top-level client size is the outer rectangle minus the backend frame, floored at 0: 640 x 480
// with frame 1, 30, 1, 1 gives 638 x 449. The surface is resized, and so refilled, only when that
// size changes. Children have no frame and no surface.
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

void Free_graveyard() {
  state.graveyard.clear();
}

void Send_size(Window* w) {
  Send_message(w, messages::WM_SIZE, 0, messages::Make_point(w->client_width, w->client_height));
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
// Backend events are pumped only when nothing was posted; a true answer means they may have
// posted, so the deque is tried again. Raw input that Resolve rejects is discarded and the next
// item tried.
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
  // A quit comes out only once posted messages and input are used up, but before any painting.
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

// A second Init while a backend runs succeeds without change. When the SDL factory fails, it has
// filled *error, the backend stays null and false is returned.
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
  // Rescans from the front after each destruction, because Destroy_window changes state.windows
  // and also takes the children; it stops if only windows that are not top-level remain.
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
  // Starts at 0; the user_data argument reaches the procedure only as WM_CREATE's q.
  w->user_data = 0;
  if (style & WS_CHILD) {
    w->parent = parent;
    parent->children.push_back(w);
  } else {
    w->parent = parent;  // owner, for boxes and dialogs
    w->surface = std::make_unique<Surface>();
    Rect screen = state.backend->Screen();
    // A default width also forces the height: 640 x 480. Centred on a 1920 x 1080 screen, that
    // gives x = 640, y = 300.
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
    // Made live before WM_CREATE, so the procedure can already send and post to itself.
    std::lock_guard lock(post_mutex);
    state.live.insert(w);
  }
  Set_client_size(w);
  if (!(style & WS_CHILD)) {
    state.backend->Top_created(w);
  }
  // Answering -1 refuses creation: the half-built window still goes through full destruction
  // (WM_DESTROY, listeners) before nullptr is returned.
  if (Send_message(w, messages::WM_CREATE, 0, user_data) == -1) {
    Destroy_window(w);
    system_pkg::Set_last_error(ERROR_INVALID_WINDOW_HANDLE, "Window creation refused.");
    return nullptr;
  }
  Send_size(w);
  // The whole client area starts invalid, so the first WM_PAINT comes from the queue.
  w->invalid = Rect{0, 0, w->client_width, w->client_height};
  if (w->visible && !(style & WS_CHILD)) {
    state.backend->Top_shown(w, true);
  }
  return w;
}

static std::vector<Destroy_listener>& Destroy_listeners() {
  // Built on first use, which keeps its construction ordered before any Add_destroy_listener call.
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
  // Cleared first, so Is_window answers false during teardown and re-entrant Destroy_window calls
  // from handlers or listeners return at once. That is also why the procedure is called directly
  // below rather than through Send_message.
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
  // Iterates a copy, because each child's destruction removes it from w->children.
  for (Window* child : std::vector<Window*>(w->children)) {
    Destroy_window(child);
  }
  w->proc(w, messages::WM_NCDESTROY, 0, 0);
  for (Destroy_listener listener : Destroy_listeners()) {
    listener(w);
  }
  // Only a child sits in its parent's children; a top-level window's parent is an owner that holds
  // no entry for it.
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
    // Moved rather than freed: callers still on the stack with w (a procedure that destroyed its
    // own window on WM_CLOSE) keep valid memory until the next Free_graveyard.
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
    // The liveness check and the push share one lock, so Forget cannot run between them and leave
    // a message for a dead window.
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
  // The code is stored before the flag, so Next, which loads the code after consuming the flag,
  // sees this value.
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
        // Blocks until the backend has events or a Wake from a posting thread, then the loop frees
        // the graveyard and tries again.
        state.backend->Wait(-1);
        break;
    }
  }
}

bool Peek_message(Message& message) {
  Free_graveyard();
  Step step = Next(message);
  if (step == Step::QUIT) {
    // Next consumed the quit; raising the flag again lets a later Get_message return it.
    quit_pending = true;  // left for Get_message
    return false;
  }
  return step == Step::MESSAGE;
}

intptr_t Dispatch_message(const Message& message) {
  // WM_QUIT carries no window, and a window destroyed after its message was taken is skipped.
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
  // Negative sizes are clamped to 0 here; the client size then follows from Set_client_size.
  w->rect = Rect{x, y, x + std::max(0, width), y + std::max(0, height)};
  Set_client_size(w);
  if (Is_top(w)) {
    state.backend->Top_moved(w);
  } else if (repaint && w->parent && !(old_rect == w->rect)) {
    Invalidate(w->parent, &old_rect, false);
  }
  // WM_SIZE is sent only when the client size really changes, not on a pure move.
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
    // Hiding or showing a child invalidates the parent under it, since the child paints into the
    // parent's top-level surface.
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
  // A disabled window gives up the mouse capture, matching the rule that it takes no input.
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
  // Returns the first match in z-order, bottom first; ids are not checked for uniqueness.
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
  // The end of the list is the top of the z-order.
  siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
  siblings.push_back(w);
  Invalidate(w);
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
      // As in Peek_message, the quit is put back for the caller's Get_message.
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
  // Without a backend, answers a fixed 1920 x 1080 screen.
  return state.backend ? state.backend->Screen() : Rect{0, 0, 1920, 1080};
}

}  // namespace window
