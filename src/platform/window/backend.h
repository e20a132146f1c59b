// What a window-system backend provides to the core. Internal to platform/: the
// program never sees a backend. One backend is active per process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace window {

enum class Box_kind { WARNING, INFORMATION, QUESTION };
// Answers of a message box.
inline constexpr int32_t ID_OK = 1;
inline constexpr int32_t ID_CANCEL = 2;
inline constexpr int32_t ID_YES = 6;
inline constexpr int32_t ID_NO = 7;

// What a modal loop (a running dialog) does when its queue is empty.
enum class Modal_idle {
  WAIT,    // waits for the next message as usual
  FED,     // the backend queued input of its own (a scripted answer): look again
  NOBODY,  // nothing can ever arrive: the loop must end itself as a user would
};

// A file chooser about to open, as a scripted backend journals it.
struct Chooser_opening {
  bool save = false;
  std::string title;
  std::string folder;                      // the folder it starts in
  const std::vector<std::string>& recent;  // files offered as recent
};
enum class Chooser_script {
  SHOW,    // the user chooses
  CANCEL,  // nobody can answer: cancelled
  ANSWER,  // answered: a file name, or a command to run once the chooser shows
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Backend_kind Kind() const = 0;
  // A top-level window came to life / changed / went away.
  virtual void Top_created(Window* top) = 0;
  virtual void Top_destroyed(Window* top) = 0;
  virtual void Top_moved(Window* top) = 0;  // outer rect or client size changed
  virtual void Top_shown(Window* top, bool visible) = 0;
  virtual void Top_title(Window* top) = 0;
  // The window manager's icon for a top-level window (no-op where there is none).
  virtual void Top_icon(Window*, const Surface&) {}
  // The smallest outer size the user may give a top-level window (no-op where
  // nobody but the program sizes windows).
  virtual void Top_min_size(Window*, int32_t /*width*/, int32_t /*height*/) {}
  // Part of the top-level surface changed (surface coordinates).
  virtual void Present(Window* top, const Rect& rect) = 0;
  // Frame around a top-level window with these styles.
  virtual Frame Frame_for(uint32_t style) const = 0;
  virtual Rect Screen() const = 0;
  // Translates waiting OS events into input calls; true when any was handled.
  virtual bool Pump_events() = 0;
  // Blocks until an OS event arrives, Wake is called, or timeout_ms passes.
  virtual void Wait(int32_t timeout_ms) = 0;
  // Any thread: ends a Wait early.
  virtual void Wake() = 0;
  // A modal message box owned by owner (may be nullptr). Returns the ID_ answer,
  // or -1 when no box could be shown.
  virtual int32_t Message_box(Window* owner, const std::string& caption, const std::string& text,
                              Box_kind kind, bool yes_no) = 0;
  // A modal loop found its queue empty; a backend that a script drives feeds it
  // here. On a desktop the user answers: wait.
  virtual Modal_idle Idle_in_modal_loop() { return Modal_idle::WAIT; }
  // A file chooser is about to open: a backend that a script drives journals it
  // and answers in the user's place (*answer).
  virtual Chooser_script Script_file_chooser(const Chooser_opening&, std::string* /*answer*/) {
    return Chooser_script::SHOW;
  }
  // Runs a scripted command line as user input (nothing where none is scripted).
  virtual void Run_script(const std::string& /*line*/) {}
};

// The active backend (nullptr before Init).
Backend* Active_backend();

// Backend factories. The SDL one returns nullptr with *error set when no display
// can be opened.
std::unique_ptr<Backend> Make_headless_backend();
std::unique_ptr<Backend> Make_sdl_backend(std::string* error);

// Surface of a top-level window (nullptr for children).
Surface* Top_surface(Window* top);

}  // namespace window
