/*
 * Drives the vokar program from end-to-end tests: Program prepares a private folder and
 * environment, spawns the binary with the headless backend, sends commands through a FIFO and
 * reads back what the program writes (journal, MIDI journal, log, stderr) as files in that folder.
 * Sync is the handshake the other helpers build on: a command counts as handled once a later sync
 * token appears in the journal. Around it sit generators of test input (WAV melodies, a melody
 * sung from a MIDI song, settings files) and readers of output (PNG snapshots, WAV headers, log
 * lines). env_, arguments_ and the soundfont flag are read only in Start.
 */
#include "app_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "midi/midi_pkg.h"
#include "platform/gdi/gdi.h"
#include "platform/midi_out/midi_out.h"
#include "platform/wave_in/wave_in.h"
#include "skinning/template_pkg.h"
#include "testlib/child_process.h"

extern char** environ;

namespace app {

namespace {

constexpr const char* SOUNDFONT_FOLDER = "/usr/share/sounds/sf2";

// Undoes the journal's escapes: \t, \n and \r become their control characters, a backslash before
// any other character keeps that character alone, and a trailing lone backslash stays.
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

// Defaults are added only for keys the test did not pass, so a test's own value, even an empty
// one, wins.
Program::Program(std::map<std::string, std::string> env) : env_(std::move(env)) {
  std::filesystem::create_directories(Config_dir());
  // Every run has a singing file microphone and the journal MIDI device unless
  // the test says otherwise (an empty value removes the variable).
  if (!env_.count("VOKAR_MIC_FILE")) {
    std::string melody = folder_.File("melody.wav");
    Write_melody_wav(melody, Default_melody());
    env_["VOKAR_MIC_FILE"] = melody;
  }
  if (!env_.count("VOKAR_MIDI_JOURNAL")) {
    env_["VOKAR_MIDI_JOURNAL"] = folder_.File("midi.txt");
  }
}

// The unshare options of a private mount namespace: root makes one directly; any
// other user makes it inside a user namespace of its own where it is root (Debian
// allows those unprivileged), which is what lets it mount there.
static std::vector<std::string> Private_mounts() {
  if (geteuid() == 0) {
    return {"-m", "--propagation", "private"};
  }
  return {"-r", "-m", "--propagation", "private"};
}

// Returns true only when unshare exists and a trial run with the same options succeeds; the hiding
// itself happens in Start, so this must come before it.
bool Program::Hide_soundfonts() {
  if (access("/usr/bin/unshare", X_OK) != 0) {
    return false;
  }
  std::string probe = "/usr/bin/unshare";
  for (const std::string& option : Private_mounts()) {
    probe += " " + option;
  }
  probe += " /bin/true 2>/dev/null";
  // The trial run on /bin/true fails where such namespaces are not allowed, and the flag then
  // stays false.
  if (std::system(probe.c_str()) != 0) {
    return false;
  }
  hide_soundfonts_ = true;
  return true;
}

// Each line is name, type and value separated by TABs; settings_ is replaced entirely, so
// Add_setting lines made before this call are lost.
void Program::Write_device_settings(int rate) {
  settings_ = "vokar-settings 1\n";
  settings_ += "MicroNum\tint\t" + std::to_string(File_microphone_device()) + "\n";
  settings_ += "MicroStr\tstr\tFile microphone\n";
  settings_ += "MidiNum\tint\t" + std::to_string(Journal_midi_device()) + "\n";
  settings_ += "MidiStr\tstr\tMIDI journal\n";
  settings_ += "Freq\tint\t" + std::to_string(rate) + "\n";
  testlib::Write_file(Config_dir() + "/settings", settings_);
}

void Program::Add_setting(const std::string& name, const std::string& text) {
  // Starts the header itself when no device settings were written, then rewrites the whole file
  // with every setting so far.
  if (settings_.empty()) {
    settings_ = "vokar-settings 1\n";
  }
  settings_ += name + "\tstr\t" + text + "\n";
  testlib::Write_file(Config_dir() + "/settings", settings_);
}

std::vector<Program::Midi_line> Program::Midi_journal() const {
  std::vector<Midi_line> lines;
  std::istringstream in(testlib::Read_file(folder_.File("midi.txt")));
  std::string line;
  while (std::getline(in, line)) {
    Midi_line m;
    unsigned status = 0, data1 = 0, data2 = 0;
    long long ms = 0;
    // Lines read as "ms<TAB>status data1 data2" with hex bytes; any line giving at least the time
    // and status is kept, and missing data bytes stay 0.
    if (std::sscanf(line.c_str(), "%lld\t%x %x %x", &ms, &status, &data1, &data2) >= 2) {
      m.ms = ms;
      m.status = static_cast<uint8_t>(status);
      m.data1 = static_cast<uint8_t>(data1);
      m.data2 = static_cast<uint8_t>(data2);
      lines.push_back(m);
    }
  }
  return lines;
}

// Produces 16-bit mono PCM sine tones at half full scale (16383); the phase runs on from tone to
// tone, and each tone lasts floor(seconds × rate) samples, e.g. 0.5 s at 8000 Hz gives 4000
// samples and 8000 data bytes.
void Write_melody_wav(const std::string& path, const std::vector<Tone>& tones, int rate) {
  std::vector<int16_t> samples;
  double phase = 0;
  for (const Tone& tone : tones) {
    const auto n = static_cast<size_t>(tone.seconds * rate);
    for (size_t i = 0; i < n; ++i) {
      samples.push_back(static_cast<int16_t>(std::lround(16383.0 * std::sin(phase))));
      phase += 2 * M_PI * tone.frequency / rate;
    }
  }
  auto put32 = [](std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [](std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  const auto data = static_cast<uint32_t>(samples.size() * 2);
  std::string bytes = "RIFF";
  // The RIFF size counts the 36 header bytes after this field plus the data: 8000 data bytes give
  // 8036.
  put32(bytes, data + 36);
  bytes += "WAVEfmt ";
  put32(bytes, 16);
  put16(bytes, 1);
  put16(bytes, 1);
  put32(bytes, static_cast<uint32_t>(rate));
  // Byte rate is rate × 2 and block align 2, since each frame is one 16-bit sample.
  put32(bytes, static_cast<uint32_t>(rate * 2));
  put16(bytes, 2);
  put16(bytes, 16);
  bytes += "data";
  put32(bytes, data);
  for (int16_t s : samples)
    put16(bytes, static_cast<uint16_t>(s));
  testlib::Write_file(path, bytes);
}

std::vector<Tone> Default_melody() {
  return {{440.0, 0.5}, {523.2511, 0.5}, {659.2551, 0.5}};
}

std::vector<Tone> Melody_of(const std::string& path, int until_ms, const Singing& singing) {
  midi_pkg::Prepared_song song;
  // The chooser takes the first candidate song every time.
  auto first = [&song](const midi_pkg::Song&) { return song.candidates.front(); };
  EXPECT_EQ(midi_pkg::Prepare_song(path, first, song), midi_pkg::Prepare_result::READY);
  // The lead-in is a zero-frequency tone lasting singing.lead_ms, before the first note.
  std::vector<Tone> tones{{0, singing.lead_ms / 1000.0}};
  int32_t at = 0;
  for (const midi_pkg::Melody_note& n : song.melody_notes) {
    // Notes are taken in order until the first that starts after until_ms; a gap between notes
    // becomes a zero-frequency tone.
    if (n.start > until_ms) {
      break;
    }
    if (n.start > at) {
      tones.push_back({0, (n.start - at) / 1000.0});
    }
    // Pitch in cents from MIDI note 69 (A, 440 Hz) with the singer's octave and cent offsets: note
    // 72 with no offsets gives 300 cents and 440 × 2^(300/1200) ≈ 523.25 Hz.
    const double cents_from_a = (n.note + 12 * singing.octaves - 69) * 100.0 + singing.cents;
    tones.push_back({440.0 * std::pow(2.0, cents_from_a / 1200.0), (n.end - n.start) / 1000.0});
    at = n.end;
  }
  // A 10-second zero-frequency tail ends every melody.
  tones.push_back({0, 10.0});
  return tones;
}

int File_microphone_device() {
  // Sets the same audio driver the spawned program gets, so the device count seen here matches;
  // the returned index is that of the last input device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!std::getenv("VOKAR_MIC_FILE")) {
    // Static, so the folder and its file outlive this call while the variable still names them.
    static testlib::Temp_dir folder{false};
    Write_melody_wav(folder.File("any.wav"), {{440.0, 0.1}});
    setenv("VOKAR_MIC_FILE", folder.File("any.wav").c_str(), 1);
  }
  return static_cast<int>(wave_in::Get_num_devs()) - 1;
}

int Journal_midi_device() {
  if (!std::getenv("VOKAR_MIDI_JOURNAL")) {
    setenv("VOKAR_MIDI_JOURNAL", "/dev/null", 1);
  }
  // The index of the last output device, the one Write_device_settings names "MIDI journal".
  return static_cast<int>(midi_out::Get_num_devs()) - 1;
}

int Dialog_units::X(int units) const {
  return (units * base_x * 2 + 4) / 8;  // units * base_x / 4, halves away from zero
}
// Rounds units × base_y / 8 to nearest: units 4 with base_y 13 gives (104 + 8) / 16 = 7 for an
// exact 6.5.
int Dialog_units::Y(int units) const {
  return (units * base_y * 2 + 8) / 16;
}

Dialog_units Template_dialog_units() {
  gdi::Font* font = gdi::Create_font(-gdi::Points_to_cell_height(template_pkg::FONT_POINTS),
                                     gdi::FW_NORMAL, template_pkg::FONT_FACE);
  const gdi::Size letters =
      gdi::Font_text_extent(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  Dialog_units units;
  // cx / 26 is twice the average width of the 52 letters; adding 1 and halving rounds it, e.g. cx
  // 364 gives 14, then 7.
  units.base_x = (letters.cx / 26 + 1) / 2;
  units.base_y = gdi::Font_metrics(font).height;
  gdi::Delete_object(font);
  return units;
}

Program::~Program() {
  // Only a child still running is killed and reaped; one already reaped by Running or Wait_exit is
  // left alone.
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
  // The FIFO, the journals, the log and stderr all live in the test's folder, which is also the
  // child's working directory.
  std::string fifo = folder_.File("control.fifo");
  mkfifo(fifo.c_str(), 0600);
  // Read-write keeps the FIFO open even before the program opens its end.
  fifo_fd_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  std::map<std::string, std::string> env;
  // The child gets the test process's environment, then the headless settings, then the test's own
  // env_, each overriding the one before; an empty value in env_ removes the variable.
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
    if (value.empty()) {
      env.erase(key);
    } else {
      env[key] = value;
    }
  }
  testlib::Env_block envp(env);
  std::string program = std::string(VOKAR_BINARY_DIR) + "/bin/vokar";
  std::vector<std::string> args = {program};
  if (hide_soundfonts_) {
    std::filesystem::create_directories(folder_.File("no-soundfonts"));
    // Runs the program through unshare and sh: inside the private mount namespace sh binds the
    // empty no-soundfonts folder over the system soundfont folder, shift drops that folder from
    // the positional arguments, and exec replaces sh with the program ($0) and its arguments.
    args = {"/usr/bin/unshare"};
    const std::vector<std::string> options = Private_mounts();
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"/bin/sh", "-c",
                             "mount --bind \"$1\" " + std::string(SOUNDFONT_FOLDER) +
                                 " && shift && exec \"$0\" \"$@\"",
                             program, folder_.File("no-soundfonts")});
  }
  // Test arguments go last in both forms, so the program receives them as given.
  args.insert(args.end(), arguments_.begin(), arguments_.end());
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Relative names the program opens, such as log.txt and debug.txt, then resolve in the test
  // folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder_.Path().c_str());
  if (capture_stderr_) {
    posix_spawn_file_actions_addopen(&actions, 2, folder_.File("stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // argv[0] must be a path, since posix_spawn does not search PATH; it returns its error number
  // rather than setting errno.
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.Data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
}

void Program::Command(const std::string& line) {
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t written = write(fifo_fd_, text.data(), text.size());
}

void Program::Click(int x, int y) {
  // A pointer travels to the target: a button left behind sees it go away.
  // Input is aimed when it is queued, so each move is handled before the next.
  const std::string at = std::to_string(x) + " " + std::to_string(y);
  Command("move " + at);
  Sync();
  Command("move " + at);
  Sync();
  Command("click " + at);
}

bool Program::Sync(int timeout_ms) {
  // Tokens t1, t2, ... are unique per Program, so an earlier acknowledgement never satisfies a
  // later Sync.
  std::string token = "t" + std::to_string(++sync_count_);
  Command("sync " + token);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Polls the journal every 10 ms; returns false on timeout, or as soon as the program has exited
  // without acknowledging.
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

bool Program::Advance(int ms) {
  // Counts journal error lines whose text is exactly this advance command; one more after the Sync
  // than before means the program refused it, e.g. 1 before and 2 after gives false.
  const auto refusals = [this, line = "advance " + std::to_string(ms)] {
    int count = 0;
    for (const auto& entry : Journal()) {
      count += entry.kind == "error" && entry.text == line;
    }
    return count;
  };
  const int before = refusals();
  Command("advance " + std::to_string(ms));
  return Sync() && refusals() == before;
}

bool Program::Running() {
  // Once status_ holds an exit status no further check is made; testlib::Still_running is given
  // status_'s address to fill.
  if (pid_ <= 0 || status_ != -1) {
    return false;
  }
  return testlib::Still_running(pid_, &status_);
}

int Program::Wait_exit(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Running()) {
    // On timeout the child is killed and reaped, and pid_ and status_ are reset so Running and the
    // destructor leave it alone.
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
    // A line is kind, TAB, caption, TAB, text; with fewer than two TABs only kind is filled, up to
    // the first TAB or with the whole line.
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

std::string Program::Stderr() const {
  return testlib::Read_file(folder_.File("stderr.txt"));
}

std::string Program::Log() const {
  return testlib::Read_file(folder_.File("log.txt"));
}

const Object_box& Box(common_types::Object_id id) {
  return Program_layout()[id];
}

void Wait_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::vector<std::string> Log_texts(const std::string& log) {
  std::vector<std::string> texts;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    // A stamped line starts with the 23-character Time_stamp form, such as "2026-12-13
    // 10:05:09.042", followed by a TAB at index 23; only then is the text from index 24 kept, and
    // other lines stay whole.
    bool stamped = line.size() > 23 && line[4] == '-' && line[10] == ' ' && tab == 23;
    texts.push_back(stamped ? line.substr(24) : line);
  }
  return texts;
}

bool Log_has_prefix(const Program& program, const std::string& prefix) {
  for (const std::string& line : Log_texts(program.Log())) {
    // rfind at position 0 tests that the line starts with prefix.
    if (line.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

// Elapsed time is measured from t0, not from this call, so time spent before polling counts; -1
// means the prefix did not appear within timeout_ms of t0.
double Ms_until_logged(const Program& program, const std::string& prefix,
                       std::chrono::steady_clock::time_point t0, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto since_t0 = [t0] {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  while (since_t0() < timeout_ms) {
    if (Log_has_prefix(program, prefix)) {
      return since_t0();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

}  // namespace app

namespace app {

Image Read_png(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Any read failure, here or in the pixel read, yields an empty Image.
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    return image;
  }
  // The pixel format is set between the header read and the pixel read; a row stride of 0 lets
  // libpng derive it from the width.
  png.format = PNG_FORMAT_BGRA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    image = Image{};
  }
  return image;
}

Image Snapshot(Program& program, const std::string& name) {
  std::string path = program.Path(name);
  program.Command("snapshot " + path);
  // Sync returns once the program acknowledges a token sent after the snapshot command, and only
  // then is the file copied and read.
  program.Sync();
  // VOKAR_APP_SNAPSHOTS names a folder where the pictures are kept for a look.
  if (const char* keep = std::getenv("VOKAR_APP_SNAPSHOTS"); keep && *keep) {
    std::error_code ec;
    // Copy errors land in ec and are ignored, so a missing keep folder never fails the test.
    std::filesystem::copy_file(path, std::string(keep) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  return Read_png(path);
}

Wave_file Read_wave(const std::string& path) {
  Wave_file w;
  std::string bytes;
  try {
    bytes = testlib::Read_file(path);
  } catch (...) {
    return w;
  }
  // Fields are read at the fixed offsets of a 44-byte header; an unreadable or shorter file
  // returns before present is set.
  if (bytes.size() < 44) {
    return w;
  }
  // The top byte is widened to uint32 before the shift by 24, since a byte promoted to int and
  // shifted into its sign bit would overflow.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
  };
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  w.present = true;
  w.file_size = bytes.size();
  w.riff = bytes.substr(0, 4);
  w.riff_size = u32(4);
  w.wave = bytes.substr(8, 4);
  w.fmt = bytes.substr(12, 4);
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.bits = u16(34);
  w.data = bytes.substr(36, 4);
  w.data_size = u32(40);
  return w;
}

bool Region_differs(const Image& a, const Image& b, const Object_box& box) {
  // Covers columns box.x up to but not including box.x + width, and rows likewise.
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (a.At(x, y) != b.At(x, y)) {
        return true;
      }
    }
  }
  return false;
}

bool State_word_differs(const Image& a, const Image& b) {
  const Object_box& counter = Box(common_types::COMPTEUR_ID);
  // A fixed area of the counter object's content, columns 4 to 79 and rows 2 to 28, mapped to
  // image coordinates by Content_x and Content_y.
  for (int y = 2; y < 29; ++y) {
    for (int x = 4; x < 80; ++x) {
      if (a.At(counter.Content_x(x), counter.Content_y(y)) !=
          b.At(counter.Content_x(x), counter.Content_y(y))) {
        return true;
      }
    }
  }
  return false;
}

bool Click_object(Program& program, common_types::Object_id id) {
  const Object_box& box = Program_layout()[id];
  program.Click(box.Centre_x(), box.Centre_y());
  // The result says whether the program acknowledged the Sync sent after the click.
  return program.Sync();
}

}  // namespace app
