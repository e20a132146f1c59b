// The program's persistent settings in its key of the settings store: raw string
// and integer access on an open key, string values that open the key themselves,
// and the device configuration (microphone, MIDI output, sampling frequency) kept
// in common_types::Settings. Every failure is logged through
// utils_pkg::Windows_error with the store's reason. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/common_types.h"
#include "platform/registry/registry.h"
#include "support/named_error.h"

namespace registre_pkg {

struct Reg_error_tag {
  static constexpr const char* name = "REGISTRE_PKG.REG_ERROR";
};
// A value could not be read or written; the message is the place ("registre_pkg:123").
using Reg_error = named_error::Kind<Reg_error_tag>;

// The key, as the store names it: 24 characters, each separator a backslash.
inline constexpr std::string_view Config_key = registry::PROGRAM_KEY;

// The text of a string value (at most 1023 bytes). A missing or too long value is
// logged through Windows_error; a value of another type is logged as a bare line.
// Either way the empty text comes back; never throws.
std::string Read_str(registry::Key* key, const std::string& name);
// A 32-bit integer value. Missing, unreadable or of another type: logged as for
// Read_str, then throws Reg_error.
int32_t Read_int(registry::Key* key, const std::string& name);
// Store a string (with its NUL) or a 32-bit integer; on failure logs through
// Windows_error and throws Reg_error.
void Write_str(registry::Key* key, const std::string& name, const std::string& text);
void Write_int(registry::Key* key, const std::string& name, int32_t value);

// Opens the key for one read: the empty text when the key does not exist (logged).
std::string Get_String(const std::string& name);
// Creates or opens the key for one write. A key that cannot be created is logged
// and nothing is written; a failed write throws Reg_error.
void Set_String(const std::string& name, const std::string& text);

// Installation folder (holds "skins"), from the installation defaults.
inline std::string Get_Exedir() {
  return Get_String("Exedir");
}
// Skin to load at start; empty for the built-in skin.
inline std::string Get_Skin() {
  return Get_String("Skin");
}
inline void Set_Skin(const std::string& skin) {
  Set_String("Skin", skin);
}
// Folder offered first by the WAVE save dialog.
inline std::string Get_SaveDir() {
  return Get_String("SaveDir");
}
inline void Set_SaveDir(const std::string& folder) {
  Set_String("SaveDir", folder);
}
// Folder offered first by the MIDI open dialog.
inline std::string Get_MidiDir() {
  return Get_String("MidiDir");
}
inline void Set_MidiDir(const std::string& folder) {
  Set_String("MidiDir", folder);
}

// The songs opened last, offered again by the open chooser: full paths, most
// recent first, kept as one string value "RecentSongs" of LF-separated lines.
inline constexpr size_t REMEMBERED_SONGS = 8;
// The remembered songs that can still be opened: at most eight absolute paths
// of existing files, each once, most recent first. Gone files, lines that are
// no absolute path and a value of another type (logged) are left out; no list
// yet is no list. Never throws.
std::vector<std::string> Remembered_songs();
// Puts an opened song first in the list (moved there when it was in it
// already), keeps the eight most recent of those that still exist and stores
// them. A path that is not absolute, or that holds a line break, is not kept.
// A failed write is logged through Windows_error and not thrown: the song was
// opened all the same, only the list stays as it was.
void Remember_song(const std::string& path);

// "Open every song": songs are read by the lenient rules (midi_pkg::Song_rules)
// when the integer value "OpenEverySong" is not 0. Absent, or of another type
// (logged), it is off. Never throws.
bool Get_open_every_song();
// Stores it; a failed write is logged through Windows_error and not thrown.
void Set_open_every_song(bool on);

// Stores the microphone and MIDI device numbers and names and the sampling
// frequency of common_types::Settings. Throws Reg_error when a write fails.
void Store_config();
// Reads them back into common_types::Settings. False when the key is missing or a
// number is missing, of the wrong type or negative (a device number is never
// negative); values read before the failure stay in Settings. The frequency is
// taken as stored: checking the devices and rate is the capture side's business.
bool Read_config();

// The latency measured or typed for a pair of devices (the MIDI output's name
// and the microphone's name, exact bytes), kept as one string value
// "Latencies" of LF-separated lines "MS<TAB>MIDI device<TAB>microphone", the
// pair set last first, at most REMEMBERED_LATENCIES pairs.
inline constexpr size_t REMEMBERED_LATENCIES = 12;
inline constexpr int32_t LATENCY_MIN_MS = common_types::LATENCY_MIN_MS;
inline constexpr int32_t LATENCY_MAX_MS = common_types::LATENCY_MAX_MS;
// ms, brought into LATENCY_MIN_MS..LATENCY_MAX_MS; 0 when none is stored for
// the pair. Never throws.
int32_t Latency(const std::string& midi, const std::string& microphone);
// Stores it (clamped) for the pair. False, and nothing stored, when a name holds
// a tab or a line break or the write fails (logged through Windows_error).
bool Set_latency(const std::string& midi, const std::string& microphone, int32_t ms);

}  // namespace registre_pkg
