// Capture through a real sound server, with the whole program: a tone sung into
// the server's microphone comes out of the recording at its pitch; a server
// killed, or the microphone's source unloaded, is said within a second, the
// recording ends there with only what was captured, and capture comes back by
// itself once the server or the source does; with no server and no microphone
// at the start the program runs and a termination request ends it with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "app_layout.h"
#include "testlib/pulse_server.h"
#include "testlib/temp_dir.h"

namespace {

using namespace common_types;
using Clock = std::chrono::steady_clock;
using testlib::Pulse_server;

constexpr double TONE_HZ = 440.0;
// Nothing the server or the analysis delivers comes near this peak by itself:
// a buffer above it holds the tone.
constexpr int TONE_PEAK = 8000;

using app::Wait_ms;

double Ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::vector<int16_t> Samples_of(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<int16_t> samples;
  if (file) {
    samples.resize(static_cast<size_t>(info.frames));
    samples.resize(static_cast<size_t>(sf_read_short(file, samples.data(), info.frames)));
    sf_close(file);
  }
  return samples;
}

// The frequency of a tone from the median distance between its rising zero
// crossings (each placed between its two samples), from the first sample
// above TONE_PEAK on: a moment of silence from a feeder starved by a busy
// machine shifts a few distances, not the result.
double Tone_frequency(const std::vector<int16_t>& samples, int rate) {
  size_t start = 0;
  while (start < samples.size() && std::abs(samples[start]) < TONE_PEAK) {
    ++start;
  }
  std::vector<double> periods;
  double previous = -1;
  for (size_t i = start + 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = static_cast<double>(i - 1) +
                        static_cast<double>(-samples[i - 1]) / (samples[i] - samples[i - 1]);
      if (previous >= 0) {
        periods.push_back(at - previous);
      }
      previous = at;
    }
  }
  if (periods.empty()) {
    return 0;
  }
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return rate / periods[periods.size() / 2];
}

void Expect_sizes_consistent(const app::Wave_file& w, int rate) {
  ASSERT_TRUE(w.present);
  EXPECT_EQ(w.riff, "RIFF");
  EXPECT_EQ(w.data, "data");
  EXPECT_EQ(w.rate, static_cast<uint32_t>(rate));
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.data_size, w.file_size - 44);
  EXPECT_EQ(w.riff_size, w.data_size + 36);
}

// From the device's return: capture and mixer reopened, then the first
// analysed buffer. The aim is a second from the return to the first buffer
// (about 250 ms here on an idle machine); the bounds leave room for a machine
// busy with other tests, and still catch a device list read only every second
// or a source that holds its first samples back for a block.
void Expect_back(const app::Program& program, Clock::time_point back, const char* how) {
  const double reopened_ms = Ms_until_logged(program, "Capture: the microphone is back", back);
  const double analysed_ms =
      Ms_until_logged(program, "Traite_data: first buffer analysed since capture resumed", back);
  std::printf("%s -> capture reopened: %.0f ms, first analysed buffer: %.0f ms\n", how, reopened_ms,
              analysed_ms);
  ASSERT_GE(reopened_ms, 0) << how << program.Log();
  EXPECT_LT(reopened_ms, 1000) << how;
  ASSERT_GE(analysed_ms, 0) << how << program.Log();
  EXPECT_LT(analysed_ms, 1500) << how;
}

class Capture_on_server : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!server_.Start(&reason)) {
      GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    ASSERT_TRUE(testlib::Write_tone_file(tone_, TONE_HZ, 10.0, 44100));
  }

  // The program on this server, with the server's microphone stored as the
  // chosen one (or none) and the journal MIDI device; no file microphone.
  // any_driver: SDL left to choose its driver (without a server it settles
  // on another one), instead of being held to the sound server's.
  // synthesizer: the built-in synthesizer plays on the server, instead of the
  // journal MIDI device.
  std::unique_ptr<app::Program> Program(int rate, bool microphone_stored = true,
                                        bool any_driver = false, bool synthesizer = false) {
    std::map<std::string, std::string> env = server_.Client_env();
    env["VOKAR_MIC_FILE"] = "";
    if (any_driver) {
      env["SDL_AUDIODRIVER"] = "";
    }
    auto program = std::make_unique<app::Program>(env);
    program->Write_debug("init\n");
    if (microphone_stored) {
      testlib::Write_file(program->Config_dir() + "/settings",
                          std::string("vokar-settings 1\nMicroNum\tint\t0\nMicroStr\tstr\t") +
                              Pulse_server::MIC_DESCRIPTION + "\nMidiNum\tint\t" +
                              (synthesizer ? std::string("0\nMidiStr\tstr\tVokar synthesizer")
                                           : std::to_string(app::Journal_midi_device()) +
                                                 "\nMidiStr\tstr\tMIDI journal") +
                              "\nFreq\tint\t" + std::to_string(rate) + "\n");
    }
    return program;
  }

  // Starts the program and waits until a buffer of the tone has been analysed
  // (the level read-out is not logged: the recording of a short take is read).
  void Start_capturing(app::Program& program) {
    program.Start();
    ASSERT_TRUE(program.Sync());
    ASSERT_GE(Ms_until_logged(program, "Start_appli: OK", Clock::now()), 0) << program.Log();
  }

  void Click(app::Program& program, Object_id id) {
    const app::Object_box& box = app::Program_layout()[id];
    program.Click(box.Centre_x(), box.Centre_y());
    ASSERT_TRUE(program.Sync());
  }

  void Start_recording(app::Program& program, const std::string& take) {
    program.Command("answer " + program.Path(take + ".wav"));
    Click(program, REC_ID);
  }

  // Waits until the open recording holds at least `seconds` of samples at
  // rate (the first samples of a stream come within a block of the source);
  // the time its first samples showed in *first (optional).
  void Wait_for_voice(app::Program& program, const std::string& take, int rate, double seconds,
                      Clock::time_point* first = nullptr) {
    const Clock::time_point t0 = Clock::now();
    bool seen = false;
    while (Ms_since(t0) < 6000) {
      const app::Wave_file w = app::Read_wave(program.Path(take + ".wav"));
      const double recorded = w.file_size > 44 ? (w.file_size - 44) / 2.0 / rate : 0;
      if (recorded > 0 && !seen) {
        seen = true;
        if (first) {
          *first = Clock::now();
        }
      }
      if (recorded >= seconds) {
        return;
      }
      Wait_ms(5);
    }
    FAIL() << "no voice recorded: " << program.Log();
  }

  Pulse_server server_;
  testlib::Temp_dir folder_{false};
  std::string tone_ = folder_.File("tone.wav");
};

TEST_F(Capture_on_server, a_tone_sung_into_the_server_is_recorded_at_its_pitch) {
  ASSERT_TRUE(server_.Feed_microphone(tone_, true));
  auto program = Program(44100);
  Start_capturing(*program);
  Start_recording(*program, "take");
  Wait_for_voice(*program, "take", 44100, 0.5);
  Click(*program, REC_ID);
  const std::vector<int16_t> samples = Samples_of(program->Path("take.wav"));
  const double frequency = Tone_frequency(samples, 44100);
  std::printf("%zu samples recorded, tone at %.2f Hz\n", samples.size(), frequency);
  EXPECT_NEAR(frequency, TONE_HZ, TONE_HZ * 0.005);
  Expect_sizes_consistent(app::Read_wave(program->Path("take.wav")), 44100);
  program->Command("close");
  EXPECT_EQ(program->Wait_exit(), 0);
}

TEST_F(Capture_on_server, a_killed_server_ends_the_recording_honestly_and_capture_comes_back) {
  ASSERT_TRUE(server_.Feed_microphone(tone_, true));
  auto program = Program(22050);
  Start_capturing(*program);
  Start_recording(*program, "take");
  Clock::time_point first_voice;
  Wait_for_voice(*program, "take", 22050, 1.0, &first_voice);

  const Clock::time_point killed = Clock::now();
  server_.Kill();
  // The first buffer showed in the file once it was full: 1024 samples sung
  // before.
  const double sung_s =
      std::chrono::duration<double>(killed - first_voice).count() + 1024.0 / 22050;
  const double notice_ms = Ms_until_logged(*program, "Capture: the microphone went away", killed);
  std::printf("server killed -> notice: %.0f ms\n", notice_ms);
  ASSERT_GE(notice_ms, 0) << program->Log();
  EXPECT_LT(notice_ms, 1000);
  ASSERT_GE(Ms_until_logged(*program, "Capture: recording finished at the loss", killed), 0);

  // Long enough for a capture that makes silence up to have written much of
  // it.
  Wait_ms(700);
  ASSERT_TRUE(program->Sync());
  const app::Wave_file w = app::Read_wave(program->Path("take.wav"));
  Expect_sizes_consistent(w, 22050);
  const std::vector<int16_t> samples = Samples_of(program->Path("take.wav"));
  const double recorded_s = samples.size() / 22050.0;
  std::printf(
      "recording across the kill: %.3f s recorded, %.3f s sung into the server up to the "
      "kill, file read %.3f s after it; data %u bytes, RIFF %u, file %zu\n",
      recorded_s, sung_s, Ms_since(killed) / 1000, w.data_size, w.riff_size, w.file_size);
  // The capture path holds a few tens of milliseconds (buffer fill, the
  // server's fragments), and this process sees the first samples in the file
  // a little late on a busy machine: what was sung last may be missing, and
  // the bound above allows for the late look; made-up silence at SDL's pace
  // for the wait above would break it.
  EXPECT_LE(recorded_s, sung_s + 0.25) << "nothing after the kill";
  EXPECT_GT(recorded_s, sung_s - 0.2) << "what was sung up to the kill";
  ASSERT_GT(samples.size(), 2048u);
  const int16_t tail_peak = *std::max_element(samples.end() - 512, samples.end());
  EXPECT_GT(tail_peak, TONE_PEAK) << "the file ends on the tone, not on padding";

  std::string reason;
  ASSERT_TRUE(server_.Start(&reason)) << reason;
  const Clock::time_point restarted = Clock::now();
  ASSERT_TRUE(server_.Feed_microphone(tone_, true));
  Expect_back(*program, restarted, "server restarted");
  Wait_ms(300);
  ASSERT_TRUE(program->Sync());
  EXPECT_EQ(app::Read_wave(program->Path("take.wav")).file_size, w.file_size)
      << "the finished recording is not continued";

  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait_exit(), 0);
}

TEST_F(Capture_on_server, a_source_unloaded_and_loaded_again_is_followed) {
  ASSERT_TRUE(server_.Feed_microphone(tone_, true));
  auto program = Program(44100);
  Start_capturing(*program);
  Wait_ms(500);

  const Clock::time_point unloaded = Clock::now();
  ASSERT_TRUE(server_.Unload_microphone());
  const double notice_ms = Ms_until_logged(*program, "Capture: the microphone went away", unloaded);
  std::printf("source unloaded -> notice: %.0f ms\n", notice_ms);
  ASSERT_GE(notice_ms, 0) << program->Log();
  EXPECT_LT(notice_ms, 1000);

  Wait_ms(500);
  const Clock::time_point loaded = Clock::now();
  ASSERT_TRUE(server_.Load_microphone());
  Expect_back(*program, loaded, "source loaded again");

  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait_exit(), 0);
  for (const auto& line : program->Journal()) {
    EXPECT_NE(line.kind, "warning") << line.caption << ": " << line.text;
  }
}

// Two microphones of one model: SDL names them "NAME" and "NAME (2)" in the
// order they arrived, so plugging the other one in again, or a new start,
// gives the chosen one's name to the other. The chosen one is known by the
// server's own name for it: capture and the volume fader stay on it when the
// other is plugged in again, and the next start opens it again. Only the
// chosen twin hears the tone; the other is silent.
TEST_F(Capture_on_server, of_two_microphones_of_one_name_the_chosen_one_stays_chosen) {
  std::string twin;
  ASSERT_TRUE(server_.Add_twin_microphone(&twin));
  ASSERT_TRUE(server_.Feed_microphone(tone_, true, Pulse_server::TWIN_FEED));
  const std::string twin_name = std::string(Pulse_server::MIC_DESCRIPTION) + " (2)";
  auto program = Program(44100, false);
  // Chosen in the Options dialog before the stable name was kept: the first
  // capture keeps it.
  testlib::Write_file(program->Config_dir() + "/settings",
                      "vokar-settings 1\nMicroNum\tint\t1\nMicroStr\tstr\t" + twin_name +
                          "\nMidiNum\tint\t" + std::to_string(app::Journal_midi_device()) +
                          "\nMidiStr\tstr\tMIDI journal\nFreq\tint\t44100\n");
  const std::string on_twin =
      std::string("Mixer: the microphone's volume is the sound server's source ") + twin;
  auto hears_the_tone = [&](app::Program& p, const char* take, const char* how) {
    Start_recording(p, take);
    Wait_for_voice(p, take, 44100, 0.5);
    Click(p, REC_ID);
    const std::vector<int16_t> samples = Samples_of(p.Path(std::string(take) + ".wav"));
    const int16_t peak = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
    EXPECT_GT(peak, TONE_PEAK) << how << ": the chosen microphone is heard";
  };
  Start_capturing(*program);
  ASSERT_GE(Ms_until_logged(*program, on_twin, Clock::now()), 0) << program->Log();
  hears_the_tone(*program, "first", "at the start");

  // The other one is pulled out and plugged back in.
  ASSERT_TRUE(server_.Unload_microphone());
  Wait_ms(500);
  ASSERT_TRUE(server_.Load_microphone());
  Wait_ms(1000);
  ASSERT_TRUE(program->Sync());
  hears_the_tone(*program, "replugged", "the other plugged in again");
  EXPECT_FALSE(Log_has_prefix(*program, "Capture: the microphone went away")) << program->Log();
  EXPECT_FALSE(Log_has_prefix(*program, "Mixer: the sound server's source is gone"))
      << "the fader left the chosen microphone: " << program->Log();
  program->Command("close");
  EXPECT_EQ(program->Wait_exit(), 0);

  // Now the server lists the chosen one first, under the bare name; the next
  // start reads the settings the first one stored.
  const std::string stored = testlib::Read_file(program->Config_dir() + "/settings");
  EXPECT_NE(stored.find(twin), std::string::npos) << stored;
  auto next = Program(44100, false);
  testlib::Write_file(next->Config_dir() + "/settings", stored);
  Start_capturing(*next);
  ASSERT_GE(Ms_until_logged(*next, on_twin, Clock::now()), 0) << next->Log();
  hears_the_tone(*next, "next_start", "the next start");
  next->Command("close");
  EXPECT_EQ(next->Wait_exit(), 0);
}

// A server that stalls (stopped) while the program recovers from a loss keeps
// its helper threads waiting, never the window: the control channel is answered
// within the bound throughout, and once the server goes on, capture and the
// synthesizer's output come back by themselves. The program tries to reopen
// both every few hundred milliseconds, so two seconds of stall cover several
// tries; a window that waited for the server would answer only at the resume.
TEST_F(Capture_on_server, a_stalled_server_during_recovery_never_freezes_the_window) {
  constexpr double ANSWER_MS = 200;
  ASSERT_TRUE(server_.Feed_microphone(tone_, true));
  auto program = Program(44100, true, false, true);
  Start_capturing(*program);
  Wait_ms(500);

  const Clock::time_point killed = Clock::now();
  server_.Kill();
  ASSERT_GE(Ms_until_logged(*program, "Capture: the microphone went away", killed), 0)
      << program->Log();
  std::string reason;
  ASSERT_TRUE(server_.Start(&reason)) << reason;
  server_.Pause();
  const Clock::time_point paused = Clock::now();
  double slowest_ms = 0;
  int answers = 0;
  while (Ms_since(paused) < 2500) {
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(program->Sync(5000)) << "the window answers at all";
    slowest_ms = std::max(slowest_ms, Ms_since(asked));
    ++answers;
    Wait_ms(50);
  }
  std::printf("server stopped for %.0f ms: %d answers, the slowest in %.0f ms\n", Ms_since(paused),
              answers, slowest_ms);
  EXPECT_LT(slowest_ms, ANSWER_MS);

  server_.Resume();
  const Clock::time_point resumed = Clock::now();
  ASSERT_TRUE(server_.Feed_microphone(tone_, true));
  Expect_back(*program, resumed, "server resumed");
  EXPECT_GE(Ms_until_logged(*program, "The synthesizer's sound output is open again", resumed), 0)
      << program->Log();

  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait_exit(), 0);
}

// With no server and no microphone at the start: the program runs (no box),
// says so, and a termination request ends it with 0. The server's variables
// point at a socket where no server listens; no file microphone stands in.
void Expect_clean_end(app::Program& program, const char* how) {
  const Clock::time_point asked = Clock::now();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait_exit(), 0) << how;
  std::printf("%s: SIGTERM -> exit 0 in %.0f ms\n", how, Ms_since(asked));
  for (const auto& line : program.Journal()) {
    EXPECT_NE(line.kind, "warning") << how << ": " << line.caption << ": " << line.text;
  }
  EXPECT_TRUE(Log_has_prefix(program, "Stop_appli: OK")) << how;
}

// The stored microphone is waited for, and a server started later brings it:
// capture starts by itself, though SDL had settled on another driver.
TEST_F(Capture_on_server, without_server_the_stored_microphone_is_waited_for_until_it_comes) {
  server_.Stop();
  auto program = Program(44100, true, true);
  program->Start();
  ASSERT_TRUE(program->Sync());
  ASSERT_GE(Ms_until_logged(*program, "Capture: the microphone is not present", Clock::now()), 0)
      << program->Log();
  Wait_ms(300);
  ASSERT_TRUE(program->Sync()) << "the window runs";

  std::string reason;
  ASSERT_TRUE(server_.Start(&reason)) << reason;
  const Clock::time_point started = Clock::now();
  ASSERT_TRUE(server_.Feed_microphone(tone_, true));
  Expect_back(*program, started, "server started late");
  Expect_clean_end(*program, "no server at the start");
}

// No microphone ever chosen: the first start's dialog says none was found and
// takes OK; once a server brings one, the parameters dialog (which lists the
// devices present when it opens) offers it.
TEST_F(Capture_on_server, without_server_a_first_start_runs_and_the_dialog_offers_a_later_one) {
  server_.Stop();
  auto program = Program(44100, false);
  program->Start();
  program->Command("answer key 13");
  ASSERT_TRUE(program->Sync());
  ASSERT_GE(Ms_until_logged(*program, "Capture: no microphone chosen", Clock::now()), 0)
      << program->Log();
  Wait_ms(300);
  ASSERT_TRUE(program->Sync()) << "the window runs";

  std::string reason;
  ASSERT_TRUE(server_.Start(&reason)) << reason;
  program->Command("answer key 13");
  Click(*program, PARAM_ID);
  ASSERT_TRUE(program->Sync());
  const std::string stored = testlib::Read_file(program->Config_dir() + "/settings");
  EXPECT_NE(stored.find(std::string("MicroStr\tstr\t") + Pulse_server::MIC_DESCRIPTION + "\n"),
            std::string::npos)
      << stored;
  Expect_clean_end(*program, "first start without a server");
  const std::string log = program->Log();
  EXPECT_EQ(log.find("Capture: no microphone chosen"), log.rfind("Capture: no microphone chosen"))
      << "capture runs after the dialog: " << log;
}

}  // namespace
