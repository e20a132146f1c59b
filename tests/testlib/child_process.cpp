/*
 * Helpers for harnesses that start child processes. Env_block builds an execve environment from a
 * map, and Current_environment reads this process's environment into such a map. Find_program
 * resolves a name through PATH, Still_running polls a child without blocking, and Run_command runs
 * a shell line with its output sent to files.
 */
#include "testlib/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testlib {

Env_block::Env_block(const std::map<std::string, std::string>& env) {
  for (const auto& [key, value] : env) {
    entries_.push_back(key + "=" + value);
  }
  // Pointers are taken only after every entry is stored, since growing entries_ could move the
  // strings; entries_ must not change afterwards.
  for (std::string& entry : entries_) {
    pointers_.push_back(entry.data());
  }
  pointers_.push_back(nullptr);
}

bool Still_running(pid_t pid, int* status) {
  int wait_status = 0;
  // waitpid gives 0 while the child runs and -1 on error, and both count as still running.
  if (waitpid(pid, &wait_status, WNOHANG) != pid) {
    return true;
  }
  *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return false;
}

std::string Find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return access(name.c_str(), X_OK) == 0 ? name : std::string();
  }
  const char* path = std::getenv("PATH");
  // Without PATH, a fixed default list of folders is searched.
  std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    // An empty PATH element is skipped rather than searched as the current folder.
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

std::map<std::string, std::string> Current_environment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    // Entries without = are dropped.
    if (eq != std::string::npos) {
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  return env;
}

namespace {

std::string Read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Command_output Run_command(const std::string& command_line, const std::string& folder) {
  const std::string out = folder + "/out.txt", err = folder + "/err.txt";
  // Output goes to out.txt and err.txt in folder, replacing the files on each call.
  const int raw = std::system((command_line + " >" + out + " 2>" + err).c_str());
  Command_output result;
  // A command ended by a signal gives -1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = Read_all(out);
  result.err = Read_all(err);
  return result;
}

}  // namespace testlib
