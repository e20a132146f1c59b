/*
 * Runs the real program as a child process on the test X display and watches it only from outside:
 * through its files, its exit status and the windows X_session finds. Program prepares a working
 * folder, settings and environment, and Start spawns the binary. The Wait_ methods then poll a
 * condition every POLL_MS until it holds or a deadline passes. Running polls the child and records
 * its exit status in status_, and most methods consult it before signalling or waiting. When a
 * wait fails, State_report gathers what the program was doing before it is killed.
 */
#include "desktop_program.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app_harness.h"
#include "testlib/child_process.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// POLL_MS is the pause between polls; GDB_SECONDS caps how long the backtrace command may run.
constexpr int POLL_MS = 20;
constexpr int GDB_SECONDS = 120;

// Returns the command's standard output read in 4096-byte chunks until end of file; if popen
// fails, the result is empty.
std::string Run_and_read(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      out.append(buffer, n);
    }
    pclose(pipe);
  }
  return out;
}

}  // namespace

bool Eventually(const std::function<bool()>& pred, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The predicate is tested before the deadline, so a condition that already holds succeeds even
  // with a timeout of 0.
  while (!pred()) {
    if (Clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
  }
  return true;
}

int X_errors_in(const std::string& stderr_text) {
  int count = 0;
  // Searches again from one past each hit, so every occurrence of "X Error" is counted.
  for (size_t at = stderr_text.find("X Error"); at != std::string::npos;
       at = stderr_text.find("X Error", at + 1)) {
    ++count;
  }
  return count;
}

Program::Program(X_session& x, std::map<std::string, std::string> env)
    : x_(x), env_(std::move(env)) {
  // Defaults are filled in only for keys the caller left out; a key given with an empty value
  // stays, and Start then removes that variable.
  std::filesystem::create_directories(Config_dir());
  if (!env_.count("VOKAR_MIC_FILE")) {
    const std::string melody = folder_.File("melody.wav");
    app::Write_melody_wav(melody, app::Default_melody());
    env_["VOKAR_MIC_FILE"] = melody;
  }
  if (!env_.count("VOKAR_MIDI_JOURNAL")) {
    env_["VOKAR_MIDI_JOURNAL"] = folder_.File("midi.txt");
  }
}

Program::~Program() {
  if (Running()) {
    // After SIGKILL the child is reaped with waitpid so it does not remain a zombie.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string Program::Mic_file() const {
  auto it = env_.find("VOKAR_MIC_FILE");
  return it == env_.end() ? std::string() : it->second;
}

std::map<std::string, std::string> Program::Settings() const {
  std::map<std::string, std::string> values;
  std::istringstream in(testlib::Read_file(Settings_file()));
  std::string line;
  while (std::getline(in, line)) {
    // Lines without two tabs, such as the "vokar-settings 1" header, are skipped;
    // "Freq\tint\t44100" stores Freq = "44100", and any later tabs stay in the value.
    const size_t name_end = line.find('\t');
    const size_t type_end =
        name_end == std::string::npos ? name_end : line.find('\t', name_end + 1);
    if (type_end != std::string::npos) {
      values[line.substr(0, name_end)] = line.substr(type_end + 1);
    }
  }
  return values;
}

void Program::Write_debug(const std::string& lines) {
  testlib::Write_file(folder_.File("debug.txt"), lines);
}

void Program::Write_device_settings(int rate) {
  // Writes the header line and then five entries, each name TAB type TAB value.
  std::string settings = "vokar-settings 1\n";
  settings += "MicroNum\tint\t" + std::to_string(app::File_microphone_device()) + "\n";
  settings += "MicroStr\tstr\tFile microphone\n";
  settings += "MidiNum\tint\t" + std::to_string(app::Journal_midi_device()) + "\n";
  settings += "MidiStr\tstr\tMIDI journal\n";
  settings += "Freq\tint\t" + std::to_string(rate) + "\n";
  testlib::Write_file(Settings_file(), settings);
}

void Program::Start() {
  std::map<std::string, std::string> env = Current_environment();
  x_.Add_environment(env);
  env.erase("VOKAR_BACKEND");  // the default: SDL
  env.erase("VOKAR_HEADLESS_CONTROL");
  env.erase("VOKAR_HEADLESS_JOURNAL");
  env["SDL_VIDEODRIVER"] = "x11";
  env["SDL_AUDIODRIVER"] = "dummy";  // no sound card here
  env["VOKAR_CONFIG_DIR"] = Config_dir();
  // SDL unloads the X libraries it opened before the leak check runs, so what
  // they keep for the process cannot even be named; leaks are the headless
  // whole-program tests' business, and here they would only change the exit
  // status.
  std::string asan = env.count("ASAN_OPTIONS") ? env["ASAN_OPTIONS"] + ":" : "";
  env["ASAN_OPTIONS"] = asan + "detect_leaks=0";
  // The caller's variables are applied last, so they override inherited ones, and an empty value
  // deletes the variable.
  for (const auto& [key, value] : env_) {
    if (value.empty()) {
      env.erase(key);
    } else {
      env[key] = value;
    }
  }
  // A restart must not find the last run's log (each start replaces it).
  std::error_code ec;
  std::filesystem::remove(folder_.File("log.txt"), ec);
  // Clears the previous run's exit status so that Running polls the new child.
  status_ = -1;
  pid_ = Spawn({std::string(VOKAR_BINARY_DIR) + "/bin/vokar"}, env, folder_.Path(),
               folder_.File("stderr.txt"));
}

bool Program::Running() {
  // A pid of 0 or less means the program was never started; a recorded status means it has already
  // been reaped. Otherwise Still_running checks the child and may set status_.
  if (pid_ <= 0 || status_ != -1) {
    return false;
  }
  return testlib::Still_running(pid_, &status_);
}

void Program::Signal(int signal) {
  if (Running()) {
    kill(pid_, signal);
  }
}

testing::AssertionResult Program::Wait_until(const std::function<bool()>& pred,
                                             const std::string& what, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (pred()) {
      return testing::AssertionSuccess();
    }
    if (!Running()) {
      // One last look: the condition may have been met on the way out.
      if (pred()) {
        return testing::AssertionSuccess();
      }
      return testing::AssertionFailure()
             << "the program ended (status " << status_ << ") while waiting for " << what << "\n"
             << State_report();
    }
    if (Clock::now() > deadline) {
      // The report is taken before the kill so gdb can still attach; the Running call after the
      // kill reaps the child and records its status.
      std::string report = State_report();
      kill(pid_, SIGKILL);
      Running();
      return testing::AssertionFailure() << "no " << what << " after " << timeout_ms << " ms\n"
                                         << report;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
  }
}

testing::AssertionResult Program::Wait_window(const std::string& title, Top_window* found,
                                              bool any_process, int timeout_ms) {
  std::optional<Top_window> last;
  return Wait_until(
      [&] {
        // Success needs the same client window and area on two polls in a row, so the first poll
        // never succeeds; with any_process the search passes 0 instead of the pid.
        std::optional<Top_window> now = x_.Find(title, any_process ? 0 : pid_);
        const bool placed = now && last && now->client == last->client && now->area == last->area;
        last = now;
        if (placed && found) {
          *found = *now;
        }
        return placed;
      },
      "window \"" + title + "\"", timeout_ms);
}

testing::AssertionResult Program::Wait_gone(const std::string& title, int timeout_ms) {
  return Wait_until([&] { return !x_.Find(title); }, "end of window \"" + title + "\"", timeout_ms);
}

testing::AssertionResult Program::Wait_log(const std::string& text, int timeout_ms) {
  return Wait_until([&] { return Log().find(text) != std::string::npos; },
                    "log line \"" + text + "\"", timeout_ms);
}

int Program::Wait_exit(std::string* report, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // On timeout the child is killed and reaped, and pid_ and status_ go back to -1, so later
  // Running calls and the destructor do nothing.
  while (Running()) {
    if (Clock::now() > deadline) {
      if (report) {
        *report = State_report();
      }
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      status_ = -1;
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
  }
  return status_;
}

std::optional<Top_window> Program::Window(const std::string& title) {
  return x_.Find(title, pid_);
}

std::vector<Top_window> Program::Popups() {
  return x_.Popups(pid_);
}

std::string Program::Log() const {
  return testlib::Read_file(folder_.File("log.txt"));
}

std::string Program::Stderr() const {
  return testlib::Read_file(folder_.File("stderr.txt"));
}

std::string Program::State_report() {
  std::string report;
  // Backtraces are gathered only while the program still runs; after it ends, the report holds the
  // log, stderr and the window list.
  if (Running()) {
    report += "--- threads of process " + std::to_string(pid_) + "\n";
    report +=
        Run_and_read("timeout " + std::to_string(GDB_SECONDS) + " gdb -p " + std::to_string(pid_) +
                     " -batch -nx -ex 'thread apply all bt' 2>&1 | grep -v '^\\[New LWP'");
  }
  report += "--- log.txt\n" + Log();
  report += "--- stderr\n" + Stderr();
  // VOKAR_DESKTOP_SNAPSHOTS names a folder that keeps the screen as it was.
  if (const char* folder = std::getenv("VOKAR_DESKTOP_SNAPSHOTS"); folder && *folder) {
    const std::string path = std::string(folder) + "/screen-" + std::to_string(pid_) + ".png";
    if (x_.Save_png({0, 0, x_.Screen_width(), x_.Screen_height()}, path)) {
      report += "--- screen: " + path + "\n";
    }
  }
  report += "--- windows on the display\n";
  for (const Top_window& t : x_.Windows()) {
    report += "  \"" + t.title + "\" pid " + std::to_string(t.pid) + " at " +
              std::to_string(t.area.x) + "," + std::to_string(t.area.y) + " " +
              std::to_string(t.area.width) + "x" + std::to_string(t.area.height) +
              (t.override_redirect ? " (override-redirect)" : "") + "\n";
  }
  return report;
}

}  // namespace desktop
