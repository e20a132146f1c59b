// What the SDL backend needs of the X server beyond SDL: the display
// connection's descriptor, so that the UI thread can sleep on it beside its own
// wake-up descriptor (SDL's cross-thread wake-up sends an X event to a window
// that the UI thread may be destroying); an error handler that reports instead
// of ending the process from whatever thread met the error; and the window
// manager hints that give a dialog no close box and a fixed size.
// UI thread only, like every Xlib call of the program. Internal to the window
// system.
#pragma once

struct SDL_Window;

namespace window::sdl_x11 {

// Attaches to the X display behind an SDL window. False under other video
// drivers (then every other call does nothing).
bool Attach(SDL_Window* any_window);
void Detach();
// The display connection's descriptor, or -1 when not attached.
int Connection_fd();
// A dialog's window: typed as a dialog, with a frame with a title only (no
// close, minimise or maximise box, where the manager follows the hints); the
// window manager offers resizing only when resizable.
void Set_dialog_hints(SDL_Window* window, bool resizable);
// Returns once the X server has handled every request sent so far.
void Sync();
// X errors met since the process started (each is also told on stderr).
int Error_count();

}  // namespace window::sdl_x11
