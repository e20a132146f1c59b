// The driven program clock: turns in the order of their deadlines, a thread at
// work always waited for, cancelled and retired sleepers, and the periodic
// timer paced by it. Every test of this program runs on the driven clock (it
// cannot be undriven): times are taken relative to the clock's time at the
// test's start.
#include "platform/mm_timer/time_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mm_timer/mm_timer.h"

namespace {

class Driven_clock : public ::testing::Test {
 protected:
  void SetUp() override {
    time_source::Drive();
    start_ = time_source::Now_ms();
  }
  int64_t Since_start() const { return time_source::Now_ms() - start_; }
  int64_t start_ = 0;
};

// What the paced threads did, in order: "name@ms" (ms since the test's start).
struct Record {
  std::mutex mutex;
  std::vector<std::string> lines;
  void Add(const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// A thread paced on the clock every period ms until cancelled; each turn adds
// "name@ms" to the record, after work_ms of real work.
class Paced_thread {
 public:
  Paced_thread(std::string name, int64_t period, int64_t start, Record& record, int work_ms = 0)
      : sleeper_(std::make_unique<time_source::Sleeper>()) {
    thread_ = std::thread([this, name, period, start, &record, work_ms] {
      int64_t deadline = time_source::Now_ms();
      for (;;) {
        deadline += period;
        if (!sleeper_->Sleep_until(deadline)) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(work_ms));
        record.Add(name + "@" + std::to_string(time_source::Now_ms() - start));
      }
      sleeper_->Retire();
    });
  }
  ~Paced_thread() {
    sleeper_->Cancel();
    thread_.join();
  }

 private:
  std::unique_ptr<time_source::Sleeper> sleeper_;
  std::thread thread_;
};

TEST_F(Driven_clock, stands_still_until_advanced_then_moves_exactly) {
  EXPECT_TRUE(time_source::Is_driven());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Since_start(), 0) << "real time does not move it";
  time_source::Advance(37, nullptr);
  EXPECT_EQ(Since_start(), 37);
  time_source::Advance(0, nullptr);
  time_source::Advance(-5, nullptr);
  EXPECT_EQ(Since_start(), 37) << "never backwards";
  time_source::Drive();
  EXPECT_EQ(Since_start(), 37) << "driving it again does not set it back";
}

TEST_F(Driven_clock, turns_come_in_deadline_order_the_older_sleeper_first) {
  Record record;
  int betweens = 0;
  static int* counter = nullptr;
  counter = &betweens;
  {
    Paced_thread a("a", 10, start_, record);
    Paced_thread b("b", 4, start_, record);
    time_source::Advance(20, [] { ++*counter; });
    EXPECT_EQ(Since_start(), 20);
  }
  const std::vector<std::string> expected = {"b@4", "b@8", "a@10", "b@12", "b@16", "a@20", "b@20"};
  EXPECT_EQ(record.Lines(), expected);
  EXPECT_EQ(betweens, static_cast<int>(expected.size())) << "once after each turn";
}

TEST_F(Driven_clock, a_turn_is_over_before_the_next_and_before_advance_returns) {
  Record record;
  Paced_thread slow("slow", 5, start_, record, 15);
  Paced_thread quick("quick", 5, start_, record);
  time_source::Advance(10, nullptr);
  // The slow thread's real work never lets the quick one overtake it.
  const std::vector<std::string> expected = {"slow@5", "quick@5", "slow@10", "quick@10"};
  EXPECT_EQ(record.Lines(), expected);
}

TEST_F(Driven_clock, a_cancelled_sleeper_wakes_and_is_no_longer_waited_for) {
  Record record;
  auto sleeper = std::make_unique<time_source::Sleeper>();
  std::atomic<int> result{-1};
  std::thread thread([&] { result = sleeper->Sleep_until(time_source::Now_ms() + 1000) ? 1 : 0; });
  sleeper->Cancel();
  thread.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(sleeper->Sleep_until(time_source::Now_ms() + 10)) << "cancelled for good";
  // Still registered but retired: an advance goes by it.
  Paced_thread other("other", 10, start_, record);
  time_source::Advance(10, nullptr);
  EXPECT_EQ(record.Lines(), std::vector<std::string>{"other@10"});
}

TEST_F(Driven_clock, a_new_sleeper_is_waited_for_until_it_first_sleeps) {
  Record record;
  // Made on this thread; its thread starts late: the clock must not move before
  // that thread has slept, or its first deadline would be taken late.
  auto sleeper = std::make_unique<time_source::Sleeper>();
  std::atomic<bool> go{false};
  std::thread thread([&] {
    while (!go.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t first = time_source::Now_ms() + 10;
    if (sleeper->Sleep_until(first)) {
      record.Add("late@" + std::to_string(time_source::Now_ms() - start_));
    }
    sleeper->Retire();
  });
  std::thread advance([] { time_source::Advance(15, nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  go = true;
  advance.join();
  thread.join();
  EXPECT_EQ(record.Lines(), std::vector<std::string>{"late@10"});
}

TEST_F(Driven_clock, the_timer_fires_once_per_period_of_the_clock) {
  mm_timer::Timer timer;
  std::atomic<int> calls{0};
  ASSERT_EQ(timer.Set_event(10, [&] { ++calls; }), mm_timer::TIMERR_NOERROR);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(calls.load(), 0) << "real time does not make it fire";
  time_source::Advance(95, nullptr);
  EXPECT_EQ(calls.load(), 9);
  time_source::Advance(5, nullptr);
  EXPECT_EQ(calls.load(), 10);
  timer.Kill_event();
  EXPECT_FALSE(timer.Running());
  time_source::Advance(50, nullptr);
  EXPECT_EQ(calls.load(), 10) << "no firing once killed";
}

TEST_F(Driven_clock, a_timer_killed_from_its_callback_ends_its_turn) {
  auto timer = std::make_unique<mm_timer::Timer>();
  std::atomic<int> calls{0};
  mm_timer::Timer* raw = timer.get();
  ASSERT_EQ(raw->Set_event(10,
                           [&calls, raw] {
                             if (++calls == 3) {
                               raw->Kill_event();
                             }
                           }),
            mm_timer::TIMERR_NOERROR);
  time_source::Advance(100, nullptr);  // returns: the ended thread is not waited for
  EXPECT_EQ(calls.load(), 3);
  EXPECT_FALSE(raw->Running());
}

}  // namespace
