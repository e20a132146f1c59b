// The file microphone (see file_microphone.h): where its file is, how fast
// it plays, and its samples, decoded once.
#include "platform/wave_in/file_microphone.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/wave_in/wave_in.h"

namespace wave_in::internal {

namespace {

// Decoding and resampling take a while for long files: keep the last result.
std::mutex file_cache_mutex;
std::shared_ptr<const File_samples> file_cache;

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

}  // namespace wave_in::internal
