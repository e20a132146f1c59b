// The main window: its class, creation, window procedure and the command of every
// button; the play-state and counter labels; the freeze and recording states; and
// the two operations every (re)start of the audio side goes through.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/common_types.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace user_interface {

// Registers the main window class "Vokar", then the data window class, then the
// skinned objects' class. Throws Fatal_error "user_interface:890" on failure.
void Create_main_class();
// Creates the main window, its background image, the data window and every
// skinned object, sets their start state and shows the window. Throws
// Fatal_error "user_interface:810" when the window cannot be created.
void Init_UI();
// The main window; nullptr before Init_UI and once it is destroyed. Any thread.
window::Window* Main_window();

intptr_t Main_window_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q);

// Checks that the chosen microphone opens; when it does not, says why (a box
// and the log) and shows the parameters dialog again, until one opens. A
// choice that cannot open is never the one left to start with. False when the
// program was told to end while the dialog was up. *asked (optional) tells
// whether the dialog was shown.
bool Ensure_microphone_opens(bool* asked = nullptr);
// Shows the parameters dialog where there is no working choice to fall back
// on. True when the user chose; when the user leaves it without a choice, the
// program ends (the main window is closed, nothing is stored) and false.
bool Ask_devices();
// Starts the audio side: buffer size from the rate, first-buffer flag, analysis
// buffers, filter bank, mixer, volume fader, capture, playback clock, MIDI output.
void Start_appli();
// Stops playback, closes MIDI output, kills the clock, stops capture, closes the
// mixer and empties the histories. A second call while stopped does nothing.
void Stop_appli();
bool Appli_started();

// Start_appli's capture step: the device watch of the audio side
// (device_watch::Start), which also watches the synthesizer's sound output.
void Start_capture();
// A device report posted to the main window (WM_CAPTURE_STATE,
// WM_CAPTURE_PACE, WM_MICROPHONE_VOLUME, WM_MIDI_OUTPUT_LOST,
// WM_MIDI_OUTPUT_BACK): the notice where the band levels are drawn, a
// recording finished at a loss, the fader set to the microphone's volume.
void Device_report(uint32_t msg, uintptr_t p, intptr_t q);

// The counter object's two labels: the player state (with the recording lamp)
// and the song time as MM:SS.d.
void Show_play_state();
void Show_counter();
// Opens a song file as the load button does once its chooser has returned:
// stops the player, asks the melody-track dialog when two or more tracks could
// carry the melody, shows every refusal ("File not found " and the path, ...),
// and sets the buttons that need a song by the result (a cancelled or unusable
// file leaves a loaded song in place). The command line and dropped files come
// here. True when the song was loaded. UI thread.
bool Open_song(const std::string& path);
// Stops the player, reloads the lyrics panel and redraws both labels.
void Stop_playback();
// The options dialog's "Calibrate latency...": the latency dialog for the
// chosen devices; its value on OK is stored for the pair and applied.
void Calibrate_latency();
// FADER_ID := the microphone volume of the mixer.
void Fader_from_mixer();
// The read-outs of one analysed buffer (installed into process_pkg at start-up):
// level 0..32767, frequency in Hz (0 = none), note 0..11, octave, chosen band.
void Show_result(int16_t level, float frequency, int32_t note, int32_t octave, int32_t band);
// The version label, bottom-aligned in the layout's version rectangle: a grey
// shadow 2 pixels right and 1 down, then the white text.
void Draw_version(gdi::Dc* dc);

// State of the view and of the recording.
bool Is_frozen();
bool Is_recording();
// Finishes an open recording (final header sizes); nothing when none is open.
// Every way out of the program calls it.
void Stop_recording();

// The counter's text for a song time in ms: MM:SS.d (tenths), e.g. 65432 ->
// "01:05.4". Negative times read as 0.
std::string Counter_text(int32_t ms);
// The recording name from the save chooser's path: cut before its last "."
// when that "." comes after the last "/" (the extension the chooser kept),
// otherwise the path whole (a dot that starts the file name is part of the
// name); Start_recording then appends ".wav".
std::string Recording_base_name(const std::string& path);
// The play-state word for the player's state: "Stop", "Play" or "Pause".
const char* Play_state_text(int32_t state);

// What a keyboard shortcut of the main window works: a button is clicked, the
// history lift is dragged by drag pixels (negative: to the left).
struct Shortcut {
  common_types::Object_id object = common_types::NULL_ID;
  int32_t drag = 0;
  bool operator==(const Shortcut&) const = default;
};
// The shortcut of a WM_KEYDOWN (key: a virtual key) or WM_CHAR (key: the
// character) with its flags (messages::KEY_*); song_started: the player plays
// or is paused. NULL_ID when the key is none. Whether the object is enabled is
// the caller's business.
Shortcut Shortcut_for(uint32_t msg, uint32_t key, intptr_t flags, bool song_started);

}  // namespace user_interface
