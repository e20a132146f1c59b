// Latency calibration, the run: the calibration sequence played on the chosen
// MIDI device (built-in synthesizer or port alike) while the chosen microphone
// is captured and analysed as when singing (the data window, the filter bank,
// the period search, the 13-value median), only with the voicing peak lowered
// to calibration_pkg::VOICING_PEAK while it measures, each note sent when the
// analysis clock reaches it and stamped with that clock, as the player does.
// Then calibration_pkg finds the delay.
//
// UI thread only; modal: the thread's messages are pumped until the listening
// time has passed on the analysis clock. A capture that goes away (or stops
// delivering for longer than the listening time plus a margin on the steady
// clock) ends the run at once, verdict MICROPHONE_LOST, whatever was heard.
#pragma once

#include <string>

#include "audio/calibration_pkg.h"
#include "audio/process_pkg.h"

namespace calibration_run {

struct Outcome {
  // Not empty when nothing could be measured: a device is not chosen, is not
  // present or does not open (the text says which and why).
  std::string failure;
  calibration_pkg::Result result;
};

// On the devices named in common_types::Settings (looked up by name, so a
// renumbered device is still found). The caller has stopped capture and
// closed the MIDI device; both are closed again on return. The analysis runs
// from a fresh start (Init_analysis), and the points heard are stored in the
// sung history like any others: the caller keeps or drops them.
// show_result is handed every buffer's result, as Traite_data does (may be null).
Outcome Run(process_pkg::Show_result_fn show_result);

// The same inside the running program: its capture (already running, through
// the data window) is listened to as it goes on, and the caller has closed the
// player's MIDI device, stopped the song and the recording, set the latency to
// 0 and the history aside (process_pkg::Keep_history(false)). A failure when
// capture is not running.
Outcome Run_live(process_pkg::Show_result_fn show_result);

// `vokar --calibrate`: reads the stored devices, runs, prints the result line on
// stdout and stores the latency for the device pair (status 0), or prints the
// reason on stderr and stores nothing (status 1). The log is open.
int Command();

}  // namespace calibration_run
