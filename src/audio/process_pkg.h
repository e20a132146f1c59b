// The processing of every captured buffer and the program's time base.
//
// A hidden data window receives each buffer that capture fills (MM_WIM_DATA).
// Its procedure, Traite_data, appends the raw samples to the recording, runs the
// filter bank, gives the buffer back to the device at once, chooses a band, feeds
// that band's output into the sliding analysis buffer, stores one sung point per
// complete window and hands the buffer's result to the user interface.
//
// Analysis_time is the time in ms of the latest analysed window: the present
// moment for the score and for the player. It is written here (UI thread) and
// read by the player's tick on the timer thread. Everything else: UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "audio/period_search.h"
#include "history/data_pkg.h"
#include "platform/wave_in/wave_in.h"
#include "platform/window/window.h"

namespace process_pkg {

// Registers the "VokarData" window class; Fatal_windows_error on failure.
void Create_Data_Class();
// Creates the hidden data window (control identifier 2) as a child of main, or
// as a hidden top-level window when main is null; Fatal_windows_error on failure.
void Create_Data_Win(window::Window* main);
window::Window* Data_window();

// Start of capture: an analysis buffer of 2 x Buffer_size zeros, empty, no band
// chosen yet, the sample count of the time base back to 0 (Analysis_time keeps
// its value until the first window is analysed); the time base follows capture
// again.
void Init_analysis();

// How the analysis starts, wherever it runs: the program, the latency
// calibration, vokar-analyze and the tests all start it through
// Start_analysis.
struct Analysis_setup {
  int32_t fs = 44100;  // Hz, one of erb_filters::RATES
  // The first buffer a device delivers after its start is given back
  // untouched (Set_first_buffer_pending): capture from a device.
  bool skip_first_buffer = false;
  // Starts the capture that feeds the data window, once the analysis is ready;
  // false with the reason when it does not start. Null: the caller feeds
  // Process_buffer itself.
  bool (*start_capture)(std::string* reason) = nullptr;
  // The period search for this run; null: the lag-distance search.
  period_search::Detector* detector = nullptr;
};

// Settings.Sampling_frequency = fs and Settings.Buffer_size for that rate,
// the first-buffer flag, Init_analysis, erb_filters::Build_filters, then
// start_capture. Returns what start_capture returns (its reason in *reason
// when not null), true without one. Throws as Build_filters does.
bool Start_analysis(const Analysis_setup& setup, std::string* reason = nullptr);

// The data window's procedure. Handles MM_WIM_DATA (p = wave_in handle, q =
// wave_in::Header*) and MM_WIM_LOST and answers 0; passes everything else on. Errors in the
// handling of one buffer are logged and capture goes on.
intptr_t Traite_data(window::Window* window, uint32_t msg, uintptr_t p, intptr_t q);

// The first buffer after each start is given back untouched (Start_appli).
void Set_first_buffer_pending();
// While frozen, buffers are given back unanalysed and unrecorded and
// Analysis_time stands still.
void Freeze_capture();
void Unfreeze_capture();
bool Is_frozen();

// ms of the latest analysed window. Any thread. While capture is stopped by
// Capture_stopped it runs on with the steady clock instead (standing still
// while frozen), so that a song plays without a microphone.
int32_t Analysis_time();

// The song's pace in percent of its own tempo, TEMPO_MIN..TEMPO_MAX (clamped),
// kept for the whole run. From the latest analysed window on (or from now
// while capture is stopped), Analysis_time advances at percent / 100 of real
// time: song time, the histories and the score all follow this one time line,
// so a passage has the same picture at every pace. At 100 % the time line is
// the sample clock. UI thread.
inline constexpr int32_t TEMPO_MIN = 50;
inline constexpr int32_t TEMPO_MAX = 150;
inline constexpr int32_t TEMPO_STEP = 5;
void Set_tempo(int32_t percent);
int32_t Tempo();

// The latency of the chosen devices, ms of real time (the stored value for the
// pair): sung points are stored that much earlier on the time line, at the
// pace in force; Analysis_time is unchanged. 0 (the default) stores every point
// at its window's time. UI thread.
void Set_latency(int32_t ms);
int32_t Latency();
// While false, the analysed points reach the point observer but not the sung
// history (a latency measurement in the running program). True at start.
void Keep_history(bool keep);

// The time base without capture: from now until Capture_resumed or the next
// Init_analysis, Analysis_time advances by the elapsed real time from the
// value it has now. A second call changes nothing.
void Capture_stopped();
// Capture delivers again: the analysis clock takes over from the value the
// time base has reached, so it never goes back; the windows analysed next
// carry times from there on. The sung history keeps the gap. Nothing when
// capture was not stopped.
void Capture_resumed();
bool Capture_is_stopped();

// The data window hands on wave_in::MM_WIM_LOST (a capture device that went
// away) to this function, installed by the device watch (device_watch) or
// by a calibration that opened capture itself; may be null.
using Capture_lost_fn = void (*)(wave_in::Handle device);
void Set_capture_lost(Capture_lost_fn capture_lost);

// What one buffer produced, for the read-outs.
struct Buffer_result {
  int16_t level = 0;    // largest |sample| (-32768 counts as 32767), 0..32767
  float frequency = 0;  // mean frequency of the voiced windows, Hz; 0 = none
  int32_t note = 0;     // 0 = C .. 11 = B
  int32_t octave = 0;   // note number div 12 - 2
  int32_t band = 0;     // the chosen band, 2..38
  int32_t windows = 0;  // sung points stored
};

// The user interface's read-out update, once per analysed buffer.
using Show_result_fn = void (*)(int16_t level, float frequency, int32_t note, int32_t octave,
                                int32_t band);
void Set_show_result(Show_result_fn show_result);

// The work on one buffer of n samples, shared by Traite_data and vokar-analyze:
// level, filter bank, band choice (carrying the pending stretch over to a new
// band), analysis of every complete window, compaction, note and octave.
// after_filter (may be null) runs right after the filter bank: Traite_data gives
// the buffer back to the device there. Requires Init_analysis and
// erb_filters::Build_filters. No allocation.
Buffer_result Process_buffer(const int16_t* samples, int32_t n, void (*after_filter)(void*),
                             void* context);

// Called with every stored sung point (vokar-analyze writes them out).
using Point_observer = void (*)(void* context, const data_pkg::Sung_point& stored);
void Set_point_observer(Point_observer observer, void* context);

// The automatic volume rule for a buffer's level: when level > 32599 and
// Settings.Automatic_volume is set, lowers the microphone volume to 90 % and
// returns the new value for the volume fader; otherwise returns -1.
int32_t Automatic_volume_step(int16_t level);

// Tests: the analysis positions (0-based) and the current band.
int32_t Pending_count();
int32_t Current_band();
int64_t Samples_consumed();

}  // namespace process_pkg
