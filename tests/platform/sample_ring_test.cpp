// The capture's hand-off ring: what goes in comes out in order, whole blocks
// or nothing; a block larger than the free room is dropped whole and counted,
// and what was in the ring, and what comes after, is untouched. Then the same
// across two threads, as SDL's audio thread and a delivery thread use it.
#include "platform/wave_in/sample_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using wave_in::internal::Sample_ring;

// One step on the ring: push the next `count` numbers of a running count
// (1, 2, 3...; a dropped block uses its numbers up too), or pop up to `count`.
struct Step {
  enum { PUSH, POP } kind;
  size_t count;
};
constexpr Step Push(size_t count) {
  return {Step::PUSH, count};
}
constexpr Step Pop(size_t count) {
  return {Step::POP, count};
}

struct Case {
  const char* name;
  size_t capacity;  // samples
  std::vector<Step> steps;
  std::vector<int16_t> popped;  // everything the pops gave, in order
  uint64_t dropped;
};

const Case CASES[] = {
    {"empty_ring_gives_nothing", 4, {Pop(8)}, {}, 0},
    {"exactly_full", 4, {Push(4), Pop(8)}, {1, 2, 3, 4}, 0},
    {"one_more_than_full_is_dropped", 4, {Push(4), Push(1), Pop(8)}, {1, 2, 3, 4}, 1},
    {"block_larger_than_free_room_dropped_whole",
     4,
     {Push(2), Push(3), Push(2), Pop(8)},
     {1, 2, 6, 7},
     3},
    {"block_larger_than_the_ring", 4, {Push(5), Push(4), Pop(8)}, {6, 7, 8, 9}, 5},
    {"room_comes_back_after_pop", 4, {Push(4), Pop(2), Push(2), Pop(8)}, {1, 2, 3, 4, 5, 6}, 0},
    {"push_wraps_around_the_end", 3, {Push(2), Pop(2), Push(3), Pop(8)}, {1, 2, 3, 4, 5}, 0},
    {"pop_wraps_around_the_end",
     4,
     {Push(4), Pop(3), Push(3), Pop(2), Pop(8)},
     {1, 2, 3, 4, 5, 6, 7},
     0},
    {"pop_smaller_than_what_is_there", 4, {Push(3), Pop(1), Pop(1), Pop(1), Pop(1)}, {1, 2, 3}, 0},
    {"indices_go_round_many_times",
     3,
     {Push(2), Pop(2), Push(2), Pop(2), Push(2), Pop(2), Push(2), Pop(2), Push(3), Pop(3)},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
     0},
    {"dropped_blocks_add_up", 2, {Push(2), Push(1), Push(3), Pop(1), Push(2), Pop(8)}, {1, 2}, 6},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Sample_ring_case : public testing::TestWithParam<Case> {};

TEST_P(Sample_ring_case, gives_what_fits_in_order) {
  const Case& c = GetParam();
  Sample_ring ring(c.capacity);
  int16_t next = 1;
  std::vector<int16_t> popped;
  for (const Step& step : c.steps) {
    std::vector<int16_t> block(step.count);
    if (step.kind == Step::PUSH) {
      for (int16_t& sample : block) {
        sample = next++;
      }
      ring.Push(block.data(), block.size());
    } else {
      const size_t got = ring.Pop(block.data(), block.size());
      ASSERT_LE(got, step.count);
      popped.insert(popped.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(got));
    }
  }
  EXPECT_EQ(popped, c.popped);
  EXPECT_EQ(ring.Dropped(), c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Steps, Sample_ring_case, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// A producer pushing blocks of changing sizes into a small ring, again when a
// block was dropped, while a consumer pops: every sample arrives once, in
// order, whichever way the indices wrap.
TEST(Sample_ring_threads, every_sample_arrives_in_order) {
  constexpr size_t CAPACITY = 61;
  constexpr uint32_t TOTAL = 400000;
  constexpr int MAX_ATTEMPTS = 1000000;
  Sample_ring ring(CAPACITY);
  std::atomic<bool> done{false};
  std::thread producer([&ring, &done] {
    uint32_t sent = 0;
    int16_t block[23];
    for (size_t size = 1; sent < TOTAL; size = size % std::size(block) + 1) {
      const size_t count = std::min<size_t>(size, TOTAL - sent);
      for (size_t i = 0; i < count; ++i) {
        block[i] = static_cast<int16_t>(sent + i);
      }
      // A ring that never takes the block again (a fault) ends the run, short.
      bool taken = false;
      for (int attempt = 0; attempt < MAX_ATTEMPTS && !taken; ++attempt) {
        const uint64_t dropped = ring.Dropped();
        ring.Push(block, count);
        taken = ring.Dropped() == dropped;
        if (!taken) {
          std::this_thread::yield();
        }
      }
      if (!taken) {
        break;
      }
      sent += static_cast<uint32_t>(count);
    }
    done.store(true, std::memory_order_release);
  });
  uint32_t received = 0;
  uint32_t out_of_order = 0;
  int16_t out[17];
  for (bool finished = false;;) {
    const size_t got = ring.Pop(out, std::size(out));
    for (size_t i = 0; i < got; ++i) {
      out_of_order += out[i] != static_cast<int16_t>(received + i) ? 1 : 0;
    }
    received += static_cast<uint32_t>(got);
    if (got == 0) {
      if (finished) {
        break;
      }
      finished = done.load(std::memory_order_acquire);  // then one more look
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_EQ(out_of_order, 0u);
  EXPECT_EQ(received, TOTAL);
}

}  // namespace
