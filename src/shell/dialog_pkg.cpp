// What the dialogs share: the combo box and item helpers, showing a template
// over the main window, centring a dialog on it, and the folder part of a
// chosen path.
#include "shell/dialog_pkg.h"

#include <string>

#include "core/utils_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "shell/dialog_pkg_internal.h"

namespace dialog_pkg {

namespace detail {

using dialogs::Send_dlg_item_message;

// The text goes to the control as a pointer in the message's last argument.
void Combo_add(window::Window* dialog, int32_t id, const std::string& text) {
  Send_dlg_item_message(dialog, id, dialogs::CB_ADDSTRING, 0,
                        reinterpret_cast<intptr_t>(text.c_str()));
}
void Combo_select(window::Window* dialog, int32_t id, intptr_t index) {
  Send_dlg_item_message(dialog, id, dialogs::CB_SETCURSEL, static_cast<uintptr_t>(index), 0);
}
intptr_t Combo_selection(window::Window* dialog, int32_t id) {
  return Send_dlg_item_message(dialog, id, dialogs::CB_GETCURSEL);
}
// The selection is asked for first; with none (CB_ERR) the text lookup is skipped and "" comes
// back, so callers that compare the text with "Yes" read an empty selection as not Yes.
std::string Combo_selected_text(window::Window* dialog, int32_t id) {
  intptr_t index = Combo_selection(dialog, id);
  if (index == dialogs::CB_ERR) {
    return {};
  }
  return dialogs::Combo_text(dialogs::Get_dlg_item(dialog, id), index);
}
// An id with no control in the dialog is skipped rather than passed on as a null window.
void Enable_item(window::Window* dialog, int32_t id, bool enabled) {
  if (window::Window* item = dialogs::Get_dlg_item(dialog, id)) {
    window::Enable_window(item, enabled);
  }
}

// Runs the dialog modally over the main window at the template's own position. -1 means it could
// not be shown and is logged as a platform error under label; any other result is what the dialog
// procedure passed to End_dialog.
intptr_t Show(const template_pkg::Template_ptr& dialog, dialogs::Dialog_proc proc,
              const char* label) {
  intptr_t result =
      dialogs::Dialog_box_indirect(dialog->Bytes, dialog->Position, utils_pkg::Main_window(), proc);
  if (result == -1) {
    utils_pkg::Windows_error(label);
  }
  return result;
}

}  // namespace detail

window::Rect Centred(const window::Rect& main, int32_t width, int32_t height) {
  const int32_t x = (main.left + main.right - width) / 2;
  const int32_t y = (main.top + main.bottom - height) / 2;
  return {x, y, x + width, y + height};
}

// Does nothing when there is no main window or no dialog; the size is kept and only the top-left
// corner changes.
void Centre_dialog(window::Window* dialog) {
  window::Window* main = utils_pkg::Main_window();
  if (!main || !dialog) {
    return;
  }
  const window::Rect box = window::Get_window_rect(dialog);
  const window::Rect place = Centred(window::Get_window_rect(main), box.Width(), box.Height());
  window::Move_window(dialog, place.left, place.top, box.Width(), box.Height(), false);
}

// Only '/' is looked for: "/home/a/song.mid" gives "/home/a/", and "song.mid" gives "".
std::string Folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace dialog_pkg
