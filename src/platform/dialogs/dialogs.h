// Message boxes, modal dialogs from in-memory templates, and the file choosers.
// Every box and dialog is modal: it returns once the user answered, and while it
// runs the other windows of the program take no input. In the headless backend a
// box is recorded in the journal and answered at once; a dialog runs its real
// controls and is driven by the queued answers (see Dialog_box_indirect).
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/window.h"

namespace dialogs {

using window::Box_kind;

// Shows a box with an OK button (Yes and No when yes_no) and returns the
// window::ID_ answer. When the window system cannot show its own box, a box
// built from a dialog of ours is shown instead.
int32_t Message_box(window::Window* owner, const std::string& caption, const std::string& text,
                    Box_kind kind, bool yes_no = false);

// ---------------------------------------------------------------------------
// Dialogs.

// Command identifiers of the standard buttons (WM_COMMAND low word).
inline constexpr int32_t IDOK = 1;
inline constexpr int32_t IDCANCEL = 2;

// A dialog procedure: answers true (nonzero) when it handled the message. On
// WM_INITDIALOG (p = the control that would get the focus, q = the init value)
// true asks the manager to focus that control. WM_COMMAND carries the control
// identifier in the low word of p, the notification in the high word, and the
// control's Window* in q (0 for Escape and Enter without a button).
using Dialog_proc = intptr_t (*)(window::Window* dialog, uint32_t msg, uintptr_t p, intptr_t q);

// Reads the template (as skinning/template_pkg writes it: header, caption,
// font, items), converts its dialog units with the template font's metrics,
// creates the dialog over the owner with its controls, sends WM_INITDIALOG, and
// runs a nested modal loop until the procedure calls End_dialog. Returns the
// value given to End_dialog, or -1 when the template cannot be shown (malformed,
// unknown control class, no window system).
//
// Keyboard: Tab and Shift+Tab move the focus through the tab-stop controls in
// item order; Enter presses the focused push button, else the default push
// button (the style the first item gets when it is a button), else sends IDOK;
// Escape sends IDCANCEL. The dialog asks for no close box; one that a window
// manager adds all the same acts as Escape. While a drop-down list is open it
// takes the keys: Escape or Return close it, the dialog keeps running.
//
// A quit message arriving during the loop sends IDCANCEL to the procedure, ends
// the dialog (with IDCANCEL when the procedure did not end it) and is posted
// again for the outer loop.
//
// Headless backend: whenever the dialog is idle it takes the next queued answer
// (headless::Queue_answer) and runs it as a control command ("click X Y",
// "key VK", "char C", "snapshot PATH", ...) aimed at the window on top. With no
// answer queued and no control channel, it gives up the way a user would: Escape,
// then Enter, then it ends the dialog with -1, each recorded in the journal.
intptr_t Dialog_box_indirect(const uint8_t* bytes, size_t size, window::Window* owner,
                             Dialog_proc proc, intptr_t init_value = 0);
// Ends a running dialog; its Dialog_box_indirect returns result. False when the
// window is not a running dialog.
bool End_dialog(window::Window* dialog, intptr_t result);
bool Is_dialog(window::Window* window);

window::Window* Get_dlg_item(window::Window* dialog, int32_t id);
intptr_t Send_dlg_item_message(window::Window* dialog, int32_t id, uint32_t msg, uintptr_t p = 0,
                               intptr_t q = 0);
bool Set_dlg_item_text(window::Window* dialog, int32_t id, const std::string& text);
std::string Get_dlg_item_text(window::Window* dialog, int32_t id);
// Dialog units to pixels of this dialog's client area.
window::Rect Map_dialog_rect(window::Window* dialog, const window::Rect& units);

// Control messages. Texts travel as NUL-terminated 8-bit strings (const char*
// in q); a text fetched into a caller's buffer needs the length the matching
// *_GETTEXTLEN / *_GETLBTEXTLEN message gives, plus one.
inline constexpr uint32_t BM_CLICK = 0x00F5;  // presses a push button
inline constexpr uint32_t CB_GETCOUNT = 0x0146;
inline constexpr uint32_t CB_ADDSTRING = 0x0143;  // q: text; returns the index
inline constexpr uint32_t CB_GETCURSEL = 0x0147;  // returns the index or CB_ERR
inline constexpr uint32_t CB_GETLBTEXT = 0x0148;  // p: index, q: char buffer
inline constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
inline constexpr uint32_t CB_RESETCONTENT = 0x014B;
inline constexpr uint32_t CB_SETCURSEL = 0x014E;  // p: index (-1 clears); CB_ERR when out of range
inline constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;
inline constexpr uint32_t CB_GETDROPPEDSTATE = 0x0157;
inline constexpr intptr_t CB_ERR = -1;
inline constexpr uint32_t LB_ADDSTRING = 0x0180;
inline constexpr uint32_t LB_RESETCONTENT = 0x0184;
inline constexpr uint32_t LB_SETCURSEL = 0x0186;
inline constexpr uint32_t LB_GETCURSEL = 0x0188;
inline constexpr uint32_t LB_GETTEXT = 0x0189;
inline constexpr uint32_t LB_GETTEXTLEN = 0x018A;
inline constexpr uint32_t LB_GETCOUNT = 0x018B;
inline constexpr intptr_t LB_ERR = -1;
inline constexpr uint32_t SBM_SETPOS = 0x00E0;
inline constexpr uint32_t SBM_GETPOS = 0x00E1;
inline constexpr uint32_t SBM_SETRANGE = 0x00E2;  // p: minimum, q: maximum
// Notifications (WM_COMMAND high word).
inline constexpr uint32_t BN_CLICKED = 0;
inline constexpr uint32_t CBN_SELCHANGE = 1;
inline constexpr uint32_t LBN_SELCHANGE = 1;
inline constexpr uint32_t LBN_DBLCLK = 2;
inline constexpr uint32_t EN_CHANGE = 0x0300;
// Scroll bar requests sent to the parent in WM_HSCROLL / WM_VSCROLL (low word).
inline constexpr uint32_t SB_LINEUP = 0;
inline constexpr uint32_t SB_LINEDOWN = 1;
inline constexpr uint32_t SB_PAGEUP = 2;
inline constexpr uint32_t SB_PAGEDOWN = 3;
inline constexpr uint32_t SB_THUMBPOSITION = 4;

constexpr uintptr_t Make_wparam(uint32_t low, uint32_t high) {
  return static_cast<uintptr_t>((high & 0xFFFF) << 16 | (low & 0xFFFF));
}

// Conveniences over the combo box messages.
intptr_t Combo_add(window::Window* combo, const std::string& text);
std::string Combo_text(window::Window* combo, intptr_t index);
std::vector<std::string> Combo_items(window::Window* combo);

// ---------------------------------------------------------------------------
// File choosers.

struct File_chooser {
  std::string title;           // window caption
  std::string filter_name;     // e.g. "MIDI files (*.mid and *.kar)"
  std::string patterns;        // ';'-separated, e.g. "*.mid;*.kar" (case-insensitive)
  std::string initial_folder;  // empty or missing: the current directory
  // Opening: added to a typed name without one when only that file exists
  // ("mid"). Saving: the chosen name always ends with it, in place of the
  // typed extension ("wav"). Empty: names are taken as typed.
  std::string default_extension;
  // Opening: files opened before, most recent first (full paths), offered in a
  // drop-down list under the name field; choosing one shows its folder with
  // its name filled in. Empty: no such list, the chooser as without it.
  std::vector<std::string> recent;
};

// Lets the user choose an existing file. Returns its full path, or the empty
// text when the user cancels.
//
// Headless backend: the next queued answer is the chosen path (empty = cancel;
// a relative path is taken in the initial folder). An answer that is a control
// command instead runs the real chooser and drives it like any dialog. With no
// answer queued the chooser is cancelled. Each chooser is journaled with kind
// "open-file" or "save-file", its title as caption and its folder as text,
// then each recent file it offers as kind "recent-file" with the path as text.
std::string Open_file_dialog(window::Window* owner, const File_chooser& chooser);
// Lets the user name a file to write in an existing folder; when the file
// exists, asks before replacing it ("No" goes back to the chooser; a headless
// answer that names an existing file asks too and "no" cancels).
std::string Save_file_dialog(window::Window* owner, const File_chooser& chooser);

// Whether a file name matches one of the ';'-separated patterns ('*' and '?',
// letters of either case).
bool Matches_patterns(const std::string& name, const std::string& patterns);

}  // namespace dialogs
