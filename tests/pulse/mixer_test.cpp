// The microphone mixer against a real sound server: the fader drives the
// source's volume and a change made elsewhere comes back as a message; a
// paused server never stalls the caller; a lost server or source hands the
// control to the program's own gain and takes it back when it returns; of two
// sources with one description, the one the capture device names is driven.
#include "platform/mixer/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "app_layout.h"
#include "platform/wave_in/wave_in.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "testlib/pulse_server.h"
#include "testlib/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using testlib::Pulse_server;

double Ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The control's 0..65535 in the server's units (65536 = 100 %), rounded as the
// mixer rounds.
uint32_t Server_units(uint32_t value) {
  return static_cast<uint32_t>((static_cast<uint64_t>(value) * 65536 + 32767) / 65535);
}

int32_t changes = 0;  // MM_MIXM_CONTROL_CHANGE messages received

intptr_t Listener(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == messages::MM_MIXM_CONTROL_CHANGE) {
    ++changes;
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

class Mixer_on_server : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!server_.Start(&reason)) {
      GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    server_.Apply_to_this_process();
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &reason)) << reason;
    window::Register_class("mixer listener", Listener);
    listener_ = window::Create_window("mixer listener", "", 0, 0, 0, 10, 10, nullptr);
    ASSERT_NE(listener_, nullptr);
    changes = 0;
  }
  void TearDown() override {
    if (handle_ != 0) {
      mixer::Close(handle_);
    }
    if (listener_ != nullptr) {
      window::Shutdown();
    }
  }

  // The capture device SDL lists under this name. On a busy machine SDL's
  // first look at the server can miss it (a slow connection, a source still
  // being announced), so the list is read afresh for up to three seconds.
  static int32_t Device_named(const std::string& name) {
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    for (;;) {
      for (uint32_t d = 0; d < wave_in::Get_num_devs(); ++d) {
        wave_in::Caps caps;
        if (wave_in::Get_dev_caps(d, &caps) == 0 && name == caps.product_name) {
          return static_cast<int32_t>(d);
        }
      }
      if (Clock::now() > deadline) {
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      wave_in::Refresh_devices();
    }
  }

  // Opens the device's mixer and waits until the server's source is its
  // control (a busy machine may answer after the open's first look).
  void Open(const std::string& device_name, bool wait_for_server = true) {
    const int32_t device = Device_named(device_name);
    ASSERT_GE(device, 0) << device_name << " is not a capture device";
    device_ = static_cast<uint32_t>(device);
    ASSERT_EQ(mixer::Open(&handle_, device_, listener_), 0u);
    ASSERT_TRUE(
        !wait_for_server ||
        Pump_until([&] { return mixer::Backend_of(handle_) == mixer::Backend::SOUND_SERVER; },
                   2000));
  }

  // Pumps the window's messages until done() or the time is out.
  static bool Pump_until(const std::function<bool()>& done, int32_t ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      window::Message m;
      while (window::Peek_message(m)) {
        window::Dispatch_message(m);
      }
      if (done()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  bool Source_reaches(const std::string& source, uint32_t server_volume, int32_t ms) {
    return Pump_until(
        [&] {
          uint32_t v = 0;
          return server_.Source_volume(source, &v) && v == server_volume;
        },
        ms);
  }

  uint32_t Value() const {
    uint32_t value = 0;
    EXPECT_EQ(mixer::Get_control_value(handle_, 1, &value), 0u);
    return value;
  }

  Pulse_server server_;
  window::Window* listener_ = nullptr;
  mixer::Handle handle_ = 0;
  uint32_t device_ = 0;
};

TEST_F(Mixer_on_server, TheFaderDrivesTheSourceAndOutsideChangesComeBack) {
  Open(Pulse_server::MIC_DESCRIPTION);
  EXPECT_EQ(mixer::Backend_of(handle_), mixer::Backend::SOUND_SERVER);

  ASSERT_EQ(mixer::Set_control_value(handle_, 1, 32768), 0u);
  EXPECT_EQ(Value(), 32768u);  // at once, without a round trip
  EXPECT_TRUE(Source_reaches(Pulse_server::MIC, Server_units(32768), 2000));
  EXPECT_EQ(wave_in::Software_gain(device_), 65535u);  // the server does the work

  // Another mixer program (pactl here) moves the volume: a message follows.
  changes = 0;
  const auto moved = Clock::now();
  ASSERT_TRUE(server_.Set_source_volume(Pulse_server::MIC, 16384));  // 25 %
  ASSERT_TRUE(Pump_until([] { return changes > 0; }, 2000)) << "no change message";
  std::printf("outside change reached the window after %.1f ms\n", Ms_since(moved));
  EXPECT_EQ(Value(), 16384u);  // 16383.75 rounded
}

// Automatic volume lowers the volume by a tenth on each clipped buffer, one
// buffer after the other: each step must start from the previous one, not
// from a value the server has not confirmed yet.
TEST_F(Mixer_on_server, StepsOneAfterTheOtherCompound) {
  Open(Pulse_server::MIC_DESCRIPTION);
  ASSERT_EQ(mixer::Set_control_value(handle_, 1, 60000), 0u);
  uint32_t expected = 60000;
  for (int step = 0; step < 5; ++step) {
    const uint32_t next = static_cast<uint32_t>(Value() * 0.9 + 0.5);
    ASSERT_EQ(mixer::Set_control_value(handle_, 1, next), 0u);
    expected = static_cast<uint32_t>(expected * 0.9 + 0.5);
  }
  EXPECT_EQ(Value(), expected);
  EXPECT_TRUE(Source_reaches(Pulse_server::MIC, Server_units(expected), 2000));
  // Our own changes are no outside change: the value stays where it was set.
  Pump_until([] { return false; }, 200);
  EXPECT_EQ(Value(), expected);
}

// A server stopped with SIGSTOP answers nothing; the UI thread must not wait.
TEST_F(Mixer_on_server, APausedServerNeverStallsTheFader) {
  Open(Pulse_server::MIC_DESCRIPTION);
  server_.Pause();
  double longest = 0;
  for (uint32_t value = 20000; value <= 40000; value += 1000) {
    const auto start = Clock::now();
    ASSERT_EQ(mixer::Set_control_value(handle_, 1, value), 0u);
    EXPECT_EQ(Value(), value);
    longest = std::max(longest, Ms_since(start));
  }
  // Closing and opening again (a restart of the program's audio side).
  auto start = Clock::now();
  mixer::Close(handle_);
  handle_ = 0;
  Open(Pulse_server::MIC_DESCRIPTION, false);
  const double reopen = Ms_since(start);
  std::printf("paused server: longest fader move %.2f ms, close and open %.1f ms\n", longest,
              reopen);
  EXPECT_LT(longest, 200.0);
  EXPECT_LT(reopen, 200.0 + 100.0);  // the open's bounded first look, with a margin
  server_.Resume();
  EXPECT_TRUE(
      Pump_until([&] { return mixer::Backend_of(handle_) == mixer::Backend::SOUND_SERVER; }, 2000));
  ASSERT_EQ(mixer::Set_control_value(handle_, 1, 45000), 0u);
  EXPECT_TRUE(Source_reaches(Pulse_server::MIC, Server_units(45000), 2000));
}

TEST_F(Mixer_on_server, OfTwoSourcesWithOneDescriptionTheNamedOneIsDriven) {
  std::string twin;
  ASSERT_TRUE(server_.Add_twin_microphone(&twin));
  const std::string second = std::string(Pulse_server::MIC_DESCRIPTION) + " (2)";
  Open(second);
  uint32_t first_before = 0;
  ASSERT_TRUE(server_.Source_volume(Pulse_server::MIC, &first_before));
  ASSERT_EQ(mixer::Set_control_value(handle_, 1, 20000), 0u);
  EXPECT_TRUE(Source_reaches(twin, Server_units(20000), 2000));
  uint32_t first_after = 0;
  ASSERT_TRUE(server_.Source_volume(Pulse_server::MIC, &first_after));
  EXPECT_EQ(first_after, first_before);
  const auto events = mixer::Take_events(handle_);
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.front().find(twin), std::string::npos) << events.front();
}

// The server killed and started again, or the source's module unloaded and
// loaded again: meanwhile the program's own gain is the control, from the
// fader's place; afterwards the source is found again by itself.
TEST_F(Mixer_on_server, ALostServerOrSourceGivesTheControlBackWhenItReturns) {
  struct Case {
    const char* what;
    std::function<void(Pulse_server&)> lose;
    std::function<bool(Pulse_server&)> restore;
  };
  const Case cases[] = {
      {"server killed and restarted", [](Pulse_server& s) { s.Kill(); },
       [](Pulse_server& s) {
         std::string reason;
         return s.Start(&reason);
       }},
      {"source unloaded and loaded", [](Pulse_server& s) { s.Unload_microphone(); },
       [](Pulse_server& s) { return s.Load_microphone(); }},
  };
  Open(Pulse_server::MIC_DESCRIPTION);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(mixer::Set_control_value(handle_, 1, 30000), 0u);
    ASSERT_TRUE(Source_reaches(Pulse_server::MIC, Server_units(30000), 2000));
    mixer::Take_events(handle_);

    const auto lost = Clock::now();
    c.lose(server_);
    ASSERT_TRUE(Pump_until(
        [&] { return mixer::Backend_of(handle_) == mixer::Backend::SOFTWARE_GAIN; }, 1000));
    std::printf("%s: own gain in control %.1f ms after the loss\n", c.what, Ms_since(lost));
    EXPECT_EQ(Value(), 30000u);  // the fader keeps its place
    EXPECT_EQ(wave_in::Software_gain(device_), 30000u);
    ASSERT_EQ(mixer::Set_control_value(handle_, 1, 25000), 0u);
    EXPECT_EQ(wave_in::Software_gain(device_), 25000u);

    const auto back = Clock::now();
    ASSERT_TRUE(c.restore(server_));
    ASSERT_TRUE(Pump_until(
        [&] { return mixer::Backend_of(handle_) == mixer::Backend::SOUND_SERVER; }, 2000));
    std::printf("%s: the source is the control again %.1f ms after its return\n", c.what,
                Ms_since(back));
    EXPECT_EQ(wave_in::Software_gain(device_), 65535u);
    ASSERT_EQ(mixer::Set_control_value(handle_, 1, 40000), 0u);
    EXPECT_TRUE(Source_reaches(Pulse_server::MIC, Server_units(40000), 2000));
    const auto events = mixer::Take_events(handle_);
    EXPECT_EQ(events.size(), 2u);  // lost, then found, once each
  }
}

// The whole program on the server: its volume fader and the source's volume
// follow each other, and a paused server never holds the window up.
class Program_mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    layout_ = &app::Program_layout();
    std::string reason;
    if (!server_.Start(&reason)) {
      GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    std::map<std::string, std::string> env = server_.Client_env();
    env["VOKAR_MIC_FILE"] = "";
    program_ = std::make_unique<app::Program>(env);
    testlib::Write_file(program_->Config_dir() + "/settings",
                        std::string("vokar-settings 1\nMicroNum\tint\t0\nMicroStr\tstr\t") +
                            Pulse_server::MIC_DESCRIPTION + "\nMidiNum\tint\t" +
                            std::to_string(app::Journal_midi_device()) +
                            "\nMidiStr\tstr\tMIDI journal\nFreq\tint\t22050\n");
  }

  // Mouse commands, each answered before the next; the longest round trip.
  double Mouse(const std::vector<std::string>& commands) {
    double longest = 0;
    for (const std::string& command : commands) {
      const auto start = Clock::now();
      program_->Command(command);
      EXPECT_TRUE(program_->Sync()) << command;
      longest = std::max(longest, Ms_since(start));
    }
    return longest;
  }
  static std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

  bool Volume_between(uint32_t low, uint32_t high, int32_t ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    uint32_t v = 0;
    while (Clock::now() < end) {
      if (server_.Source_volume(Pulse_server::MIC, &v) && low <= v && v <= high) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("source volume %u, wanted %u..%u\n", v, low, high);
    return false;
  }

  const app::Layout* layout_ = nullptr;
  Pulse_server server_;
  std::unique_ptr<app::Program> program_;
};

TEST_F(Program_mixer, FaderAndSourceFollowEachOtherAndAPausedServerNeverHoldsTheWindow) {
  program_->Start();
  ASSERT_TRUE(program_->Sync());
  const app::Object_box& fader = (*layout_)[common_types::FADER_ID];
  const std::string minimum = At(fader.x + fader.cursor_x, fader.y + fader.cursor_y);
  const std::string middle = At(fader.Centre_x(), fader.Centre_y());

  // Another mixer program turns the microphone right down: the fader follows
  // to its minimum, where a drag can then take its cursor to the middle.
  ASSERT_TRUE(server_.Set_source_volume(Pulse_server::MIC, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(program_->Sync());
  Mouse({"move " + minimum, "down " + minimum, "move " + middle, "up " + middle});
  EXPECT_TRUE(Volume_between(65536 / 4, 65536 * 3 / 4, 2000)) << "the fader drove nothing";

  // The server stops answering; dragging the fader back down still answers
  // at once, and the change arrives once the server runs again.
  server_.Pause();
  const double longest =
      Mouse({"move " + middle, "down " + middle, "move " + minimum, "up " + minimum});
  std::printf("paused server: longest fader command round trip %.1f ms\n", longest);
  EXPECT_LT(longest, 200.0 + 800.0);  // the program's part is under 200 ms; the rest is the pipe
  server_.Resume();
  EXPECT_TRUE(Volume_between(0, 65536 / 50, 2000));

  program_->Command("close");
  EXPECT_EQ(program_->Wait_exit(), 0);
  const std::string log = program_->Log();
  EXPECT_NE(log.find("Mixer: the microphone's volume is the sound server's source vokar_mic"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Fatal"), std::string::npos) << log;
}

}  // namespace
