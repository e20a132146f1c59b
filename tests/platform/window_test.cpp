/*
 * Runs the window layer on the headless backend and checks which messages reach which window, in
 * what order. Each test starts the backend, registers the "rec" class, and empties `seen` and the
 * headless journal. `Recording_proc` appends every message it gets to `seen`. Tests then create
 * windows, call `Pump_until_idle` and clear `seen`, so creation traffic is not counted. After that
 * they feed posts, mouse, close, resize, drop or control commands and compare what was recorded.
 * The icon tests stand apart: they read the program's icon file and damaged copies of it.
 */
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/window/headless.h"
#include "testlib/temp_dir.h"

namespace {

// One message as `Recording_proc` received it: its target window and both parameters unchanged.
struct Seen {
  window::Window* window;
  uint32_t msg;
  uintptr_t p;
  intptr_t q;
};
// Not locked: other threads only post, and dispatch (the only writer) runs on the test's own
// thread.
std::vector<Seen> seen;

// Records the message first, so messages it passes on to `Default_proc` are listed too. `WM_PAINT`
// is answered with a `Begin_paint`/`End_paint` pair, which the painting test relies on to leave
// the window no longer invalid.
intptr_t Recording_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  seen.push_back({w, msg, p, q});
  if (msg == messages::WM_PAINT) {
    window::Paint_target t = window::Begin_paint(w);
    window::End_paint(w, t);
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

// Counts recorded messages matching both window and message, e.g. `Count(a, WM_CAPTURECHANGED)`
// after capture moved from `a` to `b` is 1.
int Count(window::Window* w, uint32_t msg) {
  int n = 0;
  for (const auto& s : seen) {
    n += (s.window == w && s.msg == msg);
  }
  return n;
}

class Window_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fresh backend per test; `TearDown` shuts it down, so no windows or queued messages carry
    // over.
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    ASSERT_TRUE(window::Register_class("rec", Recording_proc));
    seen.clear();
    headless::Clear_journal();
  }
  void TearDown() override { window::Shutdown(); }

  // The creation test shows a frame of 8 at the left and 31 at the top. Adding 16 and 39 to the
  // outer size gives a client of exactly w by h, e.g. 316x239 outer for 300x200.
  window::Window* Top(int w = 300, int h = 200) {
    return window::Create_window("rec", "top", window::WS_OVERLAPPEDWINDOW | window::WS_VISIBLE, 10,
                                 20, w + 16, h + 39, nullptr);
  }
  // The position is relative to the parent's client area; the id is set after creation, so
  // `WM_CREATE` sees no id.
  window::Window* Child(window::Window* parent, int x, int y, int w, int h, int id) {
    window::Window* c =
        window::Create_window("rec", "", window::WS_CHILD | window::WS_VISIBLE, x, y, w, h, parent);
    window::Set_id(c, id);
    return c;
  }
};

TEST_F(Window_test, class_names_are_unique) {
  EXPECT_FALSE(window::Register_class("rec", Recording_proc));
  EXPECT_EQ(window::Create_window("nope", "", 0, 0, 0, 10, 10, nullptr), nullptr);
}

// The `WM_SIZE` parameter `q` packs the client width and height, read back with
// `Point_x`/`Point_y`.
TEST_F(Window_test, creation_sends_create_then_size_with_the_client_size) {
  window::Window* top = Top(300, 200);
  ASSERT_NE(top, nullptr);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, messages::WM_CREATE);
  EXPECT_EQ(seen[1].msg, messages::WM_SIZE);
  EXPECT_EQ(messages::Point_x(seen[1].q), 300);
  EXPECT_EQ(messages::Point_y(seen[1].q), 200);
  window::Frame f = window::Frame_of(top);
  EXPECT_EQ(f.left, 8);
  EXPECT_EQ(f.top, 31);
  EXPECT_EQ(window::Top_surface(top)->width, 300);
}

TEST_F(Window_test, posted_messages_arrive_in_order_and_from_other_threads) {
  window::Window* top = Top();
  window::Pump_until_idle();
  seen.clear();
  std::thread poster([top] {
    for (int i = 0; i < 100; ++i) {
      window::Post_message(top, messages::WM_USER + 1, static_cast<uintptr_t>(i), 0);
    }
  });
  // Joining first means all 100 posts are queued before any is read, so order is tested rather
  // than timing.
  poster.join();
  window::Message m;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(window::Get_message(m), 1);
    window::Dispatch_message(m);
  }
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(seen[i].p, static_cast<uintptr_t>(i));
  }
}

TEST_F(Window_test, get_message_blocks_until_another_thread_posts) {
  window::Window* top = Top();
  window::Pump_until_idle();
  std::thread poster([top] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    window::Post_message(top, messages::WM_USER + 7);
  });
  window::Message m;
  // Nothing is queued here; this call must sleep until the poster's message 50 ms later wakes it.
  ASSERT_EQ(window::Get_message(m), 1);
  EXPECT_EQ(m.msg, messages::WM_USER + 7u);
  poster.join();
}

TEST_F(Window_test, quit_comes_after_pending_messages) {
  window::Window* top = Top();
  window::Pump_until_idle();
  // Posted before the user message, yet the quit is delivered last. `Get_message` returns 0 for
  // it, and `p` carries the exit code 3.
  window::Post_quit_message(3);
  window::Post_message(top, messages::WM_USER);
  window::Message m;
  ASSERT_EQ(window::Get_message(m), 1);
  EXPECT_EQ(m.msg, messages::WM_USER);
  ASSERT_EQ(window::Get_message(m), 0);
  EXPECT_EQ(m.msg, messages::WM_QUIT);
  EXPECT_EQ(m.p, 3u);
}

TEST_F(Window_test, close_destroys_parent_then_children_and_drops_later_posts) {
  window::Window* top = Top();
  window::Window* child = Child(top, 0, 0, 10, 10, 1);
  window::Pump_until_idle();
  seen.clear();
  // Close goes through the procedure as `WM_CLOSE`, and `Default_proc` destroys the window.
  // `WM_DESTROY` reaches the parent before its child, and afterwards posting to the dead window
  // fails.
  window::Input_close(top);
  window::Pump_until_idle();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].msg, messages::WM_CLOSE);
  EXPECT_EQ(seen[1].window, top);
  EXPECT_EQ(seen[1].msg, messages::WM_DESTROY);
  EXPECT_EQ(seen[2].window, child);
  EXPECT_EQ(seen[2].msg, messages::WM_DESTROY);
  EXPECT_FALSE(window::Is_window(top));
  EXPECT_FALSE(window::Post_message(top, messages::WM_USER));
}

// The allocator may give a destroyed window's address to the next window: what
// was posted to the old one must be gone, or the new one would receive it.
TEST_F(Window_test, destroying_a_window_drops_what_was_posted_to_it) {
  window::Window* gone = Top();
  window::Window* kept = Top();
  window::Pump_until_idle();
  seen.clear();
  window::Post_message(gone, messages::WM_USER + 1);
  window::Post_message(kept, messages::WM_USER + 2);
  window::Post_message(gone, messages::WM_USER + 3);
  // Destroyed between its two posts: only the message for `kept` is left, and after it the queue
  // is empty.
  ASSERT_TRUE(window::Destroy_window(gone));
  window::Message m;
  ASSERT_TRUE(window::Peek_message(m));
  EXPECT_EQ(m.window, kept);
  EXPECT_EQ(m.msg, messages::WM_USER + 2u);
  EXPECT_FALSE(window::Peek_message(m));
}

TEST_F(Window_test, mouse_goes_to_the_topmost_child_under_the_point) {
  window::Window* top = Top();
  window::Window* below = Child(top, 10, 10, 100, 100, 1);
  window::Window* above = Child(top, 50, 50, 100, 100, 2);
  window::Window* disabled = Child(top, 200, 10, 50, 50, 3);
  window::Enable_window(disabled, false);
  window::Pump_until_idle();
  seen.clear();
  struct Case {
    int x, y;
    window::Window* target;
    int cx, cy;
  };
  // x,y are in top's client area; cx,cy are the point relative to the window hit. (60,60) lies in
  // both children: `above`, created later, wins at 60-50=10. (149,149) is above's last pixel,
  // giving 99,99. (150,150) is just past its right and bottom edges, so it falls to top.
  const Case cases[] = {
      {20, 20, below, 10, 10},   {60, 60, above, 10, 10}, {149, 149, above, 99, 99},
      {150, 150, top, 150, 150}, {5, 5, top, 5, 5},
  };
  for (const auto& c : cases) {
    seen.clear();
    window::Input_mouse(top, messages::WM_LBUTTONDOWN, c.x, c.y, messages::MK_LBUTTON);
    window::Pump_until_idle();
    ASSERT_EQ(seen.size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(seen[0].window, c.target);
    EXPECT_EQ(messages::Point_x(seen[0].q), c.cx);
    EXPECT_EQ(messages::Point_y(seen[0].q), c.cy);
  }
  seen.clear();
  // Inside the disabled child (200..250): the click is swallowed, not passed to `top` either.
  window::Input_mouse(top, messages::WM_LBUTTONDOWN, 210, 20, messages::MK_LBUTTON);
  window::Pump_until_idle();
  EXPECT_TRUE(seen.empty()) << "a disabled window takes no input";
}

TEST_F(Window_test, capture_receives_moves_outside_and_loses_it_with_a_notice) {
  window::Window* top = Top();
  window::Window* a = Child(top, 10, 10, 20, 20, 1);
  window::Window* b = Child(top, 100, 10, 20, 20, 2);
  window::Pump_until_idle();
  window::Set_capture(a);
  seen.clear();
  // The point (105,15) lies over `b`, but capture sends it to `a`, with x relative to `a`:
  // 105-10=95.
  window::Input_mouse(top, messages::WM_MOUSEMOVE, 105, 15, 0);
  window::Pump_until_idle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].window, a);
  EXPECT_EQ(messages::Point_x(seen[0].q), 95);
  seen.clear();
  // Moving capture notifies the old holder, and releasing it notifies the last holder; each gets
  // exactly one `WM_CAPTURECHANGED`.
  window::Set_capture(b);
  EXPECT_EQ(Count(a, messages::WM_CAPTURECHANGED), 1);
  window::Release_capture();
  EXPECT_EQ(Count(b, messages::WM_CAPTURECHANGED), 1);
  EXPECT_EQ(window::Get_capture(), nullptr);
}

TEST_F(Window_test, invalid_windows_are_painted_once_parent_first) {
  window::Window* top = Top();
  window::Window* child = Child(top, 10, 10, 20, 20, 1);
  window::Pump_until_idle();
  seen.clear();
  // Invalidating the parent paints it and then its child, each once. A second pump finds nothing
  // left to paint.
  window::Invalidate(top);
  window::Pump_until_idle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].window, top);
  EXPECT_EQ(seen[1].window, child);
  EXPECT_FALSE(window::Is_invalid(top));
  seen.clear();
  window::Pump_until_idle();
  EXPECT_TRUE(seen.empty());
}

TEST_F(Window_test, paint_target_is_clipped_to_the_parent_and_offset) {
  window::Window* top = Top(300, 200);
  window::Window* child = Child(top, 250, 150, 100, 100, 1);
  window::Window* grandchild = Child(child, 10, 20, 30, 30, 2);
  // Origin adds the offsets: 250+10=260, 150+20=170. The clip ends at the grandchild's own right
  // edge 290. Its bottom, 170+30=200, coincides with top's 200-high client.
  window::Paint_target t = window::Get_paint_target(grandchild);
  EXPECT_EQ(t.origin_x, 260);
  EXPECT_EQ(t.origin_y, 170);
  EXPECT_EQ(t.clip, (window::Rect{260, 170, 290, 200}));
}

TEST_F(Window_test, resize_sends_size_and_resizes_the_surface) {
  window::Window* top = Top(300, 200);
  window::Pump_until_idle();
  seen.clear();
  // Delivered at once: `WM_SIZE` is counted before any pump, and the client rect and surface
  // already follow the new size.
  window::Input_resize(top, 800, 600);
  EXPECT_EQ(Count(top, messages::WM_SIZE), 1);
  EXPECT_EQ(window::Get_client_rect(top), (window::Rect{0, 0, 800, 600}));
  EXPECT_EQ(window::Top_surface(top)->height, 600);
}

TEST_F(Window_test, modal_window_alone_takes_input) {
  window::Window* main = Top();
  window::Window* dialog = window::Create_window(
      "rec", "dialog", window::WS_POPUP | window::WS_VISIBLE, 100, 100, 100, 100, main);
  window::Pump_until_idle();
  // While the dialog is modal, clicks on its owner are dropped and its own clicks arrive.
  // `Pop_modal` gives input back to `main`.
  window::Push_modal(dialog);
  seen.clear();
  headless::Click(main, 5, 5);
  headless::Click(dialog, 5, 5);
  window::Pump_until_idle();
  EXPECT_EQ(Count(main, messages::WM_LBUTTONDOWN), 0);
  EXPECT_EQ(Count(dialog, messages::WM_LBUTTONDOWN), 1);
  window::Pop_modal(dialog);
  headless::Click(main, 5, 5);
  window::Pump_until_idle();
  EXPECT_EQ(Count(main, messages::WM_LBUTTONDOWN), 1);
}

TEST_F(Window_test, a_drop_reaches_the_window_once_unless_a_modal_window_is_above_it) {
  window::Window* top = Top();
  window::Window* other = window::Create_window(
      "rec", "other", window::WS_OVERLAPPEDWINDOW | window::WS_VISIBLE, 400, 20, 100, 100, nullptr);
  window::Pump_until_idle();
  seen.clear();
  // Pumped, so `Recording_proc` passes the drop to `Default_proc`, which releases it; the handle
  // then yields nothing.
  window::Input_drop(top, {"/a/one.kar", "/b/two.mid"});
  window::Pump_until_idle();
  ASSERT_EQ(Count(top, messages::WM_DROPFILES), 1);
  const uintptr_t drop = seen.back().p;
  // The recording procedure left it to the default one, which let it go.
  EXPECT_TRUE(window::Take_drop(drop).empty());

  // Taken by its window: the paths in order, and only once.
  seen.clear();
  window::Input_drop(top, {"/a/one.kar", "/b/two.mid"});
  window::Message m;
  // Read without dispatch, so no procedure has released it. `Take_drop` hands the paths over once,
  // and a second call is empty.
  ASSERT_EQ(window::Get_message(m), 1);
  ASSERT_EQ(m.msg, messages::WM_DROPFILES);
  EXPECT_EQ(window::Take_drop(m.p), (std::vector<std::string>{"/a/one.kar", "/b/two.mid"}));
  EXPECT_TRUE(window::Take_drop(m.p).empty());

  // Under a modal window, or disabled, a window takes no drop.
  seen.clear();
  window::Push_modal(other);
  window::Input_drop(top, {"/c/three.kar"});
  window::Pump_until_idle();
  window::Pop_modal(other);
  window::Enable_window(top, false);
  window::Input_drop(top, {"/c/three.kar"});
  window::Pump_until_idle();
  EXPECT_EQ(Count(top, messages::WM_DROPFILES), 0);
  window::Enable_window(top, true);
  // Control commands: "target top" aims later input at `top`, "drop" drops a file there, and a
  // bare "target" resets the aim.
  EXPECT_TRUE(headless::Run_command("target top"));
  EXPECT_TRUE(headless::Run_command("drop /d/four.kar"));
  window::Pump_until_idle();
  EXPECT_EQ(Count(top, messages::WM_DROPFILES), 1);
  EXPECT_EQ(Count(other, messages::WM_DROPFILES), 0);
  EXPECT_TRUE(headless::Run_command("target"));
}

TEST_F(Window_test, message_boxes_are_journalled_and_answered) {
  // With no queued answer the box is answered OK. `Queue_answer("no")` answers the next question
  // with `ID_NO`, and the journal keeps the text exactly, "\n\r" included.
  EXPECT_EQ(dialogs::Message_box(nullptr, "Cap", "Text\n\rline", dialogs::Box_kind::WARNING),
            window::ID_OK);
  headless::Queue_answer("no");
  EXPECT_EQ(dialogs::Message_box(nullptr, "Q", "Sure?", dialogs::Box_kind::QUESTION, true),
            window::ID_NO);
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].kind, "warning");
  EXPECT_EQ(journal[0].caption, "Cap");
  EXPECT_EQ(journal[0].text, "Text\n\rline");
  EXPECT_EQ(journal[1].kind, "question");
}

TEST_F(Window_test, control_commands_drive_input) {
  window::Window* top = Top();
  window::Window* child = Child(top, 10, 10, 20, 20, 1);
  window::Pump_until_idle();
  seen.clear();
  // (15,15) lands inside the child at 10..30 and yields both button down and up. An unknown
  // command is refused.
  EXPECT_TRUE(headless::Run_command("click 15 15"));
  EXPECT_FALSE(headless::Run_command("frobnicate"));
  window::Pump_until_idle();
  EXPECT_EQ(Count(child, messages::WM_LBUTTONDOWN), 1);
  EXPECT_EQ(Count(child, messages::WM_LBUTTONUP), 1);
  EXPECT_TRUE(headless::Run_command("close"));
  window::Pump_until_idle();
  EXPECT_FALSE(window::Is_window(top));
}

TEST(Icon, the_largest_png_picture_of_the_icon_file_is_read) {
  window::Surface icon;
  ASSERT_TRUE(window::Read_icon(std::string(VOKAR_SOURCE_DIR) + "/data/vokar.ico", icon));
  EXPECT_EQ(icon.width, 256);
  EXPECT_EQ(icon.height, 256);
  int opaque = 0;
  for (uint32_t pixel : icon.pixels) {
    // The top byte is alpha: more than a quarter fully opaque shows a real picture was decoded.
    opaque += (pixel >> 24) == 0xFF;
  }
  EXPECT_GT(opaque, 256 * 256 / 4) << "the picture itself, not a transparent sheet";
}

TEST(Icon, damaged_or_foreign_files_leave_the_surface_alone) {
  testlib::Temp_dir dir;
  std::string real = testlib::Read_file(std::string(VOKAR_SOURCE_DIR) + "/data/vokar.ico");
  // An ICO file is a 6-byte header followed by 16-byte directory entries. This keeps the header
  // and one entry and sets the count to 1. It then points the entry's data offset (at 6+12) just
  // past the directory, at 64 bytes that are not PNG.
  std::string bmp_only = real.substr(0, 6 + 16);
  bmp_only[4] = 1;  // one entry, pointing at bytes that are not a PNG
  bmp_only += std::string(64, 'B');
  bmp_only[6 + 12] = static_cast<char>(6 + 16);
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"truncated directory", real.substr(0, 10)},
      {"largest picture damaged", real.substr(0, real.size() - 600) + std::string(600, 'x')},
      {"not an icon", "GIF89a............"},
      {"no PNG picture", bmp_only},
  };
  for (const auto& [name, bytes] : cases) {
    testlib::Write_file("x.ico", bytes);
    window::Surface icon;
    // Pre-filled 3x3, so a width still 3 after a failed read shows the surface was left untouched.
    icon.Resize(3, 3, 0x12345678);
    EXPECT_FALSE(window::Read_icon("x.ico", icon)) << name;
    EXPECT_EQ(icon.width, 3) << name;
  }
  window::Surface icon;
  EXPECT_FALSE(window::Read_icon("missing.ico", icon));
  // A largest picture that lies past the end of a cut file is passed over.
  testlib::Write_file("cut.ico", real.substr(0, real.size() - 500));
  ASSERT_TRUE(window::Read_icon("cut.ico", icon));
  EXPECT_EQ(icon.width, 48);
}

}  // namespace
