// The configuration module over the settings store: what Read_config accepts and
// refuses, what it logs, and what survives into another process.
#include "config/registre_pkg.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/common_types.h"
#include "support/debug_pkg.h"
#include "support/log.h"
#include "testlib/temp_dir.h"

// Declared for posix_spawn, which hands the helper this process's environment, including the
// VOKAR_CONFIG_DIR that SetUp set. Through it the child finds the same settings file as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using common_types::Settings;

// The config trace's frame line is 43 dashes. It is compared whole against the untimed log lines.
const std::string SEPARATOR(43, '-');

using testlib::Read_file;
using testlib::Write_file;

// The log's lines written without a time stamp, in order. Time-stamped lines, the
// second half of a Windows error (after its LF CR break) and the log's own
// opening and closing lines are left out.
std::vector<std::string> Untimed_lines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    // A stamped line is recognised only by its shape: more than 24 characters, with '-' at index
    // 4, a space at index 10 and a tab at index 23. Any other line counts as untimed, even if it
    // holds a date elsewhere.
    bool timed = line.size() > 24 && line[4] == '-' && line[10] == ' ' && line[23] == '\t';
    // A Windows error breaks its text with "\n\r". getline therefore ends the first half at the LF
    // and leaves the CR at the start of the next line, and that line is dropped here.
    if (!timed && !line.starts_with('\r') && !line.starts_with("Log started at ") &&
        !line.starts_with("Log closed at ")) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Each test works in its own temporary folder, with the user settings under root_/config and the
// defaults file at root_/settings.defaults. The global Settings, the debug categories and the log
// start fresh, so nothing seen in one test comes from another.
class Registre_pkg : public ::testing::Test {
 protected:
  void SetUp() override {
    config_dir_ = root_ + "/config";
    // The last argument 1 overwrites any earlier value, so each test points the module at its own
    // folder.
    setenv("VOKAR_CONFIG_DIR", config_dir_.c_str(), 1);
    registry::Set_defaults_file_for_tests(root_ + "/settings.defaults");
    // Settings is a process-wide global. Without this reset, values stored by one test would
    // satisfy the checks of the next.
    Settings = common_types::Settings_t{};
    debug_pkg::Reset_for_tests();
    logfile::Reset_for_tests();
    // The log is opened last, after its reset, so the log.txt that Log() reads in the working
    // folder holds only this test's lines.
    logfile::Open_log();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp. The defaults path and VOKAR_CONFIG_DIR are cleared so
    // later suites do not read this folder once it is removed.
    logfile::Reset_for_tests();
    debug_pkg::Reset_for_tests();
    registry::Set_defaults_file_for_tests({});
    unsetenv("VOKAR_CONFIG_DIR");
  }

  // Closes the log and gives its content.
  static std::string Log() {
    // Closing first puts every line into the file before it is read. Any logging after this needs
    // Open_log again, as ReadConfigChecksEachValue does for each case.
    logfile::Close_log();
    return Read_file("log.txt");
  }
  static void Trace_config() {
    // Enabling the "config" category is what makes Read_config and Store_config write their trace.
    // NoTraceWithoutTheCategory shows nothing appears without it.
    Write_file("debug.txt", "config\n");
    debug_pkg::Load_debug_categories();
  }
  void Write_user(const std::string& lines) {
    // The folder must exist before Write_file writes into it. Every settings file starts with the
    // "vokar-settings 1" header, then one name, type and value per line, separated by tabs.
    fs::create_directories(config_dir_);
    Write_file(config_dir_ + "/settings", "vokar-settings 1\n" + lines);
  }
  void Write_defaults(const std::string& lines) {
    // This is the file SetUp registered through Set_defaults_file_for_tests. It is only read,
    // never copied into the user file.
    Write_file(root_ + "/settings.defaults", "vokar-settings 1\n" + lines);
  }

  // Declared before root_ so that folder_ is constructed when root_ is initialised from its
  // Path(). Swapping the two declarations would read an unbuilt Temp_dir.
  testlib::Temp_dir folder_;  // the working directory while the test runs
  const std::string root_ = folder_.Path();
  // Set in SetUp. UncreatableKey points VOKAR_CONFIG_DIR elsewhere without changing this member.
  std::string config_dir_;
};

// With neither a user file nor a defaults file, Get_Skin gives "" and logs code 2 from Get_String.
// Read_config fails with the single untimed line "Pas de clé de registre!", without even its trace
// frame, although tracing is on.
TEST_F(Registre_pkg, FirstRunWithoutKey) {
  Trace_config();
  EXPECT_EQ(registre_pkg::Get_Skin(), "");
  EXPECT_FALSE(registre_pkg::Read_config());
  std::string log = Log();
  EXPECT_NE(
      log.find("\tWindows error: code= 2 in Registre_pkg.Get_String: RegOpenKeyEx 'Skin'\n\r"),
      std::string::npos)
      << log;
  EXPECT_EQ(Untimed_lines(log), std::vector<std::string>{"Pas de clé de registre!\t"});
  // Reading, even when it fails, must not create the settings folder.
  EXPECT_FALSE(fs::exists(config_dir_));
}

// A damaged file reads as absent values, and the log names it once.
TEST_F(Registre_pkg, ADamagedSettingsFileIsNamedOnceInTheLog) {
  fs::create_directories(config_dir_);
  Write_file(config_dir_ + "/settings", "vokar-settings 1\nSkin\tstr\tdark\nMicroNum\tint\tx\n");
  EXPECT_EQ(registre_pkg::Get_Skin(), "dark") << "the readable values are kept";
  EXPECT_EQ(registre_pkg::Get_Skin(), "dark");
  const std::string log = Log();
  const std::string line =
      "Damaged settings file, its unreadable values are ignored: " + config_dir_ + "/settings";
  size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  // The second search starts one past the first match, so any further hit would be a repeat.
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "once: " << log;
}

TEST_F(Registre_pkg, StoredConfigurationReadsBackInAnotherProcess) {
  Settings.Wave_in_device = 2;
  // A UTF-8 é, a tab and a backslash sit in the stored name. The child must read them back byte
  // for byte, which checks how the line-based file keeps such characters.
  Settings.Wave_in_device_name = "Micro USB \xc3\xa9\t\\ 2";
  Settings.Midi_out_device = 1;
  Settings.Midi_out_device_name = "FluidSynth";
  Settings.Sampling_frequency = 11025;
  registre_pkg::Store_config();

  // The helper chdirs into this folder. Its log.txt then lands there instead of replacing this
  // test's log.
  fs::create_directory("child");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child's stdout becomes the pipe's write end, and the unused read end is closed inside the
  // child.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string folder = root_ + "/child";
  // REGISTRE_PKG_HELPER is a path supplied by the build. The const_cast is needed because
  // posix_spawn takes a char* const array; the strings are not modified.
  char* argv[] = {const_cast<char*>(REGISTRE_PKG_HELPER), folder.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, REGISTRE_PKG_HELPER, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own copy of the write end. Otherwise read would never see end of
  // file, and the loop below would block after the child exits.
  close(out[1]);
  std::string output;
  char chunk[256];
  // Reads until end of file (0) or an error (-1). The pipe is drained before waitpid, so a child
  // that fills the pipe buffer cannot stall both processes.
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) {
    output.append(chunk, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 3 means Read_config answered false in the child, and 2 means bad arguments or a failed
  // chdir. The child's log is printed to explain a failure.
  EXPECT_EQ(WEXITSTATUS(status), 0) << Read_file(folder + "/log.txt");
  EXPECT_EQ(output,
            "MicroNum=2\nMicroStr=Micro USB \xc3\xa9\t\\ 2\nMidiNum=1\nMidiStr=FluidSynth\n"
            "Freq=11025\n");
}

// A stored configuration with one value changed, and what Read_config makes of it.
struct Config_case {
  // Label shown by SCOPED_TRACE.
  const char* what;
  const char* name;         // the value replaced
  std::string replacement;  // its new line(s), "" to remove it
  bool ok;
  std::string logged;  // expected in the log ("" for nothing in particular)
  // The expected names show how far reading went. The cases imply the order MicroNum, MicroStr,
  // Freq, MidiNum, MidiStr, and reading stops at the first bad number: a bad Freq leaves MidiStr
  // empty but keeps "USB Mic".
  std::string micro_name;
  std::string midi_name;
};

// Each case writes the five valid values with one line replaced or removed. A wrong or missing
// string is logged but Read_config still succeeds; a wrong, missing or negative number makes it
// fail.
TEST_F(Registre_pkg, ReadConfigChecksEachValue) {
  const std::vector<std::pair<std::string, std::string>> valid = {
      {"MicroNum", "MicroNum\tint\t3\n"}, {"MicroStr", "MicroStr\tstr\tUSB Mic\n"},
      {"MidiNum", "MidiNum\tint\t1\n"},   {"MidiStr", "MidiStr\tstr\tSynth\n"},
      {"Freq", "Freq\tint\t22050\n"},
  };
  // The same wrong-type message covers "44100" and the shorter "441" stored as strings.
  const std::string wrong_freq = "\nRegistre_pkg.Read_int: valeur pas du bon type pour 'Freq'\t\n";
  // The last two cases show a limit of 1024 bytes including the terminating NUL. 1023 'm' read
  // back whole, while 1024 are logged with code 234 and read as empty, and the result is still
  // true. -2147483648 is the most negative 32-bit value.
  const Config_case cases[] = {
      {"all valid", "", "", true, "", "USB Mic", "Synth"},
      {"Freq as a string", "Freq", "Freq\tstr\t44100\n", false, wrong_freq, "USB Mic", ""},
      {"Freq as a short string", "Freq", "Freq\tstr\t441\n", false, wrong_freq, "USB Mic", ""},
      {"Freq cut short", "Freq", "Freq\tint\t22", false,
       "code= 2 in Registre_pkg.Read_int: RegQueryValueEx 'Freq'\n\r", "USB Mic", ""},
      {"MicroNum missing", "MicroNum", "", false,
       "\tWindows error: code= 2 in Registre_pkg.Read_int: RegQueryValueEx 'MicroNum'\n\r", "", ""},
      {"MicroNum negative", "MicroNum", "MicroNum\tint\t-1\n", false,
       "\nRegistre_pkg.Read_config: numéro de périphérique négatif pour 'MicroNum'\t\n", "", ""},
      {"MidiNum negative", "MidiNum", "MidiNum\tint\t-2147483648\n", false,
       "négatif pour 'MidiNum'", "USB Mic", ""},
      {"MicroStr as an integer", "MicroStr", "MicroStr\tint\t5\n", true,
       "\nRegistre_pkg.Read_str: valeur pas du bon type pour 'MicroStr'\t\n", "", "Synth"},
      {"MidiStr missing", "MidiStr", "", true,
       "code= 2 in Registre_pkg.Read_str: RegQueryValueEx 'MidiStr'\n\r", "USB Mic", ""},
      {"MidiStr of 1023 bytes fits with its NUL", "MidiStr",
       "MidiStr\tstr\t" + std::string(1023, 'm') + "\n", true, "", "USB Mic",
       std::string(1023, 'm')},
      {"MidiStr of 1024 bytes does not", "MidiStr",
       "MidiStr\tstr\t" + std::string(1024, 'm') + "\n", true,
       "code= 234 in Registre_pkg.Read_str: RegQueryValueEx 'MidiStr'\n\r", "USB Mic", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is reopened for each case so that find sees only this case's messages. Settings is
    // reset so a name left by the previous case cannot pass.
    logfile::Reset_for_tests();
    logfile::Open_log();
    Settings = common_types::Settings_t{};
    std::string lines;
    for (const auto& [name, line] : valid) {
      // An empty replacement drops the value's line altogether.
      lines += name == c.name ? c.replacement : line;
    }
    Write_user(lines);
    EXPECT_EQ(registre_pkg::Read_config(), c.ok);
    std::string log = Log();
    if (!c.logged.empty()) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // The numbers are checked only on success. After a failure they hold whatever was read before
    // the stop.
    if (c.ok) {
      EXPECT_EQ(Settings.Wave_in_device, 3u);
      EXPECT_EQ(Settings.Midi_out_device, 1u);
      EXPECT_EQ(Settings.Sampling_frequency, 22050);
    }
    EXPECT_EQ(Settings.Wave_in_device_name, c.micro_name);
    EXPECT_EQ(Settings.Midi_out_device_name, c.midi_name);
  }
}

// Freq fails after MicroNum and MicroStr were already applied. Freq keeps the 44100 set
// beforehand, and MidiNum, which comes after it, stays 0 although the file says 2.
TEST_F(Registre_pkg, InvalidConfigurationKeepsWhatWasReadBefore) {
  Settings.Sampling_frequency = 44100;
  Write_user("MicroNum\tint\t4\nMicroStr\tstr\tMic\nFreq\tstr\tx\nMidiNum\tint\t2\n");
  EXPECT_FALSE(registre_pkg::Read_config());
  EXPECT_EQ(Settings.Wave_in_device, 4u);
  EXPECT_EQ(Settings.Wave_in_device_name, "Mic");
  EXPECT_EQ(Settings.Sampling_frequency, 44100);
  EXPECT_EQ(Settings.Midi_out_device, 0u);
}

// Store_config traces the microphone and Midi lines, then "Store_config: OK". Read_config's frame
// adds the Fs line between them. No Windows error appears on this path.
TEST_F(Registre_pkg, ConfigTraceOfStoreAndRead) {
  Trace_config();
  Settings.Wave_in_device = 2;
  Settings.Wave_in_device_name = "Mic";
  Settings.Midi_out_device = 0;
  Settings.Midi_out_device_name = "Synth";
  Settings.Sampling_frequency = 11025;
  registre_pkg::Store_config();
  EXPECT_TRUE(registre_pkg::Read_config());
  std::vector<std::string> expected = {SEPARATOR,
                                       "Microphone:\t 2\tMic\t",
                                       "Midi:\t 0\tSynth\t",
                                       "Store_config: OK\t",
                                       SEPARATOR,
                                       SEPARATOR,
                                       "Read_config:\t",
                                       "Microphone:\t 2\tMic\t",
                                       "Fs:\t 11025\t",
                                       "Midi:\t 0\tSynth\t",
                                       SEPARATOR};
  std::string log = Log();
  EXPECT_EQ(Untimed_lines(log), expected);
  EXPECT_EQ(log.find("Windows error"), std::string::npos);
}

TEST_F(Registre_pkg, ConfigTraceOfInvalidConfiguration) {
  Trace_config();
  // The defaults file makes the key exist, so Read_config passes the missing-key check and writes
  // its frame. MicroNum is then absent, and its error must be logged before "Config invalide".
  Write_defaults("Exedir\tstr\t/opt/vokar\n");  // the key exists, the numbers do not
  EXPECT_FALSE(registre_pkg::Read_config());
  std::string log = Log();
  EXPECT_EQ(Untimed_lines(log), (std::vector<std::string>{SEPARATOR, "Read_config:\t", SEPARATOR}));
  size_t error = log.find("RegQueryValueEx 'MicroNum'");
  size_t invalid = log.find("\tConfig invalide\n");
  EXPECT_NE(error, std::string::npos);
  EXPECT_NE(invalid, std::string::npos);
  EXPECT_LT(error, invalid);
}

TEST_F(Registre_pkg, NoTraceWithoutTheCategory) {
  // Default Settings stored and read back succeed, yet without the debug category no untimed line
  // is logged.
  registre_pkg::Store_config();
  EXPECT_TRUE(registre_pkg::Read_config());
  EXPECT_TRUE(Untimed_lines(Log()).empty());
}

// The names hold a tab, a UTF-8 é and a backslash, and each Get_ gives back exactly what its Set_
// stored. Exedir comes only from the defaults. An empty Skin is stored as a value and read without
// any error being logged.
TEST_F(Registre_pkg, NamedStringsRoundTrip) {
  Write_defaults("Exedir\tstr\t/opt/vokar\n");
  registre_pkg::Set_Skin("Dark\tskin \xc3\xa9");
  registre_pkg::Set_SaveDir("/home/u/Enregistrements/");
  registre_pkg::Set_MidiDir("/home/u/Midi\\old/");
  EXPECT_EQ(registre_pkg::Get_Exedir(), "/opt/vokar");
  EXPECT_EQ(registre_pkg::Get_Skin(), "Dark\tskin \xc3\xa9");
  EXPECT_EQ(registre_pkg::Get_SaveDir(), "/home/u/Enregistrements/");
  EXPECT_EQ(registre_pkg::Get_MidiDir(), "/home/u/Midi\\old/");
  registre_pkg::Set_Skin("");
  EXPECT_EQ(registre_pkg::Get_Skin(), "");
  std::string settings = Read_file(config_dir_ + "/settings");
  EXPECT_EQ(settings.find("Exedir"), std::string::npos) << "defaults are never copied";
  EXPECT_EQ(Log().find("Windows error"), std::string::npos);
}

TEST_F(Registre_pkg, MissingStringIsEmptyAndLogged) {
  // A defaults file with only its header makes the key exist but holds no Exedir. The logged
  // message then names both files that were searched.
  Write_defaults("");
  EXPECT_EQ(registre_pkg::Get_Exedir(), "");
  // The system message after the break says which value and which files.
  EXPECT_NE(Log().find("Windows error: code= 2 in Registre_pkg.Read_str: RegQueryValueEx 'Exedir'"
                       "\n\rThe value 'Exedir' is in neither " +
                       config_dir_ + "/settings nor " + root_ + "/settings.defaults\n"),
            std::string::npos);
}

TEST_F(Registre_pkg, RefusedWritesThrowRegError) {
  Write_defaults("");
  registry::Key* raw = nullptr;
  // Open_key answers 0 on success and puts the key in raw. Opening it READ only makes every write
  // below fail with code 5, and Unique_key closes the key when the test ends.
  ASSERT_EQ(registry::Open_key(registre_pkg::Config_key, registry::Access::READ, &raw), 0);
  registry::Unique_key key(raw);
  // The lambdas capture nothing, so they convert to the plain function pointers this table holds.
  struct Case {
    void (*write)(registry::Key*);
    const char* logged;
  } cases[] = {
      {[](registry::Key* k) { registre_pkg::Write_str(k, "Skin", "x"); },
       "code= 5 in Registre_pkg.Write_str: RegSetValueEx 'Skin':'x'\n\r"},
      {[](registry::Key* k) { registre_pkg::Write_int(k, "Freq", -5); },
       "code= 5 in Registre_pkg.Write_int: RegSetValueEx 'Freq':'-5'\n\r"},
      {[](registry::Key* k) { registre_pkg::Write_int(k, "Freq", 44100); },
       "code= 5 in Registre_pkg.Write_int: RegSetValueEx 'Freq':' 44100'\n\r"},
  };
  for (const auto& c : cases) {
    try {
      c.write(key.get());
      // Reached only if the write returned instead of throwing.
      ADD_FAILURE() << "no Reg_error for " << c.logged;
    } catch (const registre_pkg::Reg_error& error) {
      EXPECT_STREQ(error.Full_name(), "REGISTRE_PKG.REG_ERROR");
      EXPECT_TRUE(error.Message().starts_with("registre_pkg:")) << error.Message();
    }
  }
  std::string log = Log();
  for (const auto& c : cases) {
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged << "\n" << log;
  }
}

// The settings folder would have to live under a regular file. Store_config logs the
// RegCreateKeyEx failure and code 6 for its first write, MicroNum, then throws Reg_error without
// attempting MicroStr. Set_Skin logs its failure but does not throw, and never reaches Write_str.
TEST_F(Registre_pkg, UncreatableKey) {
  // The settings folder would have to live under a regular file.
  Write_file(root_ + "/blocker", "x");
  std::string below = root_ + "/blocker/vokar";
  // Replaces SetUp's value for this test only; TearDown unsets it.
  setenv("VOKAR_CONFIG_DIR", below.c_str(), 1);
  Settings.Wave_in_device = 2;
  EXPECT_THROW(registre_pkg::Store_config(), registre_pkg::Reg_error);
  EXPECT_NO_THROW(registre_pkg::Set_Skin("Dark"));
  std::string log = Log();
  EXPECT_NE(log.find(" in Registre_pkg.Store_config: RegCreateKeyEx\n\r"), std::string::npos);
  EXPECT_NE(log.find("Windows error: code= 6 in Registre_pkg.Write_int: RegSetValueEx "
                     "'MicroNum':' 2'\n\r"),
            std::string::npos);
  EXPECT_EQ(log.find("'MicroStr'"), std::string::npos) << "the first failed write stops";
  EXPECT_NE(log.find(" in Registre_pkg.Set_String: RegCreateKeyEx 'Skin':'Dark'\n\r"),
            std::string::npos);
  EXPECT_EQ(log.find("Write_str"), std::string::npos);
}

TEST_F(Registre_pkg, DamagedSettingsNeverCrash) {
  // Covers an empty file, binary bytes, a value cut off without its newline, and a 2 << 20 =
  // 2,097,152-digit number. The explicit length 14 keeps the embedded NUL and the bytes after it.
  // Each must read as a failed configuration with no Skin.
  const std::string damaged[] = {
      "",
      std::string("\xff\xfe\0garbage\n\t\t\n", 14),
      "vokar-settings 1\nMicroNum\tint\t3\nMicroStr\tstr\tUS",
      "vokar-settings 1\nMicroNum\tint\t3\nFreq\tint\t" + std::string(2 << 20, '4') + "\n",
  };
  for (const auto& bytes : damaged) {
    fs::create_directories(config_dir_);
    Write_file(config_dir_ + "/settings", bytes);
    EXPECT_FALSE(registre_pkg::Read_config());
    EXPECT_EQ(registre_pkg::Get_Skin(), "");
  }
}

// Songs for the remembered list: real files in the test's folder.
class Remembered_songs : public Registre_pkg {
 protected:
  // Creates the file only if absent, and returns its absolute path under root_. A directory left
  // under a song's name therefore counts as existing and is not overwritten.
  std::string Song(const std::string& name) {
    const std::string path = root_ + "/" + name;
    if (!fs::exists(path)) {
      Write_file(path, "MThd");
    }
    return path;
  }
  std::vector<std::string> Songs(std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names) {
      paths.push_back(Song(name));
    }
    return paths;
  }
  void Remember(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      registre_pkg::Remember_song(Song(name));
    }
  }
};

TEST_F(Remembered_songs, MostRecentFirstEachOnceAtMostEight) {
  struct Case {
    const char* what;
    std::vector<const char*> opened;
    std::vector<const char*> offered;
  };
  const Case cases[] = {
      {"none yet", {}, {}},
      {"most recent first", {"a.mid", "b.kar", "c.mid"}, {"c.mid", "b.kar", "a.mid"}},
      {"opened again moves to the front",
       {"a.mid", "b.kar", "c.mid", "a.mid"},
       {"a.mid", "c.mid", "b.kar"}},
      {"the same twice is one entry", {"a.mid", "a.mid"}, {"a.mid"}},
      {"the eight most recent",
       {"1.mid", "2.mid", "3.mid", "4.mid", "5.mid", "6.mid", "7.mid", "8.mid", "9.mid", "10.mid"},
       {"10.mid", "9.mid", "8.mid", "7.mid", "6.mid", "5.mid", "4.mid", "3.mid"}},
  };
  for (const Case& c : cases) {
    // Each case starts with no settings folder, so the list never carries over from the previous
    // case. Ten songs opened leave the eight newest, 10.mid down to 3.mid.
    fs::remove_all(config_dir_);
    for (const char* name : c.opened) {
      registre_pkg::Remember_song(Song(name));
    }
    std::vector<std::string> wanted;
    for (const char* name : c.offered) {
      wanted.push_back(Song(name));
    }
    EXPECT_EQ(registre_pkg::Remembered_songs(), wanted) << c.what;
  }
  // The list outlives the process: it is in the settings file.
  EXPECT_NE(Read_file(config_dir_ + "/settings").find("RecentSongs\tstr\t" + Song("10.mid")),
            std::string::npos);
}

TEST_F(Remembered_songs, GoneFilesAreDroppedFromTheOfferAndTheStore) {
  Remember({"a.mid", "b.mid", "c.mid"});
  // A vanished file is dropped from the offered list. After the next Remember_song it is gone from
  // the stored value too.
  fs::remove(root_ + "/b.mid");
  EXPECT_EQ(registre_pkg::Remembered_songs(), Songs({"c.mid", "a.mid"}));
  Remember({"d.mid"});
  EXPECT_EQ(registre_pkg::Remembered_songs(), Songs({"d.mid", "c.mid", "a.mid"}));
  EXPECT_EQ(Read_file(config_dir_ + "/settings").find("/b.mid"), std::string::npos);
  // A folder named like a song is no song.
  fs::remove(root_ + "/a.mid");
  // A directory named a.mid exists but is no song, so it is dropped.
  fs::create_directory(root_ + "/a.mid");
  EXPECT_EQ(registre_pkg::Remembered_songs(), Songs({"d.mid", "c.mid"}));
}

TEST_F(Remembered_songs, DamagedEntriesAreIgnored) {
  const std::string a = Song("a.mid"), b = Song("b.mid");
  // Relative, empty, repeated, CR-ended and unreadable lines around two good ones.
  Write_user("RecentSongs\tstr\ta.mid\\n" + a + "\\n\\n" + a + "\\n" + b + "\\r\\n\\x01\\n" + b +
             "\n");
  EXPECT_EQ(registre_pkg::Remembered_songs(), (std::vector<std::string>{a, b}));
  // A RecentSongs value of the wrong type reads as an empty list and logs the wrong-type message.
  Write_user("RecentSongs\tint\t5\n");
  EXPECT_TRUE(registre_pkg::Remembered_songs().empty());
  registre_pkg::Remember_song(a);  // a list of the right type replaces it
  EXPECT_EQ(registre_pkg::Remembered_songs(), (std::vector<std::string>{a}));
  // Paths the list cannot hold or that name no song are not kept.
  for (const std::string& path : {std::string("a.mid"), std::string(""), root_ + "/x\ny.mid"}) {
    registre_pkg::Remember_song(path);
  }
  // sub is never created, so this path can only match b once it is shortened as text, not through
  // the file system. Because b is now the newest entry, the list becomes {b, a}.
  registre_pkg::Remember_song(root_ + "/./sub/../b.mid");  // written the short way
  EXPECT_EQ(registre_pkg::Remembered_songs(), (std::vector<std::string>{b, a}));
  EXPECT_NE(Log().find("Registre_pkg.Remembered_songs: valeur pas du bon type pour 'RecentSongs'"),
            std::string::npos);
}

TEST_F(Remembered_songs, AFailedWriteIsLoggedAndNotThrown) {
  Remember({"a.mid"});
  fs::remove_all(config_dir_);
  // A regular file takes the folder's place, so the next store fails. Remember_song must log the
  // failure instead of throwing.
  Write_file(config_dir_, "a file where the settings folder should be");
  EXPECT_NO_THROW(registre_pkg::Remember_song(Song("b.mid")));
  EXPECT_NE(Log().find("Registre_pkg.Remember_song"), std::string::npos);
}

// The latency of each device pair: 0 until one is stored, each pair its own,
// the newest first, the oldest dropped past the limit, clamped to the range.
TEST_F(Registre_pkg, LatencyPerDevicePair) {
  EXPECT_EQ(registre_pkg::Latency("Synth", "Mic"), 0);
  ASSERT_TRUE(registre_pkg::Set_latency("Synth", "Mic", 143));
  ASSERT_TRUE(registre_pkg::Set_latency("Synth", "USB Mic", -20));
  ASSERT_TRUE(registre_pkg::Set_latency("Port 1", "Mic", 250));
  struct Pair {
    const char* midi;
    const char* microphone;
    int32_t ms;
  };
  const Pair pairs[] = {{"Synth", "Mic", 143},    {"Synth", "USB Mic", -20}, {"Port 1", "Mic", 250},
                        {"Port 1", "USB Mic", 0}, {"Synth", "Mic ", 0},      {"", "", 0}};
  for (const Pair& p : pairs) {
    EXPECT_EQ(registre_pkg::Latency(p.midi, p.microphone), p.ms) << p.midi << "/" << p.microphone;
  }
  ASSERT_TRUE(registre_pkg::Set_latency("Synth", "Mic", 5000));  // replaced, clamped
  EXPECT_EQ(registre_pkg::Latency("Synth", "Mic"), registre_pkg::LATENCY_MAX_MS);
  ASSERT_TRUE(registre_pkg::Set_latency("Synth", "Mic", -900));
  EXPECT_EQ(registre_pkg::Latency("Synth", "Mic"), registre_pkg::LATENCY_MIN_MS);
  // The stored form separates fields with tabs and entries with newlines. A name holding either is
  // refused, and the call returns false.
  EXPECT_FALSE(registre_pkg::Set_latency("Syn\tth", "Mic", 10));
  EXPECT_FALSE(registre_pkg::Set_latency("Synth", "M\nic", 10));
  // Adding REMEMBERED_LATENCIES new pairs pushes out every earlier pair, Synth/Mic included. Port
  // 21 is the entry for i = 11.
  for (size_t i = 0; i < registre_pkg::REMEMBERED_LATENCIES; ++i) {
    ASSERT_TRUE(registre_pkg::Set_latency("Port " + std::to_string(i + 10), "Mic", 7));
  }
  EXPECT_EQ(registre_pkg::Latency("Port 21", "Mic"), 7);
  EXPECT_EQ(registre_pkg::Latency("Port 10", "Mic"), 7);
  EXPECT_EQ(registre_pkg::Latency("Synth", "Mic"), 0);  // the oldest went
}

TEST_F(Registre_pkg, DamagedLatencyLinesReadAsNone) {
  // Each entry is ms, then the Midi name, then the microphone name. "abc" is not a number and
  // "12\tSynth" lacks its microphone, so only the Port/Mic entry with 30 is read.
  Write_user("Latencies\tstr\tabc\\tSynth\\tMic\\n12\\tSynth\\n30\\tPort\\tMic\n");
  EXPECT_EQ(registre_pkg::Latency("Synth", "Mic"), 0);
  EXPECT_EQ(registre_pkg::Latency("Port", "Mic"), 30);
  // A Latencies value of the wrong type reads as no entries. The next Set_latency writes a new
  // list in its place.
  Write_user("Latencies\tint\t5\n");
  EXPECT_EQ(registre_pkg::Latency("Port", "Mic"), 0);
  ASSERT_TRUE(
      registre_pkg::Set_latency("Port", "Mic", 40));  // a list of the right type replaces it
  EXPECT_EQ(registre_pkg::Latency("Port", "Mic"), 40);
}

}  // namespace
