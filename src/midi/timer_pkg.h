// The program's heartbeat: a periodic timer that fires every 10 ms from
// Start_appli to Stop_appli. Each firing advances the MIDI player by one step
// (midi_pkg::Tick) and every tenth firing posts WM_TIMER to the main window,
// which redraws the score every 100 ms. The clock measures no time itself: the
// player reads the analysis clock at every step.
//
// Start_timer and Stop_timer run on the UI thread; Timer_callback runs on the
// timer's own thread. Stop_timer returns only after a running callback has
// finished, and the callback never waits on the UI thread (it only posts).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/mm_timer/mm_timer.h"

namespace window {
struct Window;
}

namespace timer_pkg {

inline constexpr uint32_t PERIOD_MS = 10;

// The window that receives WM_TIMER (the main window, created after the clock
// module is ready).
void Set_main_window(window::Window* main);

// Starts the 10 ms timer with the service's minimum period as resolution (1 when
// the service reports 0 or cannot tell). A timer still running is stopped
// first, so there is never more than one. When the service refuses: the box
// "The timer could not be started" (caption "Error in the MIDI player"), then
// common_types::Fatal_error.
void Start_timer();
// Kills the timer; no callback runs after it returns. Does nothing when stopped.
void Stop_timer();
bool Timer_running();

// One firing: the player's step, then every tenth time WM_TIMER to the main
// window. A failure is logged, the log closed, the "Fatal error !" box shown on
// the UI thread and the message loop asked to end; later firings do nothing.
void Timer_callback();
// Firings since the last WM_TIMER, 0..9; kept across a restart of the timer.
int32_t Tick_count();

// The timer service: the platform's multimedia timer unless replaced (tests).
struct Timer_service {
  std::function<uint32_t(mm_timer::Caps* caps)> get_dev_caps;  // multimedia result
  // Returns the new timer's identifier, 0 when refused.
  std::function<uint32_t(uint32_t delay_ms, uint32_t resolution_ms, mm_timer::Callback)> set_event;
  std::function<void(uint32_t id)> kill_event;
};
void Set_timer_service(Timer_service service);
Timer_service Default_timer_service();
// The resolution given to the service at the last Start_timer.
uint32_t Last_resolution();

// Tests only: the step run by each firing (midi_pkg::Tick by default), and a
// clean slate (tick count, failure flag, service).
void Set_step_for_tests(std::function<void()> step);
void Reset_for_tests();

}  // namespace timer_pkg
