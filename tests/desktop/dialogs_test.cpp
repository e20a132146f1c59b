// The dialogs under a real window manager: Escape closes an open drop-down list
// and leaves its dialog alone; the close box the window manager draws on a
// dialog cancels it, or the dialog has none.
#include <algorithm>
#include <map>
#include <ostream>

#include "desktop_fixture.h"

namespace desktop {
namespace {

using namespace common_types;

using Desktop_dialogs = Desktop;

struct Dialog_case {
  const char* name;
  Object_id button;  // opens it from the main window
  const char* title;
  Item default_button;
  Item combo;       // a list in it
  Item way_out;     // how a user leaves it
  bool has_cancel;  // Escape ends it
};

const Dialog_case DIALOGS[] = {
    {"parameters", PARAM_ID, PARAMETERS_TITLE, parameters_dialog::OK, parameters_dialog::FREQUENCY,
     parameters_dialog::OK, false},
    {"options", OPTIONS_ID, OPTIONS_TITLE, options_dialog::OK, options_dialog::AUTO_VOLUME,
     options_dialog::CANCEL, true},
};

TEST_F(Desktop_dialogs, escape_closes_the_open_list_and_leaves_the_dialog) {
  Program program(*x_);
  Top_window main;
  ASSERT_NO_FATAL_FAILURE(Start_ready(program, &main));
  Screen screen(*x_, program);
  for (const Dialog_case& d : DIALOGS) {
    SCOPED_TRACE(d.name);
    screen.Click(main, d.button);
    Top_window dialog;
    ASSERT_TRUE(screen.Dialog(d.title, d.default_button, &dialog));
    ASSERT_TRUE(screen.Open_list(dialog, d.combo, nullptr));
    x_->Key("Escape");
    ASSERT_TRUE(screen.List_closed());
    // The dialog took the next input: a list opened again proves that the
    // Escape went to the list alone, not on to the dialog behind it.
    ASSERT_TRUE(screen.Open_list(dialog, d.combo, nullptr));
    EXPECT_TRUE(program.Window(d.title)) << "the Escape ended the dialog";
    x_->Key("Escape");
    ASSERT_TRUE(screen.List_closed());
    if (d.has_cancel) {
      x_->Key("Escape");
    } else {
      screen.Click(dialog, d.way_out);
    }
    ASSERT_TRUE(program.Wait_gone(d.title));
  }
  End(program, main);
}

struct Close_case {
  const char* name;
  Object_id button;
  const char* title;
  Item default_button;
  Item way_out;  // to leave it when the close box failed
};

// Test names show the case by its name (not its bytes).
void PrintTo(const Close_case& c, std::ostream* out) {
  *out << c.name;
}

class Desktop_dialog_close : public Desktop_dialogs,
                             public ::testing::WithParamInterface<Close_case> {};

TEST_P(Desktop_dialog_close, cancels_the_dialog_or_there_is_none) {
  const Close_case& c = GetParam();
  Program program(*x_);
  Top_window main;
  ASSERT_NO_FATAL_FAILURE(Start_ready(program, &main));
  Screen screen(*x_, program);
  const std::map<std::string, std::string> stored = program.Settings();
  screen.Click(main, c.button);
  Top_window dialog;
  ASSERT_TRUE(screen.Dialog(c.title, c.default_button, &dialog));
  const std::vector<std::string> actions = x_->Allowed_actions(dialog.client);
  if (std::find(actions.begin(), actions.end(), "_NET_WM_ACTION_CLOSE") == actions.end()) {
    // No close box: the user leaves it through its buttons.
    screen.Click(dialog, c.way_out);
  } else {
    // The window manager's close box: WM_DELETE_WINDOW to the dialog.
    x_->Close(dialog.client);
    if (!Eventually([&] { return !program.Window(c.title); }, 5000)) {
      ADD_FAILURE() << "the close box left the dialog open";
      screen.Click(dialog, c.way_out);
    }
  }
  ASSERT_TRUE(program.Wait_gone(c.title));
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(program.Settings(), stored);
  // Still at work: a dialog opens and ends as before.
  ASSERT_NO_FATAL_FAILURE(Options_open_and_cancel(program, main));
  End(program, main);
}

// The parameters dialog has no Cancel: its close box, which openbox offers
// whatever the hints say, leaves it without a choice and keeps the devices.
INSTANTIATE_TEST_SUITE_P(Dialogs, Desktop_dialog_close,
                         ::testing::Values(Close_case{"parameters", PARAM_ID, PARAMETERS_TITLE,
                                                      parameters_dialog::OK, parameters_dialog::OK},
                                           Close_case{"options", OPTIONS_ID, OPTIONS_TITLE,
                                                      options_dialog::OK, options_dialog::CANCEL},
                                           Close_case{"file_chooser", LOAD_ID, OPEN_SONG_TITLE,
                                                      file_chooser::OPEN, file_chooser::CANCEL}),
                         [](const ::testing::TestParamInfo<Close_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace desktop
