// The recovery of the devices while the program runs. Capture is started with
// the audio side when the chosen microphone is present, otherwise it is off
// (no microphone chosen) or waited for; a microphone that goes away is said at
// once and waited for, and reopened (capture and mixer) when a device of the
// same name is back. A capture that falls behind real time is said too, for as
// long as it does. The same heartbeat watches the synthesizer's sound output
// through the hook given to Start.
//
// This module decides, opens and reopens; the main window (utils_pkg's) is
// told by posted messages (common_types): WM_CAPTURE_STATE, WM_CAPTURE_PACE and
// WM_MICROPHONE_VOLUME, and shows the notices, ends a recording and moves the
// fader. The heartbeat is a 100 ms timer of its own posting to a hidden window
// of its own, so everything here runs on the UI thread.
#pragma once

#include <cstdint>

namespace device_watch {

// Capture as Start leaves it and as it goes on: running; off because no
// microphone was ever chosen; waiting for the chosen one, absent at the start;
// lost while it ran, and waited for. The first parameter of WM_CAPTURE_STATE.
enum class Capture_state : uintptr_t { RUNNING, OFF, WAITING, LOST };

// The capture step of the audio side's start: the mixer and capture of the
// chosen microphone (looked up by name) when it is present, the fader told
// its volume; otherwise capture off, said in the log and by WM_CAPTURE_STATE,
// the time base running on by itself so that songs play. Then the heartbeat
// runs until Stop; output_watch (may be null) is called at every beat after
// the capture's own work.
void Start(void (*output_watch)());
// Ends the heartbeat (capture itself is stopped by its owner). Safe when stopped.
void Stop();

Capture_state State();
// Capture runs behind real time now: the notice stands where the band levels
// are drawn, and the analysed buffers leave it there.
bool Behind();

// One beat, as the timer gives it every 100 ms: while capture waits, looks for
// the microphone now and then and asks for it to be opened in the background;
// while it runs, watches whether it keeps up with real time. Nothing outside
// Start..Stop (a beat still queued at Stop).
void Beat();
// wave_in::MM_WIM_OPENED for the device Beat asked for: capture runs from here
// (mixer, fader, time base, notice) or, failed, is waited for again. Public
// for tests; the hidden window hands the message on here.
void Opened(uintptr_t device, uint32_t result);

}  // namespace device_watch
