/*
 * Tests the MIDI timer package against a fake timer service that records what it is asked and lets
 * the test fire the callback by hand, plus one test against the platform timer. SetUp starts the
 * headless window backend, clears its message-box journal, resets the package, installs a step
 * that does nothing, and creates a main window whose procedure counts WM_TIMER messages. TearDown
 * resets the package, shuts the windows down and resets the log. A test that wants the fake must
 * call Set_timer_service before Start_timer; the last test sets no service and runs on the
 * platform timer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/common_types.h"
#include "midi/timer_pkg.h"
#include "platform/window/headless.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "smf_builder.h"
#include "support/log.h"

namespace {

// Count of WM_TIMER messages delivered to the main window, zeroed in SetUp.
std::atomic<int> timer_messages{0};
// Swallows WM_TIMER after counting it; every other message goes to the default procedure.
intptr_t Main_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == messages::WM_TIMER) {
    ++timer_messages;
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

// A timer service that only records what it is asked; the test fires by hand.
struct Fake_service {
  uint32_t period_min = 0;
  // Returned by get_dev_caps; with TIMERR_NOCANDO the package ignores period_min and uses a
  // resolution of 1.
  uint32_t caps_result = mm_timer::TIMERR_NOERROR;
  // When set, set_event returns id 0, which the package takes as a refused timer.
  bool refuse = false;
  // Ids created and not yet killed, so tests can see that Stop_timer kills and that a restart
  // leaves one.
  std::set<uint32_t> live;
  // Pre-incremented before use, so the first id is 1 and no granted timer gets the refusal value
  // 0.
  uint32_t next_id = 0;
  uint32_t last_delay = 0;
  // The callback from the latest set_event; calling it stands for one firing, and each start
  // replaces it.
  mm_timer::Callback callback;

  // The lambdas capture this, so the fake must outlive the installed service; as a fixture member
  // it lasts the whole test.
  timer_pkg::Timer_service Service() {
    timer_pkg::Timer_service s;
    s.get_dev_caps = [this](mm_timer::Caps* caps) {
      caps->period_min = period_min;
      caps->period_max = 1000;
      return caps_result;
    };
    s.set_event = [this](uint32_t delay, uint32_t, mm_timer::Callback cb) -> uint32_t {
      if (refuse) {
        return 0;
      }
      last_delay = delay;
      callback = std::move(cb);
      live.insert(++next_id);
      return next_id;
    };
    s.kill_event = [this](uint32_t id) { live.erase(id); };
    return s;
  }
};

class Clock : public ::testing::Test {
 protected:
  // Reset_for_tests runs before Set_step_for_tests, so the no-op step is in place when the timer
  // starts.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    headless::Clear_journal();
    timer_pkg::Reset_for_tests();
    timer_pkg::Set_step_for_tests([] {});
    if (!window::Is_class_registered("Clock_main")) {
      window::Register_class("Clock_main", Main_proc);
    }
    main_ = window::Create_window("Clock_main", "main", 0, 0, 0, 100, 100, nullptr);
    timer_pkg::Set_main_window(main_);
    timer_messages = 0;
  }
  void TearDown() override {
    timer_pkg::Reset_for_tests();
    window::Shutdown();
    logfile::Reset_for_tests();
  }
  // Working directory for the test, so "log.txt" is written inside it.
  smf::Temp_folder folder_;
  window::Window* main_ = nullptr;
  Fake_service fake_;
};

// period_min 0 gives resolution 1, 5 gives 5, and a failed caps query gives 1 whatever the
// minimum; the requested delay is 10 in every case.
TEST_F(Clock, ResolutionFromTheReportedMinimum) {
  struct Case {
    uint32_t period_min;
    uint32_t caps_result;
    uint32_t resolution;
  };
  const Case cases[] = {{0, mm_timer::TIMERR_NOERROR, 1},
                        {5, mm_timer::TIMERR_NOERROR, 5},
                        {5, mm_timer::TIMERR_NOCANDO, 1}};
  for (const Case& c : cases) {
    fake_.period_min = c.period_min;
    fake_.caps_result = c.caps_result;
    timer_pkg::Set_timer_service(fake_.Service());
    timer_pkg::Start_timer();
    EXPECT_EQ(timer_pkg::Last_resolution(), c.resolution) << c.period_min;
    EXPECT_EQ(fake_.last_delay, 10u);
    timer_pkg::Stop_timer();
  }
}

// Each firing counts a tick, but only every tenth posts WM_TIMER: 9 firings give 0 messages, the
// 10th gives 1, the 20th gives 2.
TEST_F(Clock, FirstTimerMessageAfterTheTenthFiring) {
  timer_pkg::Set_timer_service(fake_.Service());
  timer_pkg::Start_timer();
  for (int i = 0; i < 9; ++i) {
    fake_.callback();
  }
  window::Pump_until_idle();
  EXPECT_EQ(timer_messages, 0);
  EXPECT_EQ(timer_pkg::Tick_count(), 9);
  fake_.callback();
  window::Pump_until_idle();
  EXPECT_EQ(timer_messages, 1);
  for (int i = 0; i < 10; ++i) {
    fake_.callback();
  }
  window::Pump_until_idle();
  EXPECT_EQ(timer_messages, 2);
}

// Two firings before the stop leave the tick count at 2 across the stop and both starts.
TEST_F(Clock, RestartLeavesExactlyOneTimerAndKeepsTheCount) {
  timer_pkg::Set_timer_service(fake_.Service());
  timer_pkg::Start_timer();
  fake_.callback();
  fake_.callback();
  timer_pkg::Stop_timer();
  EXPECT_TRUE(fake_.live.empty());
  timer_pkg::Start_timer();
  timer_pkg::Start_timer();  // a second start without a stop replaces the first
  EXPECT_EQ(fake_.live.size(), 1u);
  EXPECT_EQ(timer_pkg::Tick_count(), 2);
}

// A set_event that returns 0 shows the error box, throws Fatal_error and leaves the timer stopped.
TEST_F(Clock, RefusedTimerShowsTheBoxAndIsFatal) {
  fake_.refuse = true;
  timer_pkg::Set_timer_service(fake_.Service());
  EXPECT_THROW(timer_pkg::Start_timer(), common_types::Fatal_error);
  auto journal = headless::Journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().caption, "Error in the MIDI player");
  EXPECT_EQ(journal.back().text, "The timer could not be started");
  EXPECT_FALSE(timer_pkg::Timer_running());
}

// The step throws on the first firing; the second firing does not reach it, so steps stays 1.
TEST_F(Clock, FailingStepLogsClosesTheLogShowsTheBoxOnceAndQuits) {
  logfile::Open_log();
  int steps = 0;
  timer_pkg::Set_step_for_tests([&steps] {
    ++steps;
    throw std::out_of_range("step failed");
  });
  timer_pkg::Set_timer_service(fake_.Service());
  timer_pkg::Start_timer();
  // The failure happens on another thread, as it would on the timer's.
  std::thread([this] {
    fake_.callback();
    fake_.callback();
  }).join();
  EXPECT_EQ(steps, 1);
  EXPECT_FALSE(logfile::Is_open());
  std::string log = smf::Read_text_file("log.txt");
  EXPECT_NE(log.find("Exception name: std::out_of_rangeMessage: step failed"), std::string::npos);
  EXPECT_NE(log.find("Log closed"), std::string::npos);
  // False because WM_QUIT is in the queue.
  EXPECT_FALSE(window::Pump_until_idle());  // the quit message is waiting
  int boxes = 0;
  for (const auto& entry : headless::Journal()) {
    if (entry.caption == "Error !") {
      EXPECT_EQ(entry.text, "Fatal error ! Please read the file 'log.txt'.");
      ++boxes;
    }
  }
  EXPECT_EQ(boxes, 1);
  // Drains the queue through the quit message.
  window::Message quit;
  while (window::Peek_message(quit) && quit.msg != messages::WM_QUIT) {
  }
}

// The platform timer really fires on its own thread and reaches the window.
TEST_F(Clock, PlatformTimerPostsToTheMainWindow) {
  // Atomic because the platform timer runs the step on its own thread.
  std::atomic<int> steps{0};
  timer_pkg::Set_step_for_tests([&steps] { ++steps; });
  // A start, stop and start first checks that the platform timer restarts.
  timer_pkg::Start_timer();
  timer_pkg::Stop_timer();
  timer_pkg::Start_timer();
  EXPECT_TRUE(timer_pkg::Timer_running());
  // Waits up to 20 seconds for the first WM_TIMER, pumping every 5 ms.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (timer_messages == 0 && std::chrono::steady_clock::now() < give_up) {
    window::Pump_until_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  timer_pkg::Stop_timer();
  int after_stop = steps;
  // After 30 ms with the timer stopped, the step count must not have grown.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(timer_messages, 1);
  EXPECT_EQ(steps, after_stop);  // no firing after Stop_timer returned
}

}  // namespace
