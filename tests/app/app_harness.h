// Runs the real program as a child process in the headless backend, in a fresh
// working folder with its own settings folder, and talks to it through the
// headless control FIFO and journal.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "testlib/temp_dir.h"

namespace app {

struct Journal_line {
  std::string kind, caption, text;
};

class Program {
 public:
  // env: extra environment variables (VOKAR_MIC_FILE, VOKAR_TEST_FAIL, ...).
  explicit Program(std::map<std::string, std::string> env = {});
  ~Program();  // kills the program if it still runs

  // Writes debug.txt / settings before Start.
  void Write_debug(const std::string& lines);
  std::string Config_dir() const { return folder_.File("config"); }
  const testlib::Temp_dir& Folder() const { return folder_; }

  void Start();
  // Sends a control command line.
  void Command(const std::string& line);
  // Sends "sync TOKEN" and waits until the journal shows it. False on timeout
  // or when the program ended.
  bool Sync(int timeout_ms = 20000);
  // Waits for the program to end; its exit status, or -1 on timeout (then killed).
  int Wait_exit(int timeout_ms = 20000);
  void Signal(int signal);
  bool Running();

  std::vector<Journal_line> Journal() const;
  std::string Log() const;
  std::string Path(const std::string& name) const { return folder_.File(name); }

 private:
  testlib::Temp_dir folder_{false};
  std::map<std::string, std::string> env_;
  pid_t pid_ = -1;
  int fifo_fd_ = -1;
  int sync_count_ = 0;
  int status_ = -1;
};

// The lines of a log without their time stamps (the text after the first TAB of
// stamped lines; other lines as they are).
std::vector<std::string> Log_texts(const std::string& log);

}  // namespace app
