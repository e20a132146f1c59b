// The options dialog: automatic volume, the melody instrument, the skin and
// open every song, and the button that calibrates the latency.
#include <algorithm>
#include <string>

#include "config/registre_pkg.h"
#include "core/common_types.h"
#include "core/utils_pkg.h"
#include "midi/gm_names.h"
#include "midi/midi_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "shell/dialog_pkg.h"
#include "shell/dialog_pkg_internal.h"
#include "skinning/skins_pkg.h"
#include "support/conversions.h"
#include "support/log.h"

namespace dialog_pkg {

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

// Control identifiers of the options dialog.
constexpr int32_t ID_AUTO_VOLUME = 300;
constexpr int32_t ID_CHANGE_INSTRUMENT = 301;
constexpr int32_t ID_INSTRUMENT = 302;
constexpr int32_t ID_FAMILY = 303;
constexpr int32_t ID_SKIN = 304;
constexpr int32_t ID_CALIBRATE = 305;
constexpr int32_t ID_OPEN_EVERY_SONG = 306;

// State of the options dialog while it runs, and its result.
int32_t skin_count = 0;
// Skin numbers count from 1 as Skin_name takes them, while combo entries count from 0; hence the
// -1 when selecting and the +1 when reading the selection.
int32_t skin_index_at_open = 1;
// Set only when OK picks another skin; otherwise Chosen_skin keeps returning the last one set.
std::string chosen_skin;
// Songs read by the lenient rules for this run whatever is stored (--lenient).
bool open_every_song_forced = false;

// Null until Set_calibrate_command installs a command; until then the Calibrate button's click
// falls through to return 0.
void (*calibrate_command)() = nullptr;

// Lists the family's FAMILY_SIZE programs in place order, so an entry's index is the place that
// Program_of turns back into a program number; selected is such a place.
void Fill_instruments(window::Window* dialog, int32_t family, intptr_t selected) {
  Send_dlg_item_message(dialog, ID_INSTRUMENT, dialogs::CB_RESETCONTENT);
  for (int32_t place = 0; place < gm_names::FAMILY_SIZE; ++place) {
    Combo_add(dialog, ID_INSTRUMENT,
              std::string(gm_names::Program_name(gm_names::Program_of(family, place))));
  }
  Combo_select(dialog, ID_INSTRUMENT, selected);
}

// Each Yes/No combo holds No at index 0 and Yes at 1, so a bool is selected as 0 or 1 and read
// back by comparing the text with "Yes". The family and instrument lists start on the current
// melody instrument and are enabled only when changing the instrument is on.
void Init_options(window::Window* dialog) {
  Centre_dialog(dialog);
  for (int32_t id : {ID_AUTO_VOLUME, ID_CHANGE_INSTRUMENT, ID_OPEN_EVERY_SONG}) {
    Combo_add(dialog, id, "No");
    Combo_add(dialog, id, "Yes");
  }
  Combo_select(dialog, ID_AUTO_VOLUME, Settings.Automatic_volume ? 1 : 0);
  Combo_select(dialog, ID_OPEN_EVERY_SONG, registre_pkg::Get_open_every_song() ? 1 : 0);
  const bool change = midi_pkg::Change_instrument();
  Combo_select(dialog, ID_CHANGE_INSTRUMENT, change ? 1 : 0);
  const int32_t program = midi_pkg::Melody_instrument();
  for (int32_t family = 0; family < gm_names::FAMILY_COUNT; ++family) {
    Combo_add(dialog, ID_FAMILY, std::string(gm_names::Family_name(family)));
  }
  Combo_select(dialog, ID_FAMILY, gm_names::Family_of(program));
  Fill_instruments(dialog, gm_names::Family_of(program), gm_names::Place_in_family(program));
  Enable_item(dialog, ID_FAMILY, change);
  Enable_item(dialog, ID_INSTRUMENT, change);
  // Falls back to the first skin when no listed name matches; only the stored name is lowered
  // before the exact comparison with Skin_name.
  skin_index_at_open = 1;
  const std::string stored = conversions::To_lower(registre_pkg::Get_Skin());
  for (int32_t i = 1; i <= skin_count; ++i) {
    const std::string name = skins_pkg::Skin_name(i);
    Combo_add(dialog, ID_SKIN, name);
    if (name == stored) {
      skin_index_at_open = i;
    }
  }
  Combo_select(dialog, ID_SKIN, skin_index_at_open - 1);
}

// Volume, instrument and open-every-song are applied whatever the skin; only the skin decides the
// result, IDOK just when another skin was picked.
void Accept_options(window::Window* dialog) {
  Settings.Automatic_volume = Combo_selected_text(dialog, ID_AUTO_VOLUME) == "Yes";
  midi_pkg::Set_change_instrument(Combo_selected_text(dialog, ID_CHANGE_INSTRUMENT) == "Yes");
  // A list with no selection (CB_ERR) is read as entry 0.
  const intptr_t family = std::max<intptr_t>(Combo_selection(dialog, ID_FAMILY), 0);
  const intptr_t place = std::max<intptr_t>(Combo_selection(dialog, ID_INSTRUMENT), 0);
  midi_pkg::Set_melody_instrument_number(static_cast<uint8_t>(
      gm_names::Program_of(static_cast<int32_t>(family), static_cast<int32_t>(place))));
  const bool open_every_song = Combo_selected_text(dialog, ID_OPEN_EVERY_SONG) == "Yes";
  // Stored and applied only when changed, so an unchanged setting is neither written nor logged
  // again.
  if (open_every_song != registre_pkg::Get_open_every_song()) {
    registre_pkg::Set_open_every_song(open_every_song);
    Apply_song_rules();  // from the next load on
  }
  // With no skin selected, -1 + 1 gives 0, handled like an unchanged skin: result 0 and no skin
  // chosen.
  const int32_t k = static_cast<int32_t>(Combo_selection(dialog, ID_SKIN)) + 1;
  if (k == skin_index_at_open || k <= 0) {
    dialogs::End_dialog(dialog, 0);
    return;
  }
  chosen_skin = skins_pkg::Skin_name(k);
  dialogs::End_dialog(dialog, dialogs::IDOK);
}

// Cancel ends with 0 rather than IDCANCEL; Options compares only with IDOK, so both mean no new
// skin. Unhandled commands and notifications return 0.
intptr_t Options_proc(window::Window* dialog, uint32_t msg, uintptr_t p, intptr_t) {
  return utils_pkg::Fatal_guard([&]() -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      Init_options(dialog);
      return 1;
    }
    if (msg != messages::WM_COMMAND) {
      return 0;
    }
    const int32_t id = static_cast<int32_t>(messages::Low_word(p));
    const uint32_t code = messages::High_word(p);
    if (id == dialogs::IDCANCEL) {
      dialogs::End_dialog(dialog, 0);
      return 1;
    }
    if (id == dialogs::IDOK) {
      Accept_options(dialog);
      return 1;
    }
    // The installed command runs while the options dialog stays open, its selections as they were.
    if (id == ID_CALIBRATE && calibrate_command != nullptr) {
      calibrate_command();
      return 1;
    }
    // Only a selection change toggles the two lists, keeping them enabled exactly while "Yes" is
    // selected.
    if (id == ID_CHANGE_INSTRUMENT && code == dialogs::CBN_SELCHANGE) {
      const bool change = Combo_selected_text(dialog, ID_CHANGE_INSTRUMENT) == "Yes";
      Enable_item(dialog, ID_FAMILY, change);
      Enable_item(dialog, ID_INSTRUMENT, change);
      return 1;
    }
    // A new family refills the instruments and selects the first; a CB_ERR selection leaves the
    // list as it was.
    if (id == ID_FAMILY && code == dialogs::CBN_SELCHANGE) {
      const intptr_t family = Combo_selection(dialog, ID_FAMILY);
      if (family != dialogs::CB_ERR) {
        Fill_instruments(dialog, static_cast<int32_t>(family), 0);
      }
      return 1;
    }
    return 0;
  });
}

}  // namespace

// A combo box's height includes its drop-down list; the skin list gets 18 units per skin. Two
// labels share id 203, and no label is looked up by its id here.
template_pkg::Template_ptr Options_template(int32_t skins) {
  // The family and instrument lists are wide enough for the longest names, the
  // dialog for the open-every-song row.
  template_pkg::Template_ptr dialog(template_pkg::New_template(252, 170, "Options"));
  auto* t = dialog.get();
  template_pkg::Add_control(t, 30, 145, 40, 16, dialogs::IDOK, "OK", Control_kind::BUTTON);
  template_pkg::Add_control(t, 120, 145, 40, 16, dialogs::IDCANCEL, "Cancel", Control_kind::BUTTON);
  template_pkg::Add_control(t, 12, 15, 80, 12, 200, "Automatic volume", Control_kind::STATIC);
  template_pkg::Add_control(t, 100, 15, 40, 36, ID_AUTO_VOLUME, "", Control_kind::COMBO_BOX);
  template_pkg::Add_control(t, 12, 35, 80, 12, 201, "Change instrument", Control_kind::STATIC);
  template_pkg::Add_control(t, 100, 35, 40, 36, ID_CHANGE_INSTRUMENT, "", Control_kind::COMBO_BOX);
  template_pkg::Add_control(t, 52, 55, 80, 12, 202, "Instrument families", Control_kind::STATIC);
  template_pkg::Add_control(t, 140, 55, 90, 288, ID_FAMILY, "", Control_kind::COMBO_BOX);
  template_pkg::Add_control(t, 52, 75, 80, 12, 203, "Melody instruments", Control_kind::STATIC);
  template_pkg::Add_control(t, 140, 75, 90, 144, ID_INSTRUMENT, "", Control_kind::COMBO_BOX);
  template_pkg::Add_control(t, 12, 95, 80, 12, 203, "Interface (skin)", Control_kind::STATIC);
  template_pkg::Add_control(t, 100, 95, 80, static_cast<int16_t>(18 * skins), ID_SKIN, "",
                            Control_kind::COMBO_BOX);
  template_pkg::Add_control(t, 170, 145, 64, 16, ID_CALIBRATE, "Calibrate latency...",
                            Control_kind::BUTTON);
  // Last in the Tab order, so the rows above keep theirs.
  template_pkg::Add_control(t, 12, 117, 192, 12, 207,
                            "Open every song (sing the top line of a track with chords)",
                            Control_kind::STATIC);
  template_pkg::Add_control(t, 206, 115, 40, 36, ID_OPEN_EVERY_SONG, "", Control_kind::COMBO_BOX);
  return dialog;
}

void Set_calibrate_command(void (*command)()) {
  calibrate_command = command;
}

void Force_open_every_song(bool forced) {
  open_every_song_forced = forced;
}

// Lenient when either the stored setting or --lenient says so; when both hold, the log line names
// the settings.
void Apply_song_rules() {
  const bool stored = registre_pkg::Get_open_every_song();
  const midi_pkg::Song_rules rules{.lenient = stored || open_every_song_forced};
  midi_pkg::Set_song_rules(rules);
  if (rules.lenient) {
    logfile::Log_line(stored ? "Open every song: on (settings)"
                             : "Open every song: on (--lenient)");
  }
}

// Skins are counted before the template is built, since both the skin list's height and
// Init_options' loop use skin_count.
bool Options() {
  skin_count = skins_pkg::List_skins();
  return Show(Options_template(skin_count), Options_proc,
              "Dialog_pkg.Options: DialogBoxIndirect") == dialogs::IDOK;
}

const std::string& Chosen_skin() {
  return chosen_skin;
}

}  // namespace dialog_pkg
