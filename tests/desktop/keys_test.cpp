// The main window's keyboard shortcuts with real keys: X key events through
// SDL, modifiers included, and a dialog that keeps the keys while it is open.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop_fixture.h"

// Xlib last: its macros (None, Status, Bool) would rename the harness's words.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace desktop {
namespace {

using common_types::ASCENSEUR_H_ID;

struct Display_closer {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// Keys held together, pressed in order and released in reverse, as a hand
// gives Ctrl+O.
void Chord(X_session& x, const std::vector<std::string>& keysyms) {
  std::map<std::string, std::string> env;
  x.Add_environment(env);
  setenv("XAUTHORITY", env["XAUTHORITY"].c_str(), 1);
  std::unique_ptr<Display, Display_closer> display(XOpenDisplay(env["DISPLAY"].c_str()));
  ASSERT_TRUE(display);
  std::vector<KeyCode> codes;
  for (const std::string& name : keysyms) {
    codes.push_back(XKeysymToKeycode(display.get(), XStringToKeysym(name.c_str())));
    ASSERT_NE(codes.back(), 0) << name;
  }
  for (KeyCode code : codes) {
    XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
  }
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    XTestFakeKeyEvent(display.get(), *it, False, CurrentTime);
  }
  XSync(display.get(), False);
}

bool Differs(const app::Image& a, const app::Image& b) {
  return a.pixels != b.pixels;
}

using Desktop_keys = Desktop;

TEST_F(Desktop_keys, ctrl_o_opens_the_chooser_which_keeps_the_keys_and_f_freezes) {
  Program program(*x_);
  Top_window main;
  Start_ready(program, &main);
  const Area lift = On_screen(main, ASCENSEUR_H_ID);
  const app::Image live = x_->Grab(lift);

  x_->Key("o");  // O alone is no shortcut
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_FALSE(program.Window(OPEN_SONG_TITLE));

  Chord(*x_, {"Control_L", "o"});
  ASSERT_TRUE(program.Wait_window(OPEN_SONG_TITLE));
  // F while the chooser is open goes to the chooser: the view stays live.
  x_->Key("f");
  x_->Key("Escape");
  ASSERT_TRUE(program.Wait_gone(OPEN_SONG_TITLE));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(Differs(live, x_->Grab(lift))) << "the history lift stays at rest";

  x_->Key("f");  // frozen: the history lift is enabled and shows it
  EXPECT_TRUE(program.Wait_until([&] { return Differs(live, x_->Grab(lift)); }, "a frozen view"));
  x_->Key("f");
  EXPECT_TRUE(program.Wait_until([&] { return !Differs(live, x_->Grab(lift)); }, "a live view"));
  End(program, main);
}

}  // namespace
}  // namespace desktop
