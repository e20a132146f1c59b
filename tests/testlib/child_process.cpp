#include "testlib/child_process.h"

#include <sys/wait.h>

namespace testlib {

Env_block::Env_block(const std::map<std::string, std::string>& env) {
  for (const auto& [key, value] : env) {
    entries_.push_back(key + "=" + value);
  }
  for (std::string& entry : entries_) {
    pointers_.push_back(entry.data());
  }
  pointers_.push_back(nullptr);
}

bool Still_running(pid_t pid, int* status) {
  int wait_status = 0;
  if (waitpid(pid, &wait_status, WNOHANG) != pid) {
    return true;
  }
  *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return false;
}

}  // namespace testlib
