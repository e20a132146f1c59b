#include "audio/wavefile_pkg.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "support/byte_io.h"

namespace wavefile_pkg {

namespace {

constexpr const char* CAPTION_LIMIT = "Recording stopped";
constexpr const char* TEXT_LIMIT =
    "The recording has reached the largest size of a WAVE file and has been saved:";

byte_io::File* file = nullptr;
std::string file_name;
int64_t bytes_written = 0;
bool file_open = false;
int32_t recording_fs = 44100;
int64_t next_rewrite = 0;  // bytes_written at which the header is rewritten next
Stopped_fn stopped_at_limit = nullptr;

// ---- Forcing the bytes to the disk, away from the UI thread ----
//
// A sync on slow storage can take longer than the half second of buffers that
// capture keeps, and the UI thread analyses every buffer: it only asks. The
// recording's sync thread syncs through a handle of its own on the same file,
// once per batch of asks; after the last ask (the recording finished) it makes
// a last sync, the final header included, closes its handle and ends by
// itself. Nobody waits for it.

std::atomic<Flush_fn> flush_call{byte_io::Flush};

struct Disk_sync {
  std::mutex mutex;
  std::condition_variable wake;
  uint64_t asked = 0;  // under mutex
  bool finished = false;
  byte_io::File* handle = nullptr;  // the sync thread's own
};

std::shared_ptr<Disk_sync> disk_sync;  // the open recording's, or none

void Sync_loop(const std::shared_ptr<Disk_sync>& sync) {
  uint64_t done = 0;
  std::unique_lock lock(sync->mutex);
  for (;;) {
    sync->wake.wait(lock, [&] { return sync->asked > done || sync->finished; });
    if (sync->asked == done) {
      break;  // finished, every ask served
    }
    const uint64_t target = sync->asked;
    lock.unlock();
    flush_call.load()(sync->handle);
    lock.lock();
    done = target;
  }
  lock.unlock();
  byte_io::Close_file(sync->handle);
}

// Without a sync thread (no handle or thread to spare) the headers are still
// rewritten; only a power cut may then cost more than the rewrite interval.
void Start_sync() {
  auto sync = std::make_shared<Disk_sync>();
  try {
    sync->handle = byte_io::Duplicate(file);
    std::thread(Sync_loop, sync).detach();
    disk_sync = std::move(sync);
  } catch (const std::exception&) {
    byte_io::Close_file(sync->handle);
    disk_sync.reset();
  }
}

void Ask_sync(bool last) {
  if (!disk_sync) {
    return;
  }
  {
    std::lock_guard lock(disk_sync->mutex);
    ++disk_sync->asked;
    disk_sync->finished = last;
  }
  disk_sync->wake.notify_one();
  if (last) {
    disk_sync.reset();
  }
}

void Put_u32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void Put_u16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

int64_t Rewrite_interval() {
  return int64_t{HEADER_REWRITE_SECONDS} * recording_fs * 2;
}

// The header's data size: bytes_written never passes MAX_DATA_BYTES.
uint32_t Data_size() {
  return static_cast<uint32_t>(std::min(bytes_written, MAX_DATA_BYTES));
}

// Brings the header up to date and returns to the end of the file. The header
// is in the file (a crash of the program keeps it) before the sync is asked.
void Rewrite_header() {
  byte_io::Seek(file, 0);
  Write_wave_header(file, Data_size(), recording_fs);
  byte_io::Seek(file, byte_io::Size(file));
  Ask_sync(false);
}

}  // namespace

std::array<uint8_t, WAVE_HEADER_SIZE> Wave_header(uint32_t data_size, int32_t fs) {
  std::array<uint8_t, WAVE_HEADER_SIZE> h{};
  std::memcpy(&h[0], "RIFF", 4);
  Put_u32(&h[4], data_size + 36);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  Put_u32(&h[16], 16);
  Put_u16(&h[20], 1);  // PCM
  Put_u16(&h[22], 1);  // mono
  Put_u32(&h[24], static_cast<uint32_t>(fs));
  Put_u32(&h[28], static_cast<uint32_t>(fs) * 2);
  Put_u16(&h[32], 2);
  Put_u16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  Put_u32(&h[40], data_size);
  return h;
}

void Write_wave_header(byte_io::File* target, uint32_t data_size, int32_t fs) {
  const auto header = Wave_header(data_size, fs);
  byte_io::Write_bytes(target, header.data(), header.size());
}

bool Start_recording(const std::string& name) {
  // However the program ends (a fatal stop returns without the normal
  // shutdown), a recording still open gets its final header.
  static const bool finish_at_exit = std::atexit(Termine_sauvegarde) == 0;
  (void)finish_at_exit;
  Termine_sauvegarde();
  file_name = name + ".wav";
  recording_fs = common_types::Settings.Sampling_frequency;
  try {
    file = byte_io::Create_file(file_name);
    Write_wave_header(file, 0, recording_fs);
  } catch (const std::exception&) {
    byte_io::Close_file(file);
    file = nullptr;
    file_open = false;
    const std::string br = intl_en::LINE_BREAK;
    utils_pkg::Message_box(intl_en::CAPTION_ERROR, "\"" + file_name + "\":" + br + br +
                                                       intl_en::Get().Unable_to_create_file);
    return false;
  }
  bytes_written = 0;
  next_rewrite = Rewrite_interval();
  file_open = true;
  Start_sync();
  return true;
}

void Save_wave_file(const void* data, int32_t bytes) {
  if (!file_open || bytes <= 0) {
    return;
  }
  // The buffer that reaches the format's limit is the last one: as much of it
  // as fits is kept, and the recording ends with a complete file.
  const int64_t room = MAX_DATA_BYTES - bytes_written;
  const int64_t count = std::min<int64_t>(bytes, room);
  try {
    byte_io::Write_bytes(file, data, static_cast<size_t>(count));
  } catch (const std::exception&) {
    utils_pkg::Windows_error("Save_wave_file: WriteFile");
  }
  bytes_written += count;
  if (bytes_written == MAX_DATA_BYTES) {
    Termine_sauvegarde();
    if (stopped_at_limit != nullptr) {
      stopped_at_limit();
    }
    const std::string br = intl_en::LINE_BREAK;
    utils_pkg::Message_box(CAPTION_LIMIT, std::string(TEXT_LIMIT) + br + "\"" + file_name + "\"");
    return;
  }
  if (bytes_written >= next_rewrite) {
    next_rewrite = bytes_written + Rewrite_interval();
    try {
      Rewrite_header();
    } catch (const std::exception&) {
      utils_pkg::Windows_error("Save_wave_file: WriteFile");
    }
  }
}

void Termine_sauvegarde() {
  if (!file_open) {
    return;
  }
  file_open = false;
  // The data is closed first (a close that fails is where some file systems
  // report data they could not write), then the file is opened again by name
  // for its final header.
  if (!byte_io::Close_file_checked(file)) {
    utils_pkg::Windows_error("Termine_sauvegarde: CloseHandle-1");
  }
  file = nullptr;
  byte_io::File* final_file = nullptr;
  try {
    final_file = byte_io::Open_for_update(file_name);
  } catch (const std::exception&) {
    utils_pkg::Windows_error("Termine_sauvegarde: CreateFile");
    Ask_sync(true);
    return;
  }
  try {
    Write_wave_header(final_file, Data_size(), recording_fs);
  } catch (const std::exception&) {
    utils_pkg::Windows_error("Termine_sauvegarde: WriteFile");
  }
  if (!byte_io::Close_file_checked(final_file)) {
    utils_pkg::Windows_error("Termine_sauvegarde: CloseHandle-2");
  }
  Ask_sync(true);
}

bool Is_recording() {
  return file_open;
}

const std::string& File_name() {
  return file_name;
}

int64_t Bytes_written() {
  return bytes_written;
}

void Set_stopped_at_limit(Stopped_fn stopped) {
  stopped_at_limit = stopped;
}

void Set_flush_for_tests(Flush_fn flush) {
  flush_call = flush != nullptr ? flush : byte_io::Flush;
}

void Set_bytes_written_for_tests(int64_t bytes) {
  bytes_written = bytes;
  next_rewrite = bytes + Rewrite_interval();
}

}  // namespace wavefile_pkg
