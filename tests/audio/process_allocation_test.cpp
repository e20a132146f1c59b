// The buffer pipeline allocates nothing per buffer: a counting global allocator
// watches Process_buffer once the analysis has started.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "melody.h"
#include "pipeline_support.h"
#include "testlib/counting_allocator.h"

namespace {

using namespace pipeline_support;

TEST(ProcessAllocation, NoAllocationPerBuffer) {
  const long at_start = testlib::Allocation_count();
  auto probe = std::make_unique<std::vector<int>>(100);
  ASSERT_GE(testlib::Allocation_count() - at_start, 2);  // the counter sees allocations
  for (int32_t fs : {44100, 22050, 11025}) {
    const melody::Signal s = melody::Make(fs, 3.0, 11);
    Start_analysis(fs);
    const size_t n =
        static_cast<size_t>(common_types::Buffer_samples(common_types::Buffer_size_bytes(fs)));
    const long before = testlib::Allocation_count();
    int32_t windows = 0;
    for (size_t at = 0; at + n <= s.samples.size(); at += n) {
      windows += process_pkg::Process_buffer(s.samples.data() + at, static_cast<int32_t>(n),
                                             nullptr, nullptr)
                     .windows;
    }
    EXPECT_EQ(testlib::Allocation_count() - before, 0) << fs;
    EXPECT_GT(windows, 300) << fs;
  }
}

}  // namespace
