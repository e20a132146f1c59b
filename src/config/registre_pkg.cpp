/*
 * Keeps the program's settings as named values under Config_key in the registry layer. Read_str,
 * Read_int, Write_str and Write_int work on a key that the caller has already opened. The public
 * getters and setters open or create the key themselves and free it through registry::Unique_key
 * when they return. The recent songs and the per-device-pair latencies are each one string value
 * of LF-separated lines, rebuilt whole on every write with the new entry first and older entries
 * after it, up to a cap. Store_config and Read_config move the device fields of
 * common_types::Settings to and from the store.
 */
#include "config/registre_pkg.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <sstream>

#include "core/common_types.h"
#include "core/utils_pkg.h"
#include "support/conversions.h"
#include "support/debug_pkg.h"
#include "support/log.h"

namespace registre_pkg {

namespace {

// Strings are read into a buffer of this many bytes, their NUL included.
constexpr uint32_t STRING_CAPACITY = 1024;

// Debug category that turns on the trace lines of Store_config and Read_config.
constexpr std::string_view CONFIG_CATEGORY = "config";

// Reg_error's message: where it was raised.
// (__builtin_LINE: Clang 14's library has no std::source_location yet.)
std::string Place(int line = __builtin_LINE()) {
  // The default argument is evaluated at the call site, so the message carries the line of the
  // throw, not the line of Place itself.
  return "registre_pkg:" + std::to_string(line);
}

// A query that failed only because a value of another type did not fit the
// buffer is a type mismatch, not a read failure: it is reported as such.
bool Query_failed(int32_t rc, registry::Value_type type, registry::Value_type wanted) {
  // Example: ERROR_MORE_DATA for a STRING value when INT32 was wanted is not a failure, so
  // Read_int goes on to its type check and logs a wrong type. ERROR_MORE_DATA for a STRING value
  // when STRING was wanted is a failure: it means a string longer than 1023 bytes.
  return rc != registry::ERROR_SUCCESS && !(rc == registry::ERROR_MORE_DATA && type != wanted);
}

// Only logs; each caller decides whether to return an empty result or throw.
void Log_wrong_type(const char* operation, const std::string& name) {
  logfile::Put_text(std::string("Registre_pkg.") + operation + ": valeur pas du bon type pour '" +
                    name + "'");
  logfile::End_line();
}

// Device numbers are never negative; one that is cannot name a device.
uint32_t Device_number(registry::Key* key, const std::string& name) {
  // Read_int already throws Reg_error when the value is missing or of another type, so every
  // failure here ends in Read_config's catch.
  int32_t number = Read_int(key, name);
  if (number < 0) {
    logfile::Put_text("Registre_pkg.Read_config: numéro de périphérique négatif pour '" + name +
                      "'");
    logfile::End_line();
    throw Reg_error(Place());
  }
  // The cast comes after the sign check, so a stored -1 can never become 4294967295.
  return static_cast<uint32_t>(number);
}

// Label, number and name go on one log line, with no separator added between them.
void Put_device(const char* label, uint32_t number, const std::string& name) {
  logfile::Put_text(label);
  logfile::Put_integer(static_cast<int32_t>(number));
  logfile::Put_text(name);
  logfile::End_line();
}

// Once for each damaged settings file: the log says which file, and that
// what cannot be read in it counts as absent.
void Log_damaged_files() {
  for (const std::string& path : registry::Take_damaged_files()) {
    logfile::Log_line("Damaged settings file, its unreadable values are ignored: " + path);
  }
}

constexpr const char* RECENT_SONGS = "RecentSongs";

// Checking empty first keeps front() off an empty string. The error_code overload makes a failed
// file check count as "not a file" instead of throwing. The last test drops duplicates, so each
// path is offered once.
bool Offered(const std::string& line, const std::vector<std::string>& songs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  return !line.empty() && line.front() == '/' && fs::is_regular_file(line, ec) &&
         std::find(songs.begin(), songs.end(), line) == songs.end();
}

// A list value's text, "" when there is none (absent is the normal state
// before the first song or measurement, so it is not logged).
std::string Stored_list(const char* operation, const char* name) {
  // Opened read-only. When the key is missing the list is simply empty, with no log line.
  registry::Key* raw = nullptr;
  if (registry::Open_key(Config_key, registry::Access::READ, &raw) != registry::ERROR_SUCCESS) {
    return {};
  }
  registry::Unique_key key(raw);
  auto type = registry::Value_type::NONE;
  uint32_t size = 0;
  // The first query passes no buffer, so it only fetches the type and the byte size, the NUL
  // included.
  if (registry::Query_value(key.get(), name, &type, nullptr, &size) != registry::ERROR_SUCCESS) {
    return {};
  }
  if (type != registry::Value_type::STRING) {
    Log_wrong_type(operation, name);
    return {};
  }
  // Sized from the first query. Example: "a\nb" is stored as 4 bytes with its NUL, so text gets 4
  // bytes and is cut to 3 below.
  std::string text(size, '\0');
  // A failing second query gives the empty list. So does a zero size, which keeps size - 1 below
  // from wrapping.
  if (registry::Query_value(key.get(), name, &type, text.data(), &size) !=
          registry::ERROR_SUCCESS ||
      size == 0) {
    return {};
  }
  text.resize(size - 1);  // its NUL
  return text;
}

}  // namespace

// Filtered lines do not count toward the cap. Example: ten stored lines, two of them naming
// deleted files, still give eight songs.
std::vector<std::string> Remembered_songs() {
  Log_damaged_files();
  std::vector<std::string> songs;
  std::istringstream lines(Stored_list("Remembered_songs", RECENT_SONGS));
  // Reading stops as soon as REMEMBERED_SONGS paths are kept; any later lines are never examined.
  for (std::string line; songs.size() < REMEMBERED_SONGS && std::getline(lines, line);) {
    if (Offered(line, songs)) {
      songs.push_back(line);
    }
  }
  return songs;
}

void Remember_song(const std::string& path) {
  // Normalizing first makes "/a/./b" and "/a/b" the same entry, so a song opened through either
  // path is not remembered twice.
  const std::string song = std::filesystem::path(path).lexically_normal().string();
  // A line break would split the path into two lines when the list is read back.
  if (song.empty() || song.front() != '/' || song.find_first_of("\n\r") != std::string::npos) {
    return;
  }
  std::string text = song;
  // The count starts at 1 for the new song itself. An older copy of the same path is skipped,
  // which moves it to the front. The list read back is already filtered, so gone files drop out
  // here.
  size_t kept = 1;
  for (const std::string& other : Remembered_songs()) {
    if (other != song && kept < REMEMBERED_SONGS) {
      text += '\n' + other;
      ++kept;
    }
  }
  registry::Key* raw = nullptr;
  // Create_key also creates the key when it does not exist yet, so the first song stored still
  // succeeds.
  if (registry::Create_key(Config_key, &raw) != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error("Registre_pkg.Remember_song: RegCreateKeyEx");
    return;
  }
  registry::Unique_key key(raw);
  // The size counts the NUL, matching Stored_list's resize(size - 1).
  if (registry::Set_value(key.get(), RECENT_SONGS, registry::Value_type::STRING, text.c_str(),
                          static_cast<uint32_t>(text.size() + 1)) != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error(std::string("Registre_pkg.Remember_song: RegSetValueEx '") +
                             RECENT_SONGS + "'");
  }
}

// On success, size holds the bytes written including the NUL. Example: "hello" comes back with
// size 6, giving a 5-byte string. For a value of another type, Query_failed lets ERROR_MORE_DATA
// through and the type check below answers.
std::string Read_str(registry::Key* key, const std::string& name) {
  Log_damaged_files();
  char buffer[STRING_CAPACITY];
  uint32_t size = sizeof buffer;
  auto type = registry::Value_type::NONE;
  int32_t rc = registry::Query_value(key, name, &type, buffer, &size);
  if (Query_failed(rc, type, registry::Value_type::STRING)) {
    utils_pkg::Windows_error("Registre_pkg.Read_str: RegQueryValueEx '" + name + "'");
    return {};
  }
  if (type != registry::Value_type::STRING) {
    Log_wrong_type("Read_str", name);
    return {};
  }
  // The data ends with the string's NUL.
  return std::string(buffer, size - 1);
}

namespace {

// The chosen microphone's stable name: settings stored before it was kept
// lack it, and it is then simply unknown.
constexpr const char* MICRO_ID = "MicroId";

// The first query only tells "absent" apart. ERROR_FILE_NOT_FOUND gives the empty text without a
// log line. Any other result, including a value that is too long or of another type, goes through
// Read_str, which reads the value again and logs it as usual.
std::string Read_optional_str(registry::Key* key, const std::string& name) {
  char buffer[STRING_CAPACITY];
  uint32_t size = sizeof buffer;
  auto type = registry::Value_type::NONE;
  if (registry::Query_value(key, name, &type, buffer, &size) == registry::ERROR_FILE_NOT_FOUND) {
    return {};
  }
  return Read_str(key, name);
}

}  // namespace

// The buffer is 4 bytes. A longer STRING value therefore yields ERROR_MORE_DATA, passes
// Query_failed, and is reported as a wrong type.
int32_t Read_int(registry::Key* key, const std::string& name) {
  Log_damaged_files();
  int32_t value = 0;
  uint32_t size = sizeof value;
  auto type = registry::Value_type::NONE;
  int32_t rc = registry::Query_value(key, name, &type, &value, &size);
  if (Query_failed(rc, type, registry::Value_type::INT32)) {
    utils_pkg::Windows_error("Registre_pkg.Read_int: RegQueryValueEx '" + name + "'");
    throw Reg_error(Place());
  }
  if (type != registry::Value_type::INT32) {
    Log_wrong_type("Read_int", name);
    throw Reg_error(Place());
  }
  return value;
}

// The size includes the NUL, so Read_str's size - 1 gets the text back exactly.
void Write_str(registry::Key* key, const std::string& name, const std::string& text) {
  int32_t rc = registry::Set_value(key, name, registry::Value_type::STRING, text.c_str(),
                                   static_cast<uint32_t>(text.size() + 1));
  if (rc != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error("Registre_pkg.Write_str: RegSetValueEx '" + name + "':'" + text + "'");
    throw Reg_error(Place());
  }
}

// The log line shows the value through conversions::Image.
void Write_int(registry::Key* key, const std::string& name, int32_t value) {
  int32_t rc = registry::Set_value(key, name, registry::Value_type::INT32, &value, sizeof value);
  if (rc != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error("Registre_pkg.Write_int: RegSetValueEx '" + name + "':'" +
                             conversions::Image(value) + "'");
    throw Reg_error(Place());
  }
}

std::string Get_String(const std::string& name) {
  // Reading needs no write access, so a read-only settings folder still reads.
  registry::Key* raw = nullptr;
  // Failure is logged and returns the empty text, not an exception. A key without that value also
  // returns empty, via Read_str.
  if (registry::Open_key(Config_key, registry::Access::READ, &raw) != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error("Registre_pkg.Get_String: RegOpenKeyEx '" + name + "'");
    return {};
  }
  registry::Unique_key key(raw);
  return Read_str(key.get(), name);
}

// When the key cannot be created, the failure is logged and the call returns. A failed write
// throws Reg_error out of Write_str.
void Set_String(const std::string& name, const std::string& text) {
  registry::Key* raw = nullptr;
  if (registry::Create_key(Config_key, &raw) != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error("Registre_pkg.Set_String: RegCreateKeyEx '" + name + "':'" + text +
                             "'");
    return;
  }
  registry::Unique_key key(raw);
  Write_str(key.get(), name, text);
}

namespace {

constexpr const char* OPEN_EVERY_SONG = "OpenEverySong";

}  // namespace

// Any nonzero value counts as on, for example 2. Unlike Read_int, this read does not log damaged
// files.
bool Get_open_every_song() {
  registry::Key* raw = nullptr;
  // With no key the setting is off, and nothing is logged.
  if (registry::Open_key(Config_key, registry::Access::READ, &raw) != registry::ERROR_SUCCESS) {
    return false;
  }
  registry::Unique_key key(raw);
  int32_t value = 0;
  uint32_t size = sizeof value;
  auto type = registry::Value_type::NONE;
  if (registry::Query_value(key.get(), OPEN_EVERY_SONG, &type, &value, &size) !=
      registry::ERROR_SUCCESS) {
    return false;  // never chosen: the strict rules
  }
  if (type != registry::Value_type::INT32) {
    Log_wrong_type("Get_open_every_song", OPEN_EVERY_SONG);
    return false;
  }
  return value != 0;
}

void Set_open_every_song(bool on) {
  registry::Key* raw = nullptr;
  if (registry::Create_key(Config_key, &raw) != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error("Registre_pkg.Set_open_every_song: RegCreateKeyEx");
    return;
  }
  registry::Unique_key key(raw);
  // Stored as exactly 1 or 0 as an INT32 value, the type Get_open_every_song demands.
  const int32_t value = on ? 1 : 0;
  if (registry::Set_value(key.get(), OPEN_EVERY_SONG, registry::Value_type::INT32, &value,
                          sizeof value) != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error(std::string("Registre_pkg.Set_open_every_song: RegSetValueEx '") +
                             OPEN_EVERY_SONG + "'");
  }
}

// The writes run in order. A write that throws leaves the earlier values stored and the later ones
// unchanged.
void Store_config() {
  registry::Key* raw = nullptr;
  if (registry::Create_key(Config_key, &raw) != registry::ERROR_SUCCESS) {
    // Going on with no key makes the first write below fail with Reg_error.
    utils_pkg::Windows_error("Registre_pkg.Store_config: RegCreateKeyEx");
  }
  registry::Unique_key key(raw);
  const common_types::Settings_t& settings = common_types::Settings;
  // Device numbers are stored as INT32, the only type Read_int accepts when they are read back.
  Write_int(key.get(), "MicroNum", static_cast<int32_t>(settings.Wave_in_device));
  Write_str(key.get(), "MicroStr", settings.Wave_in_device_name);
  Write_str(key.get(), MICRO_ID, settings.Wave_in_device_id);
  Write_int(key.get(), "MidiNum", static_cast<int32_t>(settings.Midi_out_device));
  Write_str(key.get(), "MidiStr", settings.Midi_out_device_name);
  Write_int(key.get(), "Freq", settings.Sampling_frequency);
  if (debug_pkg::Debug_active(CONFIG_CATEGORY)) {
    logfile::Put_separator();
    Put_device("Microphone:", settings.Wave_in_device, settings.Wave_in_device_name);
    Put_device("Midi:", settings.Midi_out_device, settings.Midi_out_device_name);
    logfile::Put_text("Store_config: OK");
    logfile::End_line();
    logfile::Put_separator();
  }
}

// The order is MicroNum, MicroStr, MicroId, Freq, MidiNum, MidiStr. Read_str never throws, so only
// the three numbers can end the read early. Example: a missing "Freq" leaves the microphone fields
// updated and the MIDI fields as they were.
bool Read_config() {
  const bool trace = debug_pkg::Debug_active(CONFIG_CATEGORY);
  registry::Key* raw = nullptr;
  if (registry::Open_key(Config_key, registry::Access::READ, &raw) != registry::ERROR_SUCCESS) {
    if (trace) {
      logfile::Put_text("Pas de clé de registre!");
      logfile::End_line();
    }
    return false;
  }
  registry::Unique_key key(raw);
  common_types::Settings_t& settings = common_types::Settings;
  try {
    if (trace) {
      logfile::Put_separator();
      logfile::Put_text("Read_config:");
      logfile::End_line();
    }
    settings.Wave_in_device = Device_number(key.get(), "MicroNum");
    settings.Wave_in_device_name = Read_str(key.get(), "MicroStr");
    // Absent for settings written before MicroId existed; then it is empty, with no log line.
    settings.Wave_in_device_id = Read_optional_str(key.get(), MICRO_ID);
    if (trace) {
      Put_device("Microphone:", settings.Wave_in_device, settings.Wave_in_device_name);
    }
    settings.Sampling_frequency = Read_int(key.get(), "Freq");
    if (trace) {
      logfile::Put_text("Fs:");
      logfile::Put_integer(settings.Sampling_frequency);
      logfile::End_line();
    }
    settings.Midi_out_device = Device_number(key.get(), "MidiNum");
    settings.Midi_out_device_name = Read_str(key.get(), "MidiStr");
    if (trace) {
      Put_device("Midi:", settings.Midi_out_device, settings.Midi_out_device_name);
      logfile::Put_separator();
    }
    return true;
  } catch (const Reg_error&) {
    if (trace) {
      logfile::Log_line("Config invalide");
      logfile::Put_separator();
    }
    return false;
  }
}

namespace {

constexpr const char* LATENCIES = "Latencies";

// One stored latency: "MS<TAB>MIDI device<TAB>microphone".
struct Latency_line {
  int32_t ms = 0;
  std::string midi;
  std::string microphone;
};

// Example: "40\tOut\tIn" gives ms 40, midi "Out", microphone "In". Lines with fewer than two tabs
// are refused. from_chars must consume the whole field before the first tab, so "40x", an empty
// field or "+40" fail, while "-5" is accepted. The microphone takes the rest of the line, tabs
// included.
std::optional<Latency_line> Parse_latency(const std::string& line) {
  const size_t first = line.find('\t');
  // When there is no first tab, second stays npos and the line is refused below.
  const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
  if (second == std::string::npos) {
    return std::nullopt;
  }
  Latency_line parsed;
  const char* end = line.data() + first;
  if (std::from_chars(line.data(), end, parsed.ms).ptr != end) {
    return std::nullopt;
  }
  parsed.midi = line.substr(first + 1, second - first - 1);
  parsed.microphone = line.substr(second + 1);
  return parsed;
}

// Unparseable lines are dropped silently. No cap is applied here; Set_latency applies it when
// writing.
std::vector<Latency_line> Stored_latencies() {
  std::vector<Latency_line> stored;
  std::istringstream lines(Stored_list("Latency", LATENCIES));
  for (std::string line; std::getline(lines, line);) {
    if (std::optional<Latency_line> parsed = Parse_latency(line)) {
      stored.push_back(*parsed);
    }
  }
  return stored;
}

}  // namespace

// The first match wins, and it is the pair set last because Set_latency writes it first. Clamping
// again on read brings stored values outside the range back inside it.
int32_t Latency(const std::string& midi, const std::string& microphone) {
  for (const Latency_line& line : Stored_latencies()) {
    if (line.midi == midi && line.microphone == microphone) {
      return std::clamp(line.ms, LATENCY_MIN_MS, LATENCY_MAX_MS);
    }
  }
  return 0;
}

bool Set_latency(const std::string& midi, const std::string& microphone, int32_t ms) {
  // A tab or line break in either name would break the field and line format that Parse_latency
  // expects.
  if ((midi + microphone).find_first_of("\t\n\r") != std::string::npos) {
    return false;
  }
  // The clamped value is what gets stored, so a later Latency call returns the same number.
  std::string text = std::to_string(std::clamp(ms, LATENCY_MIN_MS, LATENCY_MAX_MS)) + '\t' + midi +
                     '\t' + microphone;
  size_t kept = 1;
  for (const Latency_line& other : Stored_latencies()) {
    // Any stored line for the same pair is dropped, so the new value replaces it. The count starts
    // at 1 for the new line, capping the total at REMEMBERED_LATENCIES.
    if ((other.midi != midi || other.microphone != microphone) && kept < REMEMBERED_LATENCIES) {
      // Lines are rewritten from their parsed fields, so an unparseable line disappears at the
      // next write.
      text += '\n' + std::to_string(other.ms) + '\t' + other.midi + '\t' + other.microphone;
      ++kept;
    }
  }
  registry::Key* raw = nullptr;
  if (registry::Create_key(Config_key, &raw) != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error("Registre_pkg.Set_latency: RegCreateKeyEx");
    return false;
  }
  registry::Unique_key key(raw);
  if (registry::Set_value(key.get(), LATENCIES, registry::Value_type::STRING, text.c_str(),
                          static_cast<uint32_t>(text.size() + 1)) != registry::ERROR_SUCCESS) {
    utils_pkg::Windows_error(std::string("Registre_pkg.Set_latency: RegSetValueEx '") + LATENCIES +
                             "'");
    return false;
  }
  return true;
}

}  // namespace registre_pkg
