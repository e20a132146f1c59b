#include "platform/system/system.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

extern char** environ;

namespace system_pkg {

namespace {
thread_local uint32_t last_error = 0;
thread_local std::string last_error_text;
}  // namespace

void Set_last_error(uint32_t code, std::string text) {
  last_error = code;
  last_error_text = std::move(text);
}

uint32_t Get_last_error() {
  return last_error;
}

std::string Error_message(uint32_t code) {
  if (code == last_error && !last_error_text.empty()) {
    return last_error_text;
  }
  if (code == 0) {
    return "The operation completed successfully.";
  }
  return std::strerror(static_cast<int>(code));
}

Local_time Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Round to the nearest millisecond first; a value that rounds up into the next
  // second carries over through the calendar conversion.
  int64_t total_ms = static_cast<int64_t>(now.tv_sec) * 1000 + (now.tv_nsec + 500'000) / 1'000'000;
  time_t seconds = static_cast<time_t>(total_ms / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  Local_time t{};
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.millisecond_of_day =
      ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + total_ms % 1000;
  return t;
}

std::vector<std::string> Find_files(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

intptr_t Shell_open(const std::string& target, std::function<void(intptr_t)> on_failure) {
  // A relative name that starts with '-' would read as an option of the opener.
  const std::string argument = !target.empty() && target[0] == '-' ? "./" + target : target;
  const char* argv[] = {"xdg-open", argument.c_str(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener's chatter does not belong in our terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc =
      posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    Set_last_error(static_cast<uint32_t>(rc));
    return 2;  // "file not found", as the old shell answered for a missing program
  }
  auto reap = [pid, on_failure = std::move(on_failure)] {
    int status = 0;
    pid_t ended = -1;
    do {
      ended = waitpid(pid, &status, 0);
    } while (ended < 0 && errno == EINTR);
    const bool failed = ended < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (failed && on_failure) {
      on_failure(31);  // "no association"
    }
  };
  try {
    std::thread(std::move(reap)).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the opener is left to end as a zombie rather than
    // stall the caller; it goes with the program.
  }
  return 42;
}

bool Raise_priority() {
  errno = 0;
  if (setpriority(PRIO_PROCESS, 0, -10) != 0 && errno != EACCES && errno != EPERM) {
    Set_last_error(static_cast<uint32_t>(errno));
    return false;
  }
  return true;
}

std::string Executable_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

void Watch_termination(void (*on_signal)()) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, on_signal] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) == 0) {
        on_signal();
      }
    }
  }).detach();
}

int64_t Monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::mutex& Audio_lock() {
  // Never destroyed: device threads may still take it while the program exits.
  static std::mutex& lock = *new std::mutex;
  return lock;
}

}  // namespace system_pkg
