#include "platform/mm_timer/mm_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

TEST(Mm_timer, capabilities_and_refusals) {
  EXPECT_EQ(mm_timer::Get_dev_caps().period_min, 1u);
  mm_timer::Timer timer;
  EXPECT_EQ(timer.Set_event(0, [] {}), mm_timer::TIMERR_NOCANDO);
  EXPECT_EQ(timer.Set_event(10, [] {}), mm_timer::TIMERR_NOERROR);
  EXPECT_EQ(timer.Set_event(10, [] {}), mm_timer::TIMERR_NOCANDO) << "one timer at a time";
  timer.Kill_event();
  timer.Kill_event();
  EXPECT_FALSE(timer.Running());
}

TEST(Mm_timer, kill_waits_for_a_running_callback) {
  mm_timer::Timer timer;
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
  timer.Set_event(1, [&] {
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++calls;
    inside = false;
  });
  while (calls.load() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  timer.Kill_event();
  EXPECT_FALSE(inside.load());
  int after = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(calls.load(), after) << "no callback after Kill_event returned";
}

TEST(Mm_timer, restart_leaves_exactly_one_timer) {
  mm_timer::Timer timer;
  std::atomic<int> calls{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(timer.Set_event(5, [&] { ++calls; }), mm_timer::TIMERR_NOERROR);
    timer.Kill_event();
  }
  // Every callback of the last timer runs on one thread, never two at once.
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> inside{0};
  std::atomic<int> overlap{0};
  calls = 0;
  timer.Set_event(1, [&] {
    if (++inside > 1) {
      ++overlap;
    }
    {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    ++calls;
    --inside;
  });
  while (calls.load() < 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  timer.Kill_event();
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(overlap.load(), 0);
}

// The callback may end its own timer, and even destroy it: the thread must
// not touch the Timer once the callback returns.
TEST(Mm_timer, callback_may_kill_and_destroy_its_own_timer) {
  auto* timer = new mm_timer::Timer;
  std::atomic<int> calls{0};
  std::atomic<bool> destroyed{false};
  ASSERT_EQ(timer->Set_event(1,
                             [&] {
                               ++calls;
                               timer->Kill_event();
                               EXPECT_FALSE(timer->Running());
                               delete timer;
                               destroyed = true;
                             }),
            mm_timer::TIMERR_NOERROR);
  while (!destroyed.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls.load(), 1);
}

// A timer that can be restarted from its own callback: the next one runs on a
// thread of its own, the old one ends quietly.
TEST(Mm_timer, callback_may_restart_its_timer) {
  mm_timer::Timer timer;
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  ASSERT_EQ(timer.Set_event(1,
                            [&] {
                              if (++first == 1) {
                                timer.Kill_event();
                                EXPECT_EQ(timer.Set_event(1, [&] { ++second; }),
                                          mm_timer::TIMERR_NOERROR);
                              }
                            }),
            mm_timer::TIMERR_NOERROR);
  while (second.load() < 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  timer.Kill_event();
  EXPECT_EQ(first.load(), 1);
}

// A sleep that fails for another reason than a signal fails again at once:
// retrying would spin a core for ever and Kill_event would never return. The
// thread ends instead, says why, and the timer can be killed and set again.
TEST(Mm_timer, a_clock_that_cannot_be_slept_on_ends_the_timer) {
  mm_timer::Timer timer(CLOCK_THREAD_CPUTIME_ID);
  std::atomic<int> calls{0};
  ASSERT_EQ(timer.Set_event(1, [&] { ++calls; }), mm_timer::TIMERR_NOERROR);
  for (int i = 0; i < 2000 && timer.Running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(timer.Failure(), EINVAL);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(timer.Set_event(1, [] {}), mm_timer::TIMERR_NOERROR) << "set again after the failure";
  timer.Kill_event();
  EXPECT_EQ(timer.Failure(), 0);
}

}  // namespace
