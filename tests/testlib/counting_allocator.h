// A global operator new that counts every allocation of the process, for tests
// that check a hot path allocates nothing. Link the test with
// vokar_counting_allocator to install it.
#pragma once

namespace testlib {

// Allocations made through operator new since the process started.
long Allocation_count();

}  // namespace testlib
