#include "platform/mm_timer/time_source.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace time_source {

// Everything a driven clock shares, under one mutex; one condition for every
// change (a sleeper going to sleep, being given its turn, cancelled, retired).
struct Clock_state {
  std::atomic<bool> driven{false};
  std::mutex mutex;
  std::condition_variable changed;
  int64_t now = 0;  // ms
  uint64_t next_order = 0;
  std::vector<Sleeper*> sleepers;

  // Caller holds mutex.
  bool Any_busy() const {
    return std::any_of(sleepers.begin(), sleepers.end(),
                       [](const Sleeper* s) { return s->state_ == Sleeper::State::BUSY; });
  }
  // The sleeper whose turn comes first up to end, or null. Caller holds mutex.
  Sleeper* Next_turn(int64_t end) const {
    Sleeper* next = nullptr;
    for (Sleeper* s : sleepers) {
      if (s->state_ != Sleeper::State::SLEEPING || s->deadline_ > end) {
        continue;
      }
      if (!next || s->deadline_ < next->deadline_ ||
          (s->deadline_ == next->deadline_ && s->order_ < next->order_)) {
        next = s;
      }
    }
    return next;
  }
  // The clock moves to the sleeper's deadline and wakes it. Caller holds mutex.
  void Give_turn(Sleeper& s) {
    now = std::max(now, s.deadline_);
    s.state_ = Sleeper::State::BUSY;
    changed.notify_all();
  }
};

namespace {

// Never destroyed: paced threads may still sleep on it while the program exits.
Clock_state& Clock() {
  static Clock_state& clock = *new Clock_state;
  return clock;
}

}  // namespace

void Drive() {
  Clock_state& c = Clock();
  std::lock_guard lock(c.mutex);
  if (c.driven) {
    return;  // a clock already driven keeps its time and its sleepers
  }
  c.now = 0;
  c.sleepers.reserve(8);
  c.driven = true;
}

bool Is_driven() {
  return Clock().driven.load();
}

int64_t Now_ms() {
  Clock_state& c = Clock();
  if (c.driven.load()) {
    std::lock_guard lock(c.mutex);
    return c.now;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Advance(int64_t ms, void (*between)()) {
  Clock_state& c = Clock();
  std::unique_lock lock(c.mutex);
  const int64_t end = c.now + std::max<int64_t>(ms, 0);
  for (;;) {
    // A thread just started, or one still at its turn, is waited for: the
    // clock never moves under a thread that is working.
    c.changed.wait(lock, [&c] { return !c.Any_busy(); });
    Sleeper* next = c.Next_turn(end);
    if (next == nullptr) {
      break;
    }
    c.Give_turn(*next);
    c.changed.wait(lock, [&c] { return !c.Any_busy(); });
    if (between != nullptr) {
      lock.unlock();
      between();
      lock.lock();
    }
  }
  c.now = end;
}

Sleeper::Sleeper() {
  Clock_state& c = Clock();
  std::lock_guard lock(c.mutex);
  order_ = c.next_order++;
  c.sleepers.push_back(this);
}

Sleeper::~Sleeper() {
  Clock_state& c = Clock();
  std::lock_guard lock(c.mutex);
  c.sleepers.erase(std::remove(c.sleepers.begin(), c.sleepers.end(), this), c.sleepers.end());
  c.changed.notify_all();
}

bool Sleeper::Sleep_until(int64_t deadline_ms) {
  Clock_state& c = Clock();
  std::unique_lock lock(c.mutex);
  if (!cancelled_) {
    state_ = State::SLEEPING;
    deadline_ = deadline_ms;
    c.changed.notify_all();
    c.changed.wait(lock, [this] { return state_ == State::BUSY || cancelled_; });
  }
  if (cancelled_) {
    state_ = State::RETIRED;
    c.changed.notify_all();
    return false;
  }
  return true;
}

void Sleeper::Cancel() {
  Clock_state& c = Clock();
  std::lock_guard lock(c.mutex);
  cancelled_ = true;
  c.changed.notify_all();
}

void Sleeper::Retire() {
  Clock_state& c = Clock();
  std::lock_guard lock(c.mutex);
  state_ = State::RETIRED;
  c.changed.notify_all();
}

}  // namespace time_source
