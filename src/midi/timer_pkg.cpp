#include "midi/timer_pkg.h"

#include <atomic>
#include <mutex>

#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "midi/midi_pkg.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "support/log.h"
#include "support/named_error.h"

namespace timer_pkg {

namespace {

constexpr const char* CAPTION_PLAYER = "Error in the MIDI player";
constexpr const char* TIMER_REFUSED = "The timer could not be started";

// The hidden window that shows, on the UI thread, the box a failing firing asks
// for, and then ends the message loop.
constexpr const char* FAILURE_CLASS = "Vokar_clock_failure";
using common_types::WM_SHOW_FATAL;

std::atomic<window::Window*> main_window{nullptr};
window::Window* failure_window = nullptr;  // UI thread
std::atomic<int32_t> tick_count{0};
std::atomic<bool> failed{false};
uint32_t timer_id = 0;  // UI thread; 0 = not running
uint32_t last_resolution = 0;
Timer_service service;
std::function<void()> step;

intptr_t Failure_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == WM_SHOW_FATAL) {
    utils_pkg::Message_box(intl_en::CAPTION_ERROR, intl_en::FATAL_TEXT);
    window::Post_quit_message(utils_pkg::FATAL_EXIT_STATUS);
    return 0;
  }
  return window::Default_proc(w, msg, p, q);
}

void Ensure_failure_window() {
  if (failure_window && window::Is_window(failure_window)) {
    return;
  }
  if (!window::Is_class_registered(FAILURE_CLASS)) {
    window::Register_class(FAILURE_CLASS, Failure_proc);
  }
  // A hidden child of the main window when there is one, so no window of its
  // own is ever made for it.
  window::Window* parent = main_window.load();
  failure_window =
      window::Create_window(FAILURE_CLASS, "", parent ? window::WS_CHILD : 0, 0, 0, 0, 0, parent);
}

// The failure path of a firing, on the timer thread: log, close the log, and
// have the UI thread show the box and end the message loop. Without the window
// that shows the box, the loop is ended at once (the log has the reason).
void Fail(const std::string& description) {
  logfile::Log_line(description);
  logfile::Close_log();
  if (!window::Post_message(failure_window, WM_SHOW_FATAL, 0, 0)) {
    window::Post_quit_message(utils_pkg::FATAL_EXIT_STATUS);
  }
}

// The platform timer: one periodic timer at a time. Never destroyed: its
// destructor joins the timer thread, and an exit from another thread (while
// the timer thread waits for a lock that thread holds) would never end.
mm_timer::Timer& Platform_timer() {
  static mm_timer::Timer& timer = *new mm_timer::Timer;
  return timer;
}

}  // namespace

Timer_service Default_timer_service() {
  Timer_service s;
  s.get_dev_caps = [](mm_timer::Caps* caps) {
    *caps = mm_timer::Get_dev_caps();
    return mm_timer::TIMERR_NOERROR;
  };
  s.set_event = [](uint32_t delay, uint32_t, mm_timer::Callback callback) -> uint32_t {
    static uint32_t next_id = 0;
    if (Platform_timer().Set_event(delay, std::move(callback)) != mm_timer::TIMERR_NOERROR) {
      return 0;
    }
    return ++next_id == 0 ? ++next_id : next_id;
  };
  s.kill_event = [](uint32_t) { Platform_timer().Kill_event(); };
  return s;
}

void Set_timer_service(Timer_service s) {
  service = std::move(s);
}

void Set_main_window(window::Window* main) {
  main_window = main;
}

void Set_step_for_tests(std::function<void()> s) {
  step = std::move(s);
}

uint32_t Last_resolution() {
  return last_resolution;
}

int32_t Tick_count() {
  return tick_count;
}

bool Timer_running() {
  return timer_id != 0;
}

void Timer_callback() {
  if (failed) {
    return;  // the program is ending; the box has been asked for once
  }
  try {
    if (step) {
      step();
    } else {
      midi_pkg::Tick();
    }
    if (tick_count == 9) {
      tick_count = 0;
      window::Post_message(main_window, messages::WM_TIMER, 0, 0);
    } else {
      ++tick_count;
    }
  } catch (const std::exception& error) {
    failed = true;
    Fail(named_error::Describe(error));
  } catch (...) {
    failed = true;
    Fail(named_error::Describe_unknown());
  }
}

void Start_timer() {
  if (!service.set_event) {
    service = Default_timer_service();
  }
  Stop_timer();
  Ensure_failure_window();
  mm_timer::Caps caps{};
  uint32_t resolution = 1;
  if (service.get_dev_caps(&caps) == mm_timer::TIMERR_NOERROR && caps.period_min != 0) {
    resolution = caps.period_min;
  }
  last_resolution = resolution;
  timer_id = service.set_event(PERIOD_MS, resolution, Timer_callback);
  if (timer_id == 0) {
    utils_pkg::Message_box(CAPTION_PLAYER, TIMER_REFUSED);
    throw common_types::Fatal_error("timer_pkg.Start_timer: timeSetEvent");
  }
}

void Stop_timer() {
  if (timer_id == 0) {
    return;
  }
  service.kill_event(timer_id);
  timer_id = 0;
}

void Reset_for_tests() {
  Stop_timer();
  tick_count = 0;
  failed = false;
  service = {};
  step = nullptr;
  main_window = nullptr;
  if (failure_window && window::Is_window(failure_window)) {
    window::Destroy_window(failure_window);
  }
  failure_window = nullptr;
}

}  // namespace timer_pkg
