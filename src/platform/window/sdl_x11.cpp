#include "platform/window/sdl_x11.h"

#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>

namespace window::sdl_x11 {

namespace {

Display* display = nullptr;
std::atomic<int> errors{0};  // the handler runs on whichever thread met the error

// Xlib's default handler ends the process with exit() on the thread that met
// the error; exit handlers then run beside threads that hold the program's
// locks. An asynchronous error (a request about a window the server has just
// destroyed) harms nothing: report it and go on.
int Report_error(Display* d, XErrorEvent* error) {
  char text[160] = "";
  XGetErrorText(d, error->error_code, text, sizeof text);
  std::fprintf(stderr, "vokar: X Error ignored: %s (request %d.%d, resource 0x%lx)\n", text,
               error->request_code, error->minor_code, error->resourceid);
  ++errors;
  return 0;
}

// The _MOTIF_WM_HINTS property: five 32-bit items, flags first.
constexpr unsigned long MWM_HINTS_FUNCTIONS = 1;
constexpr unsigned long MWM_HINTS_DECORATIONS = 2;
constexpr unsigned long MWM_FUNC_RESIZE = 2;
constexpr unsigned long MWM_FUNC_MOVE = 4;
constexpr unsigned long MWM_DECOR_BORDER = 2;
constexpr unsigned long MWM_DECOR_RESIZEH = 4;
constexpr unsigned long MWM_DECOR_TITLE = 8;

::Window X_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return 0;
  }
  return info.info.x11.window;
}

}  // namespace

bool Attach(SDL_Window* any_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!any_window || !SDL_GetWindowWMInfo(any_window, &info) || info.subsystem != SDL_SYSWM_X11) {
    display = nullptr;
    return false;
  }
  display = info.info.x11.display;
  XSetErrorHandler(Report_error);
  return true;
}

void Detach() {
  display = nullptr;
}

int Connection_fd() {
  return display ? ConnectionNumber(display) : -1;
}

void Set_dialog_hints(SDL_Window* window, bool resizable) {
  const ::Window x_window = display ? X_window(window) : 0;
  if (!x_window) {
    return;
  }
  long hints[5] = {};  // format 32 items are longs on the client side
  hints[0] = static_cast<long>(MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS);
  hints[1] = static_cast<long>(MWM_FUNC_MOVE | (resizable ? MWM_FUNC_RESIZE : 0));
  hints[2] =
      static_cast<long>(MWM_DECOR_BORDER | MWM_DECOR_TITLE | (resizable ? MWM_DECOR_RESIZEH : 0));
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, x_window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  // A dialog, not a normal window: managers that keep a close box whatever the
  // hints say still offer no minimise box (a minimised modal dialog would leave
  // the program unreachable where there is no task bar).
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  long dialog_type = static_cast<long>(XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False));
  XChangeProperty(display, x_window, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dialog_type), 1);
  XFlush(display);
}

int Error_count() {
  return errors.load();
}

void Sync() {
  if (display) {
    XSync(display, False);
  }
}

}  // namespace window::sdl_x11
