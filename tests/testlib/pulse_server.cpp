#include "testlib/pulse_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <thread>

#include "testlib/child_process.h"
#include "testlib/temp_dir.h"

namespace testlib {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto START_TIMEOUT = std::chrono::seconds(10);
constexpr auto STREAM_TIMEOUT = std::chrono::seconds(5);
// pactl waits for a paused server for ever; a test must fail instead.
constexpr auto PACTL_TIMEOUT = std::chrono::seconds(3);
constexpr auto STOP_GRACE = std::chrono::seconds(2);
constexpr auto READY_POLL = std::chrono::milliseconds(2);
constexpr auto STREAM_POLL = std::chrono::milliseconds(10);
// Small client buffers so that what is fed or recorded follows the wall clock
// closely (the default buffer is about 2 s). The feed's is larger: a feed that runs
// dry leaves a gap in the microphone's signal.
constexpr const char* RECORD_LATENCY = "--latency-msec=20";
constexpr const char* FEED_LATENCY = "--latency-msec=50";
// The recording's format: the null sink's own, so parec does not resample.
constexpr const char* RECORD_FORMAT[] = {"--format=s16le", "--channels=2", "--rate=44100"};
constexpr const char* LOG_NAME = "pulse.log";

// The module arguments of a virtual source on a null sink's monitor, identical for
// the configuration file and pactl load-module.
std::string Virtual_source_args(const std::string& name, const std::string& feed_sink) {
  std::string description = Pulse_server::MIC_DESCRIPTION;
  std::string escaped;
  for (char c : description) {
    escaped += c == ' ' ? std::string("\\ ") : std::string(1, c);
  }
  return "source_name=" + name + " master=" + feed_sink +
         ".monitor source_properties=device.description=\"" + escaped + "\"";
}

std::string Null_sink_args(const std::string& name) {
  return "sink_name=" + name + " sink_properties=device.description=" + name;
}

// The sink a microphone's sound is played into. A null sink renders in blocks
// of 2 s unless told not to rewind, and a source made of its monitor then gives
// a stream opened on a fresh server its first samples only after such a block;
// a real microphone delivers within a period. Blocks of 50 ms stand for that.
std::string Mic_feed_args(const std::string& name) {
  return Null_sink_args(name) + " norewinds=1";
}

// How a child is started: its standard output and error (-1: inherited), whether it
// leads a process group of its own (so that it and what it starts stop together).
// With feed, the child writes those bytes into the program's standard input through
// a pipe, once or (loop) over and over without a gap, until the group is stopped.
struct Spawn_options {
  int out = -1;
  int err = -1;
  bool own_group = false;
  const std::string* feed = nullptr;
  bool loop = false;
};

// Writes all of bytes to fd; false when the reader has gone.
bool Write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The feeding child: starts the program on the read end of a pipe and writes into it.
// Its exit status is the program's.
[[noreturn]] void Feed_child(const std::string& program, char** argv, char** envp,
                             const Spawn_options& options) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    _exit(127);
  }
  const pid_t feeder = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != feeder) {
      _exit(127);
    }
    dup2(pipe_fds[0], 0);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execve(program.c_str(), argv, envp);
    _exit(127);
  }
  close(pipe_fds[0]);
  signal(SIGPIPE, SIG_IGN);  // a player that ended shows as a failed write
  while (pid > 0 && Write_all(pipe_fds[1], *options.feed) && options.loop) {
  }
  close(pipe_fds[1]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    _exit(1);
  }
  _exit(WEXITSTATUS(status));
}

// Only async-signal-safe calls from here on: the test process may have threads.
[[noreturn]] void Exec_child(const std::string& program, char** argv, char** envp,
                             const Spawn_options& options, pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) {
    _exit(127);  // the parent ended before the signal was armed
  }
  if (options.own_group) {
    setpgid(0, 0);
  }
  if (options.out >= 0) {
    dup2(options.out, 1);
  }
  if (options.err >= 0) {
    dup2(options.err, 2);
  }
  syscall(SYS_close_range, 3u, ~0u, 0u);
  if (options.feed) {
    Feed_child(program, argv, envp, options);
  }
  execve(program.c_str(), argv, envp);
  _exit(127);
}

// Starts argv[0] (looked up in PATH) with exactly env; -1 when it is not installed or
// fork fails.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const Spawn_options& options = {}) {
  const std::string program = Find_program(argv.at(0));
  if (program.empty()) {
    return -1;
  }
  Env_block envp(env);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) {
    argp.push_back(arg.data());
  }
  argp.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    Exec_child(program, argp.data(), envp.Data(), options, parent);
  }
  if (pid > 0 && options.own_group) {
    setpgid(pid, pid);  // also here: the caller may signal the group before the child runs
  }
  return pid;
}

// Whether the child has ended, without reaping it: until it is reaped its id (and its
// process group's) cannot be given to another process, so signalling it stays safe.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

// SIGTERM (to the whole group when group), SIGKILL to whatever is left after the grace
// time; reaped. *pid becomes -1.
void Terminate(pid_t* pid, bool group) {
  if (*pid <= 0) {
    return;
  }
  const pid_t target = group ? -*pid : *pid;
  kill(target, SIGTERM);
  kill(target, SIGCONT);  // a stopped process handles SIGTERM only once it runs
  const auto deadline = Clock::now() + STOP_GRACE;
  while (Clock::now() < deadline && !Ended(*pid)) {
    std::this_thread::sleep_for(STREAM_POLL);
  }
  kill(target, SIGKILL);
  waitpid(*pid, nullptr, 0);
  *pid = -1;
}

std::string Tail(const std::string& path, size_t bytes = 1500) {
  const std::string text = Read_file(path);
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

}  // namespace

Pulse_server::Pulse_server() = default;

Pulse_server::~Pulse_server() {
  Stop_feeding();
  Stop_recording_speakers();
  Stop();
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

bool Pulse_server::Make_folder(std::string* reason) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vokar-pulse-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    *reason = "cannot make a runtime folder: " + std::string(std::strerror(errno));
    return false;
  }
  folder_ = pattern;
  std::filesystem::create_directories(folder_ + "/home");
  Write_file(folder_ + "/client.conf", "autospawn = no\n");
  // The native protocol module comes last: once its socket accepts a connection,
  // every device and default is in place.
  Write_file(folder_ + "/server.pa",
             "load-module module-null-sink " + Null_sink_args(SPEAKERS) + "\n" +
                 "load-module module-null-sink " + Mic_feed_args(MIC_FEED) + "\n" +
                 "load-module module-virtual-source " + Virtual_source_args(MIC, MIC_FEED) + "\n" +
                 "set-default-sink " + SPEAKERS + "\n" + "set-default-source " + MIC + "\n" +
                 "load-module module-native-protocol-unix socket=" + Socket_path() +
                 " auth-anonymous=1 auth-cookie=" + folder_ + "/cookie\n");
  return true;
}

bool Pulse_server::Start(std::string* reason) {
  std::string ignored;
  reason = reason ? reason : &ignored;
  if (Running()) {
    return true;
  }
  int status = 0;
  if (pid_ > 0 && !Still_running(pid_, &status)) {
    pid_ = -1;  // it ended on its own
  }
  if (folder_.empty() && !Make_folder(reason)) {
    return false;
  }
  if (Find_program("pulseaudio").empty()) {
    *reason = "pulseaudio is not installed (scripts/install-deps installs it)";
    return false;
  }
  // The socket of a killed server stays behind; connecting to it is refused.
  unlink(Socket_path().c_str());
  // A minimal environment keeps the server off the user's D-Bus session, X display,
  // home and runtime folder.
  const char* path = std::getenv("PATH");
  const std::map<std::string, std::string> env = {
      {"PATH", path ? path : "/usr/bin:/bin"},
      {"HOME", folder_ + "/home"},
      {"XDG_RUNTIME_DIR", folder_},
      {"PULSE_RUNTIME_PATH", folder_},
      {"PULSE_STATE_PATH", folder_ + "/state"},
      {"XDG_CONFIG_HOME", folder_ + "/config"},
      {"LANG", "C"},
  };
  const int log =
      open((folder_ + "/" + LOG_NAME).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const auto started = Clock::now();
  // --system=no lets root run it in user mode; no realtime scheduling, so no RealtimeKit
  // over D-Bus; no pid file, which a killed server would leave behind.
  pid_ = Spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F",
                folder_ + "/server.pa", "--system=no", "--use-pid-file=no", "--realtime=no",
                "--high-priority=no", "--no-cpu-limit", "--log-target=stderr"},
               env, {.out = log, .err = log});
  if (log >= 0) {
    close(log);
  }
  if (pid_ < 0) {
    *reason = "cannot start pulseaudio: " + std::string(std::strerror(errno));
    return false;
  }
  const bool ready = Wait_until_ready(reason);
  last_start_seconds_ = std::chrono::duration<double>(Clock::now() - started).count();
  return ready;
}

bool Pulse_server::Wait_until_ready(std::string* reason) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = Socket_path();
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const auto deadline = Clock::now() + START_TIMEOUT;
  while (Clock::now() < deadline) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (connected) {
      return true;
    }
    int status = 0;
    if (!Still_running(pid_, &status)) {
      pid_ = -1;
      *reason = "pulseaudio ended with status " + std::to_string(status) + ": " +
                Tail(folder_ + "/" + LOG_NAME);
      return false;
    }
    std::this_thread::sleep_for(READY_POLL);
  }
  Kill();
  *reason = "pulseaudio did not accept connections: " + Tail(folder_ + "/" + LOG_NAME);
  return false;
}

void Pulse_server::Kill() {
  if (pid_ <= 0) {
    return;
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  paused_ = false;
}

void Pulse_server::Stop() {
  Terminate(&pid_, false);
  paused_ = false;
}

void Pulse_server::Pause() {
  if (pid_ > 0 && !paused_) {
    kill(pid_, SIGSTOP);
    // Returns once it is stopped, not merely signalled.
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED);
    paused_ = true;
  }
}

void Pulse_server::Resume() {
  if (pid_ > 0 && paused_) {
    kill(pid_, SIGCONT);
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid_), &info, WCONTINUED);
    paused_ = false;
  }
}

bool Pulse_server::Running() const {
  if (pid_ <= 0) {
    return false;
  }
  return !Ended(pid_);
}

std::map<std::string, std::string> Pulse_server::Client_env() const {
  return {
      {"PULSE_SERVER", "unix:" + Socket_path()},
      {"PULSE_RUNTIME_PATH", folder_},
      {"XDG_RUNTIME_DIR", folder_},
      {"PULSE_COOKIE", folder_ + "/cookie"},
      {"PULSE_CLIENTCONFIG", folder_ + "/client.conf"},
      {"SDL_AUDIODRIVER", "pulseaudio"},
  };
}

void Pulse_server::Apply_to_this_process() const {
  for (const auto& [key, value] : Client_env()) {
    setenv(key.c_str(), value.c_str(), 1);
  }
}

std::map<std::string, std::string> Pulse_server::Child_env() const {
  std::map<std::string, std::string> env = Current_environment();
  for (const auto& [key, value] : Client_env()) {
    env[key] = value;
  }
  return env;
}

int Pulse_server::Pactl(const std::vector<std::string>& args, std::string* out) const {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return 127;
  }
  std::vector<std::string> argv = {"pactl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = Spawn(argv, Child_env(), {.out = pipe_fds[1]});
  close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  const auto deadline = Clock::now() + PACTL_TIMEOUT;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready == 0 && pid > 0) {
      kill(pid, SIGKILL);  // a paused or hung server: never hang the test with it
      break;
    }
    const ssize_t n = ready > 0 ? read(pipe_fds[0], buffer, sizeof buffer) : -1;
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  if (out) {
    *out = text;
  }
  if (pid < 0) {
    return 127;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

size_t Pulse_server::Count_streams(const char* kind) const {
  std::string list;
  Pactl({"list", "short", kind}, &list);
  size_t lines = 0;
  for (char c : list) {
    lines += c == '\n' ? 1 : 0;
  }
  return lines;
}

bool Pulse_server::Wait_for_stream(const char* kind, size_t before, pid_t child) const {
  const auto deadline = Clock::now() + STREAM_TIMEOUT;
  while (Clock::now() < deadline) {
    if (Count_streams(kind) > before) {
      return true;
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0) {
      // Ended already: a short file played to its end, or the client failed.
      return info.si_pid != 0 && info.si_code == CLD_EXITED && info.si_status == 0;
    }
    std::this_thread::sleep_for(STREAM_POLL);
  }
  return false;
}

bool Pulse_server::Feed_microphone(const std::string& audio_path, bool loop, const char* sink) {
  Stop_feeding();
  // Decoded here and written raw by the feeding child, so that a loop repeats the
  // samples back to back, without the gap of a player started again.
  SF_INFO info{};
  SNDFILE* file = sf_open(audio_path.c_str(), SFM_READ, &info);
  if (!file) {
    return false;
  }
  std::string pcm(static_cast<size_t>(info.frames * info.channels) * sizeof(short), '\0');
  const sf_count_t frames = sf_readf_short(file, reinterpret_cast<short*>(pcm.data()), info.frames);
  sf_close(file);
  if (frames <= 0) {
    return false;
  }
  pcm.resize(static_cast<size_t>(frames * info.channels) * sizeof(short));
  const std::map<std::string, std::string> env = Child_env();
  const size_t before = Count_streams("sink-inputs");
  feeder_ = Spawn({"pacat", "--playback", "--raw", std::string("--device=") + sink,
                   "--format=s16ne", "--rate=" + std::to_string(info.samplerate),
                   "--channels=" + std::to_string(info.channels), FEED_LATENCY},
                  env, {.own_group = true, .feed = &pcm, .loop = loop});
  return feeder_ > 0 && Wait_for_stream("sink-inputs", before, feeder_);
}

void Pulse_server::Stop_feeding() {
  Terminate(&feeder_, true);
}

int Pulse_server::Module_of_source(const std::string& source) const {
  std::string modules;
  if (Pactl({"list", "short", "modules"}, &modules) != 0) {
    return -1;
  }
  std::istringstream lines(modules);
  std::string line;
  const std::string wanted = "source_name=" + source + " ";
  while (std::getline(lines, line)) {
    if (line.find(wanted) != std::string::npos) {
      return std::atoi(line.c_str());
    }
  }
  return -1;
}

bool Pulse_server::Unload_microphone() {
  const int module = Module_of_source(MIC);
  return module >= 0 && Pactl({"unload-module", std::to_string(module)}) == 0;
}

bool Pulse_server::Load_microphone() {
  std::string index;
  return Pactl({"load-module", "module-virtual-source", Virtual_source_args(MIC, MIC_FEED)},
               &index) == 0;
}

bool Pulse_server::Add_twin_microphone(std::string* name) {
  std::string index;
  if (Pactl({"load-module", "module-null-sink", Mic_feed_args(TWIN_FEED)}, &index) != 0 ||
      Pactl({"load-module", "module-virtual-source", Virtual_source_args(TWIN_MIC, TWIN_FEED)},
            &index) != 0) {
    return false;
  }
  if (name) {
    *name = TWIN_MIC;
  }
  return true;
}

bool Pulse_server::Source_volume(const std::string& source, uint32_t* volume) const {
  std::string text;
  if (Pactl({"get-source-volume", source}, &text) != 0) {
    return false;
  }
  // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ..." on the first line.
  // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ..." on the first line:
  // each channel's raw value is the whole number followed by "/".
  std::istringstream words(text.substr(0, text.find('\n')));
  uint64_t sum = 0;
  uint64_t channels = 0;
  std::string previous;
  for (std::string word; words >> word; previous = word) {
    if (word == "/" && !previous.empty() &&
        previous.find_first_not_of("0123456789") == std::string::npos) {
      sum += std::stoull(previous);
      ++channels;
    }
  }
  if (channels == 0) {
    return false;
  }
  *volume = static_cast<uint32_t>((sum + channels / 2) / channels);
  return true;
}

bool Pulse_server::Set_source_volume(const std::string& source, uint32_t volume) const {
  return Pactl({"set-source-volume", source, std::to_string(volume)}) == 0;
}

bool Pulse_server::Record_speakers(const std::string& wav_path) {
  Stop_recording_speakers();
  std::vector<std::string> argv = {"parec", std::string("--device=") + SPEAKERS + ".monitor",
                                   RECORD_LATENCY};
  argv.insert(argv.end(), std::begin(RECORD_FORMAT), std::end(RECORD_FORMAT));
  argv.insert(argv.end(), {"--file-format=wav", wav_path});
  const size_t before = Count_streams("source-outputs");
  recorder_ = Spawn(argv, Child_env());
  if (recorder_ <= 0) {
    return false;
  }
  if (!Wait_for_stream("source-outputs", before, recorder_)) {
    Stop_recording_speakers();
    return false;
  }
  return true;
}

// parec completes the WAVE header when SIGTERM ends it.
void Pulse_server::Stop_recording_speakers() {
  Terminate(&recorder_, false);
}

bool Write_tone_file(const std::string& path, double frequency_hz, double seconds, uint32_t rate,
                     double amplitude) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    return false;
  }
  const size_t frames = static_cast<size_t>(std::lround(seconds * rate));
  std::vector<double> samples(frames);
  for (size_t i = 0; i < frames; ++i) {
    samples[i] = amplitude * std::sin(2.0 * std::numbers::pi * frequency_hz *
                                      static_cast<double>(i) / static_cast<double>(rate));
  }
  const bool written = sf_write_double(file, samples.data(), static_cast<sf_count_t>(frames)) ==
                       static_cast<sf_count_t>(frames);
  return sf_close(file) == 0 && written;
}

}  // namespace testlib
