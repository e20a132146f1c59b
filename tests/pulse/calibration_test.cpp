// Latency calibration through a real sound server and the built-in synthesizer:
// `vokar --calibrate` plays its notes into the speakers, a loopback module with
// a fixed latency brings the speakers' sound back into the microphone, and the
// program's own analysis hears it. Two loopback latencies must give results
// that differ by the difference of the settings, each steady over repeated
// runs, with the microphone at unity gain and 20 dB down (a real acoustic path
// is quieter still than a digital loopback). With nothing coming back, or the
// sound server gone at any moment of the run, the run says why, fails and
// stores nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "app_layout.h"
#include "platform/midi_out/midi_out.h"
#include "testlib/child_process.h"
#include "testlib/pulse_server.h"
#include "testlib/temp_dir.h"

namespace {

using testlib::Pulse_server;
using Clock = std::chrono::steady_clock;

// A run that has not ended by then is stopped (and counted as a hang).
constexpr auto RUN_LIMIT = std::chrono::seconds(40);

// The server's volume for a linear gain: its volumes are cubic in the factor.
uint32_t Volume_of_gain(double gain) {
  return static_cast<uint32_t>(std::lround(std::cbrt(gain) * 65536));
}

// Whether text appeared in the file within timeout.
bool Wait_for_text(const std::string& path, const std::string& text,
                   std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    if (testlib::Read_file(path).find(text) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct Calibration {
  int status = -1;
  std::string out, err, settings, log;
  int latency = 0, spread = 0, heard = 0, sent = 0;
  bool parsed = false;
};

class Calibration_on_server : public ::testing::Test {
 protected:
  void SetUp() override {
    if (midi_out::Find_soundfont().empty()) {
      GTEST_SKIP() << "no General MIDI SoundFont installed";
    }
    std::string reason;
    if (!server_.Start(&reason)) {
      GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    midi_out::Caps caps;
    ASSERT_EQ(midi_out::Get_dev_caps(0, &caps), 0u);
    synth_ = caps.name;
  }
  void TearDown() override {
    if (!loopback_.empty()) {
      server_.Pactl({"unload-module", loopback_});
    }
  }

  // The speakers' monitor fed back into the microphone, latency_msec fixed,
  // the microphone at the given linear gain (1 = unity: the synthesizer's
  // level as it plays).
  void Loop_back(int ms, double microphone_gain = 1.0) {
    if (!loopback_.empty()) {
      ASSERT_EQ(server_.Pactl({"unload-module", loopback_}), 0);
    }
    std::string out;
    ASSERT_EQ(server_.Pactl({"load-module", "module-loopback",
                             std::string("source=") + Pulse_server::SPEAKERS + ".monitor",
                             std::string("sink=") + Pulse_server::MIC_FEED,
                             "latency_msec=" + std::to_string(ms), "source_dont_move=true",
                             "sink_dont_move=true"},
                            &out),
              0);
    loopback_ = out.substr(0, out.find_first_of("\r\n"));
    ASSERT_TRUE(server_.Set_source_volume(Pulse_server::MIC, Volume_of_gain(microphone_gain)));
  }

  // Runs `vokar --calibrate` in its own folder with the synthesizer and the
  // server's microphone stored as the chosen devices; during (when given) runs
  // while it does, with the run's folder.
  Calibration Calibrate(const std::string& name,
                        const std::function<void(const std::string&)>& during = {}) {
    const std::string dir = folder_.File(name);
    std::filesystem::create_directories(dir + "/config");
    testlib::Write_file(dir + "/config/settings",
                        std::string("vokar-settings 1\nMicroNum\tint\t0\nMicroStr\tstr\t") +
                            Pulse_server::MIC_DESCRIPTION + "\nMidiNum\tint\t0\nMidiStr\tstr\t" +
                            synth_ + "\nFreq\tint\t44100\n");
    std::map<std::string, std::string> env = testlib::Current_environment();
    for (const auto& [key, value] : server_.Client_env()) {
      env[key] = value;
    }
    env["VOKAR_BACKEND"] = "headless";
    env["VOKAR_CONFIG_DIR"] = dir + "/config";
    env.erase("VOKAR_MIC_FILE");
    env.erase("VOKAR_MIDI_JOURNAL");
    testlib::Env_block envp(env);
    const std::string program = std::string(VOKAR_BINARY_DIR) + "/bin/vokar";
    const std::string out_path = dir + "/stdout.txt", err_path = dir + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) {
        _exit(127);
      }
      const char* argv[] = {program.c_str(), "--calibrate", nullptr};
      execve(program.c_str(), const_cast<char**>(argv), envp.Data());
      _exit(127);
    }
    Calibration c;
    if (pid > 0 && during) {
      during(dir);
    }
    const auto limit = Clock::now() + RUN_LIMIT;
    while (pid > 0 && testlib::Still_running(pid, &c.status)) {
      if (Clock::now() > limit) {
        kill(pid, SIGKILL);
        ADD_FAILURE() << name << ": still running after " << RUN_LIMIT.count() << " s";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    c.out = testlib::Read_file(out_path);
    c.err = testlib::Read_file(err_path);
    c.settings = testlib::Read_file(dir + "/config/settings");
    c.log = testlib::Read_file(dir + "/log.txt");
    c.parsed = std::sscanf(c.out.c_str(), "latency %d ms (spread %d ms, %d of %d notes heard)",
                           &c.latency, &c.spread, &c.heard, &c.sent) == 4;
    std::printf("%s: status %d, %s%s", name.c_str(), c.status, c.out.c_str(), c.err.c_str());
    return c;
  }

  // The whole program on this server with the synthesizer and the server's
  // microphone chosen, started, then Options, "Calibrate latency...", Measure
  // clicked (the measurement starts at once).
  std::unique_ptr<app::Program> Measure_in_the_program() {
    std::map<std::string, std::string> env = server_.Client_env();
    env["VOKAR_MIC_FILE"] = "";
    env["VOKAR_MIDI_JOURNAL"] = "";
    auto program = std::make_unique<app::Program>(env);
    program->Write_debug("init\n");
    testlib::Write_file(program->Config_dir() + "/settings",
                        std::string("vokar-settings 1\nMicroNum\tint\t0\nMicroStr\tstr\t") +
                            Pulse_server::MIC_DESCRIPTION + "\nMidiNum\tint\t0\nMidiStr\tstr\t" +
                            synth_ + "\nFreq\tint\t44100\n");
    program->Start();
    EXPECT_TRUE(program->Sync());
    EXPECT_GE(app::Ms_until_logged(*program, "Start_appli: OK", Clock::now()), 0) << program->Log();
    program->Command(Dialog_click(202, 153));  // Options: Calibrate latency...
    program->Command(Dialog_click(40, 50));    // Latency: Measure
    const auto& options = app::Program_layout()[common_types::OPTIONS_ID];
    program->Click(options.Centre_x(), options.Centre_y());
    return program;
  }
  // The control command of a click at a point of a dialog, in dialog units.
  static std::string Dialog_click(int x, int y) {
    const app::Dialog_units u = app::Template_dialog_units();
    return "answer click " + std::to_string(u.X(x)) + " " + std::to_string(u.Y(y));
  }

  Pulse_server server_;
  testlib::Temp_dir folder_;
  std::string synth_;
  std::string loopback_;
};

// The microphone's level: as the loopback delivers it, and 20 dB down.
struct Level {
  const char* name;
  double gain;
};
const Level LEVELS[] = {{"unity", 1.0}, {"minus_20_dB", 0.1}};

class Calibration_at_level : public Calibration_on_server,
                             public ::testing::WithParamInterface<Level> {};

TEST_P(Calibration_at_level, TwoLoopbackLatenciesThroughTheSynthesizer) {
  const Level& level = GetParam();
  struct Setting {
    int loopback_ms;
    std::vector<Calibration> runs;
  };
  Setting settings[] = {{100, {}}, {300, {}}};
  for (Setting& s : settings) {
    Loop_back(s.loopback_ms, level.gain);
    for (int run = 0; run < 2; ++run) {
      Calibration c = Calibrate(std::string(level.name) + "_loop" + std::to_string(s.loopback_ms) +
                                "_" + std::to_string(run));
      ASSERT_EQ(c.status, 0) << c.err << c.log;
      ASSERT_TRUE(c.parsed) << c.out;
      EXPECT_EQ(c.sent, 8);
      EXPECT_GE(c.heard, 6);
      // Stored for the pair, as measured.
      EXPECT_NE(c.settings.find("Latencies\tstr\t" + std::to_string(c.latency) + "\\t" + synth_ +
                                "\\t" + Pulse_server::MIC_DESCRIPTION),
                std::string::npos)
          << c.settings;
      s.runs.push_back(c);
    }
    EXPECT_NEAR(s.runs[0].latency, s.runs[1].latency, 10) << "loopback " << s.loopback_ms;
  }
  const int measured = settings[1].runs[0].latency - settings[0].runs[0].latency;
  std::printf("%s: difference of the results %d ms for a difference of the settings of %d ms\n",
              level.name, measured, settings[1].loopback_ms - settings[0].loopback_ms);
  EXPECT_NEAR(measured, settings[1].loopback_ms - settings[0].loopback_ms, 15);
}

INSTANTIATE_TEST_SUITE_P(Microphone, Calibration_at_level, ::testing::ValuesIn(LEVELS),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Calibration_on_server, NothingComesBack) {
  const Calibration c = Calibrate("silent");
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "No sound came back: turn the speakers up or hold the microphone near them\n");
  EXPECT_EQ(c.settings.find("Latencies"), std::string::npos) << c.settings;
}

// The sound server killed at a moment of the run, counted from when the
// sequence starts (its notes begin 500 ms later, one every 700 ms): before any
// note, after two, amid the sequence, after the last, while listening for late
// echoes. Every time the run ends at once with the loss as its reason, status
// 1, nothing stored.
class Calibration_cut_short : public Calibration_on_server,
                              public ::testing::WithParamInterface<int> {};

TEST_P(Calibration_cut_short, ByTheServerGoneSaysSoAndStoresNothing) {
  const int kill_ms = GetParam();
  Loop_back(100);
  Clock::time_point killed = Clock::now();
  const Calibration c = Calibrate("killed_" + std::to_string(kill_ms), [&](const std::string& dir) {
    ASSERT_TRUE(Wait_for_text(dir + "/log.txt", "Calibrating: ", std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(kill_ms));
    server_.Kill();
    killed = Clock::now();
  });
  const double ended_ms = std::chrono::duration<double, std::milli>(Clock::now() - killed).count();
  std::printf("killed %d ms into the sequence: ended %.0f ms later\n", kill_ms, ended_ms);
  EXPECT_EQ(c.status, 1) << c.log;
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err,
            "Microphone lost: the measurement was cut short, measure again once it is back\n")
      << c.log;
  EXPECT_EQ(c.settings.find("Latencies"), std::string::npos) << c.settings;
}

INSTANTIATE_TEST_SUITE_P(Moments, Calibration_cut_short,
                         ::testing::Values(300, 1700, 2600, 4500, 6300));

// The same inside the running program: Options, "Calibrate latency...",
// Measure, OK. The program's own capture is listened to; the value found is
// the one the command line finds on the same path, and OK keeps and applies it.
TEST_F(Calibration_on_server, MeasuredFromTheOptionsDialogOfTheRunningProgram) {
  Loop_back(200);
  const Calibration command = Calibrate("command");
  ASSERT_EQ(command.status, 0) << command.err << command.log;

  const auto clicked = std::chrono::steady_clock::now();
  const std::unique_ptr<app::Program> started = Measure_in_the_program();
  app::Program& program = *started;
  ASSERT_GE(app::Ms_until_logged(program, "Calibration: ", clicked, 30000), 0) << program.Log();
  // The dialog's answers once the measurement is over.
  program.Command("answer snapshot " + program.Path("latency.png"));
  program.Command(Dialog_click(110, 96));  // Latency: OK
  program.Command("answer key 27");        // Options: Escape
  ASSERT_TRUE(program.Sync()) << program.Log();
  const std::string log = program.Log();
  std::string journal;
  for (const auto& line : program.Journal()) {
    journal += line.kind + " | " + line.caption + " | " + line.text + "\n";
  }
  int latency = 0, spread = 0, heard = 0, sent = 0;
  const size_t at = log.find("ms: latency ");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "ms: latency %d ms (spread %d ms, %d of %d notes heard)",
                        &latency, &spread, &heard, &sent),
            4);
  std::printf(
      "in the program: latency %d ms (spread %d ms, %d of %d notes heard); command: %d ms\n",
      latency, spread, heard, sent, command.latency);
  EXPECT_NEAR(latency, command.latency, 25);
  EXPECT_TRUE(
      app::Log_has_prefix(program, "Latency of the devices: " + std::to_string(latency) + " ms"))
      << log;
  const std::string settings = testlib::Read_file(program.Config_dir() + "/settings");
  EXPECT_NE(settings.find("Latencies\tstr\t" + std::to_string(latency) + "\\t" + synth_),
            std::string::npos)
      << settings;
  EXPECT_TRUE(std::filesystem::exists(program.Path("latency.png")));
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace

namespace {

// The sound server killed while the dialog measures: the measurement ends at
// once with the loss as its reason, the program runs on, nothing is stored.
TEST_F(Calibration_on_server, TheServerGoneWhileTheDialogMeasuresIsSaid) {
  Loop_back(100);
  const auto clicked = Clock::now();
  const std::unique_ptr<app::Program> started = Measure_in_the_program();
  app::Program& program = *started;
  ASSERT_GE(app::Ms_until_logged(program, "Calibrating: ", clicked, 20000), 0) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  const auto killed = Clock::now();
  server_.Kill();
  const double ended_ms = app::Ms_until_logged(program, "Calibration: ", killed, 20000);
  std::printf("killed 1700 ms into the sequence: the dialog's measurement ended %.0f ms later\n",
              ended_ms);
  ASSERT_GE(ended_ms, 0) << program.Log();
  program.Command(Dialog_click(220, 96));  // Latency: Cancel
  program.Command("answer key 27");        // Options: Escape
  ASSERT_TRUE(program.Sync()) << program.Log();
  const std::string log = program.Log();
  EXPECT_NE(log.find("Calibration: capture lost, "), std::string::npos) << log;
  EXPECT_NE(log.find("ms: Microphone lost: the measurement was cut short"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Latency of the devices"), std::string::npos) << log;
  EXPECT_EQ(testlib::Read_file(program.Config_dir() + "/settings").find("Latencies"),
            std::string::npos);
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0) << program.Log();
}

}  // namespace
