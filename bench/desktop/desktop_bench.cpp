// The whole program on a private X display (Xvfb and openbox), measured as a
// user runs it: the time from exec to the first frame on the screen, then the
// processor time (% of one core, from /proc/PID/stat) and the peak resident
// memory (VmHWM) over an idle interval and over an interval of playing a song
// through the built-in synthesizer. The environment (SDL_FRAMEBUFFER_ACCELERATION
// among others) goes on to the program. bench/desktop.sh runs it per setting.
//
//   desktop-bench SONG [SECONDS] [LAUNCHES]
//
// Prints one line: "first_frame_ms idle_cpu_percent idle_hwm_kb play_cpu_percent
// play_hwm_kb" (the first frame: the median of LAUNCHES starts). Reports, never
// judges; exits with 1 when the program could not be driven.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop_program.h"
#include "screens.h"

namespace {

using namespace desktop;
using Clock = std::chrono::steady_clock;

constexpr const char* TRACK_TITLE = "Melody track selection";
constexpr Item FIRST_SELECT{152, 15, 70, 16};  // the first track's Select button

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "desktop-bench: %s\n", what.c_str());
  std::exit(1);
}

void Check(const testing::AssertionResult& result) {
  if (!result) {
    Fail(result.message());
  }
}

// utime + stime of a process, in seconds.
double Cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold spaces, from field 3 on.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int number = 3; rest >> field; ++number) {
    if (number == 14) {
      utime = std::stoull(field);
    } else if (number == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long Peak_resident_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return 0;
}

// % of one core over an interval of the given length.
double Cpu_percent(Program& program, int seconds) {
  const double before = Cpu_seconds(program.Pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  return 100 * (Cpu_seconds(program.Pid()) - before) / wall;
}

// Stored devices: the file microphone, the built-in synthesizer; songs are
// looked for in the program's folder.
void Write_settings(Program& program) {
  std::string s = "vokar-settings 1\n";
  s += "MicroNum\tint\t" + std::to_string(app::File_microphone_device()) + "\n";
  s += "MicroStr\tstr\tFile microphone\n";
  s += "MidiNum\tint\t0\nMidiStr\tstr\tVokar synthesizer\n";
  s += "Freq\tint\t44100\n";
  s += "MidiDir\tstr\t" + program.Path("") + "\n";
  testlib::Write_file(program.Settings_file(), s);
}

// Exec to the first look at the main window that shows the program's drawing.
double First_frame_ms(X_session& x) {
  Program program(x);
  Write_settings(program);
  program.Write_debug("init\n");
  const auto start = Clock::now();
  program.Start();
  Check(program.Wait_until(
      [&] {
        auto main = program.Window(MAIN_TITLE);
        return main && Share_of(x.Grab(main->area), [](uint32_t p) { return p != 0; }) > 0.75;
      },
      "first frame"));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  Check(program.Wait_log("Start_appli: OK"));
  program.Signal(SIGTERM);
  program.Wait_exit(nullptr);
  return ms;
}

// Types a name made of lower-case letters, digits, '.' and '-' (no Shift).
void Type(X_session& x, const std::string& text) {
  for (char c : text) {
    x.Key(c == '.' ? "period" : c == '-' ? "minus" : std::string(1, c));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Fail("usage: desktop-bench SONG [SECONDS] [LAUNCHES]");
  }
  const std::string song = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  const int launches = argc > 3 ? std::atoi(argv[3]) : 5;
  std::string why;
  X_session* x = X_session::Get(&why);
  if (!x) {
    Fail("no X server: " + why);
  }

  std::vector<double> frames;
  for (int i = 0; i < launches; ++i) {
    frames.push_back(First_frame_ms(*x));
  }
  std::sort(frames.begin(), frames.end());
  const double median = frames[frames.size() / 2];

  Program program(*x);
  Write_settings(program);
  program.Write_debug("init\n");
  const std::string extension = std::filesystem::path(song).extension().string();
  std::filesystem::copy_file(song, program.Path("song" + extension));
  program.Start();
  Check(program.Wait_log("Start_appli: OK"));
  Screen screen(*x, program);
  Top_window main;
  Check(screen.Main_window(&main));
  const double idle_cpu = Cpu_percent(program, seconds);
  const long idle_hwm = Peak_resident_kb(program.Pid());

  // The song through the file chooser: its name typed, Return for Open.
  screen.Click(main, common_types::LOAD_ID);
  Top_window chooser;
  Check(screen.Dialog(OPEN_SONG_TITLE, file_chooser::OPEN, &chooser));
  screen.Click(chooser, file_chooser::NAME);
  Type(*x, "song" + extension);
  x->Key("Return");
  Check(program.Wait_gone(OPEN_SONG_TITLE));
  // Several tracks could carry the melody: the first one.
  if (Eventually([&] { return program.Window(TRACK_TITLE).has_value(); }, 2000)) {
    Top_window tracks;
    Check(program.Wait_window(TRACK_TITLE, &tracks));
    screen.Click(tracks, FIRST_SELECT);
    Check(program.Wait_gone(TRACK_TITLE));
  }
  // Playing: the counter's time runs (it shows tenths of a second).
  screen.Click(main, common_types::PLAY_ID);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Area counter = On_screen(main, common_types::COMPTEUR_ID);
  const app::Image shown = x->Grab(counter);
  Check(program.Wait_until([&] { return x->Grab(counter).pixels != shown.pixels; },
                           "the counter of a playing song"));
  const double play_cpu = Cpu_percent(program, seconds);
  const long play_hwm = Peak_resident_kb(program.Pid());
  x->Close(main.client);
  program.Wait_exit(nullptr);
  std::printf("%.0f %.1f %ld %.1f %ld\n", median, idle_cpu, idle_hwm, play_cpu, play_hwm);
  return 0;
}
