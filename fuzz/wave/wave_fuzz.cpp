// Audio file reader of the file microphone: any bytes given as an audio file are
// either refused with a reason or read to their end as 16-bit samples, never
// more per call than asked. The first byte picks the rate asked for; the rest is
// the file, held in memory and opened by name as the reader opens any file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/wave_in/wave_in.h"

namespace {

constexpr uint32_t RATES[] = {11025, 22050, 44100};
// Compressed formats expand: stop reading well before a run would time out.
constexpr size_t MAX_SAMPLES = size_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("wave-fuzz", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || size == 0) {
    return 0;
  }
  const uint32_t fs = RATES[data[0] % std::size(RATES)];
  if (ftruncate(fd, 0) != 0 ||
      pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) {
    std::abort();
  }
  wave_in::Audio_file_reader reader;
  std::string error;
  if (!reader.Open(path, fs, &error)) {
    if (error.empty()) {
      std::abort();
    }
    return 0;
  }
  int16_t block[1024];
  size_t total = 0;
  while (total < MAX_SAMPLES) {
    const size_t got = reader.Read(block, std::size(block));
    if (got > std::size(block)) {
      std::abort();
    }
    if (got == 0) {
      break;
    }
    total += got;
  }
  return 0;
}
