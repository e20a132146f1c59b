// A periodic timer on its own thread, with absolute deadlines so the period does
// not drift. The callback never runs on the UI thread. At most one timer per
// Timer object; Kill returns only after a running callback has finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace mm_timer {

struct Caps {
  uint32_t period_min;  // ms
  uint32_t period_max;  // ms
};
// The timer's capabilities: 1 ms to 1,000,000 ms.
Caps Get_dev_caps();

// Multimedia result codes of this service.
inline constexpr uint32_t TIMERR_NOERROR = 0;
inline constexpr uint32_t TIMERR_NOCANDO = 97;

// Period resolution requests are accepted and have no further effect: the
// thread always sleeps to an absolute deadline.
uint32_t Begin_period(uint32_t ms);
uint32_t End_period(uint32_t ms);

using Callback = std::function<void()>;

class Timer {
 public:
  Timer() = default;
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Starts calling callback every period_ms. Returns TIMERR_NOERROR, or
  // TIMERR_NOCANDO when a timer already runs or the period is out of range.
  uint32_t Set_event(uint32_t period_ms, Callback callback);
  // Stops the timer; waits for a running callback. Safe to call when stopped.
  // Must not be called from inside the callback.
  void Kill_event();
  bool Running() const { return running_.load(); }

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace mm_timer
