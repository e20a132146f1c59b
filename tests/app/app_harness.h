// Runs the real program as a child process in the headless backend, in a fresh
// working folder with its own settings folder, and talks to it through the
// headless control FIFO and journal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app_layout.h"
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
  // Stores a device configuration in the settings folder, so that the start
  // skips the parameters dialog: the file microphone and the
  // journal MIDI device, at the given rate.
  void Write_device_settings(int rate = 44100);
  // Stores one extra string value in the settings file (after the devices).
  void Add_setting(const std::string& name, const std::string& text);
  std::string Config_dir() const { return folder_.File("config"); }
  const testlib::Temp_dir& Folder() const { return folder_; }

  // Runs the program where no SoundFont can be found (a private mount over the
  // system's SoundFont folder), so that it has no built-in synthesizer. False
  // when this system cannot do that (not allowed to make a mount namespace).
  bool Hide_soundfonts();
  // The program's standard error goes to a file of the folder instead of the
  // test's own, for Stderr() (call before Start).
  void Capture_stderr() { capture_stderr_ = true; }
  std::string Stderr() const;
  // Command-line arguments after the program's name (call before Start).
  void Arguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  // Runs the program on a driven clock (call before Start): its time (timer,
  // file microphone, MIDI journal stamps) stands still until Advance moves it,
  // from 0 ms at the start.
  void Drive_clock() { env_["VOKAR_TEST_CLOCK"] = "1"; }
  void Start();
  // Sends a control command line.
  void Command(const std::string& line);
  // A left click at a point of the main window (the target must be the main
  // window: no dialog open).
  void Click(int x, int y);
  // Sends "sync TOKEN" and waits until the journal shows it. False on timeout
  // or when the program ended.
  bool Sync(int timeout_ms = 20000);
  // Moves the driven clock ms on and waits until the program has handled all
  // that happened up to then. False when it refused (no driven clock, a dialog
  // up) or did not answer.
  bool Advance(int ms);
  // Waits for the program to end; its exit status, or -1 on timeout (then killed).
  int Wait_exit(int timeout_ms = 20000);
  void Signal(int signal);
  bool Running();

  std::vector<Journal_line> Journal() const;
  std::string Log() const;
  std::string Path(const std::string& name) const { return folder_.File(name); }
  // The journal MIDI device's lines: ms since it was opened and the message.
  struct Midi_line {
    int64_t ms = 0;
    uint8_t status = 0, data1 = 0, data2 = 0;
  };
  std::vector<Midi_line> Midi_journal() const;

 private:
  testlib::Temp_dir folder_{false};
  std::map<std::string, std::string> env_;
  pid_t pid_ = -1;
  int fifo_fd_ = -1;
  int sync_count_ = 0;
  int status_ = -1;
  std::string settings_;
  bool hide_soundfonts_ = false;
  bool capture_stderr_ = false;
  std::vector<std::string> arguments_;
};

// A snapshot read back: rows top-down, pixels 0xAARRGGBB.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};
// Takes a snapshot of the main window through the control channel and reads it.
Image Snapshot(Program& program, const std::string& name);
Image Read_png(const std::string& path);
constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}
// Whether any pixel of the object's rectangle differs between two snapshots.
bool Region_differs(const Image& a, const Image& b, const Object_box& box);
// Whether the play-state word ("Stop", "Play", "Pause") differs between two
// snapshots: the counter's rectangle (4, 2)-(80, 29) of its content.
bool State_word_differs(const Image& a, const Image& b);
// A click at the centre of an object of the main window, then a sync. False
// when the program did not answer.
bool Click_object(Program& program, common_types::Object_id id);
// Where an object of the main window stands, from the program's own layout.
const Object_box& Box(common_types::Object_id id);
// Sleeps: for the program's clock, when it runs in real time, to move on.
void Wait_ms(int ms);

// The WAVE header fields of a recording.
struct Wave_file {
  bool present = false;
  size_t file_size = 0;
  std::string riff, wave, fmt, data;
  uint32_t riff_size = 0, data_size = 0, rate = 0;
  uint16_t format = 0, channels = 0, bits = 0;
};
Wave_file Read_wave(const std::string& path);

// A melody for the file microphone: sine tones one after the other, 16-bit mono
// PCM at rate, amplitude 0.5 of full scale.
struct Tone {
  double frequency = 0;  // Hz; 0 = silence
  double seconds = 0;
};
void Write_melody_wav(const std::string& path, const std::vector<Tone>& tones, int rate = 44100);
// The default melody: A4 440 Hz, C5, E5, half a second each.
std::vector<Tone> Default_melody();

// How a test sings a song's melody: each note cents off and moved by octaves,
// everything lead_ms late.
struct Singing {
  double cents = 0;
  int octaves = 0;
  int lead_ms = 0;
};
// The melody of a song (its first candidate track) from song time 0 to until_ms
// as tones: silence between the notes, and 10 s of it after the last.
std::vector<Tone> Melody_of(const std::string& song, int until_ms, const Singing& singing = {});

// The number of the journal MIDI device among the program's MIDI outputs (the
// last one), with VOKAR_MIDI_JOURNAL set as the program will see it.
int Journal_midi_device();
// The number of the file microphone among the capture devices (the last one).
int File_microphone_device();

// The size of one dialog unit in pixels, as the dialog manager computes it for
// the template font: pixels per 4 horizontal and per 8 vertical units.
struct Dialog_units {
  int base_x = 0, base_y = 0;
  int X(int units) const;
  int Y(int units) const;
};
Dialog_units Template_dialog_units();

// The lines of a log without their time stamps (the text after the first TAB of
// stamped lines; other lines as they are).
std::vector<std::string> Log_texts(const std::string& log);
// Whether some line of the program's log (without its stamp) starts with prefix.
bool Log_has_prefix(const Program& program, const std::string& prefix);
// Milliseconds from t0 until a log line starting with prefix shows, polled every
// 5 ms; -1 when it has not after timeout_ms.
double Ms_until_logged(const Program& program, const std::string& prefix,
                       std::chrono::steady_clock::time_point t0, int timeout_ms = 6000);

}  // namespace app
