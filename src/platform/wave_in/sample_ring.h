// The hand-off from SDL's audio thread to a device's delivery thread: a
// lock-free ring of 16-bit samples with one producer and one consumer.
// Internal to platform/wave_in.
//
// One writer per index: only Push moves the write index, only Pop the read
// index, so the callback never locks, waits or allocates. The ring holds up to
// its capacity in samples (one slot more is kept free to tell full from empty).
// A block that does not fit whole is dropped whole and counted: what is in the
// ring stays as it was, and the samples that follow still come in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wave_in::internal {

class Sample_ring {
 public:
  explicit Sample_ring(size_t capacity) : buffer_(capacity + 1) {}

  // Producer only. All or nothing: a block that does not fit is dropped whole.
  void Push(const int16_t* samples, size_t count);

  // Consumer only: up to capacity of the oldest samples into out; how many.
  size_t Pop(int16_t* out, size_t capacity);

  // Samples dropped by Push since the construction. Any thread.
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::vector<int16_t> buffer_;
  std::atomic<size_t> write_{0};
  std::atomic<size_t> read_{0};
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace wave_in::internal
