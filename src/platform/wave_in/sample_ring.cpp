// The single-producer single-consumer sample ring (see sample_ring.h). The
// producer publishes its samples with a release store of the write index, the
// consumer gives their room back with a release store of the read index; each
// acquires the other's index before it touches the samples.
#include "platform/wave_in/sample_ring.h"

#include <algorithm>
#include <cstring>

namespace wave_in::internal {

void Sample_ring::Push(const int16_t* samples, size_t count) {
  const size_t size = buffer_.size();
  const size_t write = write_.load(std::memory_order_relaxed);
  const size_t read = read_.load(std::memory_order_acquire);
  const size_t free = (read + size - write - 1) % size;
  if (count > free) {
    dropped_.fetch_add(count, std::memory_order_relaxed);
    return;
  }
  const size_t first = std::min(count, size - write);
  std::memcpy(&buffer_[write], samples, first * sizeof(int16_t));
  std::memcpy(&buffer_[0], samples + first, (count - first) * sizeof(int16_t));
  write_.store((write + count) % size, std::memory_order_release);
}

size_t Sample_ring::Pop(int16_t* out, size_t capacity) {
  const size_t size = buffer_.size();
  const size_t read = read_.load(std::memory_order_relaxed);
  const size_t write = write_.load(std::memory_order_acquire);
  const size_t available = (write + size - read) % size;
  const size_t count = std::min(available, capacity);
  const size_t first = std::min(count, size - read);
  std::memcpy(out, &buffer_[read], first * sizeof(int16_t));
  std::memcpy(out + first, &buffer_[0], (count - first) * sizeof(int16_t));
  read_.store((read + count) % size, std::memory_order_release);
  return count;
}

}  // namespace wave_in::internal
