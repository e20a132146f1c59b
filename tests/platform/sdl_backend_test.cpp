// The SDL backend against a real display: the test run gives each case a private
// Xvfb display with a window manager (tests/desktop/with_display.sh). A case that
// finds no display, or cannot open it, fails. With VOKAR_SDL_INTERACTIVE=1 one case
// also waits for a real click from the X server (sent by a test driver through
// XTEST).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/window/backend.h"
#include "platform/window/headless.h"
#include "platform/window/sdl_x11.h"
#include "skinning/template_pkg.h"

// The display stack under SDL (X libraries loaded at run time, the D-Bus client)
// keeps a few allocations for the life of the process, some in libraries that are
// unloaded before the leak check can name them; leaks are checked by the other
// test programs.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

using window::Rect;
using window::Window;

constexpr gdi::Color TEAL = gdi::RGB(21, 192, 168);
int clicks = 0;

intptr_t Main_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == messages::WM_PAINT) {
    gdi::Paint_struct ps;
    gdi::Dc* dc = gdi::Begin_paint(w, &ps);
    gdi::Brush teal{TEAL};
    gdi::Fill_rect(dc, window::Get_client_rect(w), &teal);
    gdi::Set_bk_mode(dc, gdi::TRANSPARENT);
    Rect r = window::Get_client_rect(w);
    gdi::Draw_text(dc, "Vokar on SDL", &r, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
    gdi::End_paint(w, &ps);
    return 0;
  }
  if (msg == messages::WM_LBUTTONDOWN)
    ++clicks;
  return window::Default_proc(w, msg, p, q);
}

// Centres the dialog on its owner, as the program's dialogs do.
Window* centred_on = nullptr;
Rect placed;
intptr_t Centring_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t) {
  if (msg == messages::WM_INITDIALOG) {
    const Rect main = window::Get_window_rect(centred_on);
    const Rect d = window::Get_window_rect(w);
    window::Move_window(w, (main.left + main.right - d.Width()) / 2,
                        (main.top + main.bottom - d.Height()) / 2, d.Width(), d.Height());
    placed = window::Get_window_rect(w);
    if (std::getenv("VOKAR_SDL_INTERACTIVE") == nullptr)
      dialogs::End_dialog(w, 5);
    return 1;
  }
  if (msg == messages::WM_COMMAND) {
    dialogs::End_dialog(w, static_cast<intptr_t>(p & 0xFFFF));
    return 1;
  }
  return 0;
}

class Sdl_backend : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    ASSERT_TRUE((x11 && *x11) || (wayland && *wayland))
        << "no display: run under tests/desktop/with_display.sh";
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::SDL, &error)) << error;
    window::Register_class("sdl_main", Main_proc);
    main_ = window::Create_window("sdl_main", "Vokar SDL check", window::WS_OVERLAPPEDWINDOW, 100,
                                  80, 703, 535, nullptr);
    ASSERT_NE(main_, nullptr);
    window::Show_window(main_, true);
    window::Pump_until_idle();
  }
  void TearDown() override { window::Shutdown(); }
  Window* main_ = nullptr;
};

TEST_F(Sdl_backend, Window_opens_and_draws_into_its_surface) {
  EXPECT_EQ(window::Current_backend(), window::Backend_kind::SDL);
  const window::Frame f = window::Frame_of(main_);
  const Rect outer = window::Get_window_rect(main_);
  const Rect client = window::Get_client_rect(main_);
  EXPECT_EQ(client.Width(), outer.Width() - f.left - f.right);
  EXPECT_EQ(client.Height(), outer.Height() - f.top - f.bottom);
  window::Surface* s = window::Top_surface(main_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(gdi::Color_of(s->At(2, 2)), TEAL);
}

TEST_F(Sdl_backend, A_post_from_another_thread_wakes_get_message) {
  std::thread poster([w = main_] { window::Post_message(w, messages::WM_USER + 7, 42, 0); });
  window::Message m;
  do {
    ASSERT_EQ(window::Get_message(m), 1);
    if (m.msg != messages::WM_USER + 7)
      window::Dispatch_message(m);
  } while (m.msg != messages::WM_USER + 7);
  EXPECT_EQ(m.p, 42u);
  poster.join();
}

// Capture and the clock post from their own threads while the UI thread opens
// and closes windows (drop-down lists, dialogs): the wake-up must never touch
// the X server from those threads, nor name a window that is going away.
TEST_F(Sdl_backend, Posts_from_other_threads_while_windows_come_and_go) {
  const int errors_before = window::sdl_x11::Error_count();
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  // Capture, the clock and the sound server each post on their own thread.
  std::vector<std::thread> posters;
  for (int t = 0; t < 3; ++t) {
    posters.emplace_back([&, w = main_] {
      while (!stop) {
        window::Post_message(w, messages::WM_USER + 8, 0, 0);
        ++posted;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
  }
  window::Register_class("sdl_popup", window::Default_proc);
  // Sleeps in Get_message until the next post wakes it: the wake-up races the
  // window that has just been shown or destroyed.
  const auto Wait_for_post = [] {
    window::Message m;
    do {
      ASSERT_EQ(window::Get_message(m), 1);
      window::Dispatch_message(m);
    } while (m.msg != messages::WM_USER + 8);
  };
  for (int i = 0; i < 300; ++i) {
    Window* popup =
        window::Create_window("sdl_popup", "", window::WS_POPUP, 150 + i % 50, 150, 120, 80, main_);
    ASSERT_NE(popup, nullptr);
    window::Show_window(popup, true);
    Wait_for_post();
    window::Destroy_window(popup);
    Wait_for_post();
  }
  stop = true;
  for (std::thread& poster : posters)
    poster.join();
  window::Pump_until_idle();
  EXPECT_GT(posted.load(), 0);
  EXPECT_EQ(window::sdl_x11::Error_count(), errors_before);
}

TEST_F(Sdl_backend, Dialog_opens_centred_on_the_main_window) {
  template_pkg::Template_ptr t(template_pkg::New_template(230, 107, "Parameters selection"));
  template_pkg::Add_control(t.get(), 73, 80, 71, 16, 1, "OK", template_pkg::Control_kind::BUTTON);
  template_pkg::Add_control(t.get(), 12, 15, 43, 12, 200, "Microphone",
                            template_pkg::Control_kind::STATIC);
  template_pkg::Add_control(t.get(), 67, 15, 135, 54, 300, "",
                            template_pkg::Control_kind::COMBO_BOX);
  centred_on = main_;
  if (std::getenv("VOKAR_SDL_INTERACTIVE")) {
    // Wait for a real click on the main window before the dialog opens.
    window::Message m;
    while (clicks == 0 && window::Get_message(m))
      window::Dispatch_message(m);
    EXPECT_GE(clicks, 1);
  }
  EXPECT_GE(dialogs::Dialog_box_indirect(t->Bytes, static_cast<size_t>(t->Position), main_,
                                         Centring_proc),
            1);
  const Rect main = window::Get_window_rect(main_);
  EXPECT_NEAR(placed.left + placed.right, main.left + main.right, 1);
  EXPECT_NEAR(placed.top + placed.bottom, main.top + main.bottom, 1);
  EXPECT_GT(placed.Width(), 300);
}

}  // namespace
