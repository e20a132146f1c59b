// Capture through the file microphone: the wave-input device layer, the data
// window's handling of each buffer, the 11-buffer capture of win_audio, the
// mixer's volume control and the configuration check.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "audio/process_pkg.h"
#include "audio/wavefile_pkg.h"
#include "audio/win_audio.h"
#include "core/common_types.h"
#include "core/utils_pkg.h"
#include "history/data_pkg.h"
#include "melody.h"
#include "pipeline_support.h"
#include "platform/midi_out/midi_out.h"
#include "platform/mixer/mixer.h"
#include "platform/wave_in/wave_in.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "support/log.h"
#include "testlib/temp_dir.h"

namespace {

using pipeline_support::Pump_until;

namespace fs = std::filesystem;
using common_types::Settings;

constexpr int32_t RATE = 22050;

// The file the microphone plays: a recognisable ramp, so delivered samples can be
// matched with their place in the file.
int16_t Ramp(size_t i) {
  return static_cast<int16_t>(static_cast<int32_t>(i * 37 % 30001) - 15000);
}

class Capture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_dir_ = new testlib::Temp_dir(false);
    folder_ = folder_dir_->Path();
    std::vector<int16_t> ramp(static_cast<size_t>(RATE) * 3);
    for (size_t i = 0; i < ramp.size(); ++i) {
      ramp[i] = Ramp(i);
    }
    ASSERT_TRUE(melody::Write_wav((folder_ / "ramp.wav").string(), ramp, RATE));
    ramp.resize(1500);  // shorter than two buffers: plays in a loop
    ASSERT_TRUE(melody::Write_wav((folder_ / "short.wav").string(), ramp, RATE));
    ASSERT_TRUE(melody::Write_wav((folder_ / "tone.wav").string(),
                                  melody::Tone(RATE, 2.0, 440, 8000), RATE));
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
  static void TearDownTestSuite() {
    delete folder_dir_;
    folder_dir_ = nullptr;
  }

  void SetUp() override {
    Use_file("ramp.wav");
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    headless::Clear_journal();
    win_audio::Install_error_texts();
    mixer::Use_software_gain_only(true);
    mixer::Set_layout_for_tests(mixer::Layout::NORMAL);
  }
  void TearDown() override {
    win_audio::Stop_lecture();
    win_audio::Close_mixer();
    wavefile_pkg::Termine_sauvegarde();
    window::Pump_until_idle();
    window::Shutdown();
    wave_in::Set_software_gain(File_device(), 65535);
  }

  static void Use_file(const char* name) { setenv("VOKAR_MIC_FILE", (folder_ / name).c_str(), 1); }
  // The file microphone comes after SDL's capture devices.
  static uint32_t File_device() { return wave_in::Get_num_devs() - 1; }

  static wave_in::Format Format_at(uint32_t fs) {
    wave_in::Format f;
    f.samples_per_sec = fs;
    f.avg_bytes_per_sec = 2 * fs;
    return f;
  }

  // The microphone's files, for the whole suite. Deleted by hand, never by an
  // exit handler: a forked child that exits must not remove the parent's files.
  static inline testlib::Temp_dir* folder_dir_ = nullptr;
  static inline fs::path folder_;
};

// A window that keeps what wave input posts to it.
struct Received {
  wave_in::Handle handle;
  wave_in::Header* header;
  std::vector<int16_t> samples;
};
std::vector<Received> received;
std::vector<wave_in::Handle> lost;  // devices reported gone, in order

intptr_t Probe_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == wave_in::MM_WIM_LOST) {
    lost.push_back(static_cast<wave_in::Handle>(p));
    return 0;
  }
  if (msg == messages::MM_WIM_DATA) {
    // Buffers given back by a closed device may be gone already.
    if (!wave_in::Is_open(static_cast<wave_in::Handle>(p))) {
      return 0;
    }
    auto* h = reinterpret_cast<wave_in::Header*>(q);
    const auto* s = reinterpret_cast<const int16_t*>(h->data);
    received.push_back(
        {static_cast<wave_in::Handle>(p), h, std::vector<int16_t>(s, s + h->bytes_recorded / 2)});
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

window::Window* Probe_window() {
  if (!window::Is_class_registered("CaptureProbe")) {
    window::Register_class("CaptureProbe", Probe_proc);
  }
  return window::Create_window("CaptureProbe", "", 0, 0, 0, 0, 0, nullptr);
}

TEST_F(Capture, FileMicrophoneIsListedWithItsCapabilities) {
  ASSERT_GE(wave_in::Get_num_devs(), 1u);
  wave_in::Caps caps;
  ASSERT_EQ(wave_in::Get_dev_caps(File_device(), &caps), 0u);
  EXPECT_STREQ(caps.product_name, "File microphone");
  EXPECT_EQ(caps.formats &
                (wave_in::WAVE_FORMAT_1M16 | wave_in::WAVE_FORMAT_2M16 | wave_in::WAVE_FORMAT_4M16),
            wave_in::WAVE_FORMAT_1M16 | wave_in::WAVE_FORMAT_2M16 | wave_in::WAVE_FORMAT_4M16);
  EXPECT_EQ(wave_in::Get_dev_caps(wave_in::Get_num_devs(), &caps), wave_in::MMSYSERR_BADDEVICEID);
}

TEST_F(Capture, QueuedBuffersAreFilledInOrderAtTheRealTimeRate) {
  received.clear();
  window::Window* probe = Probe_window();
  wave_in::Handle h = 0;
  ASSERT_EQ(wave_in::Open(&h, File_device(), Format_at(RATE), probe), 0u);
  std::vector<std::vector<int16_t>> areas(4, std::vector<int16_t>(2048));
  std::vector<wave_in::Header> headers(4);
  for (size_t i = 0; i < headers.size(); ++i) {
    headers[i].data = reinterpret_cast<char*>(areas[i].data());
    headers[i].buffer_length = 2048;  // bytes
    ASSERT_EQ(wave_in::Prepare_header(h, &headers[i]), 0u);
    ASSERT_EQ(wave_in::Add_buffer(h, &headers[i]), 0u);
  }
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(wave_in::Start(h), 0u);
  // Each received buffer goes back to the queue, as the data window does.
  size_t handled = 0;
  ASSERT_TRUE(Pump_until([&] {
    for (; handled < received.size(); ++handled) {
      wave_in::Add_buffer(h, received[handled].header);
    }
    return received.size() >= 8;
  }));
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Paced like a device: eight buffers of 1024 samples take 8 x 46 ms at least.
  EXPECT_GE(elapsed, 7 * 1024.0 / RATE);
  for (size_t b = 0; b < 8; ++b) {
    ASSERT_EQ(received[b].handle, h);
    ASSERT_EQ(received[b].samples.size(), 1024u) << b;
    EXPECT_EQ(received[b].header, &headers[b % 4]);
    for (size_t i = 0; i < 1024; ++i) {
      ASSERT_EQ(received[b].samples[i], Ramp(b * 1024 + i)) << b << " " << i;
    }
  }
  ASSERT_EQ(wave_in::Reset(h), 0u);
  for (auto& header : headers) {
    EXPECT_EQ(wave_in::Unprepare_header(h, &header), 0u);
  }
  EXPECT_EQ(wave_in::Close(h), 0u);
  EXPECT_FALSE(wave_in::Is_open(h));
}

TEST_F(Capture, FileMicrophoneLoops) {
  Use_file("short.wav");
  received.clear();
  window::Window* probe = Probe_window();
  wave_in::Handle h = 0;
  ASSERT_EQ(wave_in::Open(&h, File_device(), Format_at(RATE), probe), 0u);
  std::vector<std::vector<int16_t>> areas(3, std::vector<int16_t>(1024));
  std::vector<wave_in::Header> headers(3);
  for (size_t i = 0; i < headers.size(); ++i) {
    headers[i].data = reinterpret_cast<char*>(areas[i].data());
    headers[i].buffer_length = 2048;
    ASSERT_EQ(wave_in::Prepare_header(h, &headers[i]), 0u);
    ASSERT_EQ(wave_in::Add_buffer(h, &headers[i]), 0u);
  }
  ASSERT_EQ(wave_in::Start(h), 0u);
  ASSERT_TRUE(Pump_until([] { return received.size() >= 3; }));
  for (size_t b = 0; b < 3; ++b) {
    for (size_t i = 0; i < 1024; ++i) {
      ASSERT_EQ(received[b].samples[i], Ramp((b * 1024 + i) % 1500)) << b << " " << i;
    }
  }
  wave_in::Reset(h);
  for (auto& header : headers) {
    wave_in::Unprepare_header(h, &header);
  }
  EXPECT_EQ(wave_in::Close(h), 0u);
  Use_file("ramp.wav");
}

// The file microphone's file taken away stands for a microphone pulled out:
// what it captured reaches the window first (the buffer being filled too,
// with its true length), then one MM_WIM_LOST, then nothing; it opens again
// only once the file is back.
TEST_F(Capture, AMicrophoneThatGoesAwayIsReportedOnceAfterWhatItCaptured) {
  const fs::path file = folder_ / "going.wav";
  fs::copy_file(folder_ / "ramp.wav", file, fs::copy_options::overwrite_existing);
  setenv("VOKAR_MIC_FILE", file.c_str(), 1);
  received.clear();
  lost.clear();
  window::Window* probe = Probe_window();
  wave_in::Handle h = 0;
  ASSERT_EQ(wave_in::Open(&h, File_device(), Format_at(RATE), probe), 0u);
  // Long buffers (about 0.19 s each): the loss finds one partly filled.
  std::vector<std::vector<int16_t>> areas(3, std::vector<int16_t>(4096));
  std::vector<wave_in::Header> headers(areas.size());
  for (size_t i = 0; i < areas.size(); ++i) {
    headers[i].data = reinterpret_cast<char*>(areas[i].data());
    headers[i].buffer_length = 8192;
    ASSERT_EQ(wave_in::Prepare_header(h, &headers[i]), 0u);
    ASSERT_EQ(wave_in::Add_buffer(h, &headers[i]), 0u);
  }
  ASSERT_EQ(wave_in::Start(h), 0u);
  ASSERT_TRUE(Pump_until([] { return !received.empty(); }));
  usleep(60000);  // into the next buffer
  fs::remove(file);
  const auto removed = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump_until([] { return !lost.empty(); }));
  const auto reported_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - removed)
                               .count();
  EXPECT_LT(reported_ms, 1000);
  EXPECT_EQ(lost, std::vector<wave_in::Handle>{h});
  ASSERT_GE(received.size(), 2u);
  EXPECT_LT(received.back().samples.size(), 4096u) << "the buffer being filled, as far as it got";
  EXPECT_GT(received.back().samples.size(), 0u);
  // Every delivered sample is the file's, in order: nothing made up.
  size_t at = 0;
  for (const Received& r : received) {
    for (int16_t sample : r.samples) {
      ASSERT_EQ(sample, Ramp(at % (static_cast<size_t>(RATE) * 3))) << "sample " << at;
      ++at;
    }
  }
  const size_t buffers = received.size();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  Pump_until([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(received.size(), buffers) << "nothing after the loss";
  EXPECT_EQ(lost.size(), 1u) << "said once";

  ASSERT_EQ(wave_in::Reset(h), 0u);
  for (wave_in::Header& header : headers) {
    ASSERT_EQ(wave_in::Unprepare_header(h, &header), 0u);
  }
  ASSERT_EQ(wave_in::Close(h), 0u);
  wave_in::Handle again = 0;
  EXPECT_NE(wave_in::Open(&again, File_device(), Format_at(RATE), probe), 0u) << "still away";
  fs::copy_file(folder_ / "ramp.wav", file);
  ASSERT_EQ(wave_in::Open(&again, File_device(), Format_at(RATE), probe), 0u) << "back";
  EXPECT_EQ(wave_in::Close(again), 0u);
  window::Pump_until_idle();
}

TEST_F(Capture, SamplesWithNoQueuedBufferAreDropped) {
  window::Window* probe = Probe_window();
  wave_in::Handle h = 0;
  ASSERT_EQ(wave_in::Open(&h, File_device(), Format_at(11025), probe), 0u);
  ASSERT_EQ(wave_in::Start(h), 0u);
  ASSERT_TRUE(Pump_until([&] { return wave_in::Dropped_samples(h) > 0; }));
  EXPECT_EQ(wave_in::Close(h), 0u);
}

// A program that ends while capturing (the fatal path releases nothing) ends
// cleanly: the device threads are stopped at exit.
TEST_F(Capture, ExitWhileCapturingEndsCleanly) {
  const uint32_t device = File_device();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    wave_in::Handle h = 0;
    // Like the program's buffers, these outlive the exit handlers.
    static auto* area = new std::vector<int16_t>(1024);
    static auto* header = new wave_in::Header;
    header->data = reinterpret_cast<char*>(area->data());
    header->buffer_length = 2048;
    if (wave_in::Open(&h, device, Format_at(RATE), nullptr) != 0 ||
        wave_in::Prepare_header(h, header) != 0 || wave_in::Add_buffer(h, header) != 0 ||
        wave_in::Start(h) != 0) {
      _exit(3);
    }
    usleep(100000);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Capture, SoftwareGainChangesTheDeliveredSamples) {
  received.clear();
  window::Window* probe = Probe_window();
  wave_in::Set_software_gain(File_device(), 32768);
  wave_in::Handle h = 0;
  ASSERT_EQ(wave_in::Open(&h, File_device(), Format_at(RATE), probe), 0u);
  std::vector<int16_t> area(2048);
  wave_in::Header header;
  header.data = reinterpret_cast<char*>(area.data());
  header.buffer_length = 2048;
  ASSERT_EQ(wave_in::Prepare_header(h, &header), 0u);
  ASSERT_EQ(wave_in::Add_buffer(h, &header), 0u);
  ASSERT_EQ(wave_in::Start(h), 0u);
  ASSERT_TRUE(Pump_until([&] { return !received.empty(); }));
  for (size_t i = 0; i < 1024; ++i) {
    ASSERT_EQ(received[0].samples[i], std::lround(Ramp(i) * (32768 / 65535.0))) << i;
  }
  wave_in::Reset(h);
  wave_in::Unprepare_header(h, &header);
  EXPECT_EQ(wave_in::Close(h), 0u);
}

TEST_F(Capture, ResultCodesAndTheirTexts) {
  window::Window* probe = Probe_window();
  wave_in::Handle h = 0;
  EXPECT_EQ(wave_in::Open(&h, File_device(), Format_at(48000), probe), wave_in::WAVERR_BADFORMAT);
  EXPECT_EQ(wave_in::Open(&h, File_device() + 1, Format_at(RATE), probe),
            wave_in::MMSYSERR_BADDEVICEID);
  ASSERT_EQ(wave_in::Open(&h, File_device(), Format_at(RATE), probe), 0u);
  wave_in::Handle second = 0;
  EXPECT_EQ(wave_in::Open(&second, File_device(), Format_at(RATE), probe),
            wave_in::MMSYSERR_ALLOCATED);
  std::vector<int16_t> area(512);
  wave_in::Header header;
  header.data = reinterpret_cast<char*>(area.data());
  header.buffer_length = 1024;
  EXPECT_EQ(wave_in::Add_buffer(h, &header), wave_in::WAVERR_UNPREPARED);
  ASSERT_EQ(wave_in::Prepare_header(h, &header), 0u);
  ASSERT_EQ(wave_in::Add_buffer(h, &header), 0u);
  EXPECT_EQ(wave_in::Add_buffer(h, &header), wave_in::WAVERR_STILLPLAYING);
  EXPECT_EQ(wave_in::Unprepare_header(h, &header), wave_in::WAVERR_STILLPLAYING);
  EXPECT_EQ(wave_in::Close(h), wave_in::WAVERR_STILLPLAYING);
  ASSERT_EQ(wave_in::Reset(h), 0u);
  EXPECT_TRUE(header.flags & wave_in::WHDR_DONE);
  EXPECT_EQ(wave_in::Unprepare_header(h, &header), 0u);
  EXPECT_EQ(wave_in::Close(h), 0u);
  EXPECT_EQ(wave_in::Start(h), wave_in::MMSYSERR_INVALHANDLE);
  EXPECT_EQ(wave_in::Add_buffer(h, &header), wave_in::MMSYSERR_INVALHANDLE);

  std::set<std::string> texts;
  for (uint32_t code : {1u, 2u, 4u, 5u, 6u, 7u, 10u, 11u, 32u, 33u, 34u, 999u}) {
    const std::string text = wave_in::Error_text(code);
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 128u);
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 12u);
  // Check_mm_result shows the wave-input text.
  EXPECT_THROW(
      utils_pkg::Check_mm_result(wave_in::WAVERR_BADFORMAT, "Win_Audio.Start_lecture: waveInOpen"),
      common_types::Fatal_error);
  ASSERT_FALSE(headless::Journal().empty());
  EXPECT_EQ(headless::Journal().back().text, wave_in::Error_text(wave_in::WAVERR_BADFORMAT));
}

// ---- The data window ----

std::vector<process_pkg::Buffer_result> shown;
void Record_show(int16_t level, float frequency, int32_t note, int32_t octave, int32_t band) {
  shown.push_back({level, frequency, note, octave, band, 0});
}

// Takes every posted message off the queue; the volume the main window's fader
// was told last (WM_MICROPHONE_VOLUME), or -1.
int32_t Fader_told() {
  int32_t volume = -1;
  window::Message m;
  while (window::Peek_message(m)) {
    if (m.msg == common_types::WM_MICROPHONE_VOLUME && m.window == utils_pkg::Main_window()) {
      volume = static_cast<int32_t>(m.p);
    }
  }
  return volume;
}

// Settings for the file microphone (the last device) at RATE, and a data window
// whose results are recorded in `shown`.
void Use_file_microphone_and_data_window() {
  Settings.Sampling_frequency = RATE;
  Settings.Buffer_size = 2048;
  Settings.Wave_in_device = wave_in::Get_num_devs() - 1;
  Settings.Automatic_volume = false;
  if (!window::Is_class_registered("VokarData")) {
    process_pkg::Create_Data_Class();
  }
  process_pkg::Create_Data_Win(nullptr);
  process_pkg::Set_show_result(Record_show);
  process_pkg::Unfreeze_capture();
}

class Data_window : public Capture {
 protected:
  void SetUp() override {
    Capture::SetUp();
    Use_file_microphone_and_data_window();
    pipeline_support::Start_analysis(RATE);
    shown.clear();
    ASSERT_EQ(wave_in::Open(&device_, File_device(), Format_at(RATE), process_pkg::Data_window()),
              0u);
    header_.data = reinterpret_cast<char*>(area_.data());
    header_.buffer_length = 2048;
    ASSERT_EQ(wave_in::Prepare_header(device_, &header_), 0u);
  }
  void TearDown() override {
    wave_in::Reset(device_);
    wave_in::Unprepare_header(device_, &header_);
    wave_in::Close(device_);
    process_pkg::Set_show_result(nullptr);
    Capture::TearDown();
  }

  // Hands the data window a completed buffer, as the device would.
  void Deliver(const std::vector<int16_t>& samples) {
    std::copy(samples.begin(), samples.end(), area_.begin());
    header_.bytes_recorded = static_cast<uint32_t>(samples.size() * 2);
    header_.flags = (header_.flags & ~wave_in::WHDR_INQUEUE) | wave_in::WHDR_DONE;
    // The device gave the header back: take it off the device's queue first.
    window::Send_message(process_pkg::Data_window(), messages::MM_WIM_DATA, device_,
                         reinterpret_cast<intptr_t>(&header_));
  }
  bool Requeued() const { return header_.flags & wave_in::WHDR_INQUEUE; }
  // Empties the device's queue; the header comes back as a posted empty buffer,
  // which is dropped here.
  void Take_back() {
    wave_in::Reset(device_);
    window::Message m;
    while (window::Peek_message(m)) {
    }
  }

  wave_in::Handle device_ = 0;
  std::vector<int16_t> area_ = std::vector<int16_t>(1024);
  wave_in::Header header_;
};

TEST_F(Data_window, FirstBufferAfterAStartAndFrozenBuffersAreOnlyRequeued) {
  const std::vector<int16_t> tone = melody::Tone(RATE, 0.5, 440, 8000);
  const std::vector<int16_t> piece(tone.begin(), tone.begin() + 1024);
  ASSERT_TRUE(wavefile_pkg::Start_recording((folder_ / "take").string()));
  struct Step {
    bool first_pending, frozen;
    bool analysed;
  };
  const Step steps[] = {{true, false, false}, {false, false, true}, {false, true, false},
                        {false, true, false}, {false, false, true}, {true, true, false}};
  for (const Step& step : steps) {
    if (step.first_pending) {
      process_pkg::Set_first_buffer_pending();
    }
    step.frozen ? process_pkg::Freeze_capture() : process_pkg::Unfreeze_capture();
    const size_t shown_before = shown.size();
    const int32_t points_before = data_pkg::Sung_count();
    const int32_t time_before = process_pkg::Analysis_time();
    const int64_t bytes_before = wavefile_pkg::Bytes_written();
    Deliver(piece);
    EXPECT_TRUE(Requeued());
    EXPECT_EQ(shown.size() - shown_before, step.analysed ? 1u : 0u);
    EXPECT_EQ(wavefile_pkg::Bytes_written() - bytes_before, step.analysed ? 2048 : 0);
    if (step.analysed) {
      EXPECT_GT(data_pkg::Sung_count(), points_before);
    } else {
      EXPECT_EQ(data_pkg::Sung_count(), points_before);
      EXPECT_EQ(process_pkg::Analysis_time(), time_before);
    }
    Take_back();
  }
}

TEST_F(Data_window, EmptyBufferShowsLevelZeroAndIsRequeued) {
  Deliver({});
  EXPECT_TRUE(Requeued());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].level, 0);
  EXPECT_EQ(data_pkg::Sung_count(), 0);
}

TEST_F(Data_window, ClippingLowersTheVolumeByATenthOncePerBuffer) {
  utils_pkg::Set_main_window(Probe_window());
  win_audio::Open_Mixer();
  win_audio::Set_Micro_Volume(50000);
  std::vector<int16_t> loud = melody::Tone(RATE, 0.1, 440, 40000);
  loud.resize(1024);
  struct Step {
    bool automatic;
    std::vector<int16_t> samples;
    int32_t volume;
  };
  const Step steps[] = {{false, loud, 50000},
                        {true, loud, 45000},
                        {true, loud, 40500},
                        {true, melody::Tone(RATE, 0.05, 440, 30000), 40500}};
  for (const Step& step : steps) {
    Settings.Automatic_volume = step.automatic;
    std::vector<int16_t> samples = step.samples;
    samples.resize(1024);
    Deliver(samples);
    EXPECT_EQ(win_audio::Get_Micro_Volume(), step.volume);
    if (const int32_t told = Fader_told(); told >= 0) {
      shown.back().windows = told;  // what the fader is set to
    }
    Take_back();
  }
  utils_pkg::Set_main_window(nullptr);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[1].windows, 45000);  // the fader follows
  EXPECT_EQ(shown[2].windows, 40500);
}

TEST_F(Data_window, BufferOfAClosedCaptureIsIgnored) {
  std::vector<int16_t> samples(1024, 5000);
  std::copy(samples.begin(), samples.end(), area_.begin());
  header_.bytes_recorded = 2048;
  window::Send_message(process_pkg::Data_window(), messages::MM_WIM_DATA, device_ + 1000,
                       reinterpret_cast<intptr_t>(&header_));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(Requeued());
}

// ---- win_audio ----

class Lecture : public Capture {
 protected:
  void SetUp() override {
    Capture::SetUp();
    Use_file_microphone_and_data_window();
  }
  void TearDown() override {
    process_pkg::Set_show_result(nullptr);
    Capture::TearDown();
    Use_file("ramp.wav");
  }
};

TEST_F(Lecture, StartLectureDeliversHalfBuffersToTheDataWindow) {
  Use_file("tone.wav");
  for (int start = 0; start < 2; ++start) {  // a restart reuses the headers
    shown.clear();
    pipeline_support::Start_analysis(RATE);
    process_pkg::Set_first_buffer_pending();
    win_audio::Start_lecture();
    ASSERT_TRUE(win_audio::Is_capturing());
    for (int32_t i = 1; i <= win_audio::BUFFER_COUNT; ++i) {
      EXPECT_EQ(win_audio::Buffer_header(i).buffer_length, 2048u);
      EXPECT_EQ(win_audio::Buffer_header(i).user, static_cast<uintptr_t>(i));
    }
    ASSERT_TRUE(Pump_until([] { return shown.size() >= 12; }));
    // The first buffer was skipped: twelve shown buffers carry 12 x 1024 samples
    // of analysis after the first 1024.
    EXPECT_GE(data_pkg::Sung_count(), 12 * 1024 / 165 - 8);
    EXPECT_EQ(shown.back().note, 9);
    EXPECT_EQ(shown.back().octave, 3);
    EXPECT_NEAR(shown.back().level, 8000, 10);
  }
  const wave_in::Handle old = win_audio::Device();
  win_audio::Stop_lecture();
  EXPECT_FALSE(win_audio::Is_capturing());
  EXPECT_FALSE(wave_in::Is_open(old));
  // Buffers given back by the stop are recognised as stale.
  const size_t count = shown.size();
  window::Pump_until_idle();
  EXPECT_EQ(shown.size(), count);
  win_audio::Stop_lecture();  // a second stop does nothing
}

TEST_F(Lecture, DataClassRegisteredTwiceIsAFatalInitialisationError) {
  try {
    process_pkg::Create_Data_Class();
    FAIL() << "no error";
  } catch (const common_types::Fatal_error& e) {
    EXPECT_EQ(e.Message(), "utils_pkg:116");
  }
  const auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, "Error during software initialization");
  EXPECT_EQ(journal[0].text.rfind("Error creating object Id=NULL_ID", 0), 0u);
  EXPECT_NE(journal[0].text.find("Process_pkg.Create_Data_Class: RegisterClass"),
            std::string::npos);
}

TEST_F(Lecture, StartLectureFailureIsFatalAndEndsTheLoop) {
  Settings.Sampling_frequency = 48000;  // refused by the device
  win_audio::Start_lecture();
  EXPECT_FALSE(win_audio::Is_capturing());
  const auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].text, wave_in::Error_text(wave_in::WAVERR_BADFORMAT));
  EXPECT_EQ(journal[1].text, "Fatal error ! Please read the file 'log.txt'.");
  window::Message m;
  bool quit = false;
  while (window::Peek_message(m)) {
    quit = quit || m.msg == messages::WM_QUIT;
  }
  EXPECT_TRUE(quit || !window::Pump_until_idle());
}

// Capture that opens again by itself must never take the fatal path: a
// refusal is an answer with its reason, no box, nothing left open.
TEST_F(Lecture, TryStartLectureRefusesWithItsReasonAndNoBox) {
  Settings.Sampling_frequency = 48000;  // refused by the device
  std::string reason;
  EXPECT_FALSE(win_audio::Try_start_lecture(&reason));
  EXPECT_EQ(reason, "Win_Audio.Start_lecture: waveInOpen: " +
                        wave_in::Error_text(wave_in::WAVERR_BADFORMAT));
  EXPECT_FALSE(win_audio::Is_capturing());
  EXPECT_TRUE(headless::Journal().empty());
  window::Message m;
  while (window::Peek_message(m)) {
    EXPECT_NE(m.msg, messages::WM_QUIT) << "the program goes on";
  }

  Settings.Sampling_frequency = RATE;
  ASSERT_TRUE(win_audio::Try_start_lecture(&reason)) << reason;
  EXPECT_TRUE(win_audio::Is_capturing());
}

TEST_F(Capture, MicrophonesAreFoundByTheirExactName) {
  struct Case {
    const char* name;
    int32_t number;
  };
  for (const Case& c :
       {Case{"File microphone", static_cast<int32_t>(File_device())}, Case{"file microphone", -1},
        Case{"File microphone (2)", -1}, Case{"", -1}}) {
    EXPECT_EQ(win_audio::Find_microphone(c.name), c.number) << c.name;
  }
}

// A chosen microphone that is not there is no refusal: capture waits for it.
TEST_F(Capture, AnAbsentMicrophoneIsNotProbed) {
  Settings.Sampling_frequency = RATE;
  struct Case {
    const char* name;
    uint32_t number;
    bool opens;
  };
  Use_file("missing.wav");  // listed, but it cannot be read
  for (const Case& c : {Case{"File microphone", File_device(), false},
                        Case{"A microphone unplugged", File_device(), true},
                        Case{"", File_device(), true}, Case{"File microphone", 99, true}}) {
    Settings.Wave_in_device = c.number;
    Settings.Wave_in_device_name = c.name;
    std::string reason;
    EXPECT_EQ(win_audio::Microphone_opens(&reason), c.opens) << c.name << " " << c.number;
  }
  Use_file("ramp.wav");
}

TEST_F(Capture, MixerLayouts) {
  Settings.Wave_in_device = File_device();
  struct Case {
    mixer::Layout layout;
    bool has_control;
  };
  for (Case c : {Case{mixer::Layout::NORMAL, true}, Case{mixer::Layout::WAVEIN_ONLY, true},
                 Case{mixer::Layout::NO_CONTROLS, false}}) {
    mixer::Set_layout_for_tests(c.layout);
    win_audio::Open_Mixer();
    EXPECT_EQ(win_audio::No_volume_control(), !c.has_control);
    win_audio::Set_Micro_Volume(30000);
    EXPECT_EQ(win_audio::Get_Micro_Volume(), c.has_control ? 30000 : 0);
    EXPECT_EQ(wave_in::Software_gain(File_device()), c.has_control ? 30000u : 65535u);
    win_audio::Close_mixer();
    wave_in::Set_software_gain(File_device(), 65535);
  }
  EXPECT_TRUE(headless::Journal().empty());  // no error shown anywhere
}

// A mixer that cannot open (its capture device is gone) ends nothing and shows
// no box: the log names the call with the mixer's own text (it used to be the
// audio input's), the fader does nothing, and opening again is harmless.
TEST_F(Capture, AMixerFailureIsLoggedWithTheMixersOwnTextAndIsNotFatal) {
  Settings.Wave_in_device = File_device() + 5;  // no mixer behind it
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  logfile::Reset_for_tests();
  logfile::Open_log();
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_NO_THROW(win_audio::Open_Mixer());
    EXPECT_TRUE(win_audio::No_volume_control());
    win_audio::Set_Micro_Volume(1000);
    EXPECT_EQ(win_audio::Get_Micro_Volume(), 0);
  }
  win_audio::Close_mixer();
  logfile::Close_log();
  logfile::Reset_for_tests();
  fs::current_path(previous);
  EXPECT_TRUE(headless::Journal().empty());
  std::ifstream file(folder_ / "log.txt");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Win_Audio.Open_Mixer: mixerOpen"), std::string::npos) << text;
  EXPECT_NE(text.find("There is no mixer for this audio input device."), std::string::npos);
  EXPECT_EQ(wave_in::Software_gain(File_device()), 65535u);
}

// The file microphone is no source of a sound server (and without a server
// there is none at all): its volume is the software gain.
TEST_F(Capture, FileMicrophoneMixerUsesTheSoftwareGain) {
  mixer::Use_software_gain_only(false);
  mixer::Handle h = 0;
  ASSERT_EQ(mixer::Open(&h, File_device(), nullptr), 0u);
  EXPECT_EQ(mixer::Backend_of(h), mixer::Backend::SOFTWARE_GAIN);
  uint32_t control = 0;
  mixer::Line line;
  ASSERT_EQ(mixer::Get_line_info(h, mixer::Component::SRC_MICROPHONE, &line), 0u);
  ASSERT_EQ(mixer::Get_volume_control(h, line.line_id, &control), 0u);
  ASSERT_EQ(mixer::Set_control_value(h, control, 1000), 0u);
  EXPECT_EQ(wave_in::Software_gain(File_device()), 1000u);
  EXPECT_EQ(mixer::Close(h), 0u);
  EXPECT_EQ(mixer::Close(h), mixer::MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mixer::Open(&h, File_device() + 1, nullptr), mixer::MMSYSERR_BADDEVICEID);
}

TEST_F(Capture, CheckConfigComparesNamesExactly) {
  Settings.Wave_in_device = File_device();
  Settings.Midi_out_device = 1000;  // no such MIDI device
  Settings.No_midi_device = true;
  struct Case {
    std::string name;
    bool expected;
    size_t boxes;
  };
  for (const Case& c : {Case{"file microphone", false, 0}, Case{"File microphone ", false, 0},
                        Case{"File microphone", true, 1}}) {
    headless::Clear_journal();
    Settings.Wave_in_device_name = c.name;
    EXPECT_EQ(win_audio::Check_config(), c.expected) << c.name;
    ASSERT_EQ(headless::Journal().size(), c.boxes);
  }
  EXPECT_EQ(headless::Journal()[0].caption, "Error in the MIDI device");
  EXPECT_EQ(headless::Journal()[0].text, "No MIDI device could be found on this computer");
  EXPECT_TRUE(Settings.No_midi_device);

  midi_out::Caps midi;
  if (midi_out::Get_num_devs() > 0 && midi_out::Get_dev_caps(0, &midi) == 0) {
    Settings.Midi_out_device = 0;
    Settings.Midi_out_device_name = midi.name;
    EXPECT_TRUE(win_audio::Check_config());
    EXPECT_FALSE(Settings.No_midi_device);
    Settings.Midi_out_device_name = midi.name + "x";
    EXPECT_FALSE(win_audio::Check_config());
  }
  // A stored microphone number with no device behind it: ask again.
  Settings.Wave_in_device = File_device() + 5;
  headless::Clear_journal();
  EXPECT_FALSE(win_audio::Check_config());
  EXPECT_TRUE(headless::Journal().empty());
}

// A stored rate the analysis has no filters for was taken as valid, and the
// start went on towards the fatal path (erb_filters:333): it is an invalid
// configuration, checked before any device.
TEST_F(Capture, CheckConfigRefusesARateWithoutFilters) {
  Settings.Wave_in_device = File_device();
  Settings.Wave_in_device_name = "File microphone";
  Settings.Midi_out_device = 1000;
  const int32_t kept = Settings.Sampling_frequency;
  for (int32_t rate : {48000, 8000, 0, -44100, 44101}) {
    headless::Clear_journal();
    Settings.Sampling_frequency = rate;
    EXPECT_FALSE(win_audio::Check_config()) << rate;
    EXPECT_TRUE(headless::Journal().empty()) << rate;
  }
  for (int32_t rate : {44100, 22050, 11025}) {
    Settings.Sampling_frequency = rate;
    EXPECT_TRUE(win_audio::Check_config()) << rate;
  }
  Settings.Sampling_frequency = kept;
}

}  // namespace
