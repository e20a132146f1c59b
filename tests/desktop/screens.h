// Where the program's controls are on the screen, and the user's gestures on
// them: the main window's objects from the real layout at the window's actual
// client size, the dialogs' controls from their templates in dialog units
// converted as the dialog manager converts them.
#pragma once

#include <gtest/gtest.h>

#include "core/common_types.h"
#include "desktop_program.h"
#include "x_session.h"

namespace desktop {

// A control of a dialog template, in dialog units (as dialog_pkg and the file
// chooser build them). A combo box's height includes its drop-down list.
struct Item {
  int x = 0, y = 0, cx = 0, cy = 0;
  bool combo = false;
};

namespace parameters_dialog {
inline constexpr Item OK{73, 80, 71, 16};
inline constexpr Item MICROPHONE{67, 15, 135, 36, true};
inline constexpr Item FREQUENCY{67, 35, 135, 54, true};
inline constexpr Item MIDI{67, 55, 135, 36, true};
}  // namespace parameters_dialog

namespace options_dialog {
inline constexpr Item OK{30, 145, 40, 16};
inline constexpr Item CANCEL{120, 145, 40, 16};
inline constexpr Item AUTO_VOLUME{100, 15, 40, 36, true};
inline constexpr Item CHANGE_INSTRUMENT{100, 35, 40, 36, true};
}  // namespace options_dialog

namespace file_chooser {
inline constexpr Item OPEN{167, 172, 50, 14};
inline constexpr Item CANCEL{223, 172, 50, 14};
inline constexpr Item NAME{55, 146, 218, 12};
}  // namespace file_chooser

// The dialogs' flat theme: default buttons and open lists are framed and filled
// with the accent colour (pressed: darker); the dialog's face.
inline constexpr uint32_t ACCENT = app::Rgb(0, 103, 192);
inline constexpr uint32_t ACCENT_PRESSED = app::Rgb(0, 75, 140);
inline constexpr uint32_t DIALOG_FACE = app::Rgb(243, 243, 243);

// A control of a dialog on the screen (a combo box without its list).
Area On_screen(const Top_window& dialog, const Item& item);
// An object of the main window on the screen.
Area On_screen(const Top_window& main, common_types::Object_id id);

// The share (0..1) of pixels of an area, on a grid of about 400 points, that
// match pred.
double Share_of(const app::Image& image, const std::function<bool(uint32_t)>& pred);

class Screen {
 public:
  Screen(X_session& x, Program& program) : x_(x), program_(program) {}

  // Waits until the main window is mapped and drawn (most of it no longer the
  // black of a window nobody painted).
  testing::AssertionResult Main_window(Top_window* main);
  // Waits until a dialog is mapped and drawn: its default button shows the
  // accent colour where the template puts it.
  testing::AssertionResult Dialog(const std::string& title, const Item& default_button,
                                  Top_window* dialog);
  // Clicks an object of the main window.
  void Click(const Top_window& main, common_types::Object_id id);
  // Clicks a control of a dialog at its centre.
  void Click(const Top_window& dialog, const Item& item);
  // Opens a combo box's list, waits for it and clicks its entry index (from 0).
  testing::AssertionResult Pick(const Top_window& dialog, const Item& combo, int index);
  // Opens a combo box's list and waits until it is drawn.
  testing::AssertionResult Open_list(const Top_window& dialog, const Item& combo, Top_window* list);
  testing::AssertionResult List_closed();
  // Answers a message box with this title as a user does from the keyboard:
  // a click on its text to give it the keyboard, then Return.
  testing::AssertionResult Dismiss_box(const std::string& title);

 private:
  X_session& x_;
  Program& program_;
};

}  // namespace desktop
