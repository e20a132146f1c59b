// Types shared by every subsystem: the two error kinds of the shell, the
// identifiers of the main window's objects, and the application settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
  LAB_TRANS_ID
};
inline constexpr int OBJECT_ID_COUNT = LAB_TRANS_ID + 1;

inline constexpr std::array<std::string_view, OBJECT_ID_COUNT> OBJECT_ID_NAMES = {
    "NULL_ID",         "FADER_ID",       "VOLUME_ID",      "SPECTRE_ID",     "PITCH_ID",
    "NOM_ID",          "OCT_ID",         "SCORE_ID",       "TEXTE_ID",       "COMPTEUR_ID",
    "NOM_FIC_ID",      "MESURES_ID",     "FREQ_ID",        "SORTIE_ID",      "AIDE_ID",
    "GOTO_SITE_ID",    "PARAM_ID",       "REC_ID",         "FREEZE_ID",      "CLEAR_ID",
    "OPTIONS_ID",      "LOAD_ID",        "PLAY_ID",        "PAUSE_ID",       "STOP_ID",
    "ZOOM_PLUS_ID",    "ZOOM_MOINS_ID",  "TRANS_PLUS_ID",  "TRANS_MOINS_ID", "SCROLL_PLUS_ID",
    "SCROLL_MOINS_ID", "HORIZ_PLUS_ID",  "HORIZ_MOINS_ID", "DECAL_PLUS_ID",  "DECAL_MOINS_ID",
    "ASCENSEUR_H_ID",  "ASCENSEUR_V_ID", "LAB_DECAL_ID",   "LAB_TRANS_ID"};

constexpr std::string_view Object_name(Object_id id) {
  return id < OBJECT_ID_COUNT ? OBJECT_ID_NAMES[id] : std::string_view("NULL_ID");
}

// Application-wide settings. UI thread only, except where a module says otherwise.
struct Settings_t {
  int32_t Sampling_frequency = 44100;  // 11025, 22050 or 44100 samples per second
  int32_t Buffer_size = 4096;          // N bytes: 4096 at 44100, 2048 at 22050, 1024 otherwise
  uint32_t Wave_in_device = 0;
  uint32_t Midi_out_device = 0;
  bool No_midi_device = true;
  bool Automatic_volume = false;
  std::string Wave_in_device_name;
  std::string Midi_out_device_name;
};
extern Settings_t Settings;

}  // namespace common_types
