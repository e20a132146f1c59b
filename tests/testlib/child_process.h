// What the whole-program harnesses share about the child processes they start.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testlib {

// A child's environment as execve wants it: "KEY=VALUE" strings and the
// null-terminated array that points into them. Made before fork: after it
// only async-signal-safe calls are allowed.
class Env_block {
 public:
  explicit Env_block(const std::map<std::string, std::string>& env);
  char** Data() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// The full path of a program found through PATH (a name with a slash is taken as
// it is when it can be run), or empty. Resolved before fork: the child may only
// make async-signal-safe calls.
std::string Find_program(const std::string& name);

// This process's environment as a map, to start children with changes to it.
std::map<std::string, std::string> Current_environment();

// Whether the child still runs, without waiting. Once it has ended (and is
// reaped), *status gets its exit code, or 128 + the signal that ended it.
bool Still_running(pid_t pid, int* status);

// What a command line printed and how it ended.
struct Command_output {
  int status = -1;  // exit status; -1 when a signal ended it
  std::string out, err;
};

// Runs a shell command line to its end, its standard output and error caught in
// files of folder (out.txt, err.txt).
Command_output Run_command(const std::string& command_line, const std::string& folder);

}  // namespace testlib
