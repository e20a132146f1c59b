// The melody-track dialog: one row and Select button per candidate, the list
// box beyond MAX_TRACK_ROWS of them, and the ranked list of the lenient rules.
#include <string>
#include <vector>

#include "core/utils_pkg.h"
#include "midi/gm_names.h"
#include "midi/midi_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "shell/dialog_pkg.h"
#include "shell/dialog_pkg_internal.h"
#include "support/conversions.h"

namespace dialog_pkg {

namespace {

using detail::Show;
using dialogs::Send_dlg_item_message;
using template_pkg::Control_kind;

constexpr const char* DEFAULT_TRACK_NAME = "???";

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

}  // namespace dialog_pkg
