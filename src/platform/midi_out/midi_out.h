// MIDI output devices, numbered from 0:
//   0      the built-in synthesizer (FluidSynth with a General MIDI SoundFont,
//          played through an SDL playback stream with about 10 ms of buffering);
//          present when a SoundFont is found: $VOKAR_SOUNDFONT, then FluidR3_GM,
//          then TimGM6mb;
//   then   the ALSA sequencer's writable ports (hardware synths, other programs);
//   last   when $VOKAR_MIDI_JOURNAL names a file, the journal device, which
//          appends one line per short message to that file (for tests):
//          milliseconds since the device was opened, on the program's
//          clock (time_source), a TAB, then the three message bytes in
//          hexadecimal ("120\t90 3C 64").
//
// Results are multimedia result codes (0 = success). Any thread may send short
// messages to an open device: sends to all devices are serialised by one lock,
// held for the one message, so a device never sees two senders at once and is
// never closed under a sender. Open, close, Watch_output and
// Synth_stream_format belong to the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/mm_result.h"

namespace midi_out {

// Multimedia result codes (0 = success) from mm_result.
using namespace mm_result;

// Device names fit the 32-byte name field of the capability record.
inline constexpr size_t NAME_CAPACITY = 32;

enum class Technology : uint8_t { SYNTH, PORT, JOURNAL };

struct Caps {
  std::string name;  // at most NAME_CAPACITY - 1 bytes
  Technology technology = Technology::PORT;
  // A port that makes no sound itself and passes messages on to nobody (the
  // kernel's "Midi Through" with nothing connected to it): choosing it, nothing
  // will sound.
  bool silent = false;
};

// The devices, listed afresh (a port may come or go between calls).
uint32_t Get_num_devs();
uint32_t Get_dev_caps(uint32_t device, Caps* caps);

// An open device. Handles are never reused: a handle kept after its Close (a
// sender that has not heard of it yet) gets MMSYSERR_INVALHANDLE, never another
// device. 0 is never a valid handle.
using Handle = uint32_t;

// Opens a device. MMSYSERR_BADDEVICEID for a number out of range,
// MMSYSERR_ALLOCATED when it is already open, MMSYSERR_NODRIVER when it cannot
// be started (the reason goes to Last_failure).
uint32_t Open(Handle* handle, uint32_t device);
// One message: status byte lowest, then the first and second data bytes.
// MMSYSERR_NODRIVER once the device has gone away (its sequencer port was
// removed, the journal's file deleted): the message is dropped, and so will
// every later one be; only closing helps.
uint32_t Short_msg(Handle handle, uint32_t message);
// Closes the device; every sounding note is silenced first. The handle is dead
// from then on.
uint32_t Close(Handle handle);

// A text for a result code ("There is no MIDI output device with this number.").
std::string Error_text(uint32_t result);
// What went wrong in the last failed Open, for the log ("no SoundFont found").
std::string Last_failure();

// The output buffering of the built-in synthesizer once open: frames per
// buffer and frames per second of the SDL stream (0 when no audio output).
struct Stream_format {
  int32_t frames = 0;
  int32_t rate = 0;
};
Stream_format Synth_stream_format(Handle handle);

// The SoundFont the built-in synthesizer would load, or "" when none is found.
std::string Find_soundfont();

// The built-in synthesizer's sound output can be lost while it is open (the
// sound server restarted, the device unplugged): SDL then stops its stream,
// and the synthesizer goes on taking messages and renders into nothing. Called
// often on the UI thread, this notices the loss and has a helper thread open a
// stream again, at most every OUTPUT_RETRY_MS, until an output is back; it
// never waits for that thread (a stalled server may keep it), and says
// RESTORED at the call after the helper succeeded. NONE for the other devices.
inline constexpr int32_t OUTPUT_RETRY_MS = 500;
enum class Output_change { NONE, LOST, RESTORED };
Output_change Watch_output(Handle handle);

// Whether a sequencer port with these ALSA port type bits, read by that many
// subscribers, has nothing behind it that sounds: no synthesizer, hardware or
// program of its own (the kernel's through ports are software ports only), and
// nobody listening to what passes through it.
bool Nothing_behind(uint32_t port_type, int32_t readers);

}  // namespace midi_out
