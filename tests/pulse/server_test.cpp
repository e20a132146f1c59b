#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testlib/pulse_server.h"
#include "testlib/temp_dir.h"

namespace {

using testlib::Pulse_server;

// Every test gets a server of its own; a machine without PulseAudio skips them.
class Pulse_server_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!server_.Start(&reason)) {
      GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    std::printf("server ready in %.3f s\n", server_.Last_start_seconds());
  }

  std::string Pactl_out(const std::vector<std::string>& args) {
    std::string out;
    EXPECT_EQ(server_.Pactl(args, &out), 0) << "pactl failed";
    return out;
  }
  // The second column of "pactl list short <kind>": the device names.
  std::vector<std::string> Names(const std::string& kind) {
    std::vector<std::string> names;
    std::istringstream lines(Pactl_out({"list", "short", kind}));
    std::string index, name, rest;
    while (std::getline(lines, index, '\t') && std::getline(lines, name, '\t') &&
           std::getline(lines, rest)) {
      names.push_back(name);
    }
    return names;
  }
  std::string Info(const std::string& key) {
    std::istringstream lines(Pactl_out({"info"}));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(key + ": ", 0) == 0) {
        return line.substr(key.size() + 2);
      }
    }
    return {};
  }
  // How many sources carry this description.
  int Sources_described(const std::string& description) {
    std::istringstream lines(Pactl_out({"list", "sources"}));
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
      count += line.find("Description: " + description) != std::string::npos ? 1 : 0;
    }
    return count;
  }
  static bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  testlib::Temp_dir dir_;
  Pulse_server server_;
};

TEST_F(Pulse_server_test, OffersTheSpeakersAndTheMicrophoneAsDefaults) {
  const std::vector<std::string> sinks = Names("sinks");
  EXPECT_TRUE(Has(sinks, Pulse_server::SPEAKERS));
  EXPECT_TRUE(Has(sinks, Pulse_server::MIC_FEED));
  EXPECT_TRUE(Has(Names("sources"), Pulse_server::MIC));
  EXPECT_EQ(Info("Default Sink"), Pulse_server::SPEAKERS);
  EXPECT_EQ(Info("Default Source"), Pulse_server::MIC);
  EXPECT_EQ(Sources_described(Pulse_server::MIC_DESCRIPTION), 1);
  // Clients reach this server only, never the user's own.
  EXPECT_EQ(Info("Server String"), "unix:" + server_.Folder() + "/native");
}

// A server that goes away (killed, or stopped politely) comes back on the same
// socket, so a client configured before keeps reaching it.
class Pulse_server_restart_test : public Pulse_server_test,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(Pulse_server_restart_test, StartsAgainOnTheSameSocket) {
  const bool kill = GetParam();
  const auto env_before = server_.Client_env();
  const pid_t first = server_.Pid();
  kill ? server_.Kill() : server_.Stop();
  EXPECT_FALSE(server_.Running());
  EXPECT_NE(server_.Pactl({"info"}), 0) << "pactl reached a server after it ended";

  std::string reason;
  ASSERT_TRUE(server_.Start(&reason)) << reason;
  EXPECT_TRUE(server_.Running());
  EXPECT_NE(server_.Pid(), first);
  EXPECT_EQ(server_.Client_env(), env_before);
  EXPECT_TRUE(Has(Names("sources"), Pulse_server::MIC));
  EXPECT_EQ(Info("Default Source"), Pulse_server::MIC);
  std::printf("%s, then ready again in %.3f s\n", kill ? "killed" : "stopped",
              server_.Last_start_seconds());
}

INSTANTIATE_TEST_SUITE_P(KillOrStop, Pulse_server_restart_test, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Killed" : "Stopped"; });

// The process state letter of /proc/<pid>/stat: 'T' while stopped.
char Process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end_of_name = line.rfind(')');
  return end_of_name == std::string::npos ? '?' : line.at(end_of_name + 2);
}

TEST_F(Pulse_server_test, PausesAndResumes) {
  server_.Pause();
  EXPECT_EQ(Process_state(server_.Pid()), 'T');
  EXPECT_TRUE(server_.Running());
  server_.Resume();
  EXPECT_NE(Process_state(server_.Pid()), 'T');
  EXPECT_EQ(Info("Default Sink"), Pulse_server::SPEAKERS);
}

// A paused server never answers: pactl is given up instead of hanging the test.
TEST_F(Pulse_server_test, PactlGivesUpOnAPausedServer) {
  server_.Pause();
  std::string out;
  EXPECT_EQ(server_.Pactl({"info"}, &out), 128 + SIGKILL);
  server_.Resume();
  EXPECT_EQ(server_.Pactl({"info"}), 0);
}

TEST_F(Pulse_server_test, StopEndsAPausedServer) {
  server_.Pause();
  server_.Stop();
  EXPECT_FALSE(server_.Running());
  EXPECT_EQ(server_.Pid(), -1);
}

TEST_F(Pulse_server_test, MicrophoneUnpluggedAndPluggedBackKeepsItsNameAndDefault) {
  ASSERT_TRUE(server_.Unload_microphone());
  EXPECT_FALSE(Has(Names("sources"), Pulse_server::MIC));
  EXPECT_NE(Info("Default Source"), Pulse_server::MIC);
  EXPECT_EQ(Sources_described(Pulse_server::MIC_DESCRIPTION), 0);
  EXPECT_FALSE(server_.Unload_microphone()) << "unloaded a microphone that was not there";

  ASSERT_TRUE(server_.Load_microphone());
  EXPECT_TRUE(Has(Names("sources"), Pulse_server::MIC));
  EXPECT_EQ(Info("Default Source"), Pulse_server::MIC);
  EXPECT_EQ(Sources_described(Pulse_server::MIC_DESCRIPTION), 1);
}

TEST_F(Pulse_server_test, TwinMicrophoneHasTheSameDescription) {
  std::string twin;
  ASSERT_TRUE(server_.Add_twin_microphone(&twin));
  EXPECT_EQ(twin, Pulse_server::TWIN_MIC);
  EXPECT_TRUE(Has(Names("sources"), twin));
  EXPECT_TRUE(Has(Names("sinks"), Pulse_server::TWIN_FEED));
  EXPECT_EQ(Sources_described(Pulse_server::MIC_DESCRIPTION), 2);
  EXPECT_EQ(Info("Default Source"), Pulse_server::MIC);
}

TEST_F(Pulse_server_test, SourceVolumeRoundTrips) {
  // Silence, odd values, full and above full scale (PulseAudio allows up to 150 %).
  for (uint32_t volume : {0u, 1u, 12345u, 32768u, 65536u, 98304u}) {
    ASSERT_TRUE(server_.Set_source_volume(Pulse_server::MIC, volume)) << volume;
    uint32_t read = 0;
    ASSERT_TRUE(server_.Source_volume(Pulse_server::MIC, &read)) << volume;
    EXPECT_EQ(read, volume);
  }
  uint32_t read = 0;
  EXPECT_FALSE(server_.Source_volume("no_such_source", &read));
  EXPECT_FALSE(server_.Set_source_volume("no_such_source", 65536));
}

TEST_F(Pulse_server_test, SourceVolumeAveragesItsChannels) {
  ASSERT_EQ(server_.Pactl({"set-source-volume", Pulse_server::MIC, "20000", "40000"}), 0);
  uint32_t read = 0;
  ASSERT_TRUE(server_.Source_volume(Pulse_server::MIC, &read));
  EXPECT_EQ(read, 30000u);
}

struct Recording {
  std::vector<short> left;  // the first channel
  int rate = 0;
};

Recording Read_recording(const std::string& path) {
  Recording r;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    return r;
  }
  std::vector<short> frames(static_cast<size_t>(info.frames * info.channels));
  sf_readf_short(file, frames.data(), info.frames);
  sf_close(file);
  for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(info.channels)) {
    r.left.push_back(frames[i]);
  }
  r.rate = info.samplerate;
  return r;
}

// The tone fed into the microphone reaches the speakers through a loopback, and the
// speakers' recording holds it: looped without gaps, at the right pitch and level.
TEST_F(Pulse_server_test, ToneFedToTheMicrophoneIsHeard) {
  const double frequency = 1000.0;
  const int rate = 44100;
  const std::string tone = dir_.File("tone.wav");
  ASSERT_TRUE(testlib::Write_tone_file(tone, frequency, 0.25, rate, 0.5));
  ASSERT_TRUE(server_.Feed_microphone(tone, true));
  const std::string recording = dir_.File("speakers.wav");
  ASSERT_TRUE(server_.Record_speakers(recording));
  ASSERT_EQ(
      server_.Pactl({"load-module", "module-loopback", std::string("source=") + Pulse_server::MIC,
                     std::string("sink=") + Pulse_server::SPEAKERS, "latency_msec=20"}),
      0);
  // Long enough for three playings of the file: 0.8 s of stereo 16-bit frames. The
  // loopback takes one to two seconds before it passes anything on.
  const long wanted_bytes = 44 + 4L * rate * 8 / 10;
  for (int waited_ms = 0; waited_ms < 10000; waited_ms += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (std::ifstream(recording, std::ios::ate).tellg() > wanted_bytes) {
      break;
    }
  }
  server_.Stop_feeding();
  server_.Stop_recording_speakers();

  const Recording r = Read_recording(recording);
  ASSERT_EQ(r.rate, rate);
  // The tone's span: from the first to the last sample above a quarter of full scale.
  const auto loud = [](short s) { return std::abs(s) > 8192; };
  const auto first = std::find_if(r.left.begin(), r.left.end(), loud);
  const auto last = std::find_if(r.left.rbegin(), r.left.rend(), loud).base();
  ASSERT_LT(first, last) << "the tone never reached the speakers";
  const double seconds = static_cast<double>(last - first) / rate;
  EXPECT_GT(seconds, 0.6) << "the feed did not loop past two playings of the file";
  // Rising zero crossings: their spacing gives the pitch; a spacing much longer than a
  // period is a hole in the signal (a restart of the loop or a starving feed).
  std::vector<double> periods;
  for (auto it = first + 1, previous = first; it < last; ++it) {
    if (*(it - 1) < 0 && *it >= 0) {
      if (previous != first) {
        periods.push_back(static_cast<double>(it - previous));
      }
      previous = it;
    }
  }
  ASSERT_FALSE(periods.empty());
  double in_holes = 0.0;
  for (double p : periods) {
    in_holes += p > 2.0 * rate / frequency ? p : 0.0;
  }
  EXPECT_LT(in_holes / rate, 0.1 * seconds) << "the looped feed has gaps";
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  EXPECT_NEAR(rate / periods[periods.size() / 2], frequency, frequency * 0.03);
  EXPECT_NEAR(*std::max_element(first, last), 0.5 * 32768, 0.05 * 32768);
}

TEST_F(Pulse_server_test, FeedAndRecordRefuseWhatCannotWork) {
  EXPECT_FALSE(server_.Feed_microphone(dir_.File("missing.wav"), false));
  EXPECT_FALSE(server_.Feed_microphone(dir_.File("missing.wav"), true));
  EXPECT_FALSE(server_.Record_speakers(dir_.File("no_such_folder/speakers.wav")));
  // A short file fed once ends by itself; that is no failure.
  const std::string tone = dir_.File("short.wav");
  ASSERT_TRUE(testlib::Write_tone_file(tone, 440.0, 0.05, 44100));
  EXPECT_TRUE(server_.Feed_microphone(tone, false));
}

TEST(Tone_file, HoldsTheRequestedSine) {
  testlib::Temp_dir dir;
  const std::string path = dir.File("tone.wav");
  ASSERT_TRUE(testlib::Write_tone_file(path, 441.0, 0.5, 22050, 0.25));
  const Recording r = Read_recording(path);
  ASSERT_EQ(r.rate, 22050);
  ASSERT_EQ(r.left.size(), 11025u);
  // 441 Hz at 22050 Hz: exactly 50 samples a period, so sample 12.5 would be the peak.
  EXPECT_EQ(r.left[0], 0);
  EXPECT_NEAR(r.left[25], 0, 2);
  EXPECT_NEAR(*std::max_element(r.left.begin(), r.left.end()), 0.25 * 32767, 40);
  EXPECT_FALSE(testlib::Write_tone_file(dir.File("no_such_folder/tone.wav"), 441.0, 0.5, 22050));
}

}  // namespace
