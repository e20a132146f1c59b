#include "platform/mm_timer/mm_timer.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace mm_timer {

Caps Get_dev_caps() {
  return Caps{1, 1'000'000};
}
uint32_t Begin_period(uint32_t) {
  return TIMERR_NOERROR;
}
uint32_t End_period(uint32_t) {
  return TIMERR_NOERROR;
}

namespace {

void Add_ms(timespec& t, uint32_t ms) {
  t.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
  t.tv_sec += ms / 1000 + t.tv_nsec / 1'000'000'000L;
  t.tv_nsec %= 1'000'000'000L;
}

}  // namespace

Timer::~Timer() {
  Kill_event();
}

uint32_t Timer::Set_event(uint32_t period_ms, Callback callback) {
  Caps caps = Get_dev_caps();
  if (running_ || period_ms < caps.period_min || period_ms > caps.period_max || !callback) {
    return TIMERR_NOCANDO;
  }
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this, period_ms, callback = std::move(callback)] {
    // A real-time class keeps the 10 ms period steady when the permissions allow it.
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    while (!stop_.load()) {
      Add_ms(deadline, period_ms);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
      }
      if (stop_.load()) {
        break;
      }
      callback();
    }
  });
  return TIMERR_NOERROR;
}

void Timer::Kill_event() {
  if (!running_) {
    return;
  }
  stop_ = true;
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
  } else if (thread_.joinable()) {
    thread_.detach();
  }
  running_ = false;
}

}  // namespace mm_timer
