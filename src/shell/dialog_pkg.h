// The dialogs the user meets besides message boxes, each in a source file of
// its own:
// - the melody-track choice: a row and a Select button per candidate, the list
//   box beyond MAX_TRACK_ROWS of them, and the ranked list of the lenient
//   rules (dialog_pkg_track.cpp);
// - the parameters: microphone, sampling frequency, MIDI device
//   (dialog_pkg_parameters.cpp);
// - the options: automatic volume, forced melody instrument, skin, open every
//   song, and the button that calibrates the latency (dialog_pkg_options.cpp);
// - the latency: the value applied, typed or stepped, and its measurement
//   (dialog_pkg_latency.cpp);
// - the two file choosers: open a MIDI file (dialog_pkg_open_song.cpp), save
//   a recording (dialog_pkg_save_wave.cpp).
// What they share (the combo box helpers, showing a template, centring, the
// folder of a path) is in dialog_pkg.cpp, its internal part declared in
// dialog_pkg_internal.h. The four program dialogs are built in memory with
// template_pkg, shown modally over the main window, centred on it, and freed
// when they close. They read and write common_types::Settings and the
// player's instrument settings directly; storing them is the caller's business.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi/midifile_pkg.h"
#include "platform/midi_out/midi_out.h"
#include "platform/window/window.h"
#include "skinning/template_pkg.h"

namespace dialog_pkg {

// Dialog units of the melody-track dialog: wide enough for a row number and a
// 25-character name, and for the longest program name.
inline constexpr int16_t TRACK_DIALOG_WIDTH = 297;
// Where the rows' Select buttons start, in dialog units.
inline constexpr int16_t TRACK_SELECT_X = 217;
inline constexpr int32_t TRACK_NAME_LENGTH = 25;  // longer names are cut to this
inline constexpr int32_t FIRST_TRACK_BUTTON = 1000;
// Up to this many candidates are shown as rows, each with its own Select
// button: the dialog (46 + 20 units a row) then stays within a 768-pixel-high
// screen and its template within its fixed size. More candidates are listed in
// a list box that scrolls, with one Select button for the row selected (a
// double click on a row selects it too), so that any number can be chosen.
inline constexpr int32_t MAX_TRACK_ROWS = 16;
inline constexpr int16_t TRACK_LIST_HEIGHT = 46 + 20 * MAX_TRACK_ROWS;  // dialog units
inline constexpr int32_t TRACK_LIST_ID = 3000;
inline constexpr int16_t TRACK_LIST_SELECT_X = 73;  // its Select button, beside Cancel

// The chosen melody track's number, or -1 when the user cancels or the dialog
// cannot be shown.
int32_t Select_track(const midifile_pkg::Song& song);
// The parameters dialog. OK updates the settings and gives true; a dialog left
// through the window manager's close box or Escape changes nothing and gives
// false.
bool Select_all();
// The options dialog: true when the user pressed OK and picked a skin other than
// the stored one (then Chosen_skin names it). The volume and instrument
// settings are applied on OK either way.
bool Options();
const std::string& Chosen_skin();
// The options dialog's "Calibrate latency..." button runs this command
// (installed by the main window; the button does nothing without one).
void Set_calibrate_command(void (*command)());
// "Open every song": the options dialog shows and stores the setting
// (registre_pkg); Apply_song_rules gives the song loader the rules in force,
// lenient when the setting or --lenient (Force_open_every_song, this run
// only, never stored) says so, and names them in the log when lenient. The
// dialog applies a changed setting on OK; it takes effect at the next load.
void Force_open_every_song(bool forced);
void Apply_song_rules();

// The latency dialog for the chosen devices (devices: their names, shown at the
// top): the value applied, which can be typed or moved by 5 ms with - and +,
// and a Measure button that runs measure. measure gives true with the latency
// in *ms when it is accepted, and in *text the line to show either way. On OK
// the value shown (clamped to the stored range; text that is no whole number
// keeps the value before); nullopt on Cancel.
using Measure_fn = bool (*)(int32_t* ms, std::string* text);
std::optional<int32_t> Latency_dialog(int32_t current, const std::string& devices,
                                      Measure_fn measure);
template_pkg::Template_ptr Latency_template();

// The file choosers: the full path chosen, or "" when cancelled. On success the
// chosen file's folder (up to and including its last "/") is stored as
// "MidiDir" / "SaveDir". The MIDI chooser also offers the songs opened last.
std::string Open_midi_file_dialog();
std::string Save_wave_file_dialog();

// Moves a dialog, keeping its size, to the centre of the main window (screen
// coordinates, divisions truncated).
void Centre_dialog(window::Window* dialog);
// The position Centre_dialog gives a dialog of that size over that rectangle.
window::Rect Centred(const window::Rect& main, int32_t width, int32_t height);

// One row of the melody-track dialog.
struct Track_row {
  int32_t track = 0;    // the track's own number (its button is 1000 + track)
  std::string label;    // image of the row number, ": ", the name (cut)
  std::string program;  // name of the track's first program, "" above 127
  std::string voices;   // lenient rows: "chords" or "one voice"; "" otherwise
};
// The rows, in track order, for the tracks of polyphony 1. With the lenient
// rules in force (midi_pkg::Song_rules_in_force) Select_track lists instead
// every candidate, likeliest first (midi_pkg::Rank_candidates), with its voices,
// in Ranked_track_template.
std::vector<Track_row> Track_rows(const midifile_pkg::Song& song);
// The melody-track dialog's template: one row per candidate, or the list box
// beyond MAX_TRACK_ROWS candidates.
template_pkg::Template_ptr Track_template(const std::vector<Track_row>& rows);
// The lenient candidates' dialog: their list box, the first row selected, and
// OK (the default button) to take the selected row, or Cancel.
template_pkg::Template_ptr Ranked_track_template();
// A row as the list box shows it: its label, then its program in brackets,
// then " - " and its voices when it has them.
std::string Track_list_line(const Track_row& row);
// The parameters dialog's template for that many capture and MIDI output
// devices, and the options dialog's for that many skins.
template_pkg::Template_ptr Parameters_template(uint32_t wave_in_devices, uint32_t midi_out_devices);
template_pkg::Template_ptr Options_template(int32_t skins);
// The MIDI list's entry selected when the parameters dialog opens: the stored
// device number, unless the device there is silent (a port with nothing behind
// it) and not the one the user chose by name; then the first device that will
// sound, or none (-1) when none will. A silent port is never chosen by default.
intptr_t Midi_default_choice(const std::vector<midi_out::Caps>& devices, intptr_t stored,
                             const std::string& stored_name);
// The folder part of a chosen path, up to and including its last "/"; "" when
// there is none.
std::string Folder_of(const std::string& path);

}  // namespace dialog_pkg
