// The device watch with the file microphone: what it tells the main window by
// message at the start, at a loss and at the return, and its heartbeat.
#include "audio/device_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/process_pkg.h"
#include "audio/win_audio.h"
#include "core/common_types.h"
#include "core/utils_pkg.h"
#include "melody.h"
#include "pipeline_support.h"
#include "platform/mixer/mixer.h"
#include "platform/window/window.h"
#include "support/log.h"
#include "testlib/temp_dir.h"

namespace {

using pipeline_support::Pump_until;

namespace fs = std::filesystem;
using common_types::Settings;
using device_watch::Capture_state;

constexpr int32_t RATE = 22050;

struct Report {
  uint32_t msg;
  uintptr_t p;
  intptr_t q;
};
std::vector<Report> reports;  // what reached the main window, in order

intptr_t Main_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == common_types::WM_CAPTURE_STATE || msg == common_types::WM_CAPTURE_PACE ||
      msg == common_types::WM_MICROPHONE_VOLUME) {
    reports.push_back({msg, p, q});
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

bool Reported(uint32_t msg, Capture_state state) {
  for (const Report& r : reports) {
    if (r.msg == msg && r.p == static_cast<uintptr_t>(state)) {
      return true;
    }
  }
  return false;
}

int Count(uint32_t msg) {
  int count = 0;
  for (const Report& r : reports) {
    count += r.msg == msg;
  }
  return count;
}

class Device_watch : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.Path();
    ASSERT_TRUE(melody::Write_wav((folder_ / "voice.wav").string(),
                                  melody::Tone(RATE, 3.0, 440, 8000), RATE));
    microphone_ = folder_ / "microphone.wav";
    fs::copy_file(folder_ / "voice.wav", microphone_);
    setenv("VOKAR_MIC_FILE", microphone_.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    mixer::Use_software_gain_only(true);
    if (!window::Is_class_registered("Device_watch_main")) {
      window::Register_class("Device_watch_main", Main_proc);
    }
    main_ = window::Create_window("Device_watch_main", "", 0, 0, 0, 10, 10, nullptr);
    utils_pkg::Set_main_window(main_);
    if (!window::Is_class_registered("VokarData")) {
      process_pkg::Create_Data_Class();
    }
    process_pkg::Create_Data_Win(nullptr);
    Settings.Wave_in_device_name = "File microphone";
    Settings.Wave_in_device_id.clear();
    Settings.Automatic_volume = false;
    pipeline_support::Start_analysis(RATE);
    Settings.Buffer_size = common_types::Buffer_size_bytes(RATE);
    logfile::Reset_for_tests();
    logfile::Open_log();
    reports.clear();
  }
  void TearDown() override {
    device_watch::Stop();
    process_pkg::Set_capture_lost(nullptr);
    win_audio::Stop_lecture();
    win_audio::Close_mixer();
    window::Pump_until_idle();
    utils_pkg::Set_main_window(nullptr);
    window::Shutdown();
    logfile::Close_log();
    logfile::Reset_for_tests();
  }

  std::string Log() const {
    std::ifstream file(folder_ / "log.txt");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  testlib::Temp_dir dir_;  // the working directory: the log is written there
  fs::path folder_;
  fs::path microphone_;
  window::Window* main_ = nullptr;
};

// At the start the window learns by message what to show: a notice when
// capture is off or waits, and the fader's volume when it runs.
TEST_F(Device_watch, the_start_tells_the_main_window_what_capture_does) {
  struct Case {
    const char* name;
    Capture_state state;
    const char* line;
  };
  const Case cases[] = {
      {"", Capture_state::OFF, "Capture: no microphone chosen, capture is off"},
      {"Absent microphone", Capture_state::WAITING,
       "Capture: the microphone is not present, waiting for it: \"Absent microphone\""},
      {"File microphone", Capture_state::RUNNING, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    Settings.Wave_in_device_name = c.name;
    device_watch::Start(nullptr);
    window::Pump_until_idle();
    EXPECT_EQ(device_watch::State(), c.state);
    const bool running = c.state == Capture_state::RUNNING;
    EXPECT_EQ(win_audio::Is_capturing(), running);
    EXPECT_EQ(process_pkg::Capture_is_stopped(), !running);
    if (running) {
      EXPECT_EQ(Count(common_types::WM_CAPTURE_STATE), 0) << "nothing to show";
      ASSERT_EQ(Count(common_types::WM_MICROPHONE_VOLUME), 1);
      EXPECT_EQ(reports.back().p, win_audio::Get_Micro_Volume());
    } else {
      EXPECT_TRUE(Reported(common_types::WM_CAPTURE_STATE, c.state));
      EXPECT_EQ(Count(common_types::WM_MICROPHONE_VOLUME), 0);
      EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    }
    device_watch::Stop();
    win_audio::Stop_lecture();
    process_pkg::Capture_resumed();
  }
}

// The file taken away stands for a microphone pulled out: the loss is said by
// message, the time base runs on without capture, and the heartbeat alone
// opens the microphone again once it is back, telling the window so.
TEST_F(Device_watch, a_lost_microphone_is_said_and_reopened_by_the_heartbeat) {
  device_watch::Start(nullptr);
  ASSERT_EQ(device_watch::State(), Capture_state::RUNNING);
  ASSERT_TRUE(Pump_until([] { return process_pkg::Samples_consumed() > 0; }));
  fs::remove(microphone_);
  ASSERT_TRUE(
      Pump_until([] { return Reported(common_types::WM_CAPTURE_STATE, Capture_state::LOST); }));
  EXPECT_EQ(device_watch::State(), Capture_state::LOST);
  EXPECT_FALSE(win_audio::Is_capturing());
  EXPECT_TRUE(process_pkg::Capture_is_stopped());
  EXPECT_NE(Log().find("Capture: the microphone went away: \"File microphone\""),
            std::string::npos);

  const int volumes = Count(common_types::WM_MICROPHONE_VOLUME);
  fs::copy_file(folder_ / "voice.wav", microphone_);
  ASSERT_TRUE(Pump_until([] {
    return Reported(common_types::WM_CAPTURE_STATE, Capture_state::RUNNING);
  })) << Log();
  EXPECT_EQ(device_watch::State(), Capture_state::RUNNING);
  EXPECT_TRUE(win_audio::Is_capturing());
  EXPECT_FALSE(process_pkg::Capture_is_stopped());
  EXPECT_EQ(Count(common_types::WM_MICROPHONE_VOLUME), volumes + 1) << "the fader follows";
  EXPECT_NE(Log().find("Capture: the microphone is back: \"File microphone\""), std::string::npos);
}

// A beat still queued when the audio side stopped opens nothing, even with
// the awaited microphone back.
TEST_F(Device_watch, a_beat_after_stop_opens_nothing) {
  setenv("VOKAR_MIC_FILE", "", 1);  // no file microphone listed
  device_watch::Start(nullptr);
  ASSERT_EQ(device_watch::State(), Capture_state::WAITING);
  device_watch::Stop();
  window::Pump_until_idle();
  setenv("VOKAR_MIC_FILE", microphone_.c_str(), 1);
  reports.clear();
  for (int beat = 0; beat < 4; ++beat) {
    device_watch::Beat();
  }
  window::Pump_until_idle();
  EXPECT_FALSE(win_audio::Is_capturing());
  EXPECT_TRUE(reports.empty());
}

// The heartbeat also watches the synthesizer's output, and Stop ends it.
int beats = 0;
void Count_beat() {
  ++beats;
}

TEST_F(Device_watch, the_heartbeat_runs_the_output_watch_until_stopped) {
  beats = 0;
  device_watch::Start(Count_beat);
  ASSERT_TRUE(Pump_until([] { return beats >= 3; }));
  device_watch::Stop();
  window::Pump_until_idle();
  const int stopped_at = beats;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  Pump_until([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(beats, stopped_at);
}

}  // namespace
