// The real program on the private display, on the SDL backend, in a fresh
// working folder with its own settings folder, singing through the file
// microphone and playing into the journal MIDI device. Every wait has a
// deadline; one that passes is reported with what the program was doing (the
// backtrace of each of its threads, its log and its stderr) and ends it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/command_line.h"
#include "testlib/temp_dir.h"
#include "x_session.h"

namespace desktop {

// Window titles the program shows (user_interface, dialog_pkg, the shell's
// message boxes).
inline const std::string MAIN_TITLE = std::string("Vokar - v") + command_line::Version();
inline constexpr const char* PARAMETERS_TITLE = "Parameters selection";
inline constexpr const char* OPTIONS_TITLE = "Options";
inline constexpr const char* OPEN_SONG_TITLE = "Opening MIDI file";

// Long enough for the AddressSanitizer build on a busy two-core machine; only
// a program that has stopped answering takes that long.
inline constexpr int WAIT_MS = 30000;

class Program {
 public:
  // env: extra variables; an empty value removes one.
  explicit Program(X_session& x, std::map<std::string, std::string> env = {});
  ~Program();  // ends the program if it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Before Start: trace categories (debug.txt) and stored devices (the file
  // microphone and the journal MIDI device at rate).
  void Write_debug(const std::string& lines);
  void Write_device_settings(int rate = 44100);
  std::string Config_dir() const { return folder_.File("config"); }
  std::string Settings_file() const { return Config_dir() + "/settings"; }
  std::string Path(const std::string& name) const { return folder_.File(name); }
  std::string Mic_file() const;
  // The stored values by name (the settings file's "name TAB type TAB value").
  std::map<std::string, std::string> Settings() const;

  void Start();
  pid_t Pid() const { return pid_; }
  bool Running();
  void Signal(int signal);

  // Polls pred until it holds. On timeout: a failure naming what was awaited,
  // with the program's state, and the program is ended.
  testing::AssertionResult Wait_until(const std::function<bool()>& pred, const std::string& what,
                                      int timeout_ms = WAIT_MS);
  // Waits for a window with this title to be mapped and placed (the same area
  // on two looks in a row). SDL's message boxes do not name their process: for
  // them, any_process.
  testing::AssertionResult Wait_window(const std::string& title, Top_window* found = nullptr,
                                       bool any_process = false, int timeout_ms = WAIT_MS);
  testing::AssertionResult Wait_gone(const std::string& title, int timeout_ms = WAIT_MS);
  // Waits until the log holds a line with this text.
  testing::AssertionResult Wait_log(const std::string& text, int timeout_ms = WAIT_MS);
  // Waits for the program to end; its exit status (128 + signal when killed),
  // or -1 after a timeout (reported in *report).
  int Wait_exit(std::string* report, int timeout_ms = WAIT_MS);

  std::optional<Top_window> Window(const std::string& title);
  std::vector<Top_window> Popups();
  std::string Log() const;
  std::string Stderr() const;
  // Backtraces of every thread (gdb), the log and stderr.
  std::string State_report();

 private:
  X_session& x_;
  testlib::Temp_dir folder_{false};
  std::map<std::string, std::string> env_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Polls pred every 20 ms for at most timeout_ms; for states that are not a
// hang when they fail to come.
bool Eventually(const std::function<bool()>& pred, int timeout_ms);

// The X errors the program reported on stderr (Xlib prints "X Error of failed
// request" for each one it is not told to ignore).
int X_errors_in(const std::string& stderr_text);

}  // namespace desktop
