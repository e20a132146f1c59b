#include "audio/wavefile_pkg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/common_types.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "support/byte_io.h"
#include "support/log.h"
#include "testlib/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Read_header(const fs::path& path) {
  std::vector<uint8_t> header(44);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(header.data()), 44);
  return header;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

class WavefilePkg : public ::testing::Test {
 protected:
  void SetUp() override {
    common_types::Settings.Sampling_frequency = 22050;
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    headless::Clear_journal();
  }
  void TearDown() override {
    wavefile_pkg::Termine_sauvegarde();
    window::Shutdown();
  }

  // One capture buffer at 22050 Hz: 1024 samples, 2048 bytes.
  static std::vector<int16_t> Buffer(int32_t number) {
    std::vector<int16_t> samples(1024);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(number * 7 + static_cast<int32_t>(i));
    }
    return samples;
  }

  testlib::Temp_dir dir_{false};
  const fs::path folder_ = dir_.Path();
};

TEST_F(WavefilePkg, HeaderBytes) {
  const uint8_t expected[44] = {'R', 'I', 'F',  'F',  0x0C, 0x04, 0,    0,    'W',  'A', 'V',
                                'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,   0,
                                1,   0,   0x22, 0x56, 0,    0,    0x44, 0xAC, 0,    0,   2,
                                0,   16,  0,    'd',  'a',  't',  'a',  0xE8, 0x03, 0,   0};
  const auto header = wavefile_pkg::Wave_header(1000, 22050);
  EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()),
            std::vector<uint8_t>(std::begin(expected), std::end(expected)));
}

TEST_F(WavefilePkg, TenSecondsAt22050AreWholeBuffersWithBothSizes) {
  const fs::path name = folder_ / "ten";
  ASSERT_TRUE(wavefile_pkg::Start_recording(name.string()));
  EXPECT_TRUE(wavefile_pkg::Is_recording());
  // The provisional header: 0 data bytes.
  std::vector<uint8_t> bytes = Read_all(name.string() + ".wav");
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(U32(bytes, 4), 36u);
  EXPECT_EQ(U32(bytes, 40), 0u);

  const int32_t buffers = 10 * 22050 * 2 / 2048;  // 215 whole buffers in 10 s
  for (int32_t b = 0; b < buffers; ++b) {
    const std::vector<int16_t> samples = Buffer(b);
    wavefile_pkg::Save_wave_file(samples.data(), 2048);
  }
  wavefile_pkg::Termine_sauvegarde();
  EXPECT_FALSE(wavefile_pkg::Is_recording());
  bytes = Read_all(name.string() + ".wav");
  const uint32_t data = static_cast<uint32_t>(buffers) * 2048;
  ASSERT_EQ(bytes.size(), 44 + data);
  EXPECT_EQ(U32(bytes, 40), data);
  EXPECT_EQ(U32(bytes, 4), data + 36);
  EXPECT_EQ(U32(bytes, 24), 22050u);
  // The samples follow the header untouched, the last buffer included.
  const std::vector<int16_t> last = Buffer(buffers - 1);
  EXPECT_EQ(std::memcmp(bytes.data() + 44 + data - 2048, last.data(), 2048), 0);
}

TEST_F(WavefilePkg, HeaderIsRewrittenEveryFewSecondsWhileRecording) {
  const fs::path name = folder_ / "periodic";
  ASSERT_TRUE(wavefile_pkg::Start_recording(name.string()));
  const int32_t per_second = 22050 * 2;
  int32_t written = 0;
  for (int32_t b = 0; written < 7 * per_second; ++b) {
    const std::vector<int16_t> samples = Buffer(b);
    wavefile_pkg::Save_wave_file(samples.data(), 2048);
    written += 2048;
    const std::vector<uint8_t> bytes = Read_header(name.string() + ".wav");
    // Writing goes on at the end.
    ASSERT_EQ(fs::file_size(name.string() + ".wav"), 44u + static_cast<uint32_t>(written));
    const uint32_t field = U32(bytes, 40);
    ASSERT_LE(field, static_cast<uint32_t>(written));
    ASSERT_LT(static_cast<uint32_t>(written) - field,
              static_cast<uint32_t>(wavefile_pkg::HEADER_REWRITE_SECONDS * per_second));
    ASSERT_EQ(U32(bytes, 4), field + 36);
  }
}

// The disk sync used to run on the UI thread every 2 s of audio, while capture
// keeps about half a second of buffers: on slow storage samples were dropped.
// A sync that hangs here must hold up neither the recording nor the header.
std::mutex sync_mutex;
std::condition_variable sync_changed;
std::vector<std::thread::id> sync_threads;
bool sync_released = false;

void Slow_flush(byte_io::File* file) {
  std::unique_lock lock(sync_mutex);
  sync_threads.push_back(std::this_thread::get_id());
  sync_changed.notify_all();
  sync_changed.wait_for(lock, std::chrono::seconds(10), [] { return sync_released; });
  lock.unlock();
  byte_io::Flush(file);
}

TEST_F(WavefilePkg, TheDiskSyncNeverHoldsUpTheRecordingThread) {
  sync_threads.clear();
  sync_released = false;
  wavefile_pkg::Set_flush_for_tests(Slow_flush);
  const fs::path name = folder_ / "slow";
  ASSERT_TRUE(wavefile_pkg::Start_recording(name.string()));
  const auto started = std::chrono::steady_clock::now();
  const int32_t buffers = 3 * 22050 * 2 / 2048;  // 3 s: one header rewrite at 2 s
  for (int32_t b = 0; b < buffers; ++b) {
    const std::vector<int16_t> samples = Buffer(b);
    wavefile_pkg::Save_wave_file(samples.data(), 2048);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  {
    std::unique_lock lock(sync_mutex);
    ASSERT_TRUE(sync_changed.wait_for(lock, std::chrono::seconds(10), [] {
      return !sync_threads.empty();
    })) << "no sync asked";
    EXPECT_NE(sync_threads[0], std::this_thread::get_id());
  }
  // While the sync still hangs, the header already tells the 2 s.
  const std::vector<uint8_t> header = Read_header(name.string() + ".wav");
  EXPECT_GE(U32(header, 40), 2u * 22050 * 2);
  EXPECT_EQ(U32(header, 4), U32(header, 40) + 36);
  wavefile_pkg::Termine_sauvegarde();
  {
    std::unique_lock lock(sync_mutex);
    sync_released = true;
    sync_changed.notify_all();
    // The final header is synced too, on the same thread.
    EXPECT_TRUE(sync_changed.wait_for(lock, std::chrono::seconds(10),
                                      [] { return sync_threads.size() >= 2; }));
    for (const auto& id : sync_threads) {
      EXPECT_NE(id, std::this_thread::get_id());
    }
  }
  wavefile_pkg::Set_flush_for_tests(nullptr);
}

// The sample count was a signed 32-bit value: undefined behaviour after about
// 6.8 hours at 44100 Hz. Past 2 GiB the count and the header stay exact.
TEST_F(WavefilePkg, PastTwoGibibytesTheCountAndTheHeaderStayExact) {
  const fs::path name = folder_ / "long";
  ASSERT_TRUE(wavefile_pkg::Start_recording(name.string()));
  const int64_t start = int64_t{INT32_MAX} - 1000;
  wavefile_pkg::Set_bytes_written_for_tests(start);
  const std::vector<int16_t> samples = Buffer(1);
  wavefile_pkg::Save_wave_file(samples.data(), 2048);
  EXPECT_EQ(wavefile_pkg::Bytes_written(), start + 2048);
  EXPECT_TRUE(wavefile_pkg::Is_recording());
  wavefile_pkg::Termine_sauvegarde();
  const std::vector<uint8_t> header = Read_header(name.string() + ".wav");
  EXPECT_EQ(U32(header, 40), static_cast<uint32_t>(start + 2048));
  EXPECT_EQ(U32(header, 4), static_cast<uint32_t>(start + 2048 + 36));
}

// Before, the header's sizes wrapped at 4 GiB and the file could no longer be
// read: the recording now stops at the format's limit with a complete file.
TEST_F(WavefilePkg, TheFormatsLimitEndsTheRecordingWithACompleteFile) {
  static int stops = 0;
  stops = 0;
  wavefile_pkg::Set_stopped_at_limit([] { ++stops; });
  const fs::path name = folder_ / "limit";
  ASSERT_TRUE(wavefile_pkg::Start_recording(name.string()));
  const std::vector<int16_t> samples = Buffer(3);
  wavefile_pkg::Save_wave_file(samples.data(), 2048);
  wavefile_pkg::Set_bytes_written_for_tests(wavefile_pkg::MAX_DATA_BYTES - 3000);
  wavefile_pkg::Save_wave_file(samples.data(), 2048);
  EXPECT_TRUE(wavefile_pkg::Is_recording());
  EXPECT_TRUE(headless::Journal().empty());
  wavefile_pkg::Save_wave_file(samples.data(), 2048);  // 952 bytes fit
  EXPECT_FALSE(wavefile_pkg::Is_recording());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(wavefile_pkg::Bytes_written(), wavefile_pkg::MAX_DATA_BYTES);
  const std::vector<uint8_t> bytes = Read_all(name.string() + ".wav");
  EXPECT_EQ(bytes.size(), 44u + 2048 + 2048 + 952);
  EXPECT_EQ(U32(bytes, 40), 0xFFFF'FFDAu);
  EXPECT_EQ(U32(bytes, 4), 0xFFFF'FFFEu);
  EXPECT_EQ(std::memcmp(bytes.data() + 44 + 4096, samples.data(), 952), 0);
  const auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, "Recording stopped");
  EXPECT_EQ(journal[0].text,
            "The recording has reached the largest size of a WAVE file and has been saved:\n\r\"" +
                name.string() + ".wav\"");
  // Nothing more is written, and the limit does not stop anything twice.
  wavefile_pkg::Save_wave_file(samples.data(), 2048);
  EXPECT_EQ(Read_all(name.string() + ".wav").size(), bytes.size());
  EXPECT_EQ(stops, 1);
  wavefile_pkg::Set_stopped_at_limit(nullptr);
}

// Termine_sauvegarde as the user's folder sees it: the lines it logged, with
// the recording of a few buffers finished in between.
class Final_header : public WavefilePkg {
 protected:
  // Records some buffers, runs change(path of the file), finishes, and gives
  // back the log's text.
  template <class Change>
  std::string Finish(const Change& change) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder_);
    logfile::Reset_for_tests();
    logfile::Open_log();
    const std::string path = (folder_ / "take").string() + ".wav";
    EXPECT_TRUE(wavefile_pkg::Start_recording((folder_ / "take").string()));
    for (int32_t b = 0; b < 10; ++b) {
      const std::vector<int16_t> samples = Buffer(b);
      wavefile_pkg::Save_wave_file(samples.data(), 2048);
    }
    change(path);
    wavefile_pkg::Termine_sauvegarde();
    EXPECT_FALSE(wavefile_pkg::Is_recording());
    logfile::Close_log();
    const std::string log = testlib::Read_file("log.txt");
    logfile::Reset_for_tests();
    fs::current_path(previous);
    return log;
  }
  static bool Has(const std::string& log, const std::string& line) {
    return log.find(line) != std::string::npos;
  }
};

// The final header used to go through the handle still open, so a file that
// was moved away got it and nothing was said: it goes to the file that now
// bears the name, opened again.
TEST_F(Final_header, GoesToTheFileOpenedAgainByName) {
  const std::string moved = (folder_ / "moved.wav").string();
  const std::string log = Finish([&](const std::string& path) { fs::rename(path, moved); });
  EXPECT_TRUE(Has(log,
                  "Windows error: code= 2 in Termine_sauvegarde: CreateFile\n\r"
                  "No such file or directory"))
      << log;
  EXPECT_EQ(U32(Read_header(moved), 40), 0u) << "the moved file keeps its provisional header";
  EXPECT_FALSE(Has(log, "CloseHandle"));
}

// A full disk at the final header was reported nowhere (and under the label of
// the open when it was): it is the header's write that fails.
TEST_F(Final_header, AFullDiskAtTheHeaderIsLoggedAsTheWrite) {
  const std::string log = Finish([&](const std::string& path) {
    fs::create_symlink("/dev/full", path + ".full");
    fs::rename(path + ".full", path);
  });
  EXPECT_TRUE(Has(log,
                  "Windows error: code= 28 in Termine_sauvegarde: WriteFile\n\r"
                  "No space left on device"))
      << log;
  EXPECT_FALSE(Has(log, "CreateFile"));
  EXPECT_FALSE(Has(log, "CloseHandle"));
}

int Failing_close(int descriptor) {
  ::close(descriptor);
  errno = EIO;
  return -1;
}

// Failed closes were taken for success: both are reported, and the header is
// still written in between.
TEST_F(Final_header, FailedClosesAreReported) {
  byte_io::Set_close_call_for_tests(Failing_close);
  const std::string log = Finish([](const std::string&) {});
  byte_io::Set_close_call_for_tests(nullptr);
  EXPECT_TRUE(Has(log,
                  "Windows error: code= 5 in Termine_sauvegarde: CloseHandle-1\n\r"
                  "Input/output error"))
      << log;
  EXPECT_TRUE(Has(log,
                  "Windows error: code= 5 in Termine_sauvegarde: CloseHandle-2\n\r"
                  "Input/output error"))
      << log;
  EXPECT_EQ(U32(Read_header((folder_ / "take.wav").string()), 40), 10u * 2048);
}

// Nothing goes wrong: nothing is logged, and the header has the final sizes.
TEST_F(Final_header, AnOrdinaryFinishLogsNothing) {
  const std::string log = Finish([](const std::string&) {});
  EXPECT_FALSE(Has(log, "Termine_sauvegarde")) << log;
  const std::vector<uint8_t> header = Read_header((folder_ / "take.wav").string());
  EXPECT_EQ(U32(header, 40), 10u * 2048);
  EXPECT_EQ(U32(header, 4), 10u * 2048 + 36);
}

TEST_F(WavefilePkg, FileThatCannotBeCreatedShowsTheBoxAndStaysOff) {
  const std::string name = (folder_ / "missing" / "take").string();
  EXPECT_FALSE(wavefile_pkg::Start_recording(name));
  EXPECT_FALSE(wavefile_pkg::Is_recording());
  const auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, "Error !");
  EXPECT_EQ(journal[0].text, "\"" + name +
                                 ".wav\":\n\r\n\rUnable to create the file !\n\r\n\rCheck if it "
                                 "is not used by another application.");
  // Appending while no recording is open does nothing.
  const std::vector<int16_t> samples = Buffer(0);
  wavefile_pkg::Save_wave_file(samples.data(), 2048);
  EXPECT_FALSE(fs::exists(name + ".wav"));
}

TEST_F(WavefilePkg, StartingAgainFinishesTheRecordingStillOpen) {
  const fs::path first = folder_ / "first";
  ASSERT_TRUE(wavefile_pkg::Start_recording(first.string()));
  const std::vector<int16_t> samples = Buffer(1);
  wavefile_pkg::Save_wave_file(samples.data(), 2048);
  ASSERT_TRUE(wavefile_pkg::Start_recording((folder_ / "second").string()));
  const std::vector<uint8_t> bytes = Read_all(first.string() + ".wav");
  EXPECT_EQ(U32(bytes, 40), 2048u);
  wavefile_pkg::Termine_sauvegarde();
  wavefile_pkg::Termine_sauvegarde();  // a second finish does nothing
  EXPECT_EQ(Read_all((folder_ / "second.wav").string()).size(), 44u);
}

// A program that returns without finishing the recording still leaves the
// final sizes in the header.
TEST_F(WavefilePkg, ExitFinishesTheRecording) {
  const fs::path name = folder_ / "exit";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!wavefile_pkg::Start_recording(name.string())) {
      _exit(1);
    }
    for (int32_t b = 0; b < 30; ++b) {
      const std::vector<int16_t> samples = Buffer(b);
      wavefile_pkg::Save_wave_file(samples.data(), 2048);
    }
    std::exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  const std::vector<uint8_t> bytes = Read_all(name.string() + ".wav");
  ASSERT_EQ(bytes.size(), 44u + 30 * 2048);
  EXPECT_EQ(U32(bytes, 40), 30u * 2048);
  EXPECT_EQ(U32(bytes, 4), 30u * 2048 + 36);
}

// A process killed in the middle of a recording leaves a file whose header
// describes its data to within the rewrite interval.
TEST_F(WavefilePkg, KilledProcessLeavesAPlayableFile) {
  const fs::path name = folder_ / "killed";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!wavefile_pkg::Start_recording(name.string())) {
      _exit(1);
    }
    // 5.5 s of audio, then wait to be killed.
    for (int32_t b = 0; b < 5 * 22050 * 2 / 2048 + 10; ++b) {
      const std::vector<int16_t> samples = Buffer(b);
      wavefile_pkg::Save_wave_file(samples.data(), 2048);
    }
    const char c = 'r';
    (void)!write(ready[1], &c, 1);
    for (;;) {
      pause();
    }
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  const std::vector<uint8_t> bytes = Read_all(name.string() + ".wav");
  ASSERT_GT(bytes.size(), 44u);
  const uint32_t data = static_cast<uint32_t>(bytes.size()) - 44;
  const uint32_t field = U32(bytes, 40);
  EXPECT_GT(field, 0u);
  EXPECT_LE(field, data);
  EXPECT_LT(data - field, static_cast<uint32_t>(wavefile_pkg::HEADER_REWRITE_SECONDS * 22050 * 2));
  EXPECT_EQ(U32(bytes, 4), field + 36);
}

}  // namespace
