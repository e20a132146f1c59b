// A periodic timer on its own thread, with absolute deadlines so the period does
// not drift; on a driven program clock (time_source) the periods are the
// clock's turns instead. The callback never runs on the UI thread. At most one timer per
// Timer object; Kill returns only after a running callback has finished.
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/mm_timer/time_source.h"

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
  // clock: the clock the deadlines are taken on (CLOCK_MONOTONIC; tests give
  // one that cannot be slept on).
  explicit Timer(clockid_t clock = CLOCK_MONOTONIC) : clock_(clock) {}
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Starts calling callback every period_ms. Returns TIMERR_NOERROR, or
  // TIMERR_NOCANDO when a timer already runs or the period is out of range.
  uint32_t Set_event(uint32_t period_ms, Callback callback);
  // Stops the timer; waits for a running callback. Safe to call when stopped.
  // From inside the callback (the destructor included) it cannot wait for the
  // caller itself: the timer stops, no further call comes, and the thread ends
  // once the callback returns without touching this object again, which may
  // therefore be destroyed there. Set_event and Kill_event are never called on
  // one Timer from two threads at once.
  void Kill_event();
  // False once killed, and once the thread ended on its own because the clock
  // could not be slept on (Failure then tells why).
  bool Running() const;
  // The error clock_nanosleep gave when the thread ended on its own, else 0.
  int Failure() const;

 private:
  // What the thread shares with the Timer; the thread holds its own reference,
  // so a detached thread never reaches into a destroyed Timer.
  struct Shared {
    std::atomic<bool> started{false};  // thread_ and shared_ are in place
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<int> failure{0};
    // The thread's place on the program's clock when that is a driven one.
    std::unique_ptr<time_source::Sleeper> sleeper;
  };
  static void Run_on_driven_clock(Shared& shared, uint32_t period_ms, const Callback& callback);
  clockid_t clock_;
  std::thread thread_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace mm_timer
