// The file microphone on a driven program clock (the headless backend with
// VOKAR_TEST_CLOCK=1): it delivers exactly the samples of the time advanced,
// in order, and nothing while the clock stands still, however long real time
// goes by. A program of its own: the clock, once driven, stays so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/melody.h"
#include "platform/mm_timer/time_source.h"
#include "platform/wave_in/wave_in.h"
#include "platform/window/window.h"
#include "testlib/temp_dir.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr size_t BUFFER_SAMPLES = 4410;  // 100 ms

std::vector<std::vector<int16_t>> received;

intptr_t Probe_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == messages::MM_WIM_DATA) {
    auto* h = reinterpret_cast<wave_in::Header*>(q);
    const auto* s = reinterpret_cast<const int16_t*>(h->data);
    received.emplace_back(s, s + h->bytes_recorded / 2);
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

void Handle_turn() {
  window::Pump_until_idle();
}

TEST(Driven_capture, the_file_microphone_delivers_the_time_advanced_and_nothing_else) {
  testlib::Temp_dir folder(false);
  std::vector<int16_t> ramp(RATE);  // one second, every sample distinct
  for (size_t i = 0; i < ramp.size(); ++i) {
    ramp[i] = static_cast<int16_t>(i % 30000);
  }
  const std::string file = folder.File("ramp.wav");
  ASSERT_TRUE(melody::Write_wav(file, ramp, RATE));
  setenv("VOKAR_MIC_FILE", file.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("VOKAR_TEST_CLOCK", "1", 1);
  std::string error;
  ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
  ASSERT_TRUE(time_source::Is_driven());
  window::Register_class("DrivenProbe", Probe_proc);
  window::Window* probe = window::Create_window("DrivenProbe", "", 0, 0, 0, 0, 0, nullptr);

  wave_in::Format format;
  format.samples_per_sec = RATE;
  format.avg_bytes_per_sec = 2 * RATE;
  wave_in::Handle h = 0;
  ASSERT_EQ(wave_in::Open(&h, wave_in::Get_num_devs() - 1, format, probe),
            wave_in::MMSYSERR_NOERROR);
  std::vector<int16_t> data[2] = {std::vector<int16_t>(BUFFER_SAMPLES),
                                  std::vector<int16_t>(BUFFER_SAMPLES)};
  wave_in::Header headers[2];
  for (int i = 0; i < 2; ++i) {
    headers[i].data = reinterpret_cast<char*>(data[i].data());
    headers[i].buffer_length = BUFFER_SAMPLES * 2;
    ASSERT_EQ(wave_in::Prepare_header(h, &headers[i]), wave_in::MMSYSERR_NOERROR);
    ASSERT_EQ(wave_in::Add_buffer(h, &headers[i]), wave_in::MMSYSERR_NOERROR);
  }
  ASSERT_EQ(wave_in::Start(h), wave_in::MMSYSERR_NOERROR);

  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  window::Pump_until_idle();
  EXPECT_TRUE(received.empty()) << "real time does not make it sing";

  // 250 ms: two full buffers, in the file's order; the last 50 ms find no
  // queued buffer and are dropped, to the sample.
  time_source::Advance(250, Handle_turn);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], std::vector<int16_t>(ramp.begin(), ramp.begin() + BUFFER_SAMPLES));
  EXPECT_EQ(received[1],
            std::vector<int16_t>(ramp.begin() + BUFFER_SAMPLES, ramp.begin() + 2 * BUFFER_SAMPLES));
  EXPECT_EQ(wave_in::Dropped_samples(h), RATE / 20u);

  // A buffer given back is filled from where the clock stands, once 100 ms more
  // have gone by on it, not before.
  ASSERT_EQ(wave_in::Add_buffer(h, &headers[0]), wave_in::MMSYSERR_NOERROR);
  time_source::Advance(99, Handle_turn);
  EXPECT_EQ(received.size(), 2u);
  time_source::Advance(1, Handle_turn);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[2], std::vector<int16_t>(ramp.begin() + 5 * RATE / 20,
                                              ramp.begin() + 5 * RATE / 20 + BUFFER_SAMPLES));

  EXPECT_EQ(wave_in::Reset(h), wave_in::MMSYSERR_NOERROR);
  window::Pump_until_idle();
  EXPECT_EQ(wave_in::Close(h), wave_in::MMSYSERR_NOERROR);
  time_source::Advance(100, Handle_turn);  // the closed device is no longer waited for
  window::Shutdown();
}

}  // namespace
