// Measures the period of the 10 ms playback timer: runs it for a while (10 s by
// default, or the seconds given as argument), records the monotonic time of every
// firing, and prints the median, 1st and 99th percentile and the extremes of the
// intervals, in milliseconds.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/mm_timer/mm_timer.h"

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const uint32_t period_ms = 10;
  size_t capacity = static_cast<size_t>(seconds * 1000 / period_ms) + 100;
  std::vector<double> stamps(capacity);
  std::atomic<size_t> count{0};
  mm_timer::Timer timer;
  timer.Set_event(period_ms, [&] {
    size_t i = count.load();
    if (i < capacity) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      stamps[i] = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
      count.store(i + 1);
    }
  });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  timer.Kill_event();
  size_t n = std::min(count.load(), capacity);
  std::vector<double> intervals;
  for (size_t i = 1; i < n; ++i) {
    intervals.push_back(stamps[i] - stamps[i - 1]);
  }
  if (intervals.empty()) {
    std::fprintf(stderr, "no firing recorded\n");
    return 1;
  }
  std::sort(intervals.begin(), intervals.end());
  auto at = [&](double q) { return intervals[static_cast<size_t>(q * (intervals.size() - 1))]; };
  std::printf("firings %zu over %.1f s (expected %.0f)\n", n, seconds, seconds * 1000 / period_ms);
  std::printf("interval ms: median %.3f  p1 %.3f  p99 %.3f  min %.3f  max %.3f\n", at(0.5),
              at(0.01), at(0.99), intervals.front(), intervals.back());
  return 0;
}
