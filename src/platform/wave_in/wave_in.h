// Waveform audio input: numbered capture devices that fill queued buffers of
// 16-bit samples and report each filled buffer to a window.
//
// Devices are numbered from 0: SDL's capture devices in SDL's order, then, when
// VOKAR_MIC_FILE names an audio file, a "file microphone" that plays that file
// (any format libsndfile reads, resampled to the opened rate) in real time,
// looping; on a driven program clock (time_source) it plays in that clock's time.
// VOKAR_MIC_FILE_SPEED (percent, 1..100, default 100) makes it deliver only that
// share of the clock's time: a capture that falls behind, on demand.
//
// A buffer is filled only while it is queued; samples that arrive while no buffer
// is queued are dropped (an overrun). Each filled buffer is posted to the
// notification window as MM_WIM_DATA with p = the device handle and q = the
// Header*. Handles are never reused, so a message that arrives after its device
// was closed is recognised by Is_open being false.
//
// A device that goes away while open (unplugged, its sound server ended or
// restarted, the file microphone's file removed) is reported once with
// MM_WIM_LOST. Nothing it did not capture ever reaches a buffer: SDL keeps
// calling a disconnected device's callback with silence of its own making, and
// that is dropped.
//
// Threads: every call comes from the UI thread. None of them waits on a sound
// server except Open, Refresh_devices and the first start of SDL's audio (the
// program's start): a device that comes back is opened with Open_in_background,
// and the device list read while a helper thread waits on a server is the one
// read last. Samples are produced on an SDL
// audio thread (which only copies into a lock-free single-producer ring) or on the
// file microphone's pacing thread; a per-device delivery thread fills the headers,
// watches the device's state and posts the messages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/mm_result.h"
#include "platform/window/messages.h"

namespace window {
struct Window;
}

namespace wave_in {

// Multimedia result codes (0 = success) from mm_result.
using namespace mm_result;

// The text for a result code (at most 128 characters).
std::string Error_text(uint32_t result);

// Header flags.
inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

// A buffer given to a device. The caller owns the header and its data; the device
// writes data, bytes_recorded and flags while the header is queued.
struct Header {
  char* data = nullptr;
  uint32_t buffer_length = 0;   // bytes
  uint32_t bytes_recorded = 0;  // bytes, set when the device gives the buffer back
  uintptr_t user = 0;
  uint32_t flags = 0;
  uint32_t loops = 0;
};

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
struct Format {
  uint16_t format_tag = WAVE_FORMAT_PCM;
  uint16_t channels = 1;
  uint32_t samples_per_sec = 44100;
  uint32_t avg_bytes_per_sec = 88200;
  uint16_t block_align = 2;
  uint16_t bits_per_sample = 16;
  uint16_t extra_size = 0;
};

// Format bits of the capabilities: mono 16-bit at 11025, 22050 and 44100 Hz.
inline constexpr uint32_t WAVE_FORMAT_1M16 = 0x0004;
inline constexpr uint32_t WAVE_FORMAT_2M16 = 0x0040;
inline constexpr uint32_t WAVE_FORMAT_4M16 = 0x0400;

struct Caps {
  char product_name[32] = {};  // at most 31 bytes and a zero
  uint32_t formats = 0;
  uint16_t channels = 0;
};

uint32_t Get_num_devs();
uint32_t Get_dev_caps(uint32_t device, Caps* caps);
// The whole name of device number device, which its capabilities cut to 31
// bytes; "" when there is no such device.
std::string Full_name(uint32_t device);
// The sound server's own name for device number device
// ("alsa_input.usb-..."), which stays with the device while SDL's numbers and
// names change (two microphones of one model swap "NAME" and "NAME (2)" when
// one is plugged in again); "" when it is not known (SDL on another driver,
// the list just changed, the file microphone).
std::string Stable_name(uint32_t device);
// Whether the stable names of the devices listed now are still being read
// (SDL on the sound server, its list changed a moment ago).
bool Stable_names_pending();
// What a chooser shows for device: its name, and beside a device whose
// description another device shares, its stable name, which tells them apart.
std::string Label(uint32_t device);

using Handle = uint32_t;  // 0 is never a valid handle

// Posted to the notification window, p = the handle, when an open device has
// stopped delivering because it went away. What it captured before has been
// given back first (a partly filled buffer included, with its true
// bytes_recorded); headers still queued stay queued and get nothing more. The
// device stays open until Close; opening it again once it is back is the
// caller's business. Posted at most once per open device, within a few
// milliseconds of the device's end.
inline constexpr uint32_t MM_WIM_LOST = messages::WM_APP + 0x20;

// Posted to reply, p = the handle, q = the result (MMSYSERR_NOERROR, or
// MMSYSERR_NODRIVER when SDL could not open it), when a device opened with
// Open_in_background is open or has failed. A failed device delivers nothing
// and waits for Close.
inline constexpr uint32_t MM_WIM_OPENED = messages::WM_APP + 0x21;

// Reads the list of capture devices afresh (drivers detected again) when this
// module has no device open and no other part of the program holds SDL's audio
// subsystem; otherwise the list stays as SDL keeps it (a sound server's own
// hot-plug events keep it current while that server runs). Device numbers may
// change. For the parameters dialog, which must list what is present now.
void Refresh_devices();
// The same on a helper thread, for a caller that must not wait for a sound
// server; the next look at the list sees what it read.
void Refresh_devices_in_background();

// Opens device for PCM mono 16-bit at 11025, 22050 or 44100 Hz; filled buffers
// go to notify.
uint32_t Open(Handle* handle, uint32_t device, const Format& format, window::Window* notify);
// Open without waiting for the sound server: the handle is valid at once
// (headers may be prepared and queued and the device started), the stream is
// opened by the device's own thread, and MM_WIM_OPENED says how it went. A
// device closed before it is open is ended by that thread when its open
// returns.
uint32_t Open_in_background(Handle* handle, uint32_t device, const Format& format,
                            window::Window* notify, window::Window* reply);
uint32_t Prepare_header(Handle handle, Header* header);
// WAVERR_STILLPLAYING while the header is queued.
uint32_t Unprepare_header(Handle handle, Header* header);
// Queues a prepared header (WAVERR_UNPREPARED otherwise).
uint32_t Add_buffer(Handle handle, Header* header);
uint32_t Start(Handle handle);
// Stops capture; a partly filled buffer is given back, empty ones stay queued.
uint32_t Stop(Handle handle);
// Stops capture and gives every queued buffer back.
uint32_t Reset(Handle handle);
// WAVERR_STILLPLAYING while buffers are queued.
uint32_t Close(Handle handle);
bool Is_open(Handle handle);

// The software input gain of a device, 0..65535 (65535 = unchanged samples),
// applied before samples are delivered. Any thread.
void Set_software_gain(uint32_t device, uint32_t gain);
uint32_t Software_gain(uint32_t device);

// Samples dropped because no buffer was queued, since the device was opened.
uint64_t Dropped_samples(Handle handle);

// How fast a capture keeps up with the program's clock. The song's clock
// follows the analysed samples, so a capture that falls behind (a starved
// machine, a server that cannot keep up, buffers given back too late) slows the
// song with it. Measured over the last PACE_WINDOW_MS, from the first sample
// delivered on (a device's silent start is no slowness): slow once the samples
// delivered into buffers are fewer than PACE_SLOW_PERCENT of the time gone by
// in each quarter of the window (behind for the whole of it), and no longer slow
// once they are PACE_BACK_PERCENT or more of the whole window again (the gap
// keeps the verdict from flickering on the buffers' granularity).
inline constexpr int64_t PACE_WINDOW_MS = 2000;
inline constexpr int32_t PACE_SLOW_PERCENT = 95;
inline constexpr int32_t PACE_BACK_PERCENT = 98;

struct Pace {
  bool measured = false;  // a whole window has been seen since the start
  bool slow = false;
  int32_t percent = 100;  // of real time, over the last window
};

// The measure itself, fed by the device's delivery thread; no allocation.
class Pace_watch {
 public:
  // A fresh measure of a device delivering fs samples per second.
  void Reset(uint32_t fs);
  // samples: delivered since the Reset, counted at now_ms (program clock).
  void Update(int64_t now_ms, uint64_t samples);
  Pace Get() const { return pace_; }

 private:
  struct Mark {
    int64_t ms = 0;
    uint64_t samples = 0;
  };
  // A mark every MARK_MS keeps the window's start within MARK_MS of its length;
  // MARKS of them span more than the window.
  static constexpr int64_t MARK_MS = 100;
  static constexpr size_t MARKS = 32;
  std::array<Mark, MARKS> marks_{};
  size_t count_ = 0;  // marks stored, at most MARKS; the newest at (next_ - 1)
  size_t next_ = 0;
  uint32_t fs_ = 44100;
  Pace pace_;
};

// The pace of an open device (a default Pace for an unknown handle). Any thread.
Pace Capture_pace(Handle handle);

// Reads an audio file in any format libsndfile reads, block by block, mixed
// down to mono, resampled to fs (libsamplerate, streaming) and rounded to 16
// bits, so that a file of any length takes the same small memory. The one
// decoder of audio files: Read_audio_file and vokar-analyze use it.
class Audio_file_reader {
 public:
  Audio_file_reader();
  ~Audio_file_reader();
  Audio_file_reader(const Audio_file_reader&) = delete;
  Audio_file_reader& operator=(const Audio_file_reader&) = delete;

  // False, with the reason in *error, when the file cannot be read.
  bool Open(const std::string& path, uint32_t fs, std::string* error);
  // Up to capacity next samples into out; fewer only at the end of the file,
  // 0 after it. A failure mid-file ends it early, with the reason in Error().
  size_t Read(int16_t* out, size_t capacity);
  // The file's length in samples at fs, as its header announces it (for
  // progress only: the last block may differ by a few samples).
  int64_t Expected_samples() const;
  const std::string& Error() const;

 private:
  struct State;
  State* state_;
};

// Reads a whole audio file through Audio_file_reader, as the file microphone
// plays it. False, with the reason in *error, when the file cannot be read or
// holds no sample.
bool Read_audio_file(const std::string& path, uint32_t fs, std::vector<int16_t>* samples,
                     std::string* error);

}  // namespace wave_in
