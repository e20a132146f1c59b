#include "app_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace app {

namespace {

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

Program::Program(std::map<std::string, std::string> env) : env_(std::move(env)) {
  std::filesystem::create_directories(Config_dir());
}

Program::~Program() {
  if (pid_ > 0 && Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fifo_fd_ >= 0) {
    close(fifo_fd_);
  }
}

void Program::Write_debug(const std::string& lines) {
  testlib::Write_file(folder_.File("debug.txt"), lines);
}

void Program::Start() {
  std::string fifo = folder_.File("control.fifo");
  mkfifo(fifo.c_str(), 0600);
  // Read-write keeps the FIFO open even before the program opens its end.
  fifo_fd_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) {
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  env["VOKAR_BACKEND"] = "headless";
  env["VOKAR_CONFIG_DIR"] = Config_dir();
  env["VOKAR_HEADLESS_CONTROL"] = fifo;
  env["VOKAR_HEADLESS_JOURNAL"] = folder_.File("journal.txt");
  env["SDL_AUDIODRIVER"] = "dummy";
  for (const auto& [key, value] : env_) {
    env[key] = value;
  }
  std::vector<std::string> entries;
  for (const auto& [key, value] : env) {
    entries.push_back(key + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& entry : entries) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  std::string program = std::string(VOKAR_BINARY_DIR) + "/bin/vokar";
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder_.Path().c_str());
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
}

void Program::Command(const std::string& line) {
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t written = write(fifo_fd_, text.data(), text.size());
}

bool Program::Sync(int timeout_ms) {
  std::string token = "t" + std::to_string(++sync_count_);
  Command("sync " + token);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& line : Journal()) {
      if (line.kind == "sync" && line.caption == token) {
        return true;
      }
    }
    if (!Running()) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Program::Running() {
  if (pid_ <= 0 || status_ != -1) {
    return false;
  }
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int Program::Wait_exit(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      status_ = -1;
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void Program::Signal(int signal) {
  if (pid_ > 0) {
    kill(pid_, signal);
  }
}

std::vector<Journal_line> Program::Journal() const {
  std::vector<Journal_line> lines;
  std::istringstream in(testlib::Read_file(folder_.File("journal.txt")));
  std::string line;
  while (std::getline(in, line)) {
    Journal_line j;
    size_t a = line.find('\t');
    size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    j.kind = line.substr(0, a);
    if (b != std::string::npos) {
      j.caption = Unescape(line.substr(a + 1, b - a - 1));
      j.text = Unescape(line.substr(b + 1));
    }
    lines.push_back(j);
  }
  return lines;
}

std::string Program::Log() const {
  return testlib::Read_file(folder_.File("log.txt"));
}

std::vector<std::string> Log_texts(const std::string& log) {
  std::vector<std::string> texts;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    bool stamped = line.size() > 23 && line[4] == '-' && line[10] == ' ' && tab == 23;
    texts.push_back(stamped ? line.substr(24) : line);
  }
  return texts;
}

}  // namespace app
