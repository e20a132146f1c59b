// The SDL backend: one SDL window per top-level window, whose surface is copied
// to the screen once per frame; SDL's mouse, keyboard and window events become
// the window system's input. Runs on the UI thread, except Wake, which only
// writes to an eventfd: no other thread ever reaches SDL's video or Xlib.
#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/text_codec.h"
#include "platform/window/backend.h"
#include "platform/window/sdl_x11.h"

namespace window {

namespace {

// Titles and box texts are 8-bit; SDL wants UTF-8.
using gdi::To_utf8;

// SDL key codes to the virtual keys the program knows. Letters and digits are
// their upper-case ASCII codes.
uint32_t Virtual_key(SDL_Keycode key) {
  struct Entry {
    SDL_Keycode sdl;
    uint32_t vk;
  };
  using namespace messages;
  static constexpr Entry table[] = {
      {SDLK_BACKSPACE, VK_BACK},
      {SDLK_TAB, VK_TAB},
      {SDLK_RETURN, VK_RETURN},
      {SDLK_KP_ENTER, VK_RETURN},
      {SDLK_LSHIFT, VK_SHIFT},
      {SDLK_RSHIFT, VK_SHIFT},
      {SDLK_LCTRL, VK_CONTROL},
      {SDLK_RCTRL, VK_CONTROL},
      {SDLK_LALT, VK_MENU},
      {SDLK_RALT, VK_MENU},
      {SDLK_PAUSE, VK_PAUSE},
      {SDLK_ESCAPE, VK_ESCAPE},
      {SDLK_SPACE, VK_SPACE},
      {SDLK_PAGEUP, VK_PRIOR},
      {SDLK_PAGEDOWN, VK_NEXT},
      {SDLK_END, VK_END},
      {SDLK_HOME, VK_HOME},
      {SDLK_LEFT, VK_LEFT},
      {SDLK_UP, VK_UP},
      {SDLK_RIGHT, VK_RIGHT},
      {SDLK_DOWN, VK_DOWN},
      {SDLK_INSERT, VK_INSERT},
      {SDLK_DELETE, VK_DELETE},
      {SDLK_KP_PLUS, VK_ADD},
      {SDLK_KP_MINUS, VK_SUBTRACT},
  };
  for (const Entry& e : table) {
    if (e.sdl == key)
      return e.vk;
  }
  // SDL numbers F1 to F12 in a row as well.
  if (key >= SDLK_F1 && key <= SDLK_F12)
    return VK_F1 + static_cast<uint32_t>(key - SDLK_F1);
  if (key >= SDLK_a && key <= SDLK_z)
    return static_cast<uint32_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9)
    return static_cast<uint32_t>(key);
  return 0;
}

// The modifiers held with a key, and its auto-repeat.
intptr_t Key_flags(const SDL_KeyboardEvent& key) {
  const uint16_t mods = key.keysym.mod;
  intptr_t flags = 0;
  if (mods & KMOD_SHIFT)
    flags |= messages::KEY_SHIFT;
  if (mods & KMOD_CTRL)
    flags |= messages::KEY_CONTROL;
  if (mods & KMOD_ALT)
    flags |= messages::KEY_ALT;
  if (key.repeat)
    flags |= messages::KEY_REPEAT;
  return flags;
}

uintptr_t Mouse_keys() {
  const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
  const SDL_Keymod mods = SDL_GetModState();
  uintptr_t keys = 0;
  if (buttons & SDL_BUTTON_LMASK)
    keys |= messages::MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK)
    keys |= messages::MK_RBUTTON;
  if (mods & KMOD_SHIFT)
    keys |= messages::MK_SHIFT;
  if (mods & KMOD_CTRL)
    keys |= messages::MK_CONTROL;
  return keys;
}

class Sdl_backend : public Backend {
 public:
  bool Start(std::string* error) {
    // The program handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The program draws with its own rasteriser: a plain framebuffer is all it
    // needs. An accelerated one makes SDL recreate each window as an OpenGL
    // window when first drawn (mapped again above its dialogs) and, without a
    // GPU, costs a software OpenGL stack. The environment still overrides it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A press that activates a window is a press like any other: with
    // click-to-focus window managers SDL would otherwise drop every press that
    // comes within a few milliseconds of the focus (the first click on the
    // main window, a click queued while a dialog closed).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) {
      if (error) {
        *error = "cannot create the wake-up descriptor";
      }
      return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      if (error) {
        *error = std::string("cannot open a display: ") + SDL_GetError();
      }
      Quit_if_unused();
      return false;
    }
    started_ = true;
    // Files dragged from a file manager onto a window (on by default; said here
    // because the program relies on it).
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // Without a display SDL falls back to drivers that show nothing; the program
    // must then say that no display is available, unless they were asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy") &&
        !(wanted && std::string(wanted) == driver)) {
      if (error) {
        *error = "cannot open a display (DISPLAY and WAYLAND_DISPLAY name none)";
      }
      return false;
    }
    Probe_frame();
    return true;
  }
  ~Sdl_backend() override {
    for (auto& [top, win] : windows_)
      SDL_DestroyWindow(win.sdl);
    windows_.clear();
    sdl_x11::Detach();
    if (wake_fd_ >= 0) {
      close(wake_fd_);
    }
    if (started_) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    Quit_if_unused();
  }

  Backend_kind Kind() const override { return Backend_kind::SDL; }

  void Top_created(Window* top) override {
    const uint32_t style = Get_style(top);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!(style & WS_CAPTION)) {
      flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALWAYS_ON_TOP;
      if (style & WS_POPUP)
        flags |= SDL_WINDOW_POPUP_MENU;
    }
    if (style & WS_THICKFRAME)
      flags |= SDL_WINDOW_RESIZABLE;
    const Rect outer = Get_window_rect(top);
    const Frame f = Frame_for(style);
    const Rect client = Get_client_rect(top);
    SDL_Window* sdl = SDL_CreateWindow(To_utf8(Get_window_text(top)).c_str(), outer.left + f.left,
                                       outer.top + f.top, std::max(1, client.Width()),
                                       std::max(1, client.Height()), flags);
    if (!sdl)
      return;
    windows_[top] = Top{sdl, {}, Get_parent(top)};
    by_id_[SDL_GetWindowID(sdl)] = top;
    // Dialogs stay above the window that owns them.
    if (Top* owner = Find(Get_parent(top)); owner && (style & WS_CAPTION)) {
      SDL_SetWindowModalFor(sdl, owner->sdl);
    }
    if ((style & WS_CAPTION) && !(style & WS_SYSMENU)) {
      sdl_x11::Set_dialog_hints(sdl, (style & WS_THICKFRAME) != 0);
    }
  }

  void Top_destroyed(Window* top) override {
    auto it = windows_.find(top);
    if (it == windows_.end())
      return;
    const bool had_keyboard = SDL_GetKeyboardFocus() == it->second.sdl;
    Window* owner_window = it->second.owner;
    by_id_.erase(SDL_GetWindowID(it->second.sdl));
    SDL_DestroyWindow(it->second.sdl);
    windows_.erase(it);
    // The keyboard goes back to the owner (a dialog after its drop-down list,
    // the main window after a dialog), not to whatever the system picks.
    if (Top* owner = Find(owner_window); owner && had_keyboard) {
      SDL_RaiseWindow(owner->sdl);
    }
  }

  void Top_moved(Window* top) override {
    Top* t = Find(top);
    if (!t || from_os_)
      return;
    const Rect outer = Get_window_rect(top);
    const Frame f = Frame_for(Get_style(top));
    const Rect client = Get_client_rect(top);
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(t->sdl, &w, &h);
    SDL_GetWindowPosition(t->sdl, &x, &y);
    if (w != client.Width() || h != client.Height()) {
      SDL_SetWindowSize(t->sdl, std::max(1, client.Width()), std::max(1, client.Height()));
    }
    if (x != outer.left + f.left || y != outer.top + f.top) {
      SDL_SetWindowPosition(t->sdl, outer.left + f.left, outer.top + f.top);
    }
    t->dirty = Rect{0, 0, client.Width(), client.Height()};
  }

  void Top_shown(Window* top, bool visible) override {
    Top* t = Find(top);
    if (!t)
      return;
    if (visible) {
      SDL_ShowWindow(t->sdl);
      // A window shown by the program answers the user's last action: it comes
      // on top with the keyboard (a dialog above its owner, never behind).
      SDL_RaiseWindow(t->sdl);
      const Rect client = Get_client_rect(top);
      t->dirty = Rect{0, 0, client.Width(), client.Height()};
      Measure_frame(t->sdl, Get_style(top));
      Apply_min_size(top, *t);
    } else {
      SDL_HideWindow(t->sdl);
    }
  }

  void Top_title(Window* top) override {
    if (Top* t = Find(top))
      SDL_SetWindowTitle(t->sdl, To_utf8(Get_window_text(top)).c_str());
  }

  void Top_icon(Window* top, const Surface& icon) override {
    Top* t = Find(top);
    if (!t) {
      return;
    }
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(icon.pixels.data()), icon.width, icon.height, 32, icon.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (picture) {
      SDL_SetWindowIcon(t->sdl, picture);
      SDL_FreeSurface(picture);
    }
  }

  void Top_min_size(Window* top, int32_t width, int32_t height) override {
    if (Top* t = Find(top)) {
      t->min_width = width;
      t->min_height = height;
      Apply_min_size(top, *t);
    }
  }

  void Present(Window* top, const Rect& rect) override {
    Top* t = Find(top);
    if (!t || rect.Empty())
      return;
    t->dirty = t->dirty.Empty() ? rect : Union(t->dirty, rect);
  }

  Frame Frame_for(uint32_t style) const override {
    return (style & WS_CAPTION) ? frame_ : Frame{0, 0, 0, 0};
  }

  Rect Screen() const override {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0) {
      return Rect{0, 0, 1920, 1080};
    }
    return Rect{r.x, r.y, r.x + r.w, r.y + r.h};
  }

  bool Pump_events() override {
    bool any = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      any = true;
      Handle(e);
    }
    Flush();
    return any;
  }

  // Sleeps on the X connection and the wake-up descriptor together. Events
  // that SDL's own threads queue (audio devices coming and going) wake nobody:
  // the sleep is cut into slices so that they are seen within a slice.
  void Wait(int32_t timeout_ms) override {
    Flush();
    SDL_PumpEvents();  // also empties Xlib's queue: the descriptor tells the rest
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
      return;
    }
    const int x_fd = sdl_x11::Connection_fd();
    const int32_t slice = x_fd >= 0 ? SLICE_MS : POLL_SLICE_MS;
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {x_fd, POLLIN, 0}};
    poll(fds, x_fd >= 0 ? 2 : 1, timeout_ms < 0 ? slice : std::min(timeout_ms, slice));
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
  }

  // Any thread, under the window system's post lock.
  void Wake() override {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
  }

  int32_t Message_box(Window* owner, const std::string& caption, const std::string& text,
                      Box_kind kind, bool yes_no) override {
    Repaint_uncovered();
    const std::string title = To_utf8(caption);
    // Message texts break lines with LF CR; SDL shows the CR as a glyph.
    std::string message;
    for (char c : To_utf8(text)) {
      if (c != '\r')
        message.push_back(c);
    }
    SDL_MessageBoxButtonData ok{
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ID_OK,
        "OK"};
    SDL_MessageBoxButtonData yes_no_buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ID_NO, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ID_YES, "Yes"}};
    SDL_MessageBoxData data{};
    data.flags = kind == Box_kind::WARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    Top* t = Find(Get_top_level(owner));
    data.window = t ? t->sdl : nullptr;
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = yes_no ? 2 : 1;
    data.buttons = yes_no ? yes_no_buttons : &ok;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
      return -1;  // never shown: the caller shows its own box
    }
    if (pressed < 0) {
      return yes_no ? ID_NO : ID_OK;  // closed by the window manager
    }
    return pressed;
  }

 private:
  struct Top {
    SDL_Window* sdl = nullptr;
    Rect dirty;
    Window* owner = nullptr;                // compared only, never used once gone
    int32_t min_width = 0, min_height = 0;  // outer size; 0 = none
  };

  // The longest sleep without a look at SDL's queue (ms); without an X
  // connection to sleep on, the queue is looked at more often.
  static constexpr int32_t SLICE_MS = 250;
  static constexpr int32_t POLL_SLICE_MS = 10;

  // The window manager keeps the window at least this large (client size).
  void Apply_min_size(Window* top, const Top& t) {
    if (t.min_width <= 0 && t.min_height <= 0) {
      return;
    }
    const Frame f = Frame_for(Get_style(top));
    SDL_SetWindowMinimumSize(t.sdl, std::max(1, t.min_width - f.left - f.right),
                             std::max(1, t.min_height - f.top - f.bottom));
  }

  // Before a box whose loop is SDL's: what a window just destroyed (a dialog)
  // uncovered is drawn again from the surfaces, or it stays on screen under the
  // box until the box goes.
  void Repaint_uncovered() {
    sdl_x11::Sync();
    SDL_PumpEvents();
    for (auto& [top, t] : windows_) {
      const Rect client = Get_client_rect(top);
      t.dirty = Rect{0, 0, client.Width(), client.Height()};
    }
    Flush();
    sdl_x11::Sync();
  }

  // SDL keeps global state (its D-Bus connection, loaded video libraries) until
  // SDL_Quit; when no other part of the program uses SDL any more (audio), let
  // it all go.
  static void Quit_if_unused() {
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
      SDL_Quit();
    }
  }

  Top* Find(Window* top) {
    auto it = windows_.find(top);
    return it == windows_.end() ? nullptr : &it->second;
  }

  Window* From_id(uint32_t id) {
    auto it = by_id_.find(id);
    return it == by_id_.end() || !Is_window(it->second) ? nullptr : it->second;
  }

  // The window manager's frame: measured on a hidden window at start, and again
  // on every captioned window when it first shows (some managers tell only then).
  void Probe_frame() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (probe) {
      Measure_frame(probe, WS_CAPTION);
      sdl_x11::Attach(probe);  // the display outlives the window
      SDL_DestroyWindow(probe);
    }
  }
  void Measure_frame(SDL_Window* sdl, uint32_t style) {
    if (!(style & WS_CAPTION))
      return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) == 0) {
      frame_ = Frame{left, top, right, bottom};
    }
  }

  // Copies each changed top-level surface to its SDL window: one copy per frame.
  void Flush() {
    for (auto& [top, t] : windows_) {
      if (t.dirty.Empty() || !Is_visible(top))
        continue;
      Surface* surface = Top_surface(top);
      SDL_Surface* screen = SDL_GetWindowSurface(t.sdl);
      if (!surface || !screen)
        continue;
      const Rect r = Intersect(t.dirty, Intersect(Rect{0, 0, surface->width, surface->height},
                                                  Rect{0, 0, screen->w, screen->h}));
      t.dirty = Rect{};
      if (r.Empty())
        continue;
      SDL_LockSurface(screen);
      auto* base = static_cast<uint8_t*>(screen->pixels);
      SDL_ConvertPixels(r.Width(), r.Height(), SDL_PIXELFORMAT_ARGB8888,
                        surface->Row(r.top) + r.left, surface->width * 4, screen->format->format,
                        base + static_cast<ptrdiff_t>(r.top) * screen->pitch +
                            r.left * screen->format->BytesPerPixel,
                        screen->pitch);
      SDL_UnlockSurface(screen);
      const SDL_Rect area{r.left, r.top, r.Width(), r.Height()};
      SDL_UpdateWindowSurfaceRects(t.sdl, &area, 1);
    }
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_MOUSEMOTION:
        if (Window* top = From_id(e.motion.windowID)) {
          Input_mouse(top, messages::WM_MOUSEMOVE, e.motion.x, e.motion.y, Mouse_keys());
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (Window* top = From_id(e.button.windowID)) {
          const bool down = e.type == SDL_MOUSEBUTTONDOWN;
          uint32_t msg = 0;
          if (e.button.button == SDL_BUTTON_LEFT) {
            msg = down ? messages::WM_LBUTTONDOWN : messages::WM_LBUTTONUP;
          } else if (e.button.button == SDL_BUTTON_RIGHT) {
            msg = down ? messages::WM_RBUTTONDOWN : messages::WM_RBUTTONUP;
          }
          if (msg)
            Input_mouse(top, msg, e.button.x, e.button.y, Mouse_keys());
        }
        break;
      case SDL_MOUSEWHEEL:
        if (Window* top = From_id(e.wheel.windowID)) {
          int x = 0, y = 0;
          SDL_GetMouseState(&x, &y);
          const auto delta = static_cast<uint16_t>(static_cast<int16_t>(e.wheel.y * 120));
          Input_mouse(top, messages::WM_MOUSEWHEEL, x, y,
                      Mouse_keys() | (static_cast<uintptr_t>(delta) << 16));
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (const uint32_t vk = Virtual_key(e.key.keysym.sym)) {
          Input_key(e.type == SDL_KEYDOWN ? messages::WM_KEYDOWN : messages::WM_KEYUP, vk,
                    Key_flags(e.key));
        }
        break;
      case SDL_TEXTINPUT: {
        // One WM_CHAR per code point, read as every text of the program is.
        static std::u32string code_points;  // UI thread; kept to reuse its room
        gdi::Decode_text(e.text.text, &code_points);
        for (const char32_t cp : code_points) {
          Input_key(messages::WM_CHAR, cp);
        }
        break;
      }
      case SDL_WINDOWEVENT:
        Window_event(e.window);
        break;
      case SDL_DROPBEGIN:
      case SDL_DROPFILE:
      case SDL_DROPTEXT:
      case SDL_DROPCOMPLETE:
        Drop_event(e.drop);
        break;
      default:
        break;
    }
  }

  // One gesture that drops several files comes as BEGIN, one FILE per file and
  // COMPLETE: the window gets them as one drop. Texts (a selection dragged from
  // an editor) are no files and are let go.
  void Drop_event(const SDL_DropEvent& e) {
    if (e.type == SDL_DROPFILE && e.file) {
      dropped_.emplace_back(e.file);
    }
    if (e.file) {
      SDL_free(e.file);
    }
    if (e.type == SDL_DROPCOMPLETE) {
      if (Window* top = From_id(e.windowID)) {
        Input_drop(top, std::move(dropped_));
      }
      dropped_.clear();
    } else if (e.type == SDL_DROPBEGIN) {
      dropped_.clear();
    }
  }

  void Window_event(const SDL_WindowEvent& e) {
    Window* top = From_id(e.windowID);
    Top* t = top ? Find(top) : nullptr;
    if (!t)
      return;
    switch (e.event) {
      case SDL_WINDOWEVENT_CLOSE:
        Input_close(top);
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const Rect client = Get_client_rect(top);
        if (e.data1 != client.Width() || e.data2 != client.Height()) {
          from_os_ = true;
          Input_resize(top, e.data1, e.data2);
          from_os_ = false;
        }
        // The procedure may have answered with another size (a window that
        // grows back to its minimum): the screen follows it.
        if (Is_window(top)) {
          const Rect now = Get_client_rect(top);
          if (now.Width() != e.data1 || now.Height() != e.data2) {
            SDL_SetWindowSize(t->sdl, std::max(1, now.Width()), std::max(1, now.Height()));
          }
          t->dirty = Rect{0, 0, now.Width(), now.Height()};
        }
        break;
      }
      case SDL_WINDOWEVENT_LEAVE:
        // Whatever the pointer lit (a hovered button holds the capture) goes
        // dark, as on a move away; a drag in progress keeps its button.
        if (SDL_GetMouseState(nullptr, nullptr) == 0 && Get_capture()) {
          Input_mouse(top, messages::WM_MOUSEMOVE, -1, -1, Mouse_keys());
        }
        break;
      case SDL_WINDOWEVENT_MOVED: {
        const Frame f = Frame_for(Get_style(top));
        const Rect outer = Get_window_rect(top);
        const int32_t x = e.data1 - f.left, y = e.data2 - f.top;
        if (x != outer.left || y != outer.top) {
          from_os_ = true;
          Move_window(top, x, y, outer.Width(), outer.Height(), false);
          from_os_ = false;
        }
        break;
      }
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN: {
        const Rect client = Get_client_rect(top);
        t->dirty = Rect{0, 0, client.Width(), client.Height()};
        break;
      }
      default:
        break;
    }
  }

  std::unordered_map<Window*, Top> windows_;
  std::unordered_map<uint32_t, Window*> by_id_;
  std::vector<std::string> dropped_;  // files of the drop in progress
  Frame frame_{0, 0, 0, 0};
  int wake_fd_ = -1;
  bool from_os_ = false;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<Backend> Make_sdl_backend(std::string* error) {
  auto backend = std::make_unique<Sdl_backend>();
  if (!backend->Start(error))
    return nullptr;
  return backend;
}

}  // namespace window
