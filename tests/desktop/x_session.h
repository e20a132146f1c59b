// A private X display for whole-program tests on the real desktop: an Xvfb
// server on a free display number, guarded by its own authorization cookie, with
// the openbox window manager on it, and this process's own connection to it for
// looking at windows and pixels and for sending input through XTEST.
//
// Xlib stays out of this header (its macros clash with ordinary names); X
// identifiers travel as Xid. Coordinates are pixels of the root window unless
// a name says otherwise.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_harness.h"
#include "testlib/child_process.h"

namespace desktop {

using Xid = unsigned long;

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  int Centre_x() const { return x + width / 2; }
  int Centre_y() const { return y + height / 2; }
  bool operator==(const Area&) const = default;
};

// A mapped window at the top of the hierarchy: a client the window manager
// framed, or an override-redirect window (a drop-down list) that it did not.
struct Top_window {
  Xid client = 0;  // the program's own window
  Xid frame = 0;   // its ancestor just under the root (the client itself when unframed)
  std::string title;
  Area area;  // the client area on the root
  bool override_redirect = false;
  long pid = 0;  // _NET_WM_PID, 0 when the window does not say
};

// Starts a child process that dies with this one (SIGTERM when the test process
// goes, however it goes). stdout and stderr go to output (appended) unless it is
// empty; keep_fd, when >= 0, stays open in the child. Throws when fork fails.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& folder, const std::string& output, int keep_fd = -1);
using testlib::Current_environment;
// SIGTERM, then SIGKILL when the process has not ended after grace_ms; reaps it.
void Stop_process(pid_t pid, int grace_ms = 5000);

class X_session {
 public:
  // The session of this test process, started at the first call and stopped
  // when the process ends. nullptr, with the reason in *why, when no X server
  // can be started here; a window manager that does not come up throws.
  static X_session* Get(std::string* why);
  ~X_session();
  X_session(const X_session&) = delete;
  X_session& operator=(const X_session&) = delete;

  const std::string& Display_name() const { return display_name_; }  // ":N"
  // The cookie file a client of this display needs (XAUTHORITY).
  const std::string& Authority_file() const { return client_authority_; }
  // What a program started on this display needs in its environment.
  void Add_environment(std::map<std::string, std::string>& env) const;
  int Screen_width() const;
  int Screen_height() const;

  // Mapped top-level windows, bottom to top of the stacking order.
  std::vector<Top_window> Windows();
  // The topmost mapped window with this title; with pid, only that process's.
  std::optional<Top_window> Find(const std::string& title, long pid = 0);
  // The mapped override-redirect windows of a process (its drop-down lists).
  std::vector<Top_window> Popups(long pid);
  // Where a client is now, or nothing when it is gone.
  std::optional<Top_window> Describe(Xid client);
  // _NET_ACTIVE_WINDOW of the root (0 when unset).
  Xid Active_window();
  // The window that has the keyboard focus.
  Xid Input_focus();
  // Whether window lies inside ancestor (or is it).
  bool Is_inside(Xid window, Xid ancestor);
  // _NET_CLIENT_LIST_STACKING: managed clients, bottom to top.
  std::vector<Xid> Client_stacking();
  // The _NET_WM_ALLOWED_ACTIONS of a client, as atom names.
  std::vector<std::string> Allowed_actions(Xid client);
  // _NET_FRAME_EXTENTS: left, right, top, bottom.
  std::vector<long> Frame_extents(Xid client);

  // Pixels of the screen as the X server shows them (0xRRGGBB in app::Image,
  // read with app::Image::At).
  app::Image Grab(const Area& area);
  // Writes a part of the screen as a PNG file.
  bool Save_png(const Area& area, const std::string& path);

  // Real input through XTEST, in root coordinates; each call returns once the
  // server has taken it.
  void Move(int x, int y);
  void Click(int x, int y);
  void Key(const std::string& keysym_name);  // "Escape", "Return", "Tab", ...

  // A plain window of this test process, managed like any program's (another
  // application that takes the focus away).
  Xid Create_window(const std::string& title, const Area& area);
  void Destroy_window(Xid window);

  // Requests to the window manager as a pager or task bar sends them.
  void Activate(Xid client);
  void Close(Xid client);
  // Asks for a new client size as a program or a user dragging would; the
  // window manager decides what it grants.
  void Resize(Xid client, int width, int height);

 private:
  X_session() = default;
  bool Start(std::string* why);
  struct Connection;
  std::unique_ptr<Connection> x_;
  std::string folder_;
  std::string display_name_;
  std::string client_authority_;
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
};

}  // namespace desktop
