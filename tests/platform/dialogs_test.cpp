/*
 * Tests the modal dialog layer on the headless window backend. Each test builds a binary dialog
 * template with template_pkg, runs it through Dialog_box_indirect with the shared Test_proc, and
 * scripts the user by queueing headless answers, either before Show or from inside WM_INITDIALOG.
 * The answers are used in order while the dialog runs. The tests then check the value passed to
 * End_dialog, the WM_COMMAND words gathered in commands, and the headless journal. The global
 * handler and commands persist between tests, so every fixture SetUp resets them. The second
 * namespace does the same for the open and save file choosers and for Matches_patterns.
 */
#include "platform/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/system/system.h"
#include "platform/window/headless.h"
#include "skinning/template_pkg.h"
#include "testlib/temp_dir.h"

namespace {

using template_pkg::Control_kind;
using window::Rect;
using window::Window;

// One control of a template: its kind, its rectangle in dialog units, its identifier and its
// initial text, as handed unchanged to template_pkg::Add_control.
struct Control_spec {
  Control_kind kind;
  int16_t x, y, w, h;
  uint16_t id;
  const char* text;
};

// Appends the controls in vector order, which is also the item order that the Tab and Enter tests
// depend on. It then copies the Position bytes written so far into a vector, which is all that
// Show needs.
std::vector<uint8_t> Build(int16_t w, int16_t h, const char* caption,
                           const std::vector<Control_spec>& controls) {
  template_pkg::Template_ptr t(template_pkg::New_template(w, h, caption));
  for (const Control_spec& c : controls) {
    template_pkg::Add_control(t.get(), c.x, c.y, c.w, c.h, c.id, c.text, c.kind);
  }
  return std::vector<uint8_t>(t->Bytes, t->Bytes + t->Position);
}

// The dialog procedure of a test: a function object behind a plain procedure.
std::function<intptr_t(Window*, uint32_t, uintptr_t, intptr_t)> handler;
std::vector<uint32_t> commands;  // low word: id, high word: notification

// Records the p word of every WM_COMMAND before forwarding the message. This means commands also
// fills when handler is null, and the unanswered-dialog test depends on that. With no handler
// every message gets 0.
intptr_t Test_proc(Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == messages::WM_COMMAND)
    commands.push_back(static_cast<uint32_t>(p));
  return handler ? handler(w, msg, p, q) : 0;
}

// Splits a WM_COMMAND word. For example, notification 1 on control 300 is (1 << 16) | 300, so Id
// gives 300 and Code gives 1.
uint32_t Id(uint32_t command) {
  return command & 0xFFFF;
}
uint32_t Code(uint32_t command) {
  return command >> 16;
}

// Ends the dialog with the identifier of the first command it gets.
intptr_t End_on_command(Window* w, uint32_t msg, uintptr_t p, intptr_t) {
  if (msg == messages::WM_COMMAND)
    dialogs::End_dialog(w, static_cast<intptr_t>(Id(p)));
  return msg == messages::WM_COMMAND;
}

// Centre of a rectangle, found by integer halving. For example, left 50, right 97, top 80 and
// bottom 97 give "click 73 88".
std::string Click_at(const Rect& r) {
  return "click " + std::to_string((r.left + r.right) / 2) + " " +
         std::to_string((r.top + r.bottom) / 2);
}

// Each test gets a fresh headless backend and a shown owner window, so dialogs have a parent. The
// backend is shut down afterwards, which is why tests can count top-level windows against exactly
// one.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    window::Register_class("dlg_owner", window::Default_proc);
    owner = window::Create_window("dlg_owner", "Vokar", window::WS_OVERLAPPEDWINDOW, 100, 50, 703,
                                  535, nullptr);
    window::Show_window(owner, true);
    window::Pump_until_idle();
    // Answers left over from showing the owner are drained, and the journal is cleared. This way a
    // test's first queued answer is the first one its dialog uses, and Journal()[0] is its own
    // dialog.
    std::string stale;
    while (headless::Take_answer(stale)) {
    }
    headless::Clear_journal();
    // handler and commands are namespace-scope globals, so without this reset one test's lambda,
    // which may hold references to a finished test's locals, would be called by the next test.
    handler = nullptr;
    commands.clear();
  }
  void TearDown() override {
    handler = nullptr;
    window::Shutdown();
  }
  // Runs the template modally against the owner. The result is whatever End_dialog was given, or
  // -1 when the template is refused.
  intptr_t Show(const std::vector<uint8_t>& bytes) {
    return dialogs::Dialog_box_indirect(bytes.data(), bytes.size(), owner, Test_proc);
  }
  Window* owner = nullptr;
};

TEST_F(Dialogs, Controls_stand_at_their_dialog_unit_rectangles) {
  const std::vector<Control_spec> specs = {
      {Control_kind::BUTTON, 73, 80, 71, 16, 1, "OK"},
      {Control_kind::STATIC, 12, 15, 43, 12, 200, "Microphone"},
      {Control_kind::EDIT, 12, 35, 70, 12, 201, "text"},
      {Control_kind::COMBO_BOX, 67, 55, 135, 54, 300, ""},
  };
  // Dialog units from the template font: a quarter of the average letter width,
  // an eighth of the cell height, rounded half away from zero.
  gdi::Font* font =
      gdi::Create_font(-gdi::Points_to_cell_height(8), gdi::FW_NORMAL, "MS Shell Dlg");
  // Rounded average letter width. The extent of the 52 letters divided by 26 is twice the average,
  // and (x + 1) / 2 rounds half up. For example, an extent of 312 gives 12 and then 6, and 338
  // gives 13 and then 7.
  const int32_t bx =
      (gdi::Font_text_extent(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").cx / 26 +
       1) /
      2;
  // The vertical base is the font's full cell height, which px divides by 8.
  const int32_t by = gdi::Font_metrics(font).height;
  gdi::Delete_object(font);
  // Computes v * base / div rounded half up for non-negative inputs. For example, with by at 13,
  // px(107, 13, 8) is (2782 + 8) / 16, which is 174 for the exact value 173.875.
  const auto px = [](int32_t v, int32_t base, int32_t div) {
    return (2 * v * base + div) / (2 * div);
  };

  std::vector<Rect> seen;
  Rect client;
  uint32_t face = 0, button_edge = 0;
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      client = window::Get_client_rect(w);
      for (const Control_spec& c : specs)
        seen.push_back(window::Get_window_rect(dialogs::Get_dlg_item(w, c.id)));
      return 1;
    }
    if (msg == messages::WM_COMMAND) {
      // Painted by now: read the dialog's pixels around the button.
      window::Surface* s = window::Top_surface(w);
      // The surface can be shared with other windows, so the dialog's paint origin is added to the
      // control's client coordinates before pixels are read.
      const window::Paint_target t = window::Get_paint_target(w);
      face = s->At(t.origin_x + seen[0].left - 1, t.origin_y + seen[0].top);
      button_edge = s->At(t.origin_x + seen[0].left, t.origin_y + seen[0].top);
      dialogs::End_dialog(w, static_cast<intptr_t>(Id(p)));
      return 1;
    }
    return 0;
  };
  // Enter presses the button with identifier 1. That button is the first item, so End_dialog
  // receives 1.
  headless::Queue_answer("key 13");
  EXPECT_EQ(Show(Build(230, 107, "Parameters selection", specs)), 1);
  EXPECT_EQ(client, (Rect{0, 0, px(230, bx, 4), px(107, by, 8)}));
  ASSERT_EQ(seen.size(), specs.size());
  // Only the button, static and edit are compared exactly. The combo box's height is not its
  // template height, so it is checked separately below.
  for (size_t i = 0; i < 3; ++i) {
    const Control_spec& c = specs[i];
    EXPECT_EQ(seen[i], (Rect{px(c.x, bx, 4), px(c.y, by, 8), px(c.x, bx, 4) + px(c.w, bx, 4),
                             px(c.y, by, 8) + px(c.h, by, 8)}))
        << i;
  }
  // The combo box stands where placed; its closed box is one line high, the rest
  // of the height belongs to the drop-down list.
  EXPECT_EQ(seen[3].left, px(67, bx, 4));
  EXPECT_EQ(seen[3].top, px(55, by, 8));
  // Strictly between one text line and the template height: the closed box keeps only part of the
  // 54 units.
  EXPECT_LT(seen[3].Height(), px(54, by, 8));
  EXPECT_GT(seen[3].Height(), by);
  EXPECT_EQ(gdi::Color_of(face), gdi::RGB(243, 243, 243));
  EXPECT_NE(button_edge, face);
  ASSERT_FALSE(headless::Journal().empty());
  EXPECT_EQ(headless::Journal()[0].kind, "dialog");
  EXPECT_EQ(headless::Journal()[0].caption, "Parameters selection");
}

struct Enter_case {
  const char* name;
  bool button_first;
  uint32_t command;
};

// Runs the same test once for each Enter_case, with the fixture's owner window and reset globals.
class Dialogs_enter : public Dialogs, public ::testing::WithParamInterface<Enter_case> {};

TEST_P(Dialogs_enter, Enter_presses_the_default_button_only_when_it_is_the_first_item) {
  std::vector<Control_spec> specs = {{Control_kind::STATIC, 5, 5, 40, 10, 200, "Label"}};
  const Control_spec button{Control_kind::BUTTON, 5, 20, 40, 14, 5, "Go"};
  // Puts the "Go" button (identifier 5) either before or after the label, which decides whether it
  // is the first item.
  specs.insert(GetParam().button_first ? specs.begin() : specs.end(), button);
  handler = End_on_command;  // WM_INITDIALOG answers 0: nothing gets the focus
  headless::Queue_answer("key 13");
  EXPECT_EQ(Show(Build(100, 60, "Enter", specs)), static_cast<intptr_t>(GetParam().command));
}

INSTANTIATE_TEST_SUITE_P(Cases, Dialogs_enter,
                         ::testing::Values(Enter_case{"button_first", true, 5},
                                           Enter_case{"button_second_gives_ok", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The template's only button has identifier 1, yet Escape still produces command 2. End_on_command
// then returns 2 through End_dialog.
TEST_F(Dialogs, Escape_sends_command_two_without_any_cancel_button) {
  handler = End_on_command;
  headless::Queue_answer("key 27");
  EXPECT_EQ(Show(Build(100, 60, "Esc", {{Control_kind::BUTTON, 5, 20, 40, 14, 1, "OK"}})), 2);
  ASSERT_EQ(commands.size(), 1u);
  // The whole word equals 2, so the notification half is 0.
  EXPECT_EQ(commands[0], 2u);
}

// The static with identifier 99 is not a tab stop, so Tab moves among A, B and C only, and wraps
// from C back to A.
TEST_F(Dialogs, Tab_and_shift_tab_follow_item_order) {
  const std::vector<Control_spec> specs = {
      {Control_kind::BUTTON, 5, 5, 40, 14, 11, "A"},
      {Control_kind::STATIC, 5, 25, 40, 10, 99, "not a stop"},
      {Control_kind::BUTTON, 5, 40, 40, 14, 12, "B"},
      {Control_kind::BUTTON, 5, 60, 40, 14, 13, "C"},
  };
  int presses_of_a = 0;
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG)
      return 1;  // focus the first stop
    if (msg != messages::WM_COMMAND)
      return 0;
    // Only the first press of A switches direction. A later press of A would not queue more keys.
    if (Id(p) == 11 && ++presses_of_a == 1) {
      // Shift is pressed and never released here, so every Tab queued after it is read as
      // Shift+Tab.
      window::Input_key(messages::WM_KEYDOWN, messages::VK_SHIFT);
      headless::Queue_answer("key 9");
      headless::Queue_answer("key 13");
    } else if (Id(p) == 13) {
      dialogs::End_dialog(w, 13);
    }
    return 1;
  };
  // Focus starts on A. Tab moves to B, Enter presses B, two Tabs wrap round to A, and Enter
  // presses A, which triggers the Shift+Tab step above.
  for (const char* a : {"key 9", "key 13", "key 9", "key 9", "key 13"})
    headless::Queue_answer(a);
  EXPECT_EQ(Show(Build(100, 90, "Tabs", specs)), 13);
  std::vector<uint32_t> ids;
  for (uint32_t c : commands)
    ids.push_back(Id(c));
  // B, then around to A, then backwards from A to C.
  EXPECT_EQ(ids, (std::vector<uint32_t>{12, 11, 13}));
}

// Exercises the combo box messages during WM_INITDIALOG, then picks an item with the mouse and
// closes with Enter. The dialog's result is the selection index at that moment.
TEST_F(Dialogs, Combo_box_operations_and_selection_notification) {
  const std::vector<Control_spec> specs = {
      {Control_kind::BUTTON, 5, 60, 40, 14, 1, "OK"},
      {Control_kind::COMBO_BOX, 5, 5, 80, 80, 300, "never shown"},
  };
  Rect combo_rect;
  // Starts at -2, a value no valid index takes, so a missing CBN_SELCHANGE shows as -2 rather than
  // as some index.
  intptr_t selected_at_notice = -2;
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t q) -> intptr_t {
    Window* combo = dialogs::Get_dlg_item(w, 300);
    if (msg == messages::WM_INITDIALOG) {
      EXPECT_EQ(window::Get_window_text(combo), "");
      EXPECT_EQ(dialogs::Combo_add(combo, "No"), 0);
      EXPECT_EQ(dialogs::Combo_add(combo, "Yes"), 1);
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETCURSEL), dialogs::CB_ERR);
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 300, dialogs::CB_SETCURSEL, 1), 1);
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETCURSEL), 1);
      // An out-of-range index is refused. The next line shows that it also clears the earlier
      // selection of 1.
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 300, dialogs::CB_SETCURSEL, 5), dialogs::CB_ERR);
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETCURSEL), dialogs::CB_ERR);
      // "Yes" is three characters long. Index 2 does not exist yet, so the length query answers
      // CB_ERR.
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETLBTEXTLEN, 1), 3);
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETLBTEXTLEN, 2),
                dialogs::CB_ERR);
      EXPECT_EQ(dialogs::Combo_items(combo), (std::vector<std::string>{"No", "Yes"}));
      // Empties the list. The three sample rates are then added fresh at indices 0 to 2.
      dialogs::Send_dlg_item_message(w, 300, dialogs::CB_RESETCONTENT);
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETCOUNT), 0);
      for (const char* t : {"44100", "22050", "11025"})
        dialogs::Combo_add(combo, t);
      dialogs::Send_dlg_item_message(w, 300, dialogs::CB_SETCURSEL, 0);
      combo_rect = window::Get_window_rect(combo);
      // Setting the selection by program sends no notification.
      EXPECT_TRUE(commands.empty());
      return 0;
    }
    if (msg == messages::WM_COMMAND && Id(p) == 300 && Code(p) == dialogs::CBN_SELCHANGE) {
      EXPECT_EQ(q, reinterpret_cast<intptr_t>(combo));
      selected_at_notice = dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETCURSEL);
      return 1;
    }
    if (msg == messages::WM_COMMAND && Id(p) == 1) {
      dialogs::End_dialog(w, dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETCURSEL));
      return 1;
    }
    return 0;
  };
  // Open the list with a click on the box, then click its third row: the list
  // is the window on top, one text row per item below a 1-pixel border.
  gdi::Font* font =
      gdi::Create_font(-gdi::Points_to_cell_height(8), gdi::FW_NORMAL, "MS Shell Dlg");
  // A list row is the font's cell height plus 4 pixels. The list and file chooser tests use the
  // same spacing.
  const int32_t row = gdi::Font_metrics(font).height + 4;
  gdi::Delete_object(font);
  // inner copies the current std::function by value. If handler were captured by reference, the
  // new lambda would call itself forever. The copy lets the clicks be queued only after the inner
  // handler has stored combo_rect.
  handler = [&, inner = handler](Window* w, uint32_t msg, uintptr_t p, intptr_t q) -> intptr_t {
    const intptr_t r = inner(w, msg, p, q);
    if (msg == messages::WM_INITDIALOG) {
      headless::Queue_answer(Click_at(combo_rect));
      // Skips the 1-pixel border and two rows, then moves half a row down, which lands on the
      // third row (index 2, "11025").
      headless::Queue_answer("click 10 " + std::to_string(1 + 2 * row + row / 2));
      headless::Queue_answer("key 13");
    }
    return r;
  };
  // Enter produces IDOK (1). The OK branch then ends the dialog with the current selection, 2.
  EXPECT_EQ(Show(Build(100, 80, "Combo", specs)), 2);
  EXPECT_EQ(selected_at_notice, 2);
}

TEST_F(Dialogs, Combo_keys_change_the_selection_and_notify) {
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      for (const char* t : {"No", "Yes"})
        dialogs::Combo_add(dialogs::Get_dlg_item(w, 300), t);
      dialogs::Send_dlg_item_message(w, 300, dialogs::CB_SETCURSEL, 0);
      return 1;  // the combo box is the first stop
    }
    if (msg == messages::WM_COMMAND && Code(p) == dialogs::CBN_SELCHANGE) {
      dialogs::End_dialog(w, 100 + dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETCURSEL));
      return 1;
    }
    return 0;
  };
  // Down moves the selection from 0 to 1 and sends CBN_SELCHANGE, so the dialog ends with 100 + 1.
  headless::Queue_answer("key 40");  // down
  EXPECT_EQ(Show(Build(100, 60, "Keys", {{Control_kind::COMBO_BOX, 5, 5, 80, 40, 300, ""}})), 101);
}

TEST_F(Dialogs, List_box_and_scroll_bar) {
  const std::vector<Control_spec> specs = {
      {Control_kind::LIST_BOX, 5, 5, 80, 60, 500, ""},
      {Control_kind::SCROLL_BAR, 90, 5, 8, 60, 501, ""},
  };
  Rect list, bar;
  uint32_t scroll_code = 99;
  intptr_t selected = -2;
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      for (const char* t : {"first", "second", "third"}) {
        dialogs::Send_dlg_item_message(w, 500, dialogs::LB_ADDSTRING, 0,
                                       reinterpret_cast<intptr_t>(t));
      }
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 500, dialogs::LB_GETCOUNT), 3);
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 500, dialogs::LB_GETCURSEL), dialogs::LB_ERR);
      char text[16] = {};
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 500, dialogs::LB_GETTEXTLEN, 1), 6);
      dialogs::Send_dlg_item_message(w, 500, dialogs::LB_GETTEXT, 1,
                                     reinterpret_cast<intptr_t>(text));
      EXPECT_STREQ(text, "second");
      // Sets the scroll bar's range to 0 through 10.
      dialogs::Send_dlg_item_message(w, 501, dialogs::SBM_SETRANGE, 0, 10);
      // SBM_SETPOS returns the previous position, 0, and clamps 40 down to the top of the range.
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 501, dialogs::SBM_SETPOS, 40), 0);
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 501, dialogs::SBM_GETPOS), 10);  // clamped
      // Moved back to 0 so that a press low on the track lies below the thumb, which makes it page
      // down.
      dialogs::Send_dlg_item_message(w, 501, dialogs::SBM_SETPOS, 0);
      list = window::Get_window_rect(dialogs::Get_dlg_item(w, 500));
      bar = window::Get_window_rect(dialogs::Get_dlg_item(w, 501));
      // The third row, then the lower part of the scroll bar's track.
      gdi::Font* font =
          gdi::Create_font(-gdi::Points_to_cell_height(8), gdi::FW_NORMAL, "MS Shell Dlg");
      const int32_t row = gdi::Font_metrics(font).height + 4;
      gdi::Delete_object(font);
      // x is 10 pixels in from the list's left edge. y uses the border-plus-rows arithmetic and
      // lands on the third row, index 2.
      headless::Queue_answer("click " + std::to_string(list.left + 10) + " " +
                             std::to_string(list.top + 1 + 2 * row + row / 2));
      // 3 pixels inside the bar's bottom-left corner. The list click is queued first, so selected
      // is set before WM_VSCROLL ends the dialog.
      headless::Queue_answer("click " + std::to_string(bar.left + 3) + " " +
                             std::to_string(bar.bottom - 3));
      return 0;
    }
    if (msg == messages::WM_COMMAND && Id(p) == 500 && Code(p) == dialogs::LBN_SELCHANGE) {
      selected = dialogs::Send_dlg_item_message(w, 500, dialogs::LB_GETCURSEL);
      return 1;
    }
    if (msg == messages::WM_VSCROLL) {
      scroll_code = static_cast<uint32_t>(p & 0xFFFF);
      dialogs::End_dialog(w, 3);
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(Show(Build(110, 80, "Lists", specs)), 3);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(scroll_code, dialogs::SB_PAGEDOWN);
}

// A list longer than its box: Page Down and Page Up move by the rows in view
// less one, End goes to the last row and scrolls it into view, where a click
// on the top row picks the first row in view.
TEST_F(Dialogs, List_box_pages_and_scrolls_a_long_list) {
  // 100 rows, far more than fit in a list that is 60 dialog units high.
  constexpr intptr_t COUNT = 100;
  intptr_t rows = 0;
  std::vector<intptr_t> selections;
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      for (intptr_t i = 0; i < COUNT; ++i) {
        const std::string text = "row " + std::to_string(i);
        dialogs::Send_dlg_item_message(w, 500, dialogs::LB_ADDSTRING, 0,
                                       reinterpret_cast<intptr_t>(text.c_str()));
      }
      dialogs::Send_dlg_item_message(w, 500, dialogs::LB_SETCURSEL, 0);
      const Rect list = window::Get_window_rect(dialogs::Get_dlg_item(w, 500));
      gdi::Font* font =
          gdi::Create_font(-gdi::Points_to_cell_height(8), gdi::FW_NORMAL, "MS Shell Dlg");
      const int32_t row = gdi::Font_metrics(font).height + 4;
      gdi::Delete_object(font);
      // The 2 pixels are the top and bottom borders. For example, a 92-pixel list with 15-pixel
      // rows gives 6 rows in view.
      rows = (list.Height() - 2) / row;
      // Page Down twice, Page Up once, then End.
      for (const char* key : {"key 34", "key 34", "key 33", "key 35"}) {
        headless::Queue_answer(key);
      }
      // Clicks the top row in view, which after End is no longer row 0.
      headless::Queue_answer("click " + std::to_string(list.left + 10) + " " +
                             std::to_string(list.top + 1 + row / 2));
      return 1;  // the list box is the first stop
    }
    if (msg == messages::WM_COMMAND && Id(p) == 500 && Code(p) == dialogs::LBN_SELCHANGE) {
      selections.push_back(dialogs::Send_dlg_item_message(w, 500, dialogs::LB_GETCURSEL));
      if (selections.size() == 5) {
        dialogs::End_dialog(w, 4);
      }
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(Show(Build(100, 80, "Long list", {{Control_kind::LIST_BOX, 5, 5, 80, 60, 500, ""}})),
            4);
  ASSERT_GT(rows, 2);
  // With 7 rows in view, the sequence is 6, 12, 6, 99 and 93. Each page moves by one row fewer
  // than are visible, and after End the top visible row is COUNT - rows.
  EXPECT_EQ(selections,
            (std::vector<intptr_t>{rows - 1, 2 * (rows - 1), rows - 1, COUNT - 1, COUNT - rows}));
}

// Both controls are disabled in WM_INITDIALOG. The clicks and Enter must produce no command, while
// Escape still reaches the dialog as command 2.
TEST_F(Dialogs, Disabled_controls_ignore_input_until_enabled) {
  const std::vector<Control_spec> specs = {
      {Control_kind::BUTTON, 5, 5, 40, 14, 7, "Off"},
      {Control_kind::COMBO_BOX, 5, 25, 80, 40, 301, ""},
  };
  Rect button, combo;
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      button = window::Get_window_rect(dialogs::Get_dlg_item(w, 7));
      combo = window::Get_window_rect(dialogs::Get_dlg_item(w, 301));
      window::Enable_window(dialogs::Get_dlg_item(w, 7), false);
      window::Enable_window(dialogs::Get_dlg_item(w, 301), false);
      headless::Queue_answer(Click_at(button));
      headless::Queue_answer(Click_at(combo));
      headless::Queue_answer("key 13");  // the default button is disabled: nothing
      headless::Queue_answer("key 27");
      return 0;
    }
    // Escape's command. The closed combo box shows that the earlier click on it did nothing.
    if (msg == messages::WM_COMMAND && Id(p) == 2) {
      EXPECT_EQ(dialogs::Send_dlg_item_message(w, 301, dialogs::CB_GETDROPPEDSTATE), 0);
      // The guard re-enables the button and queues one more click only on the first cancel, so
      // this handler runs that step once.
      if (!window::Is_window_enabled(dialogs::Get_dlg_item(w, 7))) {
        window::Enable_window(dialogs::Get_dlg_item(w, 7), true);
        headless::Queue_answer(Click_at(button));
      }
      return 1;
    }
    if (msg == messages::WM_COMMAND && Id(p) == 7) {
      dialogs::End_dialog(w, 7);
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(Show(Build(100, 80, "Disabled", specs)), 7);
  std::vector<uint32_t> ids;
  for (uint32_t c : commands)
    ids.push_back(Id(c));
  // Exactly two commands: cancel, then the re-enabled button. No earlier input produced a command.
  EXPECT_EQ(ids, (std::vector<uint32_t>{2, 7}));
}

TEST_F(Dialogs, Edit_field_takes_typed_text) {
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG)
      return 1;
    if (msg == messages::WM_COMMAND && Id(p) == 1) {
      dialogs::End_dialog(w, dialogs::Get_dlg_item_text(w, 400) == "xac" ? 1 : 0);
      return 1;
    }
    return 0;
  };
  // Typing a and b, Backspace, and c leaves "ac". Home (36) moves the caret to the start, so x
  // gives "xac". Enter then produces IDOK even though the template has no button.
  for (const char* a : {"char a", "char b", "key 8", "char c", "key 36", "char x", "key 13"}) {
    headless::Queue_answer(a);
  }
  EXPECT_EQ(Show(Build(100, 60, "Edit", {{Control_kind::EDIT, 5, 5, 80, 12, 400, ""}})), 1);
  size_t changes = 0;
  for (uint32_t c : commands)
    changes += Id(c) == 400 && Code(c) == dialogs::EN_CHANGE;
  // Five edits change the text (a, b, Backspace, c and x). Home moves only the caret, so it adds
  // no EN_CHANGE.
  EXPECT_EQ(changes, 5u);
}

TEST_F(Dialogs, Malformed_templates_give_minus_one) {
  const std::vector<uint8_t> good = Build(100, 60, "Fine",
                                          {{Control_kind::BUTTON, 5, 5, 40, 14, 1, "OK"},
                                           {Control_kind::STATIC, 5, 25, 40, 10, 200, "Label"}});
  bool called = false;
  handler = [&](Window*, uint32_t, uintptr_t, intptr_t) -> intptr_t {
    called = true;
    return 0;
  };
  // Every proper prefix of a valid template, down to zero bytes, must be refused with -1 before
  // the procedure ever runs.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_EQ(Show(std::vector<uint8_t>(good.begin(), good.begin() + n)), -1) << n;
  }
  EXPECT_FALSE(called);
  std::vector<uint8_t> bad_class = good;
  // The first item's class atom: after the header (caption "Fine", face) and 20 bytes.
  const size_t header = 22 + 2 * 5 + 2 + 2 * 13;
  // The arithmetic gives a header of 60 bytes, which is already a multiple of 4, so the first item
  // also starts at byte 60.
  const size_t item = (header + 3) / 4 * 4;
  // Checks that the offset lands where expected, so a change in the builder's layout fails here
  // rather than corrupting some other field.
  ASSERT_EQ(bad_class[item + 18], 0xFF);
  bad_class[item + 20] = 0x99;
  EXPECT_EQ(Show(bad_class), -1);
  std::vector<uint8_t> too_many = good;
  // Sets the two bytes at offset 8 to 0xFF each. The template still holds only the same two items,
  // so it must be refused.
  too_many[8] = 0xFF;
  too_many[9] = 0xFF;
  EXPECT_EQ(Show(too_many), -1);
  // No template at all gives -1 and leaves 87 as the last error.
  EXPECT_EQ(dialogs::Dialog_box_indirect(nullptr, 0, owner, Test_proc), -1);
  EXPECT_EQ(system_pkg::Get_last_error(), 87u);  // what the caller reports
  // A null procedure is also refused, and as the next line checks, handler is still never called.
  EXPECT_EQ(dialogs::Dialog_box_indirect(good.data(), good.size(), owner, nullptr), -1);
  EXPECT_FALSE(called);
  // No dialog window is left behind.
  EXPECT_EQ(window::Top_level_windows().size(), 1u);
}

TEST_F(Dialogs, Damaged_templates_never_crash) {
  const std::vector<uint8_t> good = Build(100, 60, "Fine",
                                          {{Control_kind::BUTTON, 5, 5, 40, 14, 1, "OK"},
                                           {Control_kind::COMBO_BOX, 5, 25, 40, 30, 300, ""},
                                           {Control_kind::EDIT, 5, 40, 40, 10, 201, "Edit"}});
  // A fixed seed makes the 200 damaged templates the same on every run, so any failure can be
  // reproduced.
  uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes = good;
    for (int k = 0; k < 3; ++k) {
      // A linear congruential step in uint32_t, wrapping modulo 2^32. Bits from 8 upward choose
      // the position and the top byte becomes the new value, three times per round.
      seed = seed * 1103515245 + 12345;
      bytes[(seed >> 8) % bytes.size()] = static_cast<uint8_t>(seed >> 24);
    }
    const intptr_t r = Show(bytes);  // unanswered: the headless loop gives up
    // Whatever the damage, the call returns one of these four values and never crashes or leaves a
    // window open.
    EXPECT_TRUE(r == -1 || r == 0 || r == 1 || r == 2) << r;
  }
  EXPECT_EQ(window::Top_level_windows().size(), 1u);
}

TEST_F(Dialogs, A_quit_ends_the_dialog_as_a_cancel_and_is_passed_on) {
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      // A quit posted during initialisation reaches the dialog as command 2. The handler ends the
      // dialog with 77.
      window::Post_quit_message(3);
      return 0;
    }
    if (msg == messages::WM_COMMAND && Id(p) == 2) {
      dialogs::End_dialog(w, 77);
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(Show(Build(100, 60, "Quit", {{Control_kind::BUTTON, 5, 5, 40, 14, 1, "OK"}})), 77);
  window::Message m;
  // The quit is posted again for the caller: the next Get_message returns 0 and carries the exit
  // code 3 in p.
  EXPECT_EQ(window::Get_message(m), 0) << m.msg << " " << (void*)m.window;
  EXPECT_EQ(m.p, 3u);
  EXPECT_EQ(window::Top_level_windows().size(), 1u);
}

TEST_F(Dialogs, A_quit_ends_a_dialog_without_cancel_with_id_cancel) {
  handler = [&](Window*, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG)
      window::Post_quit_message(0);
    return 0;
  };
  // No handler ends the dialog and there are no controls, so the quit alone ends it with IDCANCEL.
  EXPECT_EQ(Show(Build(100, 60, "Quit", {})), dialogs::IDCANCEL);
  window::Message m;
  EXPECT_EQ(window::Get_message(m), 0) << m.msg << " " << (void*)m.window;
}

// A window manager may give a dialog a close box all the same: it answers as
// Escape does.
TEST_F(Dialogs, The_close_box_acts_as_escape) {
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      // The "close" answer stands for the window manager's close box. It arrives as the single
      // command IDCANCEL.
      headless::Queue_answer("close");
      return 0;
    }
    if (msg == messages::WM_COMMAND)
      dialogs::End_dialog(w, 100 + static_cast<intptr_t>(Id(p)));
    return 0;
  };
  EXPECT_EQ(Show(Build(100, 60, "Closed", {})), 100 + dialogs::IDCANCEL);
  EXPECT_EQ(commands, (std::vector<uint32_t>{dialogs::IDCANCEL}));
}

// An open drop-down list takes the input first: Escape, Return or a press
// outside it close the list only, and the dialog goes on.
struct Open_list_case {
  const char* name;
  std::function<std::vector<std::string>(const Rect& dialog_client)> action;
};

// The click is bracketed by target answers, first with the dialog's caption "List" and then with
// none, so it is aimed at the dialog rather than the open list. The point is 3 pixels inside the
// bottom-right client corner, clear of every control.
std::vector<std::string> Press_on_dialog(const Rect& client) {
  // On the dialog itself, away from the list and every control.
  return {"target List",
          "click " + std::to_string(client.right - 3) + " " + std::to_string(client.bottom - 3),
          "target"};
}

// One case for each way an open list can be closed: Escape, Enter, or a press outside it.
const Open_list_case OPEN_LIST_CASES[] = {
    {"escape", [](const Rect&) { return std::vector<std::string>{"key 27"}; }},
    {"enter", [](const Rect&) { return std::vector<std::string>{"key 13"}; }},
    {"press_outside", Press_on_dialog},
};

class Dialogs_open_list : public Dialogs, public ::testing::WithParamInterface<Open_list_case> {};

TEST_P(Dialogs_open_list, Closes_the_list_and_leaves_the_dialog_running) {
  const std::vector<Control_spec> specs = {
      {Control_kind::BUTTON, 5, 40, 40, 14, 1, "OK"},
      {Control_kind::BUTTON, 50, 40, 40, 14, 2, "Cancel"},
      {Control_kind::COMBO_BOX, 5, 5, 80, 30, 300, ""},
  };
  intptr_t dropped_at_cancel = -1;
  handler = [&](Window* w, uint32_t msg, uintptr_t p, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      for (const char* t : {"One", "Two"})
        dialogs::Combo_add(dialogs::Get_dlg_item(w, 300), t);
      // Opens the drop-down list by clicking the middle of the combo box.
      headless::Queue_answer(Click_at(window::Get_window_rect(dialogs::Get_dlg_item(w, 300))));
      for (const std::string& answer : GetParam().action(window::Get_client_rect(w)))
        headless::Queue_answer(answer);
      // Only after the case's key or press has closed the list does this Escape reach the dialog's
      // Cancel. That is why the dialog returns IDCANCEL.
      headless::Queue_answer("key 27");  // with the list closed: the dialog's Cancel
      return 0;
    }
    if (msg == messages::WM_COMMAND && Code(p) == dialogs::BN_CLICKED &&
        (Id(p) == dialogs::IDOK || Id(p) == dialogs::IDCANCEL)) {
      dropped_at_cancel = dialogs::Send_dlg_item_message(w, 300, dialogs::CB_GETDROPPEDSTATE);
      dialogs::End_dialog(w, static_cast<intptr_t>(Id(p)));
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(Show(Build(100, 60, "List", specs)), dialogs::IDCANCEL);
  EXPECT_EQ(dropped_at_cancel, 0) << "the first key or press closed the list only";
  for (const auto& e : headless::Journal()) {
    // A "dialog-auto" entry would mean the headless loop ran out of answers and had to act on its
    // own.
    EXPECT_NE(e.kind, "dialog-auto") << "every answer was used as queued: " << e.text;
  }
  EXPECT_EQ(window::Top_level_windows().size(), 1u) << "the list is gone with the dialog";
}

INSTANTIATE_TEST_SUITE_P(Cases, Dialogs_open_list, ::testing::ValuesIn(OPEN_LIST_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, Unanswered_headless_dialog_gives_up_step_by_step) {
  // With no handler, nothing ever calls End_dialog. The headless loop tries Escape and then Enter,
  // and only then abandons the dialog with -1.
  handler = nullptr;  // ignores every command
  EXPECT_EQ(Show(Build(100, 60, "Stubborn", {{Control_kind::BUTTON, 5, 5, 40, 14, 1, "OK"}})), -1);
  std::vector<std::string> steps;
  for (const auto& e : headless::Journal()) {
    if (e.kind == "dialog-auto")
      steps.push_back(e.text);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"escape", "enter", "abandon"}));
  // The Escape and Enter steps each reached the procedure as a command, 2 and then 1, before the
  // dialog was abandoned.
  EXPECT_EQ(commands, (std::vector<uint32_t>{2, 1}));
}

TEST_F(Dialogs, Other_windows_take_no_input_while_a_dialog_runs) {
  // Static, so the capture-less lambda passed to Register_class can reach the counter.
  static int owner_clicks = 0;
  window::Register_class("dlg_counting", [](Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
    if (msg == messages::WM_LBUTTONDOWN)
      ++owner_clicks;
    return window::Default_proc(w, msg, p, q);
  });
  Window* other = window::Create_window("dlg_counting", "other", window::WS_OVERLAPPEDWINDOW, 0, 0,
                                        200, 200, nullptr);
  window::Show_window(other, true);
  handler = [&](Window*, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      // Clicks the other window while the dialog is modal. That click must not reach the window's
      // procedure.
      headless::Click(other, 50, 50);
      headless::Queue_answer("key 27");
    }
    return 0;
  };
  handler = [&, inner = handler](Window* w, uint32_t msg, uintptr_t p, intptr_t q) -> intptr_t {
    inner(w, msg, p, q);
    if (msg == messages::WM_COMMAND)
      dialogs::End_dialog(w, 0);
    return 0;
  };
  // Any command ends the dialog with 0. Here that command is the cancel from the queued Escape.
  Show(Build(100, 60, "Modal", {}));
  EXPECT_EQ(owner_clicks, 0);
  // Once the dialog has ended, the same click reaches the window.
  headless::Click(other, 50, 50);
  window::Pump_until_idle();
  EXPECT_EQ(owner_clicks, 1);
}

}  // namespace

namespace {

// File choosers. The folder holds MIDI, karaoke and WAVE files and a sub-folder.
class File_choosers : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    dir = std::make_unique<testlib::Temp_dir>(false);
    // The folder is canonical so that it is spelled the same way as the full paths the choosers
    // return, even when the temporary directory sits behind a symbolic link.
    folder = std::filesystem::canonical(dir->Path()).string();
    for (const char* f : {"a.mid", "b.KAR", "c.wav"})
      testlib::Write_file(folder + "/" + f, "x");
    std::filesystem::create_directory(folder + "/sub");
    testlib::Write_file(folder + "/sub/deep.mid", "x");
    midi.title = "Opening MIDI file";
    midi.filter_name = "MIDI files (*.mid and *.kar)";
    midi.patterns = "*.mid;*.kar";
    midi.initial_folder = folder;
    midi.default_extension = "mid";
    wave.title = "Saving WAVE file";
    wave.filter_name = "WAVE files (*.wav)";
    wave.patterns = "*.wav";
    wave.initial_folder = folder;
  }
  void TearDown() override {
    Dialogs::TearDown();
    dir.reset();
  }
  // Centre of row i of the chooser's file list, in dialog client pixels.
  static std::string Row(int i) {
    gdi::Font* font =
        gdi::Create_font(-gdi::Points_to_cell_height(8), gdi::FW_NORMAL, "MS Shell Dlg");
    const int32_t bx =
        (gdi::Font_text_extent(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").cx /
             26 +
         1) /
        2;
    const int32_t by = gdi::Font_metrics(font).height;
    const int32_t row = by + 4;
    gdi::Delete_object(font);
    // 20 dialog units across, converted with the same rounding as px: round(20 * bx / 4).
    const int32_t x = (2 * 20 * bx + 4) / 8;
    // 19 dialog units down, round(19 * by / 8). Then comes the list's 1-pixel border and the
    // centre of row i.
    const int32_t top = (2 * 19 * by + 8) / 16;
    return "click " + std::to_string(x) + " " + std::to_string(top + 1 + i * row + row / 2);
  }
  // The journal entries of one kind, in the order they were journaled.
  std::vector<headless::Journal_entry> Of_kind(const std::string& kind) {
    std::vector<headless::Journal_entry> out;
    for (const auto& e : headless::Journal()) {
      if (e.kind == kind)
        out.push_back(e);
    }
    return out;
  }
  std::unique_ptr<testlib::Temp_dir> dir;
  std::string folder;
  dialogs::File_chooser midi, wave;
};

TEST_F(File_choosers, Answered_open_returns_the_full_path_and_is_journaled) {
  headless::Queue_answer("a.mid");
  // A bare name answer is resolved against initial_folder. The journal entry records the chooser's
  // title as the caption and that folder as the text.
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), folder + "/a.mid");
  const auto opened = Of_kind("open-file");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].caption, "Opening MIDI file");
  EXPECT_EQ(opened[0].text, folder);
  // Also in the folder but not in sub/, so if the answer were resolved against the folder anyway,
  // the result would be wrong.
  headless::Queue_answer(folder + "/sub/deep.mid");  // absolute answers stay
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), folder + "/sub/deep.mid");
  headless::Queue_answer("a");  // the default extension completes a bare name
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), folder + "/a.mid");
}

TEST_F(File_choosers, Cancel_returns_the_empty_text) {
  // With no queued answer, the chooser returns the empty string, just as an empty answer or Escape
  // does.
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), "");  // nothing queued
  headless::Queue_answer("");
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), "");
  // An answer of this form drives the chooser's own window rather than naming a file.
  headless::Queue_answer("key 27");  // the real chooser, cancelled with Escape
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), "");
  EXPECT_TRUE(Of_kind("warning").empty());
}

TEST_F(File_choosers, Opening_a_missing_file_warns_and_gives_nothing) {
  headless::Queue_answer("missing.mid");
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), "");
  const auto warnings = Of_kind("warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].text.find("missing.mid"), std::string::npos);
}

TEST_F(File_choosers, The_list_shows_folders_and_matching_files_only) {
  // Rows: [..], sub/, a.mid, b.KAR; the WAVE file is not listed, so a click
  // on the fifth row chooses nothing and Enter with an empty name does nothing.
  for (std::string a : {Row(4), std::string("key 13"), Row(3), std::string("key 13")}) {
    headless::Queue_answer(a);
  }
  // Row 4 would be a fifth row, but c.wav is filtered out, so nothing is chosen and Enter does
  // nothing. Row 3 is b.KAR, which matches "*.kar" in either case.
  headless::Queue_answer(Row(0));  // the first command is run once the chooser shows
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), folder + "/b.KAR");
}

TEST_F(File_choosers, Double_click_enters_a_folder) {
  // Two quick clicks on sub/, then in sub/ ([..], deep.mid) the file, a
  // snapshot of the chooser, and Enter.
  const std::string shot = folder + "/chooser.png";
  // Two clicks on row 1 enter sub/. Inside it, row 1 is deep.mid. The snapshot answer writes the
  // chooser's image to shot.
  for (std::string a : {Row(1), Row(1), Row(1), "snapshot " + shot, std::string("key 13")}) {
    headless::Queue_answer(a);
  }
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), folder + "/sub/deep.mid");
  EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(File_choosers, Saving_over_an_existing_file_asks_first) {
  headless::Queue_answer("new.wav");
  EXPECT_EQ(dialogs::Save_file_dialog(owner, wave), folder + "/new.wav");
  EXPECT_TRUE(Of_kind("question").empty());

  headless::Queue_answer("c.wav");
  // "no" answers the question about overwriting the file, so nothing is saved.
  headless::Queue_answer("no");
  EXPECT_EQ(dialogs::Save_file_dialog(owner, wave), "");
  ASSERT_EQ(Of_kind("question").size(), 1u);
  EXPECT_NE(Of_kind("question")[0].text.find("c.wav already exists"), std::string::npos);

  // No second answer is queued here, and the question counts as answered yes, so the existing file
  // is returned.
  headless::Queue_answer("c.wav");  // the question answered yes
  EXPECT_EQ(dialogs::Save_file_dialog(owner, wave), folder + "/c.wav");
  EXPECT_EQ(Of_kind("question").size(), 2u);

  // The real chooser: typed name, "No" keeps the chooser open, then Escape.
  for (const char* a : {"char c.wav", "key 13", "no", "key 27"})
    headless::Queue_answer(a);
  EXPECT_EQ(dialogs::Save_file_dialog(owner, wave), "");
  EXPECT_EQ(Of_kind("question").size(), 3u);

  // A name whose folder does not exist gives a warning and the empty string. This is the only
  // warning, since none of the earlier cancels produced one.
  headless::Queue_answer("nowhere/x.wav");  // the folder must exist
  EXPECT_EQ(dialogs::Save_file_dialog(owner, wave), "");
  EXPECT_EQ(Of_kind("warning").size(), 1u);
}

// The recent files: journaled in order, and reached with the keyboard alone:
// Tab from the name field, Down to an entry, Enter opens it, even from
// another folder.
TEST_F(File_choosers, Recent_files_are_offered_and_chosen_with_the_keyboard) {
  midi.recent = {folder + "/sub/deep.mid", folder + "/b.KAR"};
  headless::Queue_answer("a.mid");
  EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), folder + "/a.mid");
  const auto offered = Of_kind("recent-file");
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].text, folder + "/sub/deep.mid");
  EXPECT_EQ(offered[1].text, folder + "/b.KAR");
  EXPECT_EQ(offered[0].caption, "Opening MIDI file");

  struct Case {
    std::vector<std::string> keys;
    std::string chosen;
  };
  // Tab goes from the name field to the recent list. Each Down moves one entry, so one Down gives
  // the first recent file and two give the second.
  const Case cases[] = {
      {{"key 9", "key 40", "key 13"}, folder + "/sub/deep.mid"},
      {{"key 9", "key 40", "key 40", "key 13"}, folder + "/b.KAR"},
      {{"key 9", "key 40", "key 27"}, ""},  // Escape still cancels
  };
  for (const Case& c : cases) {
    for (const std::string& key : c.keys)
      headless::Queue_answer(key);
    // Each case opens its own chooser, so the keys of one case cannot carry over into the next.
    EXPECT_EQ(dialogs::Open_file_dialog(owner, midi), c.chosen) << c.keys.size();
  }
  // Without recent files the saving chooser has no such list: Tab from the
  // name field reaches Cancel, and Enter there cancels.
  for (const char* key : {"char x.wav", "key 9", "key 13"})
    headless::Queue_answer(key);
  EXPECT_EQ(dialogs::Save_file_dialog(owner, wave), "");
}

struct Pattern_case {
  const char* name;
  const char* patterns;
  bool matches;
};

TEST(File_patterns, Match_either_case_and_every_listed_pattern) {
  // Matching ignores case and accepts any pattern in the semicolon list, with spaces around the
  // patterns trimmed. "?" matches exactly one character. "wav" lacks the dot that "*.wav"
  // requires. An empty pattern list matches nothing.
  const Pattern_case cases[] = {
      {"song.mid", "*.mid;*.kar", true},
      {"SONG.MID", "*.mid;*.kar", true},
      {"song.kar", "*.mid;*.kar", true},
      {"song.midi", "*.mid;*.kar", false},
      {"song.wav", "*.mid;*.kar", false},
      {"take1.wav", "*.wav", true},
      {"a.b.wav", "*.wav", true},
      {"wav", "*.wav", false},
      {"x1.wav", "x?.wav", true},
      {"x12.wav", "x?.wav", false},
      {"song.mid", "", false},
      {"song.mid", " *.kar ; *.mid ", true},
  };
  for (const Pattern_case& c : cases) {
    EXPECT_EQ(dialogs::Matches_patterns(c.name, c.patterns), c.matches)
        << c.name << " " << c.patterns;
  }
}

}  // namespace
