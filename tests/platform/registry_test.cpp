// The settings store: its file format, its layering of the user's file over the
// installation defaults, the registry-like query and set rules, damaged files and
// crash safety of writes.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/system/system.h"
#include "testlib/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using registry::Value;
using registry::Value_type;
using registry::Values;

// Builds the expected values the cases compare against; the field a type does not use is left
// empty or zero.
Value Str(std::string text) {
  return Value{Value_type::STRING, std::move(text), 0};
}
Value Int(int32_t number) {
  return Value{Value_type::INT32, {}, number};
}

// Binary mode keeps CR and NUL bytes as they are. A file that cannot be opened yields an empty
// string, because the failed stream gives no characters.
std::string Read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncation makes a shorter damaged file fully replace a longer file written earlier at the same
// path.
void Write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every valid file starts with this exact line; a missing header, another version number or a cut
// header makes Parse keep nothing.
const std::string HEADER = "vokar-settings 1\n";

// A literal with its embedded NULs.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // The length is passed explicitly, so embedded NULs are kept rather than ending the string. N -
  // 1 drops only the terminator that the literal adds.
  return std::string(literal, N - 1);
}

// ---------------------------------------------------------------- file format

struct Parse_case {
  const char* what;
  std::string bytes;
  Values expected;
  // What Parse must return: false whenever anything was rejected, even when good lines were still
  // taken, as in the cut last line and the bad line among good ones.
  bool all_valid;
};

// A damaged line is dropped on its own and the lines around it still count, while a bad header
// drops the whole file. In "number too large", 2147483648 is one past INT32_MAX, so only B
// survives.
TEST(Settings_file_format, ParsesValidLinesAndDropsDamagedOnes) {
  const Parse_case cases[] = {
      {"one string", HEADER + "Exedir\tstr\t/opt/vokar\n", {{"Exedir", Str("/opt/vokar")}}, true},
      {"ints at both ends of the range",
       HEADER + "A\tint\t-2147483648\nB\tint\t2147483647\nC\tint\t0\n",
       {{"A", Int(INT32_MIN)}, {"B", Int(INT32_MAX)}, {"C", Int(0)}},
       true},
      {"empty string and empty name", HEADER + "\tstr\t\n", {{"", Str("")}}, true},
      {"escapes",
       HEADER + "A\\tB\tstr\ta\\tb\\nc\\rd\\\\e\\x01\\x7f\\xFF\n",
       {{"A\tB", Str("a\tb\nc\rd\\e\x01\x7f\xff")}},
       true},
      {"UTF-8 kept as is",
       HEADER + "MicroStr\tstr\tMicro \xc3\xa9\n",
       {{"MicroStr", Str("Micro \xc3\xa9")}},
       true},
      {"later line wins",
       HEADER + "Skin\tstr\told\nSkin\tstr\tnew\n",
       {{"Skin", Str("new")}},
       true},
      {"CR LF and blank lines", "vokar-settings 1\r\n\nA\tint\t7\r\n\r\n", {{"A", Int(7)}}, true},
      {"no header", "Exedir\tstr\t/x\n", {}, false},
      {"other version", "vokar-settings 2\nExedir\tstr\t/x\n", {}, false},
      {"cut inside the header", "vokar-sett", {}, false},
      {"empty file", "", {}, false},
      {"binary garbage",
       Bytes("\x7f"
             "ELF\x02\x01\x01\0\0\0\n\tint\t1\n"),
       {},
       false},
      {"last line cut short (44100 -> 44)",
       HEADER + "Skin\tstr\tx\nFreq\tint\t44",
       {{"Skin", Str("x")}},
       false},
      {"number too large", HEADER + "A\tint\t2147483648\nB\tint\t1\n", {{"B", Int(1)}}, false},
      {"number with junk", HEADER + "A\tint\t12x\nB\tint\t+1\nC\tint\t\nD\tint\t 1\n", {}, false},
      {"unknown type", HEADER + "A\tdword\t1\n", {}, false},
      {"missing field", HEADER + "A\tstr\nB\n", {}, false},
      {"extra field", HEADER + "A\tstr\tb\tc\n", {}, false},
      {"bad escapes",
       HEADER + "A\tstr\t\\q\nB\tstr\t\\x4\nC\tstr\tx\\\nD\tstr\t\\xg1\n",
       {},
       false},
      {"bad line among good ones",
       HEADER + "A\tint\t1\n%%%\nB\tstr\tb\n",
       {{"A", Int(1)}, {"B", Str("b")}},
       false},
  };
  for (const auto& c : cases) {
    // Starting from a stale entry that no expected map contains checks that Parse clears its
    // output before filling it.
    Values values{{"stale", Int(1)}};
    EXPECT_EQ(registry::Parse(c.bytes, &values), c.all_valid) << c.what;
    EXPECT_EQ(values, c.expected) << c.what;
  }
}

// One line makes the file larger than the limit, and then not even the valid line A is kept. A
// single bad line is treated differently, because it only loses itself.
TEST(Settings_file_format, OversizedFileHasNoValue) {
  std::string bytes = HEADER + "A\tint\t1\n";
  // The value alone is MAX_FILE_SIZE bytes, so with the header and line A the file is over the
  // limit.
  bytes += "B\tstr\t" + std::string(registry::MAX_FILE_SIZE, 'x') + "\n";
  Values values;
  EXPECT_FALSE(registry::Parse(bytes, &values));
  EXPECT_TRUE(values.empty());
}

TEST(Settings_file_format, SerializeRoundTripsEveryByte) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) {
    all_bytes += static_cast<char>(b);
  }
  // Every byte from 0 to 255 appears in a name and in a value, together with both signs of int and
  // an empty name and value.
  Values values{{"Exedir", Str("/usr/share/vokar")},
                {all_bytes, Str(all_bytes)},
                {"Freq", Int(44100)},
                {"Neg", Int(-1)},
                {"", Str("")}};
  std::string bytes = registry::Serialize(values);
  // One line per value plus the header: no raw LF survives inside a value.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1 + static_cast<long>(values.size()));
  Values back;
  // Parsing into a fresh map must succeed with nothing rejected and give back exactly what was
  // serialized.
  EXPECT_TRUE(registry::Parse(bytes, &back));
  EXPECT_EQ(back, values);
}

TEST(Settings_file_format, WritesTheDocumentedLayout) {
  Values values{{"Skin", Str("a\tb\\c\x01")}, {"Freq", Int(-22050)}};
  // Freq's line comes before Skin's. Tab is written as \t, a backslash is doubled, and byte 1
  // becomes \x01.
  EXPECT_EQ(registry::Serialize(values),
            HEADER + "Freq\tint\t-22050\nSkin\tstr\ta\\tb\\\\c\\x01\n");
}

// ---------------------------------------------------------------- the store

class Settings_store : public ::testing::Test {
 protected:
  // Points the user folder at a fresh temporary path and the defaults at a file not yet written,
  // so each test starts with neither file.
  void SetUp() override {
    config_dir_ = root_ + "/config/vokar";
    defaults_ = root_ + "/settings.defaults";
    setenv("VOKAR_CONFIG_DIR", config_dir_.c_str(), 1);
    registry::Set_defaults_file_for_tests(defaults_);
  }
  // Clears both overrides so that later tests, such as Settings_location, see the real
  // environment.
  void TearDown() override {
    registry::Set_defaults_file_for_tests({});
    unsetenv("VOKAR_CONFIG_DIR");
  }

  // The user file is named settings directly inside VOKAR_CONFIG_DIR, as the first
  // Settings_location case also expects.
  std::string User_path() const { return config_dir_ + "/settings"; }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failure
  // returns a null key, and callers catch it with ASSERT_TRUE.
  static registry::Unique_key Open(registry::Access access) {
    registry::Key* key = nullptr;
    EXPECT_EQ(registry::Open_key(registry::PROGRAM_KEY, access, &key), registry::ERROR_SUCCESS);
    return registry::Unique_key(key);
  }
  static registry::Unique_key Create() {
    registry::Key* key = nullptr;
    EXPECT_EQ(registry::Create_key(registry::PROGRAM_KEY, &key), registry::ERROR_SUCCESS);
    return registry::Unique_key(key);
  }
  static int32_t Set_str(registry::Key* key, const std::string& name, const std::string& text) {
    // The size counts the terminating NUL, so "abc" is stored and later reported as 4 bytes.
    return registry::Set_value(key, name, Value_type::STRING, text.c_str(),
                               static_cast<uint32_t>(text.size() + 1));
  }
  static int32_t Set_int(registry::Key* key, const std::string& name, int32_t value) {
    // Passes exactly four bytes; RefusesBadWrites shows that any other size is refused.
    return registry::Set_value(key, name, Value_type::INT32, &value, sizeof value);
  }
  // The string value, or "<code N>" when the query fails.
  static std::string Get_str(registry::Key* key, const std::string& name) {
    char buffer[4096];
    uint32_t size = sizeof buffer;
    Value_type type = Value_type::NONE;
    int32_t rc = registry::Query_value(key, name, &type, buffer, &size);
    if (rc != registry::ERROR_SUCCESS) {
      return "<code " + std::to_string(rc) + ">";
    }
    // A string must come back typed STRING and end in the NUL that Set_str stored; that NUL is
    // stripped before returning.
    if (type != Value_type::STRING || size == 0 || buffer[size - 1] != '\0') {
      return "<bad string>";
    }
    return std::string(buffer, size - 1);
  }

  testlib::Temp_dir folder_{false};
  // folder_ is declared first, so it is constructed before root_ reads its path.
  const std::string root_ = folder_.Path();
  std::string config_dir_;
  std::string defaults_;
};

TEST_F(Settings_store, NoFileMeansNoKey) {
  // The pointer starts non-null so the test proves that a failed Open_key writes nullptr.
  registry::Key* key = reinterpret_cast<registry::Key*>(1);
  EXPECT_EQ(registry::Open_key(registry::PROGRAM_KEY, registry::Access::READ, &key),
            registry::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // Error 2 is ERROR_FILE_NOT_FOUND, and its message must name the missing user file.
  EXPECT_EQ(system_pkg::Get_last_error(), 2u);
  EXPECT_NE(system_pkg::Error_message(2).find(User_path()), std::string::npos);
  EXPECT_FALSE(fs::exists(config_dir_)) << "opening must not create anything";
}

// A defaults file exists, yet only PROGRAM_KEY is known: other keys are not found even by
// Create_key.
TEST_F(Settings_store, OtherKeysDoNotExist) {
  Write_file(defaults_, HEADER);
  registry::Key* key = nullptr;
  EXPECT_EQ(registry::Open_key("SOFTWARE\\Other", registry::Access::READ, &key),
            registry::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry::Create_key("SOFTWARE\\Other", &key), registry::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
}

TEST_F(Settings_store, CreateMakesTheFolderAndSetMakesTheKeyExist) {
  // Create_key makes the folder but no file; the user file first appears with the first successful
  // set.
  auto key = Create();
  ASSERT_TRUE(key);
  EXPECT_TRUE(fs::is_directory(config_dir_));
  EXPECT_FALSE(fs::exists(User_path()));
  ASSERT_EQ(Set_str(key.get(), "Skin", "Blue\tSky"), registry::ERROR_SUCCESS);
  EXPECT_EQ(Read_file(User_path()), HEADER + "Skin\tstr\tBlue\\tSky\n");
  auto reopened = Open(registry::Access::READ);
  EXPECT_EQ(Get_str(reopened.get(), "Skin"), "Blue\tSky");
}

// The user file holds only values set through the store, while reads fall back to the defaults
// file for anything else.
TEST_F(Settings_store, UserValuesOverrideDefaultsAndWritesNeverTouchDefaults) {
  const std::string defaults = HEADER + "Exedir\tstr\t/opt/vokar\nSkin\tstr\tDefault\n";
  Write_file(defaults_, defaults);
  auto key = Open(registry::Access::WRITE);
  ASSERT_TRUE(key);
  EXPECT_EQ(Get_str(key.get(), "Skin"), "Default");
  ASSERT_EQ(Set_str(key.get(), "Skin", "Mine"), registry::ERROR_SUCCESS);
  EXPECT_EQ(Get_str(key.get(), "Skin"), "Mine");
  EXPECT_EQ(Get_str(key.get(), "Exedir"), "/opt/vokar");
  EXPECT_EQ(Read_file(defaults_), defaults);
  EXPECT_EQ(Read_file(User_path()), HEADER + "Skin\tstr\tMine\n");
}

// Size is in and out. On success it becomes the value's byte count. With too small a buffer the
// call returns ERROR_MORE_DATA and reports the needed 4. Null data asks for the size only and
// succeeds.
TEST_F(Settings_store, QueryFollowsTheBufferRules) {
  auto key = Create();
  ASSERT_EQ(Set_str(key.get(), "S", "abc"), registry::ERROR_SUCCESS);
  ASSERT_EQ(Set_int(key.get(), "I", -7), registry::ERROR_SUCCESS);
  struct Case {
    const char* name;
    uint32_t capacity;
    bool null_data;
    int32_t rc;
    Value_type type;
    uint32_t size;
  } cases[] = {
      {"S", 4, false, registry::ERROR_SUCCESS, Value_type::STRING, 4},
      {"S", 100, false, registry::ERROR_SUCCESS, Value_type::STRING, 4},
      {"S", 3, false, registry::ERROR_MORE_DATA, Value_type::STRING, 4},
      {"S", 0, true, registry::ERROR_SUCCESS, Value_type::STRING, 4},
      {"I", 4, false, registry::ERROR_SUCCESS, Value_type::INT32, 4},
      {"I", 2, false, registry::ERROR_MORE_DATA, Value_type::INT32, 4},
      {"Missing", 4, false, registry::ERROR_FILE_NOT_FOUND, Value_type::NONE, 4},
  };
  for (const auto& c : cases) {
    char buffer[100];
    // The fill makes the string check prove that the fourth byte was written as a NUL, not left
    // over from the buffer.
    std::memset(buffer, '#', sizeof buffer);
    uint32_t size = c.capacity;
    Value_type type = Value_type::NONE;
    int32_t rc =
        registry::Query_value(key.get(), c.name, &type, c.null_data ? nullptr : buffer, &size);
    SCOPED_TRACE(std::string(c.name) + " capacity " + std::to_string(c.capacity));
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.size);
    if (rc == registry::ERROR_SUCCESS && !c.null_data) {
      if (c.type == Value_type::STRING) {
        EXPECT_EQ(std::string(buffer, size), std::string("abc\0", 4));
      } else {
        int32_t value = 0;
        // memcpy reads the int out of a char buffer whatever its alignment.
        std::memcpy(&value, buffer, sizeof value);
        EXPECT_EQ(value, -7);
      }
    }
    // On failure the last error mirrors the returned code, and its message names the value
    // queried.
    if (rc != registry::ERROR_SUCCESS) {
      EXPECT_EQ(system_pkg::Get_last_error(), static_cast<uint32_t>(rc));
      EXPECT_NE(system_pkg::Error_message(static_cast<uint32_t>(rc)).find(c.name),
                std::string::npos);
    }
  }
}

TEST_F(Settings_store, RefusesBadWrites) {
  Write_file(defaults_, HEADER);
  auto reader = Open(registry::Access::READ);
  // A key opened READ cannot set values; 5 is the last error recorded.
  EXPECT_EQ(Set_str(reader.get(), "Skin", "x"), registry::ERROR_ACCESS_DENIED);
  EXPECT_EQ(system_pkg::Get_last_error(), 5u);
  EXPECT_EQ(Set_str(nullptr, "Skin", "x"), registry::ERROR_INVALID_HANDLE);
  auto writer = Create();
  int32_t value = 1;
  // INT32 takes exactly four bytes, so three are refused, and type NONE cannot be stored.
  EXPECT_EQ(registry::Set_value(writer.get(), "I", Value_type::INT32, &value, 3),
            registry::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registry::Set_value(writer.get(), "N", Value_type::NONE, &value, 4),
            registry::ERROR_INVALID_PARAMETER);
  // A file that could not be read back whole is never written.
  std::string huge(registry::MAX_FILE_SIZE, 'x');
  // This one value is already MAX_FILE_SIZE bytes, so the file could not be parsed back. It is
  // refused before any file is created.
  EXPECT_EQ(Set_str(writer.get(), "Huge", huge), registry::ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(fs::exists(User_path()));
}

TEST_F(Settings_store, UnwritableFolderIsReported) {
  // The settings folder would have to be created under a regular file.
  Write_file(root_ + "/blocker", "x");
  std::string below = root_ + "/blocker/vokar";
  setenv("VOKAR_CONFIG_DIR", below.c_str(), 1);
  registry::Key* key = nullptr;
  EXPECT_NE(registry::Create_key(registry::PROGRAM_KEY, &key), registry::ERROR_SUCCESS);
  EXPECT_EQ(key, nullptr);
  EXPECT_NE(system_pkg::Error_message(system_pkg::Get_last_error()).find(below), std::string::npos);
}

TEST_F(Settings_store, ReadOnlyFolderIsAccessDenied) {
  // Root ignores permission bits, so the denial below would not happen.
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions do not apply to root";
  }
  fs::create_directories(config_dir_);
  Write_file(User_path(), HEADER + "Skin\tstr\tx\n");
  // With no write bit on the folder, opening for writing is denied while reading still works.
  fs::permissions(config_dir_, fs::perms::owner_read | fs::perms::owner_exec);
  registry::Key* key = nullptr;
  EXPECT_EQ(registry::Create_key(registry::PROGRAM_KEY, &key), registry::ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry::Open_key(registry::PROGRAM_KEY, registry::Access::WRITE, &key),
            registry::ERROR_ACCESS_DENIED);
  auto reader = Open(registry::Access::READ);
  EXPECT_EQ(Get_str(reader.get(), "Skin"), "x");
  // Restores write access so the temporary folder can be removed.
  fs::permissions(config_dir_, fs::perms::owner_all);
}

TEST_F(Settings_store, WritesKeepValuesStoredMeanwhileByOthers) {
  // Both keys exist before either writes. The second write must start from the file as it is now,
  // or SaveDir would be lost.
  auto first = Create();
  auto second = Create();
  ASSERT_EQ(Set_str(first.get(), "SaveDir", "/a"), registry::ERROR_SUCCESS);
  ASSERT_EQ(Set_str(second.get(), "MidiDir", "/b"), registry::ERROR_SUCCESS);
  auto check = Open(registry::Access::READ);
  EXPECT_EQ(Get_str(check.get(), "SaveDir"), "/a");
  EXPECT_EQ(Get_str(check.get(), "MidiDir"), "/b");
}

TEST_F(Settings_store, DamagedUserFileReadsAsAbsentValues) {
  Write_file(defaults_, HEADER + "Exedir\tstr\t/opt/vokar\n");
  fs::create_directories(config_dir_);
  // The cases are NUL-filled garbage, a last line cut short, a type that does not parse, and a
  // file over the size limit.
  const std::string damaged[] = {
      Bytes("\0\0\0\0garbage\n\n\t\t\t"),
      "vokar-settings 1\nExedir\tstr\t/home/cut",
      HEADER + "Exedir\tint\tnot a number\n",
      HEADER + "Exedir\tstr\t" + std::string(registry::MAX_FILE_SIZE, 'y') + "\n",
  };
  for (const auto& bytes : damaged) {
    Write_file(User_path(), bytes);
    auto key = Open(registry::Access::WRITE);
    ASSERT_TRUE(key);
    // Exedir falls back to the defaults because none of the damaged user values count; the label
    // is cut to 40 bytes to keep failure messages short.
    EXPECT_EQ(Get_str(key.get(), "Exedir"), "/opt/vokar") << bytes.substr(0, 40);
    EXPECT_EQ(Get_str(key.get(), "Skin"), "<code 2>");
    // Writing over a damaged file leaves a clean one.
    ASSERT_EQ(Set_str(key.get(), "Skin", "s"), registry::ERROR_SUCCESS);
    Values values;
    // The rewritten file parses with nothing rejected and holds only Skin, so nothing damaged is
    // carried over.
    EXPECT_TRUE(registry::Parse(Read_file(User_path()), &values));
    EXPECT_EQ(values, (Values{{"Skin", Str("s")}}));
  }
}

TEST_F(Settings_store, WritesRemoveOrphanedTemporaryFiles) {
  fs::create_directories(config_dir_);
  // Only an old file with a name of the store's own form is removed. The recent one and
  // .settings.old stay, whatever their age.
  const std::string orphan = config_dir_ + "/.settings.AbC123";
  const std::string recent = config_dir_ + "/.settings.XyZ789";
  const std::string other = config_dir_ + "/.settings.old";
  for (const auto& path : {orphan, recent, other}) {
    Write_file(path, "partial");
  }
  // An hour back makes orphan and other old enough to be seen as left behind, while recent keeps
  // its fresh time.
  auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(orphan, an_hour_ago);
  fs::last_write_time(other, an_hour_ago);
  auto key = Create();
  ASSERT_EQ(Set_int(key.get(), "Freq", 44100), registry::ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_TRUE(fs::exists(recent)) << "may belong to a writer at work";
  EXPECT_TRUE(fs::exists(other)) << "not a name the store makes";
}

TEST_F(Settings_store, BuildTreeDefaultsGiveTheDataFolder) {
  // With the override cleared, the defaults file sits next to the executable. In the build tree it
  // points Exedir at the source data folder.
  registry::Set_defaults_file_for_tests({});
  EXPECT_EQ(registry::Defaults_file(), system_pkg::Executable_folder() + "/settings.defaults");
  auto key = Open(registry::Access::READ);
  ASSERT_TRUE(key);
  EXPECT_EQ(Get_str(key.get(), "Exedir"), std::string(VOKAR_SOURCE_DIR) + "/data");
}

TEST(Settings_location, FollowsTheEnvironment) {
  struct Case {
    const char* config_dir;
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/c", "/x", "/h", "/c/settings"},
      {nullptr, "/x", "/h", "/x/vokar/settings"},
      {"", "/x", "/h", "/x/vokar/settings"},
      {nullptr, "relative", "/h", "/h/.config/vokar/settings"},
      {nullptr, nullptr, "/h", "/h/.config/vokar/settings"},
  };
  // A null value unsets the variable, which is how the cases model an absent one.
  auto set = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // VOKAR_CONFIG_DIR wins when non-empty. XDG_CONFIG_HOME is next, used only if absolute.
  // Otherwise HOME/.config is used, with vokar appended to both of the latter.
  for (const auto& c : cases) {
    set("VOKAR_CONFIG_DIR", c.config_dir);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(registry::User_file(), c.expected);
  }
  // Restores the environment that the fixture tests and later suites read.
  unsetenv("VOKAR_CONFIG_DIR");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", saved_home.c_str(), 1);
}

// A writer killed at any moment leaves the old file or the new one, whole.
// Each version holds one string whose letter fixes its length, so a file mixed
// from two versions, or cut short, cannot pass the check.
std::string Version_text(int generation) {
  // Lengths differ by letter, 40000 plus 3000 per step. Generation 27, for example, gives 'b'
  // repeated 43000 times, so any mix or cut fails the check.
  char letter = static_cast<char>('a' + generation % 26);
  return std::string(40000 + (letter - 'a') * 3000, letter);
}

void Expect_whole_version(const std::string& path) {
  Values values;
  // A killed writer must never leave a file that parses with rejections.
  ASSERT_TRUE(registry::Parse(Read_file(path), &values)) << "damaged file after a kill";
  // Marker and Text are both present; 'A' is the parent's first 50000-byte text, written before
  // any child ran.
  ASSERT_EQ(values.size(), 2u);
  const std::string& text = values["Text"].text;
  ASSERT_FALSE(text.empty());
  char letter = text[0];
  EXPECT_TRUE(letter == 'A' || (letter >= 'a' && letter <= 'z'));
  // Every byte must equal the first, and for a child's version the exact length must match its
  // letter.
  EXPECT_EQ(text.find_first_not_of(letter), std::string::npos);
  if (letter != 'A') {
    EXPECT_EQ(text, Version_text(letter - 'a'));
  }
}

TEST_F(Settings_store, KilledWriterLeavesOldOrNewFile) {
  {
    auto key = Create();
    ASSERT_EQ(Set_int(key.get(), "Marker", 1), registry::ERROR_SUCCESS);
    ASSERT_EQ(Set_str(key.get(), "Text", std::string(50000, 'A')), registry::ERROR_SUCCESS);
  }
  const std::string initial = Read_file(User_path());
  // A fixed seed repeats the same kill pauses on each run.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pause_us(0, 20000);
  for (int round = 0; round < 30; ++round) {
    int ready[2];
    // The pipe tells the parent that the child has completed at least one whole write before the
    // kill.
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The forked child loops, writing ever newer versions until killed. It leaves by _exit so no
    // test framework or exit handlers run in the copy.
    if (child == 0) {
      close(ready[0]);
      registry::Key* key = nullptr;
      if (registry::Create_key(registry::PROGRAM_KEY, &key) != registry::ERROR_SUCCESS) {
        // Exit codes 2 and 3 mark a failure to open or to write; WIFSIGNALED then fails and
        // reports the status.
        _exit(2);
      }
      for (int generation = round;; ++generation) {
        if (Set_str(key, "Text", Version_text(generation)) != registry::ERROR_SUCCESS) {
          _exit(3);
        }
        if (generation == round) {
          (void)!write(ready[1], "1", 1);
        }
      }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the writer never finished a first write";
    close(ready[0]);
    // A random pause of up to 20 ms lets the kill land at varying points in a write.
    usleep(static_cast<useconds_t>(pause_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    Expect_whole_version(User_path());
  }
  // The file has changed from the parent's version, proving that the children's writes actually
  // landed.
  EXPECT_NE(Read_file(User_path()), initial);
}

}  // namespace
