// Files dragged from a file manager onto the main window: the drag-and-drop
// protocol of X (XDND) spoken by this test as a file manager speaks it, the
// program on its SDL backend receiving the drop and loading the song.
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "testlib/corpus.h"

// Xlib last: its macros (None, Status, Bool) would rename the harness's words.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace desktop {
namespace {

const std::string LYRICS = std::string(VOKAR_CORPUS_DIR) + "/abc2midi-new-york-girls.kar";

struct Display_closer {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// Drops files on a window as a file manager does (XDND version 5): enter with
// the text/uri-list type, a position over the window, the drop once the window
// accepts, the file URIs given when it asks for the selection, until it says
// it has finished. False, with the step that failed in *why, otherwise.
class Drag_source {
 public:
  Drag_source(X_session& x, std::string* why) : why_(why) {
    std::map<std::string, std::string> env;
    x.Add_environment(env);
    // Xlib reads the cookie's file from the environment only.
    setenv("XAUTHORITY", env["XAUTHORITY"].c_str(), 1);
    display_.reset(XOpenDisplay(env["DISPLAY"].c_str()));
    if (display_) {
      source_ = XCreateSimpleWindow(display_.get(), DefaultRootWindow(display_.get()), 0, 0, 1, 1,
                                    0, 0, 0);
    }
  }

  bool Drop(Xid target, int root_x, int root_y, const std::vector<std::string>& paths) {
    Display* d = display_.get();
    if (!d) {
      *why_ = "cannot open the display";
      return false;
    }
    for (const std::string& path : paths) {
      uris_ += "file://" + path + "\r\n";
    }
    XSetSelectionOwner(d, Atom_of("XdndSelection"), source_, CurrentTime);
    Send(target, "XdndEnter", {5L << 24, static_cast<long>(Atom_of("text/uri-list")), 0, 0});
    Send(target, "XdndPosition",
         {0, (static_cast<long>(root_x) << 16) | root_y, CurrentTime,
          static_cast<long>(Atom_of("XdndActionCopy"))});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished_ && std::chrono::steady_clock::now() < deadline) {
      if (XPending(d) == 0) {
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 50);
        continue;
      }
      XEvent e;
      XNextEvent(d, &e);
      Handle(target, e);
    }
    if (!accepted_) {
      *why_ = "the window never accepted the drag (no XdndStatus with accept)";
    } else if (!given_) {
      *why_ = "the window never asked for the dropped files";
    } else if (!finished_) {
      *why_ = "the window never finished the drop";
    }
    return finished_ && given_;
  }

 private:
  Atom Atom_of(const char* name) { return XInternAtom(display_.get(), name, False); }

  void Send(Xid target, const char* type, std::vector<long> words) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display_.get();
    e.xclient.window = target;
    e.xclient.message_type = Atom_of(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source_);
    for (size_t i = 0; i < words.size(); ++i) {
      e.xclient.data.l[i + 1] = words[i];
    }
    XSendEvent(display_.get(), target, False, NoEventMask, &e);
    XFlush(display_.get());
  }

  void Handle(Xid target, const XEvent& e) {
    if (e.type == ClientMessage && e.xclient.message_type == Atom_of("XdndStatus")) {
      if ((e.xclient.data.l[1] & 1) && !accepted_) {
        accepted_ = true;
        Send(target, "XdndDrop", {0, CurrentTime, 0, 0});
      }
    } else if (e.type == ClientMessage && e.xclient.message_type == Atom_of("XdndFinished")) {
      finished_ = true;
    } else if (e.type == SelectionRequest) {
      const XSelectionRequestEvent& request = e.xselectionrequest;
      XEvent answer{};
      answer.xselection.type = SelectionNotify;
      answer.xselection.requestor = request.requestor;
      answer.xselection.selection = request.selection;
      answer.xselection.target = request.target;
      answer.xselection.time = request.time;
      answer.xselection.property = 0;  // refused, unless the file list is asked for
      if (request.target == Atom_of("text/uri-list")) {
        XChangeProperty(display_.get(), request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(uris_.data()),
                        static_cast<int>(uris_.size()));
        answer.xselection.property = request.property;
        given_ = true;
      }
      XSendEvent(display_.get(), request.requestor, False, NoEventMask, &answer);
      XFlush(display_.get());
    }
  }

  std::string* why_;
  std::unique_ptr<Display, Display_closer> display_;
  Window source_ = 0;
  std::string uris_;
  bool accepted_ = false, given_ = false, finished_ = false;
};

using Desktop_drop = Desktop;

TEST_F(Desktop_drop, a_song_dragged_from_a_file_manager_onto_the_main_window_loads) {
  if (!testlib::Corpus_has(LYRICS)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  Program program(*x_);
  program.Write_device_settings();
  // The reader's trace says when a song file is read.
  program.Write_debug("init\nmidifile\n");
  program.Start();
  ASSERT_TRUE(program.Wait_log("Start_appli: OK"));
  Top_window main;
  ASSERT_TRUE(Screen(*x_, program).Main_window(&main));
  EXPECT_EQ(program.Log().find("Track header"), std::string::npos);

  std::string why;
  Drag_source source(*x_, &why);
  ASSERT_TRUE(source.Drop(main.client, main.area.Centre_x(), main.area.Centre_y(), {LYRICS}))
      << why;
  EXPECT_TRUE(program.Wait_log("Track header"));
  End(program, main);
}

}  // namespace
}  // namespace desktop
