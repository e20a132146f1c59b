// Types shared by every subsystem: the two error kinds of the shell, the
// identifiers of the main window's objects, the program's private window
// messages, and the application settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window/messages.h"
#include "support/named_error.h"

namespace common_types {

struct Fatal_error_tag {
  static constexpr const char* name = "COMMON_TYPES.FATAL_ERROR";
};
struct Banal_error_tag {
  static constexpr const char* name = "COMMON_TYPES.BANAL_ERROR";
};
// The program cannot go on.
using Fatal_error = named_error::Kind<Fatal_error_tag>;
// A recoverable problem (dialog templates).
using Banal_error = named_error::Kind<Banal_error_tag>;

// Objects of the main window, by identifier (stored as 8 bits).
enum Object_id : uint8_t {
  NULL_ID,
  FADER_ID,
  VOLUME_ID,
  SPECTRE_ID,
  PITCH_ID,
  NOM_ID,
  OCT_ID,
  SCORE_ID,
  TEXTE_ID,
  COMPTEUR_ID,
  NOM_FIC_ID,
  MESURES_ID,
  FREQ_ID,
  SORTIE_ID,
  AIDE_ID,
  GOTO_SITE_ID,
  PARAM_ID,
  REC_ID,
  FREEZE_ID,
  CLEAR_ID,
  OPTIONS_ID,
  LOAD_ID,
  PLAY_ID,
  PAUSE_ID,
  STOP_ID,
  ZOOM_PLUS_ID,
  ZOOM_MOINS_ID,
  TRANS_PLUS_ID,
  TRANS_MOINS_ID,
  SCROLL_PLUS_ID,
  SCROLL_MOINS_ID,
  HORIZ_PLUS_ID,
  HORIZ_MOINS_ID,
  DECAL_PLUS_ID,
  DECAL_MOINS_ID,
  ASCENSEUR_H_ID,
  ASCENSEUR_V_ID,
  LAB_DECAL_ID,
  LAB_TRANS_ID,
  // The song's pace: two buttons and their read-out.
  TEMPO_PLUS_ID,
  TEMPO_MOINS_ID,
  LAB_TEMPO_ID
};
inline constexpr int OBJECT_ID_COUNT = LAB_TEMPO_ID + 1;

inline constexpr std::array<std::string_view, OBJECT_ID_COUNT> OBJECT_ID_NAMES = {
    "NULL_ID",         "FADER_ID",       "VOLUME_ID",      "SPECTRE_ID",     "PITCH_ID",
    "NOM_ID",          "OCT_ID",         "SCORE_ID",       "TEXTE_ID",       "COMPTEUR_ID",
    "NOM_FIC_ID",      "MESURES_ID",     "FREQ_ID",        "SORTIE_ID",      "AIDE_ID",
    "GOTO_SITE_ID",    "PARAM_ID",       "REC_ID",         "FREEZE_ID",      "CLEAR_ID",
    "OPTIONS_ID",      "LOAD_ID",        "PLAY_ID",        "PAUSE_ID",       "STOP_ID",
    "ZOOM_PLUS_ID",    "ZOOM_MOINS_ID",  "TRANS_PLUS_ID",  "TRANS_MOINS_ID", "SCROLL_PLUS_ID",
    "SCROLL_MOINS_ID", "HORIZ_PLUS_ID",  "HORIZ_MOINS_ID", "DECAL_PLUS_ID",  "DECAL_MOINS_ID",
    "ASCENSEUR_H_ID",  "ASCENSEUR_V_ID", "LAB_DECAL_ID",   "LAB_TRANS_ID",   "TEMPO_PLUS_ID",
    "TEMPO_MOINS_ID",  "LAB_TEMPO_ID"};

constexpr std::string_view Object_name(Object_id id) {
  return id < OBJECT_ID_COUNT ? OBJECT_ID_NAMES[id] : std::string_view("NULL_ID");
}

// The program's private window messages, all in this one list so that no two
// share a number. WM_APP + 0x20 and above belong to the platform's devices
// (wave_in::MM_WIM_LOST).
//
// Sent by a skinned object to its parent; first parameter the object's id, second
// 0. The player's end of song is a click on STOP: UI_BUTTON_CLICKED with STOP_ID.
inline constexpr uint32_t UI_FADER_MOVED = messages::WM_USER + 100;
inline constexpr uint32_t UI_BUTTON_CLICKED = messages::WM_USER + 101;
inline constexpr uint32_t UI_COUNTER_PAINTED = messages::WM_USER + 102;
// Sent by a display instead of WM_LBUTTONUP when the left button is released
// over it with Shift held; the same parameters.
inline constexpr uint32_t UI_SHIFT_RELEASED = messages::WM_USER + 103;
// Posted by the clock's thread to its hidden window: show the fatal box on the
// UI thread and end the message loop. No parameters.
inline constexpr uint32_t WM_SHOW_FATAL = messages::WM_APP + 1;
// Posted to the main window when the help or home page opener ended with a
// failure: first parameter AIDE_ID or GOTO_SITE_ID, second the result code.
inline constexpr uint32_t WM_OPENER_FAILED = messages::WM_APP + 2;
// Posted to the main window (no parameters) when the player found the MIDI
// output device gone: the player is stopped and rewound already.
inline constexpr uint32_t WM_MIDI_DEVICE_LOST = messages::WM_APP + 3;
// Posted to the main window by the device watch of the audio side. The capture
// changed state: first parameter the new device_watch::Capture_state (its
// notice is shown; at LOST a recording ends there).
inline constexpr uint32_t WM_CAPTURE_STATE = messages::WM_APP + 4;
// Running capture fell behind real time (first parameter 1) or keeps up again
// (0); second parameter its pace in percent of real time.
inline constexpr uint32_t WM_CAPTURE_PACE = messages::WM_APP + 5;
// The microphone volume the fader shows now: first parameter 0..65535 (a
// capture opened, or the automatic volume lowered it).
inline constexpr uint32_t WM_MICROPHONE_VOLUME = messages::WM_APP + 6;
// The built-in synthesizer's sound output was lost, or is open again; posted
// to the main window by the player's output watch (no parameters).
inline constexpr uint32_t WM_MIDI_OUTPUT_LOST = messages::WM_APP + 7;
inline constexpr uint32_t WM_MIDI_OUTPUT_BACK = messages::WM_APP + 8;
// The device watch's heartbeat, posted by its timer to its own hidden window
// every 100 ms (no parameters).
inline constexpr uint32_t WM_DEVICE_WATCH_TICK = messages::WM_APP + 9;

// Every private message above, with its name: a new message joins this table too,
// which the tests check against the definitions above.
struct Private_message {
  uint32_t number;
  std::string_view name;
};
inline constexpr std::array<Private_message, 13> PRIVATE_MESSAGES = {{
    {UI_FADER_MOVED, "UI_FADER_MOVED"},
    {UI_BUTTON_CLICKED, "UI_BUTTON_CLICKED"},
    {UI_COUNTER_PAINTED, "UI_COUNTER_PAINTED"},
    {UI_SHIFT_RELEASED, "UI_SHIFT_RELEASED"},
    {WM_SHOW_FATAL, "WM_SHOW_FATAL"},
    {WM_OPENER_FAILED, "WM_OPENER_FAILED"},
    {WM_MIDI_DEVICE_LOST, "WM_MIDI_DEVICE_LOST"},
    {WM_CAPTURE_STATE, "WM_CAPTURE_STATE"},
    {WM_CAPTURE_PACE, "WM_CAPTURE_PACE"},
    {WM_MICROPHONE_VOLUME, "WM_MICROPHONE_VOLUME"},
    {WM_MIDI_OUTPUT_LOST, "WM_MIDI_OUTPUT_LOST"},
    {WM_MIDI_OUTPUT_BACK, "WM_MIDI_OUTPUT_BACK"},
    {WM_DEVICE_WATCH_TICK, "WM_DEVICE_WATCH_TICK"},
}};

// Settings.Buffer_size for a sampling frequency: the bytes of one capture buffer,
// about 46 ms of 16-bit mono at every rate.
constexpr int32_t Buffer_size_bytes(int32_t sampling_frequency) {
  return sampling_frequency == 44100 ? 4096 : sampling_frequency == 22050 ? 2048 : 1024;
}
// The 16-bit mono samples a capture buffer of buffer_size_bytes carries.
constexpr int32_t Buffer_samples(int32_t buffer_size_bytes) {
  return buffer_size_bytes / 2;
}

// The range of a measured or typed latency of the devices, ms.
inline constexpr int32_t LATENCY_MIN_MS = -500;
inline constexpr int32_t LATENCY_MAX_MS = 1000;

// Application-wide settings. UI thread only, except where a module says otherwise.
struct Settings_t {
  int32_t Sampling_frequency = 44100;  // 11025, 22050 or 44100 samples per second
  int32_t Buffer_size = 4096;          // N, in bytes: Buffer_size_bytes(Sampling_frequency)
  uint32_t Wave_in_device = 0;
  uint32_t Midi_out_device = 0;
  bool No_midi_device = true;
  bool Automatic_volume = false;
  std::string Wave_in_device_name;
  std::string Midi_out_device_name;
  // The sound server's own name for the chosen microphone (wave_in::Stable_name),
  // "" when not known: it tells the device from another of the same name.
  std::string Wave_in_device_id;
};
extern Settings_t Settings;

}  // namespace common_types
