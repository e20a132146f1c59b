// The public calls of the audio input (see wave_in.h): the device list and
// capabilities (SDL's capture devices, then the file microphone), the result
// texts, opening a device and the work on its headers, the software gain and
// what a device reports (drops, pace). Every call comes from the UI thread
// unless wave_in.h says any thread; what they share with the delivery threads
// is in device_table.h, SDL's side in sdl_devices.h, the file microphone in
// file_microphone.h.
#include "platform/wave_in/wave_in.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mm_timer/time_source.h"
#include "platform/system/system.h"
#include "platform/wave_in/device_table.h"
#include "platform/window/window.h"

namespace wave_in {

using namespace internal;

namespace {

constexpr size_t MAX_DEVICES = 64;

// 65535 minus the gain, so that the zero start means samples unchanged.
std::array<std::atomic<uint32_t>, MAX_DEVICES> attenuations{};

bool Is_supported_rate(uint32_t fs) {
  return fs == 11025 || fs == 22050 || fs == 44100;
}

// The text of every result the audio input gives.
constexpr mm_result::Result_text ERROR_TEXTS[] = {
    {MMSYSERR_NOERROR, "The audio input call succeeded."},
    {MMSYSERR_ERROR, "Unspecified error in the audio input."},
    {MMSYSERR_BADDEVICEID, "The audio input device number is out of range."},
    {MMSYSERR_ALLOCATED, "The audio input device is already in use."},
    {MMSYSERR_INVALHANDLE, "The audio input handle is not valid."},
    {MMSYSERR_NODRIVER, "The audio input device cannot be started."},
    {MMSYSERR_NOMEM, "Not enough memory for the audio input."},
    {MMSYSERR_INVALFLAG, "An invalid flag was given to the audio input."},
    {MMSYSERR_INVALPARAM, "An invalid parameter was given to the audio input."},
    {WAVERR_BADFORMAT, "The audio format is not supported by the input device."},
    {WAVERR_STILLPLAYING, "The input device still holds queued buffers."},
    {WAVERR_UNPREPARED, "The buffer header was not prepared."},
};

}  // namespace

std::string Error_text(uint32_t result) {
  if (const char* text = mm_result::Find_text(ERROR_TEXTS, result)) {
    return text;
  }
  return "Unknown audio input error " + std::to_string(result) + ".";
}

uint32_t Get_num_devs() {
  return static_cast<uint32_t>(Sdl_capture_names(false).size()) +
         (File_microphone_path() ? 1u : 0u);
}

uint32_t Get_dev_caps(uint32_t device, Caps* caps) {
  if (caps == nullptr) {
    return MMSYSERR_INVALPARAM;
  }
  const std::vector<std::string> sdl = Sdl_capture_names(false);
  std::string name;
  if (device < sdl.size()) {
    name = sdl[device];
  } else if (device == sdl.size() && File_microphone_path()) {
    name = FILE_MICROPHONE_NAME;
  } else {
    return MMSYSERR_BADDEVICEID;
  }
  *caps = Caps{};
  std::memcpy(caps->product_name, name.data(),
              std::min(name.size(), sizeof caps->product_name - 1));
  // SDL converts to whatever the program asks for; the file is resampled.
  caps->formats = WAVE_FORMAT_1M16 | WAVE_FORMAT_2M16 | WAVE_FORMAT_4M16;
  caps->channels = 1;
  return MMSYSERR_NOERROR;
}

std::string Full_name(uint32_t device) {
  const std::vector<std::string> sdl = Sdl_capture_names(false);
  if (device < sdl.size()) {
    return sdl[device];
  }
  return device == sdl.size() && File_microphone_path() ? FILE_MICROPHONE_NAME : "";
}

namespace {

// Open and Open_in_background: the device whole, its SDL stream opened here
// unless reply is given (then by its delivery thread, which says how it went).
uint32_t Open_device(Handle* handle, uint32_t number, const Format& format, window::Window* notify,
                     window::Window* reply) {
  if (handle == nullptr) {
    return MMSYSERR_INVALPARAM;
  }
  *handle = 0;
  if (format.format_tag != WAVE_FORMAT_PCM || format.channels != 1 ||
      format.bits_per_sample != 16 || format.block_align != 2 ||
      !Is_supported_rate(format.samples_per_sec)) {
    return WAVERR_BADFORMAT;
  }
  const std::vector<std::string> sdl = Sdl_capture_names(reply == nullptr);
  const bool is_file = number == sdl.size() && File_microphone_path() != nullptr;
  if (number >= sdl.size() && !is_file) {
    return MMSYSERR_BADDEVICEID;
  }
  {
    std::lock_guard lock(devices_mutex);
    for (const auto& [h, d] : devices) {
      if (d->number == number) {
        return MMSYSERR_ALLOCATED;
      }
    }
  }
  auto d = std::make_unique<Device>();
  d->number = number;
  d->fs = format.samples_per_sec;
  d->notify = notify;
  d->scratch.resize(d->fs / 50);
  if (is_file) {
    d->file_path = File_microphone_path();
    // The samples of a file read before are kept, but a file taken away since
    // is a microphone that is not there.
    d->file = File_present(d->file_path) ? Load_file(d->file_path, d->fs) : nullptr;
    if (!d->file) {
      return MMSYSERR_NODRIVER;
    }
    d->file_checked_at = std::chrono::steady_clock::now();
    d->file_speed = File_microphone_speed();
  } else {
    d->capture = std::make_unique<Sdl_capture>(d->fs);  // one second of slack
    d->sdl_name = sdl[number];
    if (reply != nullptr) {
      d->opening = true;
      d->reply = reply;
    } else if ((d->sdl = Open_sdl(d->fs, d->sdl_name, d->capture.get())) == 0) {
      return MMSYSERR_NODRIVER;
    }
  }
  static const bool exit_handler = std::atexit(Close_all_at_exit) == 0;
  (void)exit_handler;
  if (is_file && time_source::Is_driven()) {
    d->sleeper = std::make_unique<time_source::Sleeper>();
  }
  Device* raw = d.get();
  {
    std::lock_guard lock(devices_mutex);
    raw->handle = next_handle++;
    devices[raw->handle] = std::move(d);
  }
  raw->thread = std::thread(Run_delivery, raw);
  *handle = raw->handle;
  if (is_file && reply != nullptr) {
    window::Post_message(reply, MM_WIM_OPENED, raw->handle, MMSYSERR_NOERROR);
  }
  return MMSYSERR_NOERROR;
}

}  // namespace

uint32_t Open(Handle* handle, uint32_t number, const Format& format, window::Window* notify) {
  return Open_device(handle, number, format, notify, nullptr);
}

uint32_t Open_in_background(Handle* handle, uint32_t number, const Format& format,
                            window::Window* notify, window::Window* reply) {
  return reply == nullptr ? MMSYSERR_INVALPARAM
                          : Open_device(handle, number, format, notify, reply);
}

uint32_t Prepare_header(Handle handle, Header* header) {
  Device* d = Find(handle);
  if (d == nullptr) {
    return MMSYSERR_INVALHANDLE;
  }
  if (header == nullptr || header->data == nullptr || header->buffer_length < 2) {
    return MMSYSERR_INVALPARAM;
  }
  std::lock_guard lock(d->mutex);
  header->flags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

uint32_t Unprepare_header(Handle handle, Header* header) {
  Device* d = Find(handle);
  if (d == nullptr) {
    return MMSYSERR_INVALHANDLE;
  }
  std::lock_guard lock(d->mutex);
  if (header->flags & WHDR_INQUEUE) {
    return WAVERR_STILLPLAYING;
  }
  header->flags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

uint32_t Add_buffer(Handle handle, Header* header) {
  Device* d = Find(handle);
  if (d == nullptr) {
    return MMSYSERR_INVALHANDLE;
  }
  if (header == nullptr) {
    return MMSYSERR_INVALPARAM;
  }
  std::lock_guard lock(d->mutex);
  if (!(header->flags & WHDR_PREPARED)) {
    return WAVERR_UNPREPARED;
  }
  if (header->flags & WHDR_INQUEUE) {
    return WAVERR_STILLPLAYING;
  }
  header->flags = (header->flags & ~WHDR_DONE) | WHDR_INQUEUE;
  header->bytes_recorded = 0;
  d->queue.push_back(header);
  return MMSYSERR_NOERROR;
}

uint32_t Start(Handle handle) {
  Device* d = Find(handle);
  if (d == nullptr) {
    return MMSYSERR_INVALHANDLE;
  }
  {
    std::lock_guard lock(d->mutex);
    if (d->started) {
      return MMSYSERR_NOERROR;
    }
    d->started = true;
    d->started_at = std::chrono::steady_clock::now();
    d->started_ms = time_source::Now_ms();
    d->produced = 0;
    d->delivered = 0;
    d->pace.Reset(d->fs);
    // A device still opening is unpaused by its delivery thread once open.
    if (d->sdl != 0) {
      SDL_PauseAudioDevice(d->sdl, 0);
    }
  }
  return MMSYSERR_NOERROR;
}

uint32_t Stop(Handle handle) {
  Device* d = Find(handle);
  if (d == nullptr) {
    return MMSYSERR_INVALHANDLE;
  }
  std::lock_guard lock(d->mutex);
  if (d->sdl != 0) {
    SDL_PauseAudioDevice(d->sdl, 1);
  }
  d->started = false;
  if (!d->queue.empty() && d->queue.front()->bytes_recorded > 0) {
    Complete_front(*d);
  }
  return MMSYSERR_NOERROR;
}

uint32_t Reset(Handle handle) {
  const uint32_t result = Stop(handle);
  if (result != MMSYSERR_NOERROR) {
    return result;
  }
  Device* d = Find(handle);
  std::lock_guard lock(d->mutex);
  while (!d->queue.empty()) {
    Complete_front(*d);
  }
  return MMSYSERR_NOERROR;
}

uint32_t Close(Handle handle) {
  // The list's lock first, as everywhere: a device still opening leaves the
  // list here, before its thread can see that it is to end.
  std::unique_lock list_lock(devices_mutex);
  auto it = devices.find(handle);
  if (it == devices.end()) {
    return MMSYSERR_INVALHANDLE;
  }
  Device* d = it->second.get();
  {
    std::lock_guard lock(d->mutex);
    if (!d->queue.empty()) {
      return WAVERR_STILLPLAYING;
    }
    Ask_to_quit(*d);
    d->started = false;
    if (d->opening) {
      // Its open may wait on a stalled server: the delivery thread gets the
      // device and ends it when the open returns; nobody waits for it here.
      it->second.release();
      devices.erase(it);
      d->thread.detach();
      return MMSYSERR_NOERROR;
    }
  }
  list_lock.unlock();
  d->wake.notify_all();
  d->thread.join();
  if (d->sdl != 0) {
    Close_sdl(d->sdl, std::move(d->capture));
  }
  list_lock.lock();
  devices.erase(handle);
  return MMSYSERR_NOERROR;
}

bool Is_open(Handle handle) {
  return Find(handle) != nullptr;
}

void Refresh_devices() {
  if (Any_device_open()) {
    return;
  }
  std::lock_guard lock(system_pkg::Audio_lock());
  Restart_sdl_audio_locked();
  Read_sdl_names_locked(true);
}

void Refresh_devices_in_background() {
  if (!Any_device_open()) {
    // Looked at again with the audio lock: a device may have begun to open.
    Run_in_background([] {
      if (!Any_device_open()) {
        Restart_sdl_audio_locked();
      }
    });
  }
}

void Set_software_gain(uint32_t device, uint32_t gain) {
  attenuations[device % MAX_DEVICES].store(65535 - std::min<uint32_t>(gain, 65535),
                                           std::memory_order_relaxed);
}

uint32_t Software_gain(uint32_t device) {
  return 65535 - attenuations[device % MAX_DEVICES].load(std::memory_order_relaxed);
}

Pace Capture_pace(Handle handle) {
  Device* d = Find(handle);
  if (d == nullptr) {
    return Pace{};
  }
  std::lock_guard lock(d->mutex);
  return d->pace.Get();
}

uint64_t Dropped_samples(Handle handle) {
  Device* d = Find(handle);
  if (d == nullptr) {
    return 0;
  }
  std::lock_guard lock(d->mutex);
  return d->dropped + (d->capture ? d->capture->ring.Dropped() : 0);
}

}  // namespace wave_in
