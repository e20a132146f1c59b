// The hidden data window the main window creates for capture: an error while
// one buffer is handled is logged, and the next buffer is handled as usual.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "app_harness.h"
#include "audio/erb_filters.h"
#include "audio/process_pkg.h"
#include "core/common_types.h"
#include "history/data_pkg.h"
#include "history/stat_pkg.h"
#include "platform/wave_in/wave_in.h"
#include "platform/window/window.h"
#include "support/log.h"
#include "testlib/temp_dir.h"

namespace {

constexpr int32_t RATE = 22050;
constexpr size_t SAMPLES = 1024;  // half a buffer at this rate, as capture hands them

// Counts every call to Show, including a call that throws.
int shown = 0;
// Set by a test to make only the next Show throw; Show clears it before throwing.
bool fail_next = false;

// The read-out update: fails once when told to.
void Show(int16_t, float, int32_t, int32_t, int32_t) {
  ++shown;
  if (fail_next) {
    fail_next = false;
    throw std::runtime_error("read-out update failed");
  }
}

// Wires the real capture path to the tone file as microphone, opens the last capture device with
// the data window as its target, and prepares one header over area_ that Deliver refills each
// time.
class Data_window : public ::testing::Test {
 protected:
  void SetUp() override {
    app::Write_melody_wav(folder_.File("tone.wav"), {{440.0, 1.0}}, RATE);
    setenv("VOKAR_MIC_FILE", folder_.File("tone.wav").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    logfile::Reset_for_tests();
    logfile::Open_log();
    auto& settings = common_types::Settings;
    settings.Sampling_frequency = RATE;
    settings.Buffer_size = 2048;
    settings.Automatic_volume = false;
    data_pkg::Init();
    stat_pkg::Reset_for_tests();
    erb_filters::Build_filters();
    process_pkg::Init_analysis();
    process_pkg::Unfreeze_capture();
    process_pkg::Create_Data_Class();
    process_pkg::Create_Data_Win(nullptr);
    process_pkg::Set_show_result(Show);
    shown = 0;
    ASSERT_EQ(
        wave_in::Open(&device_, wave_in::Get_num_devs() - 1, Format(), process_pkg::Data_window()),
        0u);
    header_.data = reinterpret_cast<char*>(area_.data());
    // In bytes: 1024 samples of 2 bytes each give 2048.
    header_.buffer_length = SAMPLES * 2;
    ASSERT_EQ(wave_in::Prepare_header(device_, &header_), 0u);
  }
  void TearDown() override {
    // The device's queue is emptied before the header is unprepared and the device closed.
    wave_in::Reset(device_);
    wave_in::Unprepare_header(device_, &header_);
    wave_in::Close(device_);
    process_pkg::Set_show_result(nullptr);
    logfile::Reset_for_tests();
    window::Shutdown();
  }
  static wave_in::Format Format() {
    wave_in::Format f;
    f.samples_per_sec = RATE;
    // Two bytes per 16-bit mono sample: 2 * 22050 = 44100 bytes a second.
    f.avg_bytes_per_sec = 2 * RATE;
    return f;
  }
  // Hands the data window one filled buffer of a 440 Hz tone, as the device
  // does, then takes it back from the device's queue.
  void Deliver() {
    // sample_ is never reset, so the sine goes on without a jump: the second delivery starts at
    // sample 1024.
    for (size_t i = 0; i < SAMPLES; ++i, ++sample_) {
      area_[i] =
          static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440 * sample_ / RATE)));
    }
    header_.bytes_recorded = SAMPLES * 2;
    // Clears the queued flag and sets done, as a device marks a filled buffer, so that a queued
    // flag seen afterwards was set by the data window.
    header_.flags = (header_.flags & ~wave_in::WHDR_INQUEUE) | wave_in::WHDR_DONE;
    window::Send_message(process_pkg::Data_window(), messages::MM_WIM_DATA, device_,
                         reinterpret_cast<intptr_t>(&header_));
    // Read before Reset, which takes the buffer back from the queue.
    requeued_ = header_.flags & wave_in::WHDR_INQUEUE;
    wave_in::Reset(device_);
    // Posted messages are dropped, not dispatched, so none is left over for the next delivery.
    window::Message m;
    while (window::Peek_message(m)) {
    }
  }

  testlib::Temp_dir folder_;
  wave_in::Handle device_ = 0;
  std::vector<int16_t> area_ = std::vector<int16_t>(SAMPLES);
  wave_in::Header header_;
  size_t sample_ = 0;
  bool requeued_ = false;
};

TEST_F(Data_window, an_error_in_one_buffer_is_logged_and_capture_goes_on) {
  // The first delivery's Show throws; the data window must survive it and still requeue the
  // buffer.
  fail_next = true;
  Deliver();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(requeued_) << "the failing buffer went back to the device";
  // Counts taken after the failing buffer, so any growth comes from the three buffers that follow.
  const int32_t points = data_pkg::Sung_count();
  const int32_t time = process_pkg::Analysis_time();
  for (int i = 0; i < 3; ++i) {
    Deliver();
    EXPECT_TRUE(requeued_);
  }
  EXPECT_EQ(shown, 4);
  EXPECT_GT(data_pkg::Sung_count(), points);
  EXPECT_GT(process_pkg::Analysis_time(), time);
  logfile::Close_log();
  const std::string log = testlib::Read_file("log.txt");
  size_t count = 0;
  // Counts each occurrence: the single failure must be logged exactly once.
  for (size_t at = log.find("read-out update failed"); at != std::string::npos;
       at = log.find("read-out update failed", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << log;
}

}  // namespace
