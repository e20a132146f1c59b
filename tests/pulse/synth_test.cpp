// The built-in synthesizer through a real sound server: its notes reach the
// speakers, and after the server is killed and started again its output opens
// again by itself and the notes sound again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// The loudest sample recorded so far in a 16-bit WAVE file that is still
// being written (its header's sizes are not final yet: the samples after the
// 44-byte header are read as they are).
int32_t Peak_so_far(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  file.seekg(44);
  std::vector<int16_t> block(4096);
  int32_t peak = 0;
  while (file.read(reinterpret_cast<char*>(block.data()), 8192) || file.gcount() > 0) {
    const auto n = static_cast<size_t>(file.gcount()) / 2;
    for (size_t i = 0; i < n; ++i) {
      peak = std::max(peak, std::abs(static_cast<int32_t>(block[i])));
    }
  }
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
    if (synth_ != 0) {
      midi_out::Close(synth_);
    }
  }

  // Whether a middle C reaches the speakers within three seconds (a fresh
  // stream to a null sink may take more than one to start flowing).
  bool Note_heard(const std::string& name) {
    const std::string wav = dir_.Path() + "/" + name;
    EXPECT_TRUE(server_.Record_speakers(wav));
    EXPECT_EQ(midi_out::Short_msg(synth_, 0x00643C90), 0u);
    const auto start = Clock::now();
    bool heard = false;
    while (!heard && Ms_since(start) < 3000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      heard = Peak_so_far(wav) > 300;
    }
    std::printf("%s: the note %s after %.0f ms\n", name.c_str(), heard ? "heard" : "not heard",
                Ms_since(start));
    EXPECT_EQ(midi_out::Short_msg(synth_, 0x00003C80), 0u);
    server_.Stop_recording_speakers();
    return heard;
  }

  // Watches the output every 20 ms until it reports change, or the time is out.
  bool Output_reports(midi_out::Output_change change, int32_t ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      const auto call = Clock::now();
      const midi_out::Output_change seen = midi_out::Watch_output(synth_);
      longest_watch_ = std::max(longest_watch_, Ms_since(call));
      if (seen == change) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  Pulse_server server_;
  testlib::Temp_dir dir_;
  midi_out::Handle synth_ = 0;
  double longest_watch_ = 0;  // ms, the longest Watch_output call (UI thread)
};

TEST_F(Synth_on_server, SoundsAgainWhenTheServerComesBack) {
  ASSERT_EQ(midi_out::Open(&synth_, 0), 0u) << midi_out::Last_failure();
  ASSERT_GT(midi_out::Synth_stream_format(synth_).rate, 0) << "no output stream";
  EXPECT_TRUE(Note_heard("before.wav"));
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
  std::printf("longest output watch on the UI thread: %.1f ms\n", longest_watch_);
  EXPECT_TRUE(Note_heard("after.wav"));
}

}  // namespace
