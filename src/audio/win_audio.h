// Capture from the chosen wave-input device in 16-bit mono at the chosen rate,
// with a ring of 11 buffers whose completions arrive at the data window; the
// microphone's volume control; the check of the stored device configuration.
//
// Each buffer is declared Buffer_size bytes long, so each completed buffer carries
// common_types::Buffer_samples(Buffer_size) samples (about 46 ms at every rate).
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wave_in/wave_in.h"

namespace win_audio {

inline constexpr int32_t BUFFER_COUNT = 11;

// Opens Settings.Wave_in_device, queues the 11 buffers (fresh zero sample areas)
// and starts capture. A device still open from a former start is released first.
// Any error is fatal: logged, the log closed, the "Fatal error !" box shown and
// the quit message posted.
void Start_lecture();
// Start_lecture without the fatal path, for capture that opens again on its
// own: on failure the device is released, *reason gets the wave-input error
// text (with the failing step) and the answer is false; nothing is shown.
// With reply, the device is opened without waiting for the sound server
// (wave_in::Open_in_background): true then means asked for, the buffers queued
// and capture started, and wave_in::MM_WIM_OPENED to reply says how the open
// went.
bool Try_start_lecture(std::string* reason, window::Window* reply = nullptr);
// The number of the capture device whose name is exactly name, or -1 when no
// device of that name is present (an empty name is never present). Given the
// device's stable name (id, wave_in::Stable_name), the device is the one with
// that stable name wherever the devices' stable names are known: a device of
// the same name with another stable name is not it, and while they are being
// read, -1 (asked again at the next look).
int32_t Find_microphone(const std::string& name, const std::string& id = {});
// Settings.Wave_in_device_id: the stable name of Settings.Wave_in_device when
// known and none was kept yet (settings from before it was kept); true when it
// was kept now, for the caller to store.
bool Keep_microphone_id();
// Stops capture and releases the device (reset, unprepare, close). The sample
// areas are kept until the next start, so no buffer is freed while a device holds
// it. Does nothing when capture is not running.
void Stop_lecture();
bool Is_capturing();
wave_in::Handle Device();
const wave_in::Header& Buffer_header(int32_t number);  // 1..11

// Opens the mixer of Settings.Wave_in_device with the main window as the target
// of change messages, and finds the volume control: the microphone line's, else
// the wave-input line's, else none. Closes a mixer still open first, so it may
// be called again whenever capture comes back. Never fatal and never waits for
// the sound server (at most a brief first look): a failure is logged and leaves
// no volume control.
void Open_Mixer();
void Close_mixer();  // does nothing when no mixer is open
bool No_volume_control();
// 0..65535; 0 without a volume control or when the query fails. The last value
// the sound server reported, or the program's own gain while the server is
// away; what happened to the control meanwhile is logged, once.
uint16_t Get_Micro_Volume();
// Ignored without a volume control. Never fatal and never waits for the
// server: a change the server refuses is logged once and the program's own
// gain takes over.
void Set_Micro_Volume(uint16_t value);

// True when the stored microphone name (exact bytes) is the name of the device
// under the stored number and the MIDI device's name matches too. A stored
// microphone number with no device behind it gives false (the parameters dialog
// follows) rather than a fatal error; but when no capture device is present at
// all there is nothing to choose from: the microphone part is taken as it is
// (logged), capture waits for it (or stays off without a name). Without a MIDI device: the "No MIDI
// device" box, true, No_midi_device unchanged. A sampling frequency the analysis does not support
// gives false (logged) before any device is looked at.
bool Check_config();

// Whether Settings.Wave_in_device opens at Settings.Sampling_frequency: it is
// opened and closed at once. When not, *reason gets the wave-input error text.
// A listed device may still refuse (busy, no server behind it, a file that
// cannot be read). True without a try when the chosen microphone is not
// present (no name, or not the device under that number): capture then waits
// for it, which is no refusal.
bool Microphone_opens(std::string* reason);

// Makes Check_mm_result show the wave-input error texts (done by Start_lecture
// and Check_config).
void Install_error_texts();

}  // namespace win_audio
