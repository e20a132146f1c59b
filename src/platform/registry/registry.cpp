#include "platform/registry/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/system/system.h"

namespace registry {

namespace {

constexpr std::string_view HEADER = "vokar-settings 1\n";
constexpr std::string_view CRLF_HEADER = "vokar-settings 1\r\n";
constexpr const char* TEMP_PREFIX = ".settings.";
constexpr std::string_view STR_TYPE = "str";
constexpr std::string_view INT_TYPE = "int";

std::string defaults_override;

// Failures are reported twice: as the result code and as the thread's last
// error with its text, which is what the program's error reports print.
int32_t Fail(int32_t code, const std::string& text) {
  system_pkg::Set_last_error(static_cast<uint32_t>(code), text);
  return code;
}

std::string Quoted(std::string_view name) {
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict overlap
  // for "'" + std::string + "'".
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted.append(1, '\'').append(name).append(1, '\'');
  return quoted;
}

// The result code for a failed file-system call, by errno.
int32_t Code_of_errno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    default:
      return ERROR_WRITE_FAULT;
  }
}

std::string Home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) {
    return home;
  }
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    return entry->pw_dir;
  }
  return ".";
}

std::string Folder_of(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

bool Is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole content of a settings file; false when it cannot be read or is larger
// than any file we write, which then counts as damaged (no value).
bool Read_whole(const std::string& path, std::string* bytes) {
  bytes->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<uint64_t>(info.st_size) <= MAX_FILE_SIZE;
  // The size may change under us: read at most one byte past the limit to notice.
  char chunk[16384];
  while (ok) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes->append(chunk, static_cast<size_t>(n));
    ok = bytes->size() <= MAX_FILE_SIZE;
  }
  ::close(fd);
  if (!ok) {
    bytes->clear();
  }
  return ok;
}

// Settings files found damaged and not yet taken by Take_damaged_files.
std::mutex& damaged_mutex = *new std::mutex;
std::set<std::string>& damaged_seen = *new std::set<std::string>;  // each told once
std::vector<std::string>& damaged_new = *new std::vector<std::string>;

void Note_damaged(const std::string& path) {
  std::lock_guard lock(damaged_mutex);
  if (damaged_seen.insert(path).second) {
    damaged_new.push_back(path);
  }
}

// A file that exists but cannot be read whole, or holds a line or header we
// cannot read, is damaged: what can be read is used, the rest reads as absent.
Values Load(const std::string& path) {
  Values values;
  std::string bytes;
  const bool read = Read_whole(path, &bytes);
  if (!(read && Parse(bytes, &values)) && Is_regular_file(path)) {
    Note_damaged(path);
  }
  return values;
}

bool Write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = EIO;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// ERROR_SUCCESS when path (the settings folder or the ancestor it would be
// created in) may be written; else the failure, naming the settings folder.
int32_t Writable(const std::string& path, const std::string& folder) {
  if (::access(path.c_str(), W_OK) != 0) {
    int error = errno;
    return Fail(Code_of_errno(error),
                "The settings folder " + folder + " is not writable: " + std::strerror(error));
  }
  return ERROR_SUCCESS;
}

// Creates the folder (and its parents) when missing, then checks that files can
// be created in it.
int32_t Prepare_folder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    return Fail(Code_of_errno(ec.value()),
                "Cannot create the settings folder " + folder + ": " + ec.message());
  }
  return Writable(folder, folder);
}

// Whether the folder could be written once created: the folder itself, or its
// nearest existing ancestor.
int32_t Check_writable(const std::string& folder) {
  std::filesystem::path probe(folder);
  std::error_code ec;
  while (!probe.empty() && !std::filesystem::exists(probe, ec)) {
    probe = probe.parent_path();
  }
  return Writable(probe.empty() ? "." : probe.string(), folder);
}

// A writer killed between creating its temporary file and renaming it leaves the
// file behind. Any such file older than a minute is an orphan (a live writer
// needs milliseconds), so it is removed after each successful write.
void Remove_stale_temporaries(const std::string& folder) {
  constexpr std::string_view PREFIX = TEMP_PREFIX;
  const auto now = std::filesystem::file_time_type::clock::now();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() != PREFIX.size() + 6 || !name.starts_with(PREFIX)) {
      continue;
    }
    std::error_code time_ec;
    auto written = it->last_write_time(time_ec);
    if (!time_ec && now - written > std::chrono::minutes(1)) {
      std::filesystem::remove(it->path(), time_ec);
    }
  }
}

// Replaces path with bytes so that, whatever happens, path holds either its old
// content or the new one: the new content goes to a temporary file of the same
// folder, reaches the disk (fsync), then takes the name in one rename, and the
// folder's entry is made durable too.
int32_t Replace_file(const std::string& path, std::string_view bytes) {
  std::string folder = Folder_of(path);
  if (int32_t rc = Prepare_folder(folder); rc != ERROR_SUCCESS) {
    return rc;
  }
  std::string temp = folder + "/" + TEMP_PREFIX + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    return Fail(Code_of_errno(error),
                "Cannot create a file in " + folder + ": " + std::strerror(error));
  }
  // mkostemp makes the file private; settings are ordinary user files.
  ::fchmod(fd, 0644);
  bool ok = Write_all(fd, bytes) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return Fail(Code_of_errno(error),
                "Cannot write the settings file " + path + ": " + std::strerror(error));
  }
  // Without this the rename itself may not survive a power cut.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  Remove_stale_temporaries(folder);
  return ERROR_SUCCESS;
}

bool Is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int Hex_value(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

void Escape(std::string_view text, std::string* out) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\t':
        *out += "\\t";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\\':
        *out += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          *out += "\\x";
          *out += DIGITS[byte >> 4];
          *out += DIGITS[byte & 0xF];
        } else {
          *out += c;
        }
    }
  }
}

bool Unescape(std::string_view text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i == text.size()) {
      return false;
    }
    switch (text[i]) {
      case 't':
        *out += '\t';
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case '\\':
        *out += '\\';
        break;
      case 'x':
        if (i + 2 >= text.size() || !Is_hex(text[i + 1]) || !Is_hex(text[i + 2])) {
          return false;
        }
        *out += static_cast<char>(Hex_value(text[i + 1]) * 16 + Hex_value(text[i + 2]));
        i += 2;
        break;
      default:
        return false;
    }
  }
  return true;
}

// One "name TAB type TAB value" line, without its LF.
bool Parse_line(std::string_view line, std::string* name, Value* value) {
  size_t tab1 = line.find('\t');
  if (tab1 == std::string_view::npos) {
    return false;
  }
  size_t tab2 = line.find('\t', tab1 + 1);
  if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos) {
    return false;
  }
  std::string_view type = line.substr(tab1 + 1, tab2 - tab1 - 1);
  std::string_view field = line.substr(tab2 + 1);
  if (!Unescape(line.substr(0, tab1), name)) {
    return false;
  }
  if (type == STR_TYPE) {
    value->type = Value_type::STRING;
    value->number = 0;
    return Unescape(field, &value->text);
  }
  if (type == INT_TYPE) {
    value->type = Value_type::INT32;
    value->text.clear();
    const char* end = field.data() + field.size();
    auto [ptr, ec] = std::from_chars(field.data(), end, value->number);
    return !field.empty() && ec == std::errc() && ptr == end;
  }
  return false;
}

}  // namespace

bool Parse(std::string_view bytes, Values* values) {
  values->clear();
  if (bytes.size() > MAX_FILE_SIZE) {
    return false;
  }
  // An editor may have saved the file with CR LF line ends.
  if (bytes.starts_with(HEADER)) {
    bytes.remove_prefix(HEADER.size());
  } else if (bytes.starts_with(CRLF_HEADER)) {
    bytes.remove_prefix(CRLF_HEADER.size());
  } else {
    return false;
  }
  bool all_valid = true;
  std::string name;
  Value value;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      // A last line without its LF was cut short: its value may be cut too.
      return false;
    }
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (line.empty()) {
      continue;
    }
    if (Parse_line(line, &name, &value)) {
      (*values)[name] = value;
    } else {
      all_valid = false;
    }
  }
  return all_valid;
}

std::string Serialize(const Values& values) {
  std::string out(HEADER);
  for (const auto& [name, value] : values) {
    if (value.type != Value_type::STRING && value.type != Value_type::INT32) {
      continue;
    }
    Escape(name, &out);
    if (value.type == Value_type::STRING) {
      out += '\t';
      out += STR_TYPE;
      out += '\t';
      Escape(value.text, &out);
    } else {
      out += '\t';
      out += INT_TYPE;
      out += '\t';
      out += std::to_string(value.number);
    }
    out += '\n';
  }
  return out;
}

std::string User_file() {
  if (const char* dir = std::getenv("VOKAR_CONFIG_DIR"); dir && *dir) {
    return std::string(dir) + "/settings";
  }
  // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
  if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir == '/') {
    return std::string(dir) + "/vokar/settings";
  }
  return Home_folder() + "/.config/vokar/settings";
}

std::string Defaults_file() {
  if (!defaults_override.empty()) {
    return defaults_override;
  }
  std::string exe = system_pkg::Executable_folder();
  std::string installed = exe + "/../share/vokar/settings.defaults";
  if (Is_regular_file(installed)) {
    return installed;
  }
  std::string beside = exe + "/settings.defaults";
  return Is_regular_file(beside) ? beside : installed;
}

void Set_defaults_file_for_tests(const std::string& path) {
  defaults_override = path;
}

class Key {
 public:
  Access access = Access::READ;
  std::string user_path;
  std::string defaults_path;
  Values user;
  Values defaults;
};

namespace {

int32_t Open(std::string_view subkey, Access access, bool create, Key** key) {
  if (key == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, "No place given for the settings key");
  }
  *key = nullptr;
  if (subkey != PROGRAM_KEY) {
    return Fail(ERROR_FILE_NOT_FOUND, "No settings key named " + Quoted(subkey));
  }
  auto opened = std::make_unique<Key>();
  opened->access = access;
  opened->user_path = User_file();
  opened->defaults_path = Defaults_file();
  std::string folder = Folder_of(opened->user_path);
  if (create) {
    if (int32_t rc = Prepare_folder(folder); rc != ERROR_SUCCESS) {
      return rc;
    }
  } else {
    if (!Is_regular_file(opened->user_path) && !Is_regular_file(opened->defaults_path)) {
      return Fail(ERROR_FILE_NOT_FOUND, "No settings: neither " + opened->user_path + " nor " +
                                            opened->defaults_path + " exists");
    }
    if (access == Access::WRITE) {
      if (int32_t rc = Check_writable(folder); rc != ERROR_SUCCESS) {
        return rc;
      }
    }
  }
  opened->user = Load(opened->user_path);
  opened->defaults = Load(opened->defaults_path);
  *key = opened.release();
  return ERROR_SUCCESS;
}

}  // namespace

std::vector<std::string> Take_damaged_files() {
  std::lock_guard lock(damaged_mutex);
  std::vector<std::string> taken;
  taken.swap(damaged_new);
  return taken;
}

int32_t Open_key(std::string_view subkey, Access access, Key** key) {
  return Open(subkey, access, false, key);
}

int32_t Create_key(std::string_view subkey, Key** key) {
  return Open(subkey, Access::WRITE, true, key);
}

void Close_key(Key* key) {
  delete key;
}

int32_t Query_value(Key* key, std::string_view name, Value_type* type, void* data, uint32_t* size) {
  if (key == nullptr) {
    return Fail(ERROR_INVALID_HANDLE, "The settings key is not open");
  }
  if (size == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, "No size given for the value " + Quoted(name));
  }
  const Value* value = nullptr;
  if (auto it = key->user.find(name); it != key->user.end()) {
    value = &it->second;
  } else if (auto def = key->defaults.find(name); def != key->defaults.end()) {
    value = &def->second;
  }
  if (value == nullptr) {
    return Fail(ERROR_FILE_NOT_FOUND, "The value " + Quoted(name) + " is in neither " +
                                          key->user_path + " nor " + key->defaults_path);
  }
  if (type != nullptr) {
    *type = value->type;
  }
  uint32_t needed = value->type == Value_type::STRING
                        ? static_cast<uint32_t>(value->text.size() + 1)
                        : static_cast<uint32_t>(sizeof(int32_t));
  if (data == nullptr) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    uint32_t capacity = *size;
    *size = needed;
    return Fail(ERROR_MORE_DATA, "The value " + Quoted(name) + " (" + std::to_string(needed) +
                                     " bytes) is larger than its buffer (" +
                                     std::to_string(capacity) + " bytes)");
  }
  auto* bytes = static_cast<char*>(data);
  if (value->type == Value_type::STRING) {
    std::memcpy(bytes, value->text.data(), value->text.size());
    bytes[value->text.size()] = '\0';
  } else {
    std::memcpy(bytes, &value->number, sizeof value->number);
  }
  *size = needed;
  return ERROR_SUCCESS;
}

int32_t Set_value(Key* key, std::string_view name, Value_type type, const void* data,
                  uint32_t size) {
  if (key == nullptr) {
    return Fail(ERROR_INVALID_HANDLE, "The settings key is not open");
  }
  if (key->access != Access::WRITE) {
    return Fail(ERROR_ACCESS_DENIED,
                "The settings key was opened for reading; cannot set " + Quoted(name));
  }
  Value value;
  value.type = type;
  if (type == Value_type::STRING && (data != nullptr || size == 0)) {
    std::string_view text(static_cast<const char*>(data), data ? size : 0);
    if (text.ends_with('\0')) {
      text.remove_suffix(1);
    }
    value.text = text;
  } else if (type == Value_type::INT32 && data != nullptr && size == sizeof(int32_t)) {
    std::memcpy(&value.number, data, sizeof value.number);
  } else {
    return Fail(ERROR_INVALID_PARAMETER, "Invalid type or size for the value " + Quoted(name));
  }
  // Start from the file as it is now, not from this handle's snapshot, so that
  // values another process stored since we opened the key are kept.
  Values current = Load(key->user_path);
  current[std::string(name)] = value;
  std::string bytes = Serialize(current);
  if (bytes.size() > MAX_FILE_SIZE) {
    return Fail(ERROR_INVALID_PARAMETER, "The settings would grow past " +
                                             std::to_string(MAX_FILE_SIZE) +
                                             " bytes with the value " + Quoted(name));
  }
  if (int32_t rc = Replace_file(key->user_path, bytes); rc != ERROR_SUCCESS) {
    return rc;
  }
  key->user = std::move(current);
  return ERROR_SUCCESS;
}

}  // namespace registry
