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

#include "core/common_types.h"
#include "midi/midi_pkg.h"
#include "platform/midi_out/midi_out.h"
#include "platform/window/window.h"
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

// What the player's output watch posted to its main window, in order.
std::vector<uint32_t> output_reports;
intptr_t Report_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == common_types::WM_MIDI_OUTPUT_LOST || msg == common_types::WM_MIDI_OUTPUT_BACK) {
    output_reports.push_back(msg);
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

// Watches through the player every 20 ms, handling what it posts, until the
// main window was told msg, or the time is out.
bool Window_told(uint32_t msg, int32_t ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    midi_pkg::Watch_output();
    window::Message m;
    while (window::Peek_message(m)) {
      window::Dispatch_message(m);
    }
    if (std::find(output_reports.begin(), output_reports.end(), msg) != output_reports.end()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The player's own watch tells the main window of the loss and of the return
// by message, once each.
TEST_F(Synth_on_server, ThePlayerPostsTheOutputLostAndBackToItsWindow) {
  std::string error;
  ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
  window::Register_class("Synth_reports", Report_proc);
  window::Window* main = window::Create_window("Synth_reports", "", 0, 0, 0, 10, 10, nullptr);
  midi_pkg::Set_main_window(main);
  output_reports.clear();
  common_types::Settings.Midi_out_device = 0;  // the built-in synthesizer
  midi_pkg::Open_midi_device();
  EXPECT_FALSE(Window_told(common_types::WM_MIDI_OUTPUT_LOST, 200)) << "nothing lost yet";

  server_.Kill();
  EXPECT_TRUE(Window_told(common_types::WM_MIDI_OUTPUT_LOST, 2000));
  std::string reason;
  ASSERT_TRUE(server_.Start(&reason)) << reason;
  EXPECT_TRUE(Window_told(common_types::WM_MIDI_OUTPUT_BACK, 3000));
  EXPECT_EQ(output_reports, (std::vector<uint32_t>{common_types::WM_MIDI_OUTPUT_LOST,
                                                   common_types::WM_MIDI_OUTPUT_BACK}));
  midi_pkg::Close_midi_device();
  midi_pkg::Set_main_window(nullptr);
  window::Shutdown();
}

}  // namespace
