#include "platform/mm_timer/mm_timer.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>

#include "platform/mm_timer/time_source.h"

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

// Sleeps until the deadline; 0, or the error that makes sleeping on this clock
// impossible. A signal only interrupts the sleep, which goes on.
int Sleep_until(clockid_t clock, const timespec& deadline) {
  int result = 0;
  do {
    result = clock_nanosleep(clock, TIMER_ABSTIME, &deadline, nullptr);
  } while (result == EINTR);
  return result;
}

// The shared state of the timer whose thread this is (nullptr on other threads):
// tells Kill_event that it is called from inside the callback.
thread_local const void* own_timer = nullptr;

}  // namespace

Timer::~Timer() {
  Kill_event();
}

uint32_t Timer::Set_event(uint32_t period_ms, Callback callback) {
  Caps caps = Get_dev_caps();
  if (shared_ && shared_->ended.load()) {
    Kill_event();  // a thread that ended on its own is joined before a new one
  }
  if (shared_ || period_ms < caps.period_min || period_ms > caps.period_max || !callback) {
    return TIMERR_NOCANDO;
  }
  auto shared = std::make_shared<Shared>();
  if (time_source::Is_driven()) {
    shared->sleeper = std::make_unique<time_source::Sleeper>();
  }
  shared_ = shared;
  thread_ = std::thread([shared, clock = clock_, period_ms, callback = std::move(callback)] {
    // The Timer's members are set before the first deadline: a callback that
    // kills its timer finds its thread object in place.
    shared->started.wait(false);
    own_timer = shared.get();
    if (shared->sleeper) {
      Run_on_driven_clock(*shared, period_ms, callback);
      return;
    }
    // A real-time class keeps the 10 ms period steady when the permissions allow it.
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    timespec deadline{};
    int failure = clock_gettime(clock, &deadline) == 0 ? 0 : errno;
    while (failure == 0 && !shared->stop.load()) {
      Add_ms(deadline, period_ms);
      failure = Sleep_until(clock, deadline);
      if (failure != 0 || shared->stop.load()) {
        break;
      }
      callback();
    }
    shared->failure = failure;
    shared->ended = true;
  });
  // From here on the callback may kill the timer: no member is touched again.
  shared->started = true;
  shared->started.notify_one();
  return TIMERR_NOERROR;
}

// The same periods on a driven clock: a turn per period, from the clock's time
// when the timer was set (the clock stands still until this thread sleeps).
void Timer::Run_on_driven_clock(Shared& shared, uint32_t period_ms, const Callback& callback) {
  int64_t deadline = time_source::Now_ms();
  while (!shared.stop.load()) {
    deadline += period_ms;
    if (!shared.sleeper->Sleep_until(deadline) || shared.stop.load()) {
      break;
    }
    callback();
  }
  shared.sleeper->Retire();
  shared.ended = true;
}

void Timer::Kill_event() {
  if (!shared_) {
    return;
  }
  shared_->stop = true;
  if (shared_->sleeper) {
    shared_->sleeper->Cancel();
  }
  if (own_timer == shared_.get()) {
    thread_.detach();  // the callback is the caller: see the header
  } else if (thread_.joinable()) {
    thread_.join();
  }
  shared_.reset();
}

bool Timer::Running() const {
  return shared_ && !shared_->ended.load();
}

int Timer::Failure() const {
  return shared_ ? shared_->failure.load() : 0;
}

}  // namespace mm_timer
