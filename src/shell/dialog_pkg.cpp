#include "shell/dialog_pkg.h"

#include <algorithm>
#include <optional>
#include <string>

#include "config/registre_pkg.h"
#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "midi/gm_names.h"
#include "midi/midi_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "shell/dialog_pkg_internal.h"
#include "skinning/skins_pkg.h"
#include "support/conversions.h"
#include "support/log.h"
#include "support/named_error.h"

namespace dialog_pkg {

namespace detail {

void Combo_add(window::Window* dialog, int32_t id, const std::string& text) {
  dialogs::Send_dlg_item_message(dialog, id, dialogs::CB_ADDSTRING, 0,
                                 reinterpret_cast<intptr_t>(text.c_str()));
}
void Combo_select(window::Window* dialog, int32_t id, intptr_t index) {
  dialogs::Send_dlg_item_message(dialog, id, dialogs::CB_SETCURSEL, static_cast<uintptr_t>(index),
                                 0);
}
intptr_t Combo_selection(window::Window* dialog, int32_t id) {
  return dialogs::Send_dlg_item_message(dialog, id, dialogs::CB_GETCURSEL);
}
std::string Combo_selected_text(window::Window* dialog, int32_t id) {
  intptr_t index = Combo_selection(dialog, id);
  if (index == dialogs::CB_ERR) {
    return {};
  }
  return dialogs::Combo_text(dialogs::Get_dlg_item(dialog, id), index);
}
void Enable_item(window::Window* dialog, int32_t id, bool enabled) {
  if (window::Window* item = dialogs::Get_dlg_item(dialog, id)) {
    window::Enable_window(item, enabled);
  }
}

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

namespace {

using common_types::Settings;
using detail::Combo_add;
using detail::Combo_select;
using detail::Combo_selected_text;
using detail::Combo_selection;
using detail::Enable_item;
using detail::Show;
using dialogs::Send_dlg_item_message;
using template_pkg::Control_kind;

constexpr const char* DEFAULT_TRACK_NAME = "???";

// ---- Melody track ---------------------------------------------------------------

// What the melody-track dialog ends with when the user cancels. Not -1: that
// value says the dialog could not be shown, which is logged with the system's
// last error (a cancel logged that way wrote a failure, with whatever reason an
// earlier call had left, on a normal path). No track has the number 0.
constexpr intptr_t TRACK_CANCELLED = 0;

// The candidates of the dialog running, for its list box form.
std::vector<Track_row> track_rows;

void Init_track_list(window::Window* dialog) {
  window::Window* list = dialogs::Get_dlg_item(dialog, TRACK_LIST_ID);
  if (!list) {
    return;  // the rows form: every candidate has its own button
  }
  for (const Track_row& row : track_rows) {
    Send_dlg_item_message(dialog, TRACK_LIST_ID, dialogs::LB_ADDSTRING, 0,
                          reinterpret_cast<intptr_t>(Track_list_line(row).c_str()));
  }
  Send_dlg_item_message(dialog, TRACK_LIST_ID, dialogs::LB_SETCURSEL, 0);
  // The arrows, Home and End move through the list at once.
  window::Set_focus(list);
}

// The track of the list's selected row, ending the dialog with it.
void Choose_listed_track(window::Window* dialog) {
  const intptr_t index = Send_dlg_item_message(dialog, TRACK_LIST_ID, dialogs::LB_GETCURSEL);
  if (index >= 0 && static_cast<size_t>(index) < track_rows.size()) {
    dialogs::End_dialog(dialog, track_rows[static_cast<size_t>(index)].track);
  }
}

intptr_t Track_proc(window::Window* dialog, uint32_t msg, uintptr_t p, intptr_t) {
  return utils_pkg::Fatal_guard([&]() -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      Centre_dialog(dialog);
      Init_track_list(dialog);
      return 0;
    }
    if (msg == messages::WM_COMMAND) {
      const int32_t id = static_cast<int32_t>(messages::Low_word(p));
      if (id == dialogs::IDCANCEL) {
        dialogs::End_dialog(dialog, TRACK_CANCELLED);
        return 1;
      }
      const bool double_click =
          id == TRACK_LIST_ID && messages::High_word(p) == dialogs::LBN_DBLCLK;
      if (id == dialogs::IDOK || double_click) {
        Choose_listed_track(dialog);
        return 1;
      }
      if (id >= FIRST_TRACK_BUTTON && id <= 2000) {
        dialogs::End_dialog(dialog, id - FIRST_TRACK_BUTTON);
        return 1;
      }
    }
    return 0;
  });
}

std::string Track_name(const midifile_pkg::Track& track) {
  std::string name = track.name              ? *track.name
                     : track.instrument_name ? *track.instrument_name
                                             : std::string(DEFAULT_TRACK_NAME);
  if (static_cast<int32_t>(name.size()) >= TRACK_NAME_LENGTH) {
    name.resize(TRACK_NAME_LENGTH);
  }
  return name;
}

// The rows of the lenient reading's candidates, likeliest first.
std::vector<Track_row> Ranked_rows(const midifile_pkg::Song& song) {
  std::vector<Track_row> rows;
  for (int32_t number : midi_pkg::Rank_candidates(song)) {
    const midifile_pkg::Track& track = song.tracks[static_cast<size_t>(number - 1)];
    Track_row row;
    row.track = number;
    row.label =
        conversions::Image(static_cast<int32_t>(rows.size()) + 1) + ": " + Track_name(track);
    row.program = std::string(gm_names::Program_name(track.first_program));
    row.voices = track.polyphony >= 2 ? "chords" : "one voice";
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

window::Rect Centred(const window::Rect& main, int32_t width, int32_t height) {
  const int32_t x = (main.left + main.right - width) / 2;
  const int32_t y = (main.top + main.bottom - height) / 2;
  return {x, y, x + width, y + height};
}

void Centre_dialog(window::Window* dialog) {
  window::Window* main = utils_pkg::Main_window();
  if (!main || !dialog) {
    return;
  }
  const window::Rect box = window::Get_window_rect(dialog);
  const window::Rect place = Centred(window::Get_window_rect(main), box.Width(), box.Height());
  window::Move_window(dialog, place.left, place.top, box.Width(), box.Height(), false);
}

std::vector<Track_row> Track_rows(const midifile_pkg::Song& song) {
  std::vector<Track_row> rows;
  for (const midifile_pkg::Track& track : song.tracks) {
    if (track.polyphony != 1) {
      continue;
    }
    Track_row row;
    row.track = track.number;
    row.label =
        conversions::Image(static_cast<int32_t>(rows.size()) + 1) + ": " + Track_name(track);
    row.program = std::string(gm_names::Program_name(track.first_program));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string Track_list_line(const Track_row& row) {
  const std::string line = row.program.empty() ? row.label : row.label + " (" + row.program + ")";
  return row.voices.empty() ? line : line + " - " + row.voices;
}

namespace {

// Beyond MAX_TRACK_ROWS candidates: the list box, then Select and Cancel.
template_pkg::Template_ptr Track_list_template() {
  const int16_t height = TRACK_LIST_HEIGHT;
  template_pkg::Template_ptr dialog(
      template_pkg::New_template(TRACK_DIALOG_WIDTH, height, "Melody track selection"));
  // Cancel first, so the default button, as in the rows form.
  template_pkg::Add_control(dialog.get(), TRACK_DIALOG_WIDTH - TRACK_LIST_SELECT_X - 71,
                            static_cast<int16_t>(height - 20), 71, 16, dialogs::IDCANCEL, "Cancel",
                            Control_kind::BUTTON);
  template_pkg::Add_control(dialog.get(), 12, 10, TRACK_DIALOG_WIDTH - 24,
                            static_cast<int16_t>(height - 40), TRACK_LIST_ID, "",
                            Control_kind::LIST_BOX);
  template_pkg::Add_control(dialog.get(), TRACK_LIST_SELECT_X, static_cast<int16_t>(height - 20),
                            71, 16, dialogs::IDOK, "Select", Control_kind::BUTTON);
  return dialog;
}

}  // namespace

template_pkg::Template_ptr Ranked_track_template() {
  const int16_t height = TRACK_LIST_HEIGHT;
  template_pkg::Template_ptr dialog(
      template_pkg::New_template(TRACK_DIALOG_WIDTH, height, "Melody track selection"));
  // OK first, so the default button: Enter takes the row selected, which is
  // the likeliest melody until the user moves.
  template_pkg::Add_control(dialog.get(), TRACK_LIST_SELECT_X, static_cast<int16_t>(height - 20),
                            71, 16, dialogs::IDOK, "OK", Control_kind::BUTTON);
  template_pkg::Add_control(dialog.get(), 12, 10, TRACK_DIALOG_WIDTH - 24,
                            static_cast<int16_t>(height - 40), TRACK_LIST_ID, "",
                            Control_kind::LIST_BOX);
  template_pkg::Add_control(dialog.get(), TRACK_DIALOG_WIDTH - TRACK_LIST_SELECT_X - 71,
                            static_cast<int16_t>(height - 20), 71, 16, dialogs::IDCANCEL, "Cancel",
                            Control_kind::BUTTON);
  return dialog;
}

template_pkg::Template_ptr Track_template(const std::vector<Track_row>& rows) {
  if (static_cast<int32_t>(rows.size()) > MAX_TRACK_ROWS) {
    return Track_list_template();
  }
  const int32_t k = static_cast<int32_t>(rows.size());
  const int16_t height = static_cast<int16_t>(46 + 20 * k);
  template_pkg::Template_ptr dialog(
      template_pkg::New_template(TRACK_DIALOG_WIDTH, height, "Melody track selection"));
  // The cancel button centred; the name and program fields wide enough for a
  // 25-character name and the longest General MIDI name.
  template_pkg::Add_control(dialog.get(), (TRACK_DIALOG_WIDTH - 71) / 2,
                            static_cast<int16_t>(height - 20), 71, 16, dialogs::IDCANCEL, "Cancel",
                            Control_kind::BUTTON);
  for (int32_t n = 1; n <= k; ++n) {
    const Track_row& row = rows[n - 1];
    const auto y = static_cast<int16_t>(20 * n);
    const auto text_id = static_cast<uint16_t>(2000 + n);
    template_pkg::Add_control(dialog.get(), 12, static_cast<int16_t>(y - 3), 115, 12, text_id,
                              row.label, Control_kind::EDIT);
    template_pkg::Add_control(dialog.get(), 132, static_cast<int16_t>(y - 3), 80, 12, text_id,
                              row.program, Control_kind::EDIT);
    template_pkg::Add_control(dialog.get(), TRACK_SELECT_X, static_cast<int16_t>(y - 5), 70, 16,
                              static_cast<uint16_t>(FIRST_TRACK_BUTTON + row.track), "Select",
                              Control_kind::BUTTON);
  }
  return dialog;
}

int32_t Select_track(const midifile_pkg::Song& song) {
  const bool ranked = midi_pkg::Song_rules_in_force().lenient;
  track_rows = ranked ? Ranked_rows(song) : Track_rows(song);
  template_pkg::Template_ptr dialog = ranked ? Ranked_track_template() : Track_template(track_rows);
  intptr_t result = Show(dialog, Track_proc, "Dialog_pkg.Select_track: DialogBoxIndirect");
  track_rows.clear();
  return result == TRACK_CANCELLED ? -1 : static_cast<int32_t>(result);
}

std::string Folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Open_midi_file_dialog() {
  dialogs::File_chooser chooser;
  chooser.title = "Opening MIDI file";
  chooser.filter_name = "MIDI files (*.mid and *.kar)";
  chooser.patterns = "*.mid;*.kar";
  chooser.initial_folder = registre_pkg::Get_MidiDir();
  chooser.default_extension = "mid";
  chooser.recent = registre_pkg::Remembered_songs();
  std::string path = dialogs::Open_file_dialog(utils_pkg::Main_window(), chooser);
  if (!path.empty()) {
    registre_pkg::Set_MidiDir(Folder_of(path));
  }
  return path;
}

std::string Save_wave_file_dialog() {
  dialogs::File_chooser chooser;
  chooser.title = "Saving WAVE file";
  chooser.filter_name = "WAVE files (*.wav)";
  chooser.patterns = "*.wav";
  chooser.default_extension = "wav";
  chooser.initial_folder = registre_pkg::Get_SaveDir();
  std::string path = dialogs::Save_file_dialog(utils_pkg::Main_window(), chooser);
  if (!path.empty()) {
    registre_pkg::Set_SaveDir(Folder_of(path));
  }
  return path;
}

}  // namespace dialog_pkg
