// The built-in synthesizer through a real sound server: its notes reach the
// speakers, and after the server is killed and started again its output opens
// again by itself and the notes sound again.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_out/midi_out.h"
#include "testlib/pulse_server.h"
#include "testlib/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using testlib::Pulse_server;

double Ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The loudest sample of a recorded WAVE file (0 when it cannot be read).
int32_t Peak(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    return 0;
  }
  std::vector<int16_t> block(4096);
  int32_t peak = 0;
  for (sf_count_t n; (n = sf_read_short(file, block.data(), 4096)) > 0;) {
    for (sf_count_t i = 0; i < n; ++i) {
      peak = std::max(peak, std::abs(static_cast<int32_t>(block[static_cast<size_t>(i)])));
    }
  }
  sf_close(file);
  return peak;
}

class Synth_on_server : public ::testing::Test {
 protected:
  void SetUp() override {
    if (midi_out::Find_soundfont().empty()) {
      GTEST_SKIP() << "no General MIDI SoundFont installed";
    }
    std::string reason;
    if (!server_.Start(&reason)) {
      GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    server_.Apply_to_this_process();
    unsetenv("VOKAR_MIDI_JOURNAL");
  }
  void TearDown() override {
    if (synth_ != nullptr) {
      midi_out::Close(synth_);
    }
  }

  // The loudest sample at the speakers while a middle C sounds for two seconds
  // (a fresh stream to a null sink may take more than one to start flowing).
  int32_t Note_peak(const std::string& name) {
    const std::string wav = dir_.Path() + "/" + name;
    EXPECT_TRUE(server_.Record_speakers(wav));
    EXPECT_EQ(midi_out::Short_msg(synth_, 0x00643C90), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(midi_out::Short_msg(synth_, 0x00003C80), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server_.Stop_recording_speakers();
    return Peak(wav);
  }

  // Watches the output every 20 ms until it reports change, or the time is out.
  bool Output_reports(midi_out::Output_change change, int32_t ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (midi_out::Watch_output(synth_) == change) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  Pulse_server server_;
  testlib::Temp_dir dir_;
  midi_out::Handle synth_ = nullptr;
};

TEST_F(Synth_on_server, SoundsAgainWhenTheServerComesBack) {
  ASSERT_EQ(midi_out::Open(&synth_, 0), 0u) << midi_out::Last_failure();
  ASSERT_GT(midi_out::Synth_stream_format(synth_).rate, 0) << "no output stream";
  EXPECT_GT(Note_peak("before.wav"), 300);
  EXPECT_EQ(midi_out::Watch_output(synth_), midi_out::Output_change::NONE);

  const auto killed = Clock::now();
  server_.Kill();
  ASSERT_TRUE(Output_reports(midi_out::Output_change::LOST, 2000));
  std::printf("output lost noticed %.1f ms after the kill\n", Ms_since(killed));
  // Meanwhile the synthesizer still takes messages.
  EXPECT_EQ(midi_out::Short_msg(synth_, 0x00643C90), 0u);

  std::string reason;
  const auto back = Clock::now();
  ASSERT_TRUE(server_.Start(&reason)) << reason;
  ASSERT_TRUE(Output_reports(midi_out::Output_change::RESTORED, 3000));
  std::printf("output open again %.1f ms after the server's restart began\n", Ms_since(back));
  EXPECT_GT(Note_peak("after.wav"), 300);
}

}  // namespace
