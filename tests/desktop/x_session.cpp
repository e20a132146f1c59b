/*
 * Starts and drives a private X desktop for whole-program tests. X_session::Get makes one session
 * per process: Start runs Xvfb with a fresh cookie and reads its display number from a pipe,
 * connects this process through Xlib, then starts openbox and waits until it has taken the
 * display. All later queries, screen grabs, XTEST input and window-manager requests go through the
 * one Connection, which caches atoms and reads window properties. Spawn and Stop_process start and
 * end the helper processes, and the destructor undoes Start in reverse order.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "testlib/child_process.h"
#include "testlib/temp_dir.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// Width x height x depth of screen 0; Grab relies on the depth-24 TrueColor visual this asks for.
constexpr const char* SCREEN_GEOMETRY = "1280x1024x24";
// How long Start waits for Xvfb to report its display number before it stops the server and gives
// up.
constexpr int SERVER_START_MS = 30000;
constexpr int WINDOW_MANAGER_START_MS = 30000;
// The same byte count sizes the cookie read from /dev/urandom, both authority entries and
// XSetAuthorization.
constexpr int COOKIE_BYTES = 16;  // MIT-MAGIC-COOKIE-1 is 128 bits

using testlib::Find_program;

// One entry of an Xauthority file (the layout libXau reads): family, address,
// display number and protocol name as 16-bit big-endian counted strings, then
// the cookie. FamilyWild matches a connection from any host.
std::string Authority_entry(const std::string& number, const std::string& cookie) {
  // Two-byte big-endian length, then the bytes: "MIT-MAGIC-COOKIE-1" has 18 characters, so it is
  // written as 0x00 0x12 followed by the name.
  auto counted = [](const std::string& s) {
    std::string out;
    out += static_cast<char>((s.size() >> 8) & 0xFF);
    out += static_cast<char>(s.size() & 0xFF);
    return out + s;
  };
  std::string entry = "\xFF\xFF";
  entry += counted("") + counted(number) + counted("MIT-MAGIC-COOKIE-1") + counted(cookie);
  return entry;
}

// Keeps only the end of a log, so error messages stay short but still show what the process
// printed last before it failed.
std::string Tail(const std::string& path, size_t bytes = 2000) {
  std::string text = testlib::Read_file(path);
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

// Races are normal here: a window may vanish between listing it and asking
// about it. Errors of this connection are counted, never fatal.
int x_errors = 0;
// Set as this connection's Xlib error handler in Start; errors are counted instead of ending the
// process.
int Ignore_x_error(Display*, XErrorEvent*) {
  ++x_errors;
  return 0;
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& folder, const std::string& output, int keep_fd) {
  // The name is resolved to a path before fork, because execve does not search PATH.
  const std::string program = Find_program(argv.at(0));
  if (program.empty()) {
    throw std::runtime_error(argv[0] + " not found");
  }
  // Everything the child needs is made before fork: after it only
  // async-signal-safe calls are allowed.
  testlib::Env_block envp(env);
  // execve needs mutable char pointers; argp points into this local copy, which lives until the
  // child has called exec.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& arg : args) {
    argp.push_back(arg.data());
  }
  argp.push_back(nullptr);
  int out = -1;
  if (!output.empty()) {
    // O_CLOEXEC only covers this descriptor; the dup2 copies on 1 and 2 do not carry the flag, so
    // they survive exec while this one is closed.
    out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  // Taken before fork so the child can tell whether its parent already died before
  // PR_SET_PDEATHSIG was armed.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
      _exit(127);  // the test process ended before the signal was armed
    }
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    // The test's own descriptors (its X connection among them) are not the
    // child's business.
    if (keep_fd > 3) {
      // Closes the range below keep_fd, then everything above it. With keep_fd 5 that is 3..4 and
      // 6 upward; with the default -1 this first call is skipped and the next closes every
      // descriptor from 3.
      syscall(SYS_close_range, 3u, static_cast<unsigned>(keep_fd - 1), 0u);
    }
    syscall(SYS_close_range, static_cast<unsigned>(std::max(keep_fd + 1, 3)), ~0u, 0u);
    // A failed chdir ends the child with 127, the same status as a failed exec.
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
      _exit(127);
    }
    execve(program.c_str(), argp.data(), envp.Data());
    _exit(127);
  }
  // The child holds its own copy on 1 and 2, so the parent drops this one.
  if (out >= 0) {
    close(out);
  }
  return pid;
}

// Polls every 10 ms after SIGTERM. waitpid returns nonzero once the child is reaped, or on error,
// and either ends the wait.
void Stop_process(pid_t pid, int grace_ms) {
  if (pid <= 0) {
    return;
  }
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Shared by every X_session call: the display, its root window and a cache of interned atoms.
struct X_session::Connection {
  Display* display = nullptr;
  ::Window root = 0;
  std::map<std::string, Atom> atoms;

  // Interns with only_if_exists False, so an atom the server does not know yet is created rather
  // than returned as None.
  Atom Intern(const std::string& name) {
    auto it = atoms.find(name);
    if (it != atoms.end()) {
      return it->second;
    }
    const Atom atom = XInternAtom(display, name.c_str(), False);
    atoms[name] = atom;
    return atom;
  }

  // A property as raw items: bytes for format 8, longs for format 32.
  bool Property(::Window w, const std::string& name, Atom type, std::string* bytes,
                std::vector<long>* longs) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so up to 256 KiB is read; returns false when the request
    // fails or no data comes back.
    if (XGetWindowProperty(display, w, Intern(name), 0, 1 << 16, False, type, &actual, &format,
                           &count, &after, &data) != Success ||
        !data) {
      return false;
    }
    if (format == 8 && bytes) {
      bytes->assign(reinterpret_cast<const char*>(data), count);
    } else if (format == 32 && longs) {
      // Xlib hands format-32 items over as C longs, which is why they are read as long whatever
      // their width on the wire.
      const long* items = reinterpret_cast<const long*>(data);
      longs->assign(items, items + count);
    }
    XFree(data);
    return true;
  }
  std::vector<long> Longs(::Window w, const std::string& name) {
    std::vector<long> longs;
    Property(w, name, AnyPropertyType, nullptr, &longs);
    return longs;
  }
  // Prefers the UTF-8 _NET_WM_NAME, and falls back to the legacy WM_NAME when that is missing or
  // empty.
  std::string Title(::Window w) {
    std::string title;
    if (Property(w, "_NET_WM_NAME", Intern("UTF8_STRING"), &title, nullptr) && !title.empty()) {
      return title;
    }
    Property(w, "WM_NAME", AnyPropertyType, &title, nullptr);
    return title;
  }
  // XQueryTree lists children bottom to top; the parent is written only when the query succeeds,
  // so a vanished window leaves it at 0.
  std::vector<::Window> Children(::Window w, ::Window* parent = nullptr) {
    ::Window root_return = 0, parent_return = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::vector<::Window> list;
    if (XQueryTree(display, w, &root_return, &parent_return, &children, &count)) {
      list.assign(children, children + count);
      if (children) {
        XFree(children);
      }
      if (parent) {
        *parent = parent_return;
      }
    }
    return list;
  }
  ::Window Parent(::Window w) {
    ::Window parent = 0;
    Children(w, &parent);
    return parent;
  }
  // The client inside a frame: the first window, breadth first, that carries
  // WM_STATE (the window manager puts it on the windows it manages).
  ::Window Client_in(::Window frame) {
    // Breadth first, with each node carrying its depth; windows more than three levels below the
    // frame are not searched.
    std::deque<std::pair<::Window, int>> queue{{frame, 0}};
    while (!queue.empty()) {
      auto [w, depth] = queue.front();
      queue.pop_front();
      std::vector<long> state;
      if (Property(w, "WM_STATE", AnyPropertyType, nullptr, &state)) {
        return w;
      }
      if (depth < 3) {
        for (::Window child : Children(w)) {
          queue.emplace_back(child, depth + 1);
        }
      }
    }
    return 0;
  }
  // Gives nothing for a window that is not viewable, so windows that are unmapped or gone drop out
  // of every listing.
  std::optional<Top_window> Describe(::Window frame, ::Window client, bool override_redirect) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, client, &a) || a.map_state != IsViewable) {
      return std::nullopt;
    }
    Top_window t;
    t.client = client;
    t.frame = frame;
    t.override_redirect = override_redirect;
    t.title = Title(client);
    int x = 0, y = 0;
    ::Window child = 0;
    // Window attributes are relative to the parent, here a frame, so the origin is translated to
    // root coordinates.
    XTranslateCoordinates(display, client, root, 0, 0, &x, &y, &child);
    t.area = {x, y, a.width, a.height};
    std::vector<long> pid = Longs(client, "_NET_WM_PID");
    t.pid = pid.empty() ? 0 : pid[0];
    return t;
  }
  // EWMH requests go to the root with the substructure masks so the window manager gets them;
  // data.l has room for five longs. XSync makes the request reach the server before the call
  // returns.
  void Client_message(::Window about, const std::string& type, std::initializer_list<long> data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about;
    e.xclient.message_type = Intern(type);
    e.xclient.format = 32;
    int i = 0;
    for (long d : data) {
      e.xclient.data.l[i++] = d;
    }
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display, False);
  }
};

// The first call makes the only attempt. A missing server is reported through *why on each call,
// while a failure after connecting is stored and thrown again on every call.
X_session* X_session::Get(std::string* why) {
  static std::unique_ptr<X_session> session;
  static bool tried = false;
  static std::string reason;  // why there is no server
  static std::string broken;  // why the server is of no use
  if (!tried) {
    tried = true;
    session.reset(new X_session());
    try {
      if (!session->Start(&reason)) {
        session.reset();
      }
    } catch (const std::exception& e) {
      session.reset();
      broken = e.what();
    }
  }
  if (!broken.empty()) {
    throw std::runtime_error(broken);
  }
  if (!session && why) {
    *why = reason;
  }
  return session.get();
}

bool X_session::Start(std::string* why) {
  // mkdtemp replaces the XXXXXX in place, which is why pattern is a mutable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vokar-x-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    *why = "cannot make a temporary folder";
    return false;
  }
  folder_ = pattern;
  if (Find_program("Xvfb").empty()) {
    *why = "Xvfb is not installed (scripts/install-deps installs it)";
    return false;
  }
  std::string cookie(COOKIE_BYTES, '\0');
  {
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(cookie.data(), COOKIE_BYTES);
  }
  // The server takes every cookie of its file whatever display it names; the
  // clients' file needs the number, known only once the server has chosen it.
  const std::string server_authority = folder_ + "/server.auth";
  // Display "0" is a placeholder: as the comment above says, the server accepts the cookie
  // whatever display the entry names.
  testlib::Write_file(server_authority, Authority_entry("0", cookie));

  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    *why = "pipe failed";
    return false;
  }
  // The write end must survive exec: Xvfb writes the display number there once
  // it accepts connections.
  fcntl(ready[1], F_SETFD, 0);
  const std::string server_log = folder_ + "/xvfb.log";
  std::map<std::string, std::string> env = Current_environment();
  server_ = Spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", SCREEN_GEOMETRY,
                   "-nolisten", "tcp", "-auth", server_authority},
                  env, folder_, server_log, ready[1]);
  // With the parent's copy of the write end closed, read returns 0 once Xvfb exits without
  // writing, which ends the loop early.
  close(ready[1]);
  std::string number;
  const auto deadline = Clock::now() + std::chrono::milliseconds(SERVER_START_MS);
  // -displayfd writes the number followed by a newline; reading goes on until that newline
  // arrives, since it may come in pieces.
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[16];
      const ssize_t n = read(ready[0], buffer, sizeof buffer);
      if (n <= 0) {
        break;  // the server ended without a display
      }
      number.append(buffer, static_cast<size_t>(n));
    }
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    Stop_process(server_);
    server_ = -1;
    *why = "Xvfb did not start: " + Tail(server_log);
    return false;
  }
  // Drops the newline and anything after it, so "3\n" gives the display ":3".
  number.erase(number.find('\n'));
  display_name_ = ":" + number;
  client_authority_ = folder_ + "/client.auth";
  testlib::Write_file(client_authority_, Authority_entry(number, cookie));

  x_ = std::make_unique<Connection>();
  static char protocol[] = "MIT-MAGIC-COOKIE-1";
  // Gives this process the cookie directly, so its own connection does not depend on any
  // XAUTHORITY file.
  XSetAuthorization(protocol, static_cast<int>(std::strlen(protocol)), cookie.data(), COOKIE_BYTES);
  x_->display = XOpenDisplay(display_name_.c_str());
  if (!x_->display) {
    *why = "cannot connect to Xvfb on " + display_name_;
    return false;
  }
  // Installed only after the connection opens; from here on, races with vanishing windows cost
  // nothing but the count.
  XSetErrorHandler(Ignore_x_error);
  x_->root = DefaultRootWindow(x_->display);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(x_->display, &event, &error, &major, &minor)) {
    throw std::runtime_error("the X server has no XTEST extension: no real input can be sent");
  }

  if (Find_program("openbox").empty()) {
    throw std::runtime_error("openbox is not installed (scripts/install-deps installs it)");
  }
  // openbox with its stock configuration: a private home keeps the user's own
  // settings out.
  std::map<std::string, std::string> wm_env = env;
  // Points openbox at this display and cookie file and removes WAYLAND_DISPLAY, before HOME and
  // XDG_CONFIG_HOME are replaced.
  Add_environment(wm_env);
  wm_env["HOME"] = folder_;
  wm_env["XDG_CONFIG_HOME"] = folder_ + "/config";
  const std::string wm_log = folder_ + "/openbox.log";
  window_manager_ = Spawn({"openbox", "--sm-disable"}, wm_env, folder_, wm_log);
  const auto wm_deadline = Clock::now() + std::chrono::milliseconds(WINDOW_MANAGER_START_MS);
  for (;;) {
    // The window manager is taken as ready once the root names a check window and that window has
    // a title.
    std::vector<long> check = x_->Longs(x_->root, "_NET_SUPPORTING_WM_CHECK");
    if (!check.empty() && !x_->Title(static_cast<::Window>(check[0])).empty()) {
      break;
    }
    // Reaped here, so the pid is cleared and the destructor does not signal or wait for it again.
    if (waitpid(window_manager_, nullptr, WNOHANG) == window_manager_) {
      window_manager_ = -1;
      throw std::runtime_error("openbox ended at start: " + Tail(wm_log));
    }
    if (Clock::now() > wm_deadline) {
      throw std::runtime_error("openbox did not take the display: " + Tail(wm_log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Closes this connection first, then stops openbox before Xvfb, so the window manager does not
// outlive its display; the folder with the cookies goes last.
X_session::~X_session() {
  if (x_ && x_->display) {
    XCloseDisplay(x_->display);
  }
  Stop_process(window_manager_);
  Stop_process(server_);
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

void X_session::Add_environment(std::map<std::string, std::string>& env) const {
  env["DISPLAY"] = display_name_;
  env["XAUTHORITY"] = client_authority_;
  // Without a Wayland display in its environment, a started program has only DISPLAY to connect
  // to.
  env.erase("WAYLAND_DISPLAY");
}

int X_session::Screen_width() const {
  return DisplayWidth(x_->display, DefaultScreen(x_->display));
}
int X_session::Screen_height() const {
  return DisplayHeight(x_->display, DefaultScreen(x_->display));
}

// Root children come bottom to top, so the result keeps the stacking order; override-redirect
// windows have no frame and stand for their own client.
std::vector<Top_window> X_session::Windows() {
  std::vector<Top_window> windows;
  for (::Window frame : x_->Children(x_->root)) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x_->display, frame, &a) || a.map_state != IsViewable) {
      continue;
    }
    const ::Window client = a.override_redirect ? frame : x_->Client_in(frame);
    if (!client) {
      continue;  // the window manager's own windows
    }
    if (auto t = x_->Describe(frame, client, a.override_redirect)) {
      windows.push_back(*t);
    }
  }
  return windows;
}

// Keeps overwriting the match, so the last one in bottom-to-top order, the topmost, is returned.
std::optional<Top_window> X_session::Find(const std::string& title, long pid) {
  std::optional<Top_window> found;
  for (const Top_window& t : Windows()) {
    if (!t.override_redirect && t.title == title && (pid == 0 || t.pid == pid)) {
      found = t;  // later ones are higher
    }
  }
  return found;
}

std::vector<Top_window> X_session::Popups(long pid) {
  std::vector<Top_window> popups;
  for (const Top_window& t : Windows()) {
    if (t.override_redirect && t.pid == pid) {
      popups.push_back(t);
    }
  }
  return popups;
}

// Climbs parents until the next one is the root; the last window before the root is the frame. A
// parent of 0 means a query failed on the way up.
std::optional<Top_window> X_session::Describe(Xid client) {
  ::Window frame = client;
  for (::Window w = client; w && w != x_->root;) {
    frame = w;
    w = x_->Parent(w);
    if (!w) {
      return std::nullopt;  // gone
    }
  }
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x_->display, frame, &a)) {
    return std::nullopt;
  }
  return x_->Describe(frame, client, a.override_redirect);
}

Xid X_session::Active_window() {
  std::vector<long> active = x_->Longs(x_->root, "_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : static_cast<Xid>(active[0]);
}

Xid X_session::Input_focus() {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x_->display, &focus, &revert);
  return focus;
}

// Stops at the root so the walk ends even when window is not a descendant of ancestor.
bool X_session::Is_inside(Xid window, Xid ancestor) {
  for (::Window w = window; w; w = x_->Parent(w)) {
    if (w == ancestor) {
      return true;
    }
    if (w == x_->root) {
      break;
    }
  }
  return false;
}

std::vector<Xid> X_session::Client_stacking() {
  std::vector<Xid> clients;
  for (long w : x_->Longs(x_->root, "_NET_CLIENT_LIST_STACKING")) {
    clients.push_back(static_cast<Xid>(w));
  }
  return clients;
}

std::vector<std::string> X_session::Allowed_actions(Xid client) {
  std::vector<std::string> names;
  for (long atom : x_->Longs(client, "_NET_WM_ALLOWED_ACTIONS")) {
    if (char* name = XGetAtomName(x_->display, static_cast<Atom>(atom))) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

std::vector<long> X_session::Frame_extents(Xid client) {
  return x_->Longs(client, "_NET_FRAME_EXTENTS");
}

app::Image X_session::Grab(const Area& wanted) {
  app::Image image;
  // Clips the request to the screen: an area at x -10 with width 100 is read from x 0, 90 pixels
  // wide. An area fully off screen gives an empty image.
  const int left = std::max(wanted.x, 0), top = std::max(wanted.y, 0);
  const int right = std::min(wanted.x + wanted.width, Screen_width());
  const int bottom = std::min(wanted.y + wanted.height, Screen_height());
  if (right <= left || bottom <= top) {
    return image;
  }
  XImage* x = XGetImage(x_->display, x_->root, left, top, static_cast<unsigned>(right - left),
                        static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (!x) {
    return image;
  }
  image.width = right - left;
  image.height = bottom - top;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  // A 24-bit TrueColor screen: the masks say where each channel sits.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (!mask) {
      return 0u;
    }
    int shift = 0;
    while (!((mask >> shift) & 1)) {
      ++shift;
    }
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / (mask >> shift));
  };
  for (int y = 0; y < image.height; ++y) {
    for (int xx = 0; xx < image.width; ++xx) {
      const unsigned long p = XGetPixel(x, xx, y);
      // Packed as 0xAARRGGBB with the alpha always 0xFF.
      image.pixels[static_cast<size_t>(y) * image.width + xx] =
          0xFF000000u | channel(p, x->red_mask) << 16 | channel(p, x->green_mask) << 8 |
          channel(p, x->blue_mask);
    }
  }
  XDestroyImage(x);
  return image;
}

bool X_session::Save_png(const Area& area, const std::string& path) {
  app::Image image = Grab(area);
  if (image.pixels.empty()) {
    return false;
  }
  // libpng's simplified API; a zero-initialised png_image with version, size and format set is all
  // that is needed for writing.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words, little-endian in memory
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

void X_session::Move(int x, int y) {
  XTestFakeMotionEvent(x_->display, -1, x, y, CurrentTime);
  XSync(x_->display, False);
}

void X_session::Click(int x, int y) {
  Move(x, y);
  // Press and release of button 1 at the pointer position Move set; XSync returns only after the
  // server has taken both.
  XTestFakeButtonEvent(x_->display, 1, True, CurrentTime);
  XTestFakeButtonEvent(x_->display, 1, False, CurrentTime);
  XSync(x_->display, False);
}

void X_session::Key(const std::string& keysym_name) {
  const KeySym keysym = XStringToKeysym(keysym_name.c_str());
  const KeyCode code = XKeysymToKeycode(x_->display, keysym);
  // A name XStringToKeysym does not know, or a keysym with no key in the current keymap, throws
  // instead of sending nothing.
  if (keysym == NoSymbol || code == 0) {
    throw std::runtime_error("no key for " + keysym_name);
  }
  XTestFakeKeyEvent(x_->display, code, True, CurrentTime);
  XTestFakeKeyEvent(x_->display, code, False, CurrentTime);
  XSync(x_->display, False);
}

Xid X_session::Create_window(const std::string& title, const Area& area) {
  const int screen = DefaultScreen(x_->display);
  // A plain window with no border, white inside, mapped at once so the window manager frames it
  // like any other program's window.
  const ::Window w =
      XCreateSimpleWindow(x_->display, x_->root, area.x, area.y, static_cast<unsigned>(area.width),
                          static_cast<unsigned>(area.height), 0, BlackPixel(x_->display, screen),
                          WhitePixel(x_->display, screen));
  XStoreName(x_->display, w, title.c_str());
  XMapWindow(x_->display, w);
  XSync(x_->display, False);
  return w;
}

void X_session::Destroy_window(Xid window) {
  XDestroyWindow(x_->display, window);
  XSync(x_->display, False);
}

// EWMH: source indication 2 says the request comes from a pager, which window
// managers obey without focus-stealing prevention.
void X_session::Activate(Xid client) {
  x_->Client_message(client, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
}

void X_session::Close(Xid client) {
  // For _NET_CLOSE_WINDOW the first long is the timestamp and the second the source indication, 2
  // as in Activate.
  x_->Client_message(client, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
}

void X_session::Resize(Xid client, int width, int height) {
  // Flags: width and height given (bits 10, 11), from a pager (bits 12-15).
  const long flags = (1L << 10) | (1L << 11) | (2L << 12);
  x_->Client_message(client, "_NET_MOVERESIZE_WINDOW", {flags, 0, 0, width, height});
}

}  // namespace desktop
