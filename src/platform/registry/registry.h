// The program's settings key: a typed store of string and 32-bit integer values,
// kept in two text files.
//
// Reads look in the user's file first ($VOKAR_CONFIG_DIR/settings, else
// $XDG_CONFIG_HOME/vokar/settings, else ~/.config/vokar/settings); a value absent
// there comes from the read-only installation defaults (<exe folder>/../share/vokar/
// settings.defaults, else <exe folder>/settings.defaults). Writes go to the user's
// file only and replace it atomically, so a crash at any moment leaves either the
// old file or the new one. A damaged file reads as absent values.
//
// Results are the registry's result codes, and every failure also sets the calling
// thread's last error (system_pkg::Set_last_error) with a text that names the value
// and the file, so the program's error reports read sensibly.
//
// Every operation is meant for one thread at a time per key handle; handles are
// cheap and short-lived (open, a few queries or sets, close).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

// Result codes.
inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;  // no such key or value
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;   // folder or file not writable, read-only key
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;  // operation on no key
inline constexpr int32_t ERROR_WRITE_FAULT = 29;    // the file system refused the write
inline constexpr int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t ERROR_DISK_FULL = 112;
inline constexpr int32_t ERROR_MORE_DATA = 234;  // value larger than the caller's buffer

// The one key the store holds; any other name is "not found".
inline constexpr std::string_view PROGRAM_KEY = "SOFTWARE\\Brevold\\Vokar";

// Value types, numbered as the registry numbers them.
enum class Value_type : uint32_t { NONE = 0, STRING = 1, INT32 = 4 };

enum class Access { READ, WRITE };

class Key;
void Close_key(Key* key);
struct Key_closer {
  void operator()(Key* key) const noexcept { Close_key(key); }
};
using Unique_key = std::unique_ptr<Key, Key_closer>;

// Opens an existing key: it exists when the user's file or the installation
// defaults exist. WRITE access also needs a writable user folder (5 otherwise).
// The files are read once, here; later queries see that snapshot plus this
// handle's own writes. On failure *key is null.
int32_t Open_key(std::string_view subkey, Access access, Key** key);
// Opens the key for writing, creating the user's folder when it is missing.
int32_t Create_key(std::string_view subkey, Key** key);

// Copies a value into data (capacity *size bytes) and sets *type and *size.
// A string comes back with a terminating NUL, counted in *size. When the value
// does not fit, answers ERROR_MORE_DATA with *type and the needed *size set and
// data unspecified; a null data pointer only asks for the type and size.
// type may be null.
int32_t Query_value(Key* key, std::string_view name, Value_type* type, void* data, uint32_t* size);
// Stores a value and rewrites the user's file. A STRING is size bytes, usually
// ending with its NUL (dropped when stored, given back by Query_value); an INT32
// is exactly 4 bytes in host order.
int32_t Set_value(Key* key, std::string_view name, Value_type type, const void* data,
                  uint32_t size);

// Where the files are, for messages and tests.
std::string User_file();
// The settings files found damaged since the last call (each file once per
// process): their unreadable values read as absent.
std::vector<std::string> Take_damaged_files();
std::string Defaults_file();  // the first candidate that exists, else the first one
// Tests only: read the defaults from this path instead (empty: back to normal).
void Set_defaults_file_for_tests(const std::string& path);

// --- The file format, shared by the store, its fuzz target and its tests. ---
//
// "vokar-settings 1" LF, then one value per line: name TAB type TAB value LF,
// type "str" or "int". In names and strings, TAB, LF, CR, backslash and every
// byte below 0x20 or equal to 0x7F are escaped (\t \n \r \\ \xHH); bytes from
// 0x80 up are kept as they are (UTF-8 text stays readable). An int is a signed
// 32-bit decimal.
struct Value {
  Value_type type = Value_type::NONE;
  std::string text;    // STRING: the bytes without their terminating NUL
  int32_t number = 0;  // INT32
  bool operator==(const Value&) const = default;
};
using Values = std::map<std::string, Value, std::less<>>;

// Files larger than this are damaged by definition (ours are well under 100 KB).
inline constexpr size_t MAX_FILE_SIZE = 1 << 20;

// Parses a whole file. A wrong header or an oversized file yields no value; a bad
// line (unknown type, bad escape, bad number, missing field, no final LF) is
// skipped on its own; blank lines and CR LF line ends are accepted. Of two lines
// with the same name the later one wins. Returns
// true when every line was valid.
bool Parse(std::string_view bytes, Values* values);
std::string Serialize(const Values& values);

}  // namespace registry
