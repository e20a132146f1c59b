// The device table: every open device by its handle, with its queued
// headers, its source (an SDL stream's ring or the file microphone) and the
// delivery thread that fills the headers, watches the source and posts the
// messages. Internal to platform/wave_in.
//
// Threads: the table is guarded by devices_mutex, a device's state by its own
// mutex; where both are taken, the table's lock comes first. The public calls
// and the delivery thread meet under the device's mutex; SDL's audio thread
// reaches only the ring. Handles are never reused. Samples are
// 16-bit mono at the device's fs (Hz); headers count bytes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mm_timer/time_source.h"
#include "platform/wave_in/file_microphone.h"
#include "platform/wave_in/sdl_devices.h"
#include "platform/wave_in/wave_in.h"

namespace window {
struct Window;
}

namespace wave_in::internal {

struct Device {
  Handle handle = 0;
  uint32_t number = 0;
  uint32_t fs = 44100;
  window::Window* notify = nullptr;

  // Queued headers, oldest first; the front one is being filled.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Header*> queue;
  bool started = false;
  bool quit = false;
  uint64_t dropped = 0;

  // Source: an SDL capture device, or the file. A device opened in the
  // background gets its SDL stream from its delivery thread (opening until
  // then), which posts MM_WIM_OPENED to reply; sdl is read under mutex.
  SDL_AudioDeviceID sdl = 0;
  std::string sdl_name;
  bool opening = false;
  window::Window* reply = nullptr;
  std::unique_ptr<Sdl_capture> capture;
  std::shared_ptr<const File_samples> file;
  std::string file_path;
  std::chrono::steady_clock::time_point file_checked_at;
  bool lost = false;  // went away; reported once
  size_t file_position = 0;
  uint32_t file_speed = 100;  // percent of the clock's time
  std::chrono::steady_clock::time_point started_at;
  uint64_t produced = 0;   // file samples delivered since the start
  uint64_t delivered = 0;  // samples put into buffers since the start
  Pace_watch pace;
  // On a driven program clock the file microphone is paced by its turns, and
  // its start is a time of that clock (ms).
  std::unique_ptr<time_source::Sleeper> sleeper;
  int64_t started_ms = 0;

  std::vector<int16_t> scratch;
  std::thread thread;
};

// Never destroyed: capture threads may outlive main() (an exit from another
// thread), and a joinable thread must never be destroyed.
extern std::mutex& devices_mutex;
extern std::map<Handle, std::unique_ptr<Device>>& devices;
extern Handle next_handle;

// The open device of handle, or null. Takes devices_mutex.
Device* Find(Handle handle);
// Whether any device is open. Takes devices_mutex.
bool Any_device_open();

// Gives the front header back to the application. Caller holds device.mutex.
void Complete_front(Device& d);

// Fills queued headers with count samples; what finds no queued header is
// dropped. Caller holds device.mutex.
void Deliver(Device& d, int16_t* samples, size_t count);

// A device's delivery thread, from its open to its close; it owns the device
// when the device was closed while still opening.
void Run_delivery(Device* d);

// Tells a device's delivery thread to end. Caller holds device.mutex.
void Ask_to_quit(Device& d);

// At exit, devices still open (a fatal stop skips the normal release) are
// stopped and their threads joined before the static objects they use go away.
// An exit from a capture thread itself, or while another thread holds the
// device list, leaves everything as it is: waiting could never end.
void Close_all_at_exit();

}  // namespace wave_in::internal
