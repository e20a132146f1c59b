#include "audio/device_watch.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "audio/process_pkg.h"
#include "audio/win_audio.h"
#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "platform/mm_timer/mm_timer.h"
#include "platform/wave_in/wave_in.h"
#include "platform/window/window.h"
#include "support/log.h"

namespace device_watch {

namespace {

using common_types::Settings;

constexpr uint32_t BEAT_MS = 100;
// The awaited microphone is looked for every POLL_BEATS beats: cheap (SDL's
// list in memory), and an open is tried only when its name is listed. Every
// REFRESH_BEATS the list is read afresh where that is safe (SDL may have
// started on another driver before a sound server ran, or keep the list of a
// server that has gone). A refresh costs one connection attempt on a helper
// thread; every 400 ms it keeps a returning microphone's wait (server up, list
// read, device opened, first buffer) well inside a second.
constexpr int32_t POLL_BEATS = 2;
constexpr int32_t REFRESH_BEATS = 4;

// The hidden window the beats and the background opens are posted to.
constexpr const char* WATCH_CLASS = "Vokar_device_watch";

struct Capture {
  Capture_state state = Capture_state::OFF;
  int32_t beats = 0;
  std::string last_failure;  // logged once until it changes
  bool slow = false;         // running, and behind real time (said once)
  bool opening = false;      // waiting, and the device asked for (Opened)
};
Capture capture;
void (*output_watch)() = nullptr;
// Between Start and Stop: a beat still queued when Stop came does nothing.
bool beating = false;
std::atomic<window::Window*> watch_window{nullptr};  // posted to by the timer's thread

// Never destroyed: its destructor joins the timer's thread, and an exit from
// another thread must not wait for it.
mm_timer::Timer& Heartbeat() {
  static mm_timer::Timer& timer = *new mm_timer::Timer;
  return timer;
}

void Report(uint32_t msg, uintptr_t p, intptr_t q = 0) {
  window::Post_message(utils_pkg::Main_window(), msg, p, q);
}

void Report_volume() {
  Report(common_types::WM_MICROPHONE_VOLUME, win_audio::Get_Micro_Volume());
}

// printf-style text with one integer (the texts of intl_en).
std::string Format(const char* format, int32_t value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// While capture runs: says once when it falls behind real time and once when
// it keeps up again.
void Watch_pace() {
  const wave_in::Pace pace = wave_in::Capture_pace(win_audio::Device());
  if (!pace.measured || pace.slow == capture.slow) {
    return;
  }
  capture.slow = pace.slow;
  logfile::Log_line(Format(pace.slow ? intl_en::CAPTURE_SLOW_LINE : intl_en::CAPTURE_PACE_BACK_LINE,
                           pace.percent));
  Report(common_types::WM_CAPTURE_PACE, pace.slow ? 1 : 0, pace.percent);
}

// Absent, or listed but not working yet (its server still starting): tried
// again at a later poll; the log says why once. Now and then the device list
// is read afresh, in the background.
void Not_open_yet(const std::string& reason) {
  if (!reason.empty() && reason != capture.last_failure) {
    logfile::Log_line("Capture: the microphone does not open yet: " + reason);
    capture.last_failure = reason;
  }
  if (capture.beats % REFRESH_BEATS == 0) {
    wave_in::Refresh_devices_in_background();
  }
}

// Capture off: the time base runs on by itself, so a song still plays.
void Stop_with(Capture_state state) {
  capture.state = state;
  capture.beats = 0;
  capture.last_failure.clear();
  capture.slow = false;
  capture.opening = false;
  process_pkg::Capture_stopped();
  Report(common_types::WM_CAPTURE_STATE, static_cast<uintptr_t>(state));
}

void Lost(wave_in::Handle device) {
  if (capture.state != Capture_state::RUNNING || device != win_audio::Device()) {
    return;  // a device closed since, or a loss already handled
  }
  logfile::Log_line("Capture: the microphone went away: \"" + Settings.Wave_in_device_name + "\"");
  // The mixer stays: it follows its source by itself (the fader acts on the
  // program's own gain meanwhile) and is opened afresh on the return.
  win_audio::Stop_lecture();
  Stop_with(Capture_state::LOST);
}

void Running() {
  capture.state = Capture_state::RUNNING;
  capture.slow = false;
  capture.opening = false;
}

intptr_t Watch_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  switch (msg) {
    case common_types::WM_DEVICE_WATCH_TICK:
      Beat();
      return 0;
    case wave_in::MM_WIM_OPENED:
      Opened(p, static_cast<uint32_t>(q));
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

// A hidden child of the main window when there is one, so no window of its
// own is ever made for it; made again when its parent took it along.
window::Window* Ensure_window() {
  window::Window* w = watch_window.load();
  if (w && window::Is_window(w)) {
    return w;
  }
  if (!window::Is_class_registered(WATCH_CLASS)) {
    window::Register_class(WATCH_CLASS, Watch_proc);
  }
  window::Window* parent = utils_pkg::Main_window();
  w = window::Create_window(WATCH_CLASS, "", parent ? window::WS_CHILD : 0, 0, 0, 0, 0, parent);
  watch_window.store(w);
  return w;
}

}  // namespace

void Start(void (*watch)()) {
  Stop();
  output_watch = watch;
  Ensure_window();
  process_pkg::Set_capture_lost(Lost);
  const std::string& name = Settings.Wave_in_device_name;
  const int32_t number = win_audio::Find_microphone(name, Settings.Wave_in_device_id);
  if (number < 0) {
    logfile::Log_line(name.empty() ? std::string("Capture: no microphone chosen, capture is off")
                                   : "Capture: the microphone is not present, waiting for it: \"" +
                                         name + "\"");
    Stop_with(name.empty() ? Capture_state::OFF : Capture_state::WAITING);
  } else {
    // Numbers follow the devices present: the microphone may stand elsewhere
    // in the list than when it was chosen.
    Settings.Wave_in_device = static_cast<uint32_t>(number);
    win_audio::Open_Mixer();
    Report_volume();
    win_audio::Start_lecture();
    Running();
  }
  beating = true;
  Heartbeat().Set_event(BEAT_MS, [] {
    window::Post_message(watch_window.load(), common_types::WM_DEVICE_WATCH_TICK, 0, 0);
  });
}

void Stop() {
  Heartbeat().Kill_event();
  beating = false;
}

Capture_state State() {
  return capture.state;
}

bool Behind() {
  return capture.slow;
}

void Beat() {
  if (!beating) {
    return;
  }
  if (capture.state == Capture_state::RUNNING) {
    Watch_pace();
  } else if (capture.state != Capture_state::OFF && !capture.opening &&
             ++capture.beats % POLL_BEATS == 0) {
    // Nothing here waits for a sound server: the list is SDL's in memory (or
    // the one read last while a helper thread waits on the server), and the
    // device is opened in the background, Opened taking it from there.
    const int32_t number =
        win_audio::Find_microphone(Settings.Wave_in_device_name, Settings.Wave_in_device_id);
    std::string reason;
    if (number >= 0) {
      Settings.Wave_in_device = static_cast<uint32_t>(number);
      capture.opening = win_audio::Try_start_lecture(&reason, Ensure_window());
    }
    if (!capture.opening) {
      Not_open_yet(reason);
    }
  }
  if (output_watch != nullptr) {
    output_watch();
  }
}

void Opened(uintptr_t device, uint32_t result) {
  if (!capture.opening || device != win_audio::Device()) {
    return;  // a device closed since
  }
  capture.opening = false;
  if (result != wave_in::MMSYSERR_NOERROR) {
    win_audio::Stop_lecture();
    Not_open_yet("Win_Audio.Start_lecture: waveInOpen: " + wave_in::Error_text(result));
    return;
  }
  // The device may stand under another number now: its mixer is opened anew.
  win_audio::Open_Mixer();
  Report_volume();
  process_pkg::Capture_resumed();
  Running();
  Report(common_types::WM_CAPTURE_STATE, static_cast<uintptr_t>(Capture_state::RUNNING));
  logfile::Log_line("Capture: the microphone is back: \"" + Settings.Wave_in_device_name + "\"");
}

}  // namespace device_watch
