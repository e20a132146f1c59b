// The buffer pipeline allocates nothing per buffer: a counting global allocator
// watches Process_buffer once the analysis has started.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "melody.h"
#include "pipeline_support.h"

namespace {
std::atomic<long> allocations{0};
}

// GCC sees the malloc inside the replaced operator new and the free inside the
// replaced operator delete after inlining, and takes them for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using namespace pipeline_support;

TEST(ProcessAllocation, NoAllocationPerBuffer) {
  const long at_start = allocations.load();
  auto probe = std::make_unique<std::vector<int>>(100);
  ASSERT_GE(allocations.load() - at_start, 2);  // the counter sees allocations
  for (int32_t fs : {44100, 22050, 11025}) {
    const melody::Signal s = melody::Make(fs, 3.0, 11);
    Start_analysis(fs);
    const size_t n = static_cast<size_t>(Buffer_size_for(fs) / 2);
    const long before = allocations.load();
    int32_t windows = 0;
    for (size_t at = 0; at + n <= s.samples.size(); at += n) {
      windows += process_pkg::Process_buffer(s.samples.data() + at, static_cast<int32_t>(n),
                                             nullptr, nullptr)
                     .windows;
    }
    EXPECT_EQ(allocations.load() - before, 0) << fs;
    EXPECT_GT(windows, 300) << fs;
  }
}

}  // namespace
