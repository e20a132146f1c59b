// The file microphone (see file_microphone.h): where its file is, how fast
// it plays, its samples decoded once, and its step of the delivery thread.
#include "platform/wave_in/file_microphone.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/mm_timer/time_source.h"
#include "platform/wave_in/device_table.h"
#include "platform/wave_in/wave_in.h"

namespace wave_in::internal {

namespace {

// Decoding and resampling take a while for long files: keep the last result.
std::mutex file_cache_mutex;
std::shared_ptr<const File_samples> file_cache;

// The file microphone's device is present while its file can be read: a file
// taken away stands for a microphone pulled out.
constexpr auto FILE_CHECK_PERIOD = std::chrono::milliseconds(50);

// The file samples due since the start: the file plays in real time, or in the
// driven clock's time. Caller holds device.mutex.
uint64_t File_samples_due(const Device& d) {
  if (d.sleeper) {
    return static_cast<uint64_t>(time_source::Now_ms() - d.started_ms) * d.fs * d.file_speed /
           100000;
  }
  const auto elapsed = std::chrono::steady_clock::now() - d.started_at;
  return static_cast<uint64_t>(std::chrono::duration<double>(elapsed).count() * d.fs *
                               d.file_speed / 100);
}

}  // namespace

const char* File_microphone_path() {
  const char* path = std::getenv("VOKAR_MIC_FILE");
  return path != nullptr && path[0] != '\0' ? path : nullptr;
}

uint32_t File_microphone_speed() {
  const char* text = std::getenv("VOKAR_MIC_FILE_SPEED");
  const long speed = text != nullptr ? std::strtol(text, nullptr, 10) : 100;
  return static_cast<uint32_t>(std::clamp(speed, 1L, 100L));
}

std::shared_ptr<const File_samples> Load_file(const std::string& path, uint32_t fs) {
  std::lock_guard lock(file_cache_mutex);
  if (file_cache && file_cache->path == path && file_cache->fs == fs) {
    return file_cache;
  }
  auto loaded = std::make_shared<File_samples>();
  loaded->path = path;
  loaded->fs = fs;
  std::string error;
  if (!Read_audio_file(path, fs, &loaded->samples, &error)) {
    return nullptr;
  }
  file_cache = loaded;
  return loaded;
}

bool File_present(const std::string& path) {
  return ::access(path.c_str(), R_OK) == 0;
}

bool Check_file(Device& d) {
  const auto now = std::chrono::steady_clock::now();
  if (now - d.file_checked_at < FILE_CHECK_PERIOD) {
    return true;
  }
  d.file_checked_at = now;
  return File_present(d.file_path);
}

void Play_file(Device& d) {
  const uint64_t due = File_samples_due(d);
  while (d.produced < due) {
    const std::vector<int16_t>& source = d.file->samples;
    const size_t count = static_cast<size_t>(
        std::min<uint64_t>({due - d.produced, d.scratch.size(), source.size() - d.file_position}));
    std::memcpy(d.scratch.data(), source.data() + d.file_position, count * sizeof(int16_t));
    d.file_position = (d.file_position + count) % source.size();
    d.produced += count;
    Deliver(d, d.scratch.data(), count);
  }
}

}  // namespace wave_in::internal
