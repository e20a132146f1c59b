#include "platform/wave_in/wave_in.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mm_timer/time_source.h"
#include "platform/sources/sources.h"
#include "platform/system/system.h"
#include "platform/wave_in/file_microphone.h"
#include "platform/wave_in/sdl_devices.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace wave_in {

using namespace internal;

namespace {

constexpr size_t MAX_DEVICES = 64;

// Samples are taken from the producer in pieces of about 5 ms.
constexpr auto DELIVERY_PERIOD = std::chrono::milliseconds(5);
constexpr int64_t DELIVERY_PERIOD_MS = DELIVERY_PERIOD.count();

// 65535 minus the gain, so that the zero start means samples unchanged.
std::array<std::atomic<uint32_t>, MAX_DEVICES> attenuations{};

bool Is_supported_rate(uint32_t fs) {
  return fs == 11025 || fs == 22050 || fs == 44100;
}

// ---- Devices ----

// The file microphone's device is present while its file can be read: a file
// taken away stands for a microphone pulled out.
constexpr auto FILE_CHECK_PERIOD = std::chrono::milliseconds(50);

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
std::mutex& devices_mutex = *new std::mutex;
std::map<Handle, std::unique_ptr<Device>>& devices = *new std::map<Handle, std::unique_ptr<Device>>;
Handle next_handle = 1;

Device* Find(Handle handle) {
  std::lock_guard lock(devices_mutex);
  auto it = devices.find(handle);
  return it == devices.end() ? nullptr : it->second.get();
}

// Gives the front header back to the application. Caller holds device.mutex.
void Complete_front(Device& d) {
  Header* h = d.queue.front();
  d.queue.pop_front();
  h->flags = (h->flags & ~WHDR_INQUEUE) | WHDR_DONE;
  window::Post_message(d.notify, messages::MM_WIM_DATA, d.handle, reinterpret_cast<intptr_t>(h));
}

// Fills queued headers with count samples; what finds no queued header is
// dropped. Caller holds device.mutex.
void Deliver(Device& d, int16_t* samples, size_t count) {
  const uint32_t gain = Software_gain(d.number);
  if (gain != 65535) {
    const double factor = gain / 65535.0;
    for (size_t i = 0; i < count; ++i) {
      samples[i] = static_cast<int16_t>(std::lround(samples[i] * factor));
    }
  }
  size_t at = 0;
  while (at < count) {
    if (d.queue.empty()) {
      d.dropped += count - at;
      return;
    }
    Header* h = d.queue.front();
    const size_t space = (h->buffer_length - h->bytes_recorded) / 2;
    const size_t take = std::min(space, count - at);
    std::memcpy(h->data + h->bytes_recorded, samples + at, take * sizeof(int16_t));
    h->bytes_recorded += static_cast<uint32_t>(take * sizeof(int16_t));
    d.delivered += take;
    at += take;
    if ((h->buffer_length - h->bytes_recorded) < 2) {
      Complete_front(d);
    }
  }
}

// Caller holds device.mutex.
void Drain(Device& d) {
  for (;;) {
    const size_t count = d.capture->ring.Pop(d.scratch.data(), d.scratch.size());
    if (count == 0) {
      return;
    }
    Deliver(d, d.scratch.data(), count);
  }
}

// Whether the file microphone's file is still there; looked at every
// FILE_CHECK_PERIOD. Caller holds device.mutex.
bool Check_file(Device& d) {
  const auto now = std::chrono::steady_clock::now();
  if (now - d.file_checked_at < FILE_CHECK_PERIOD) {
    return true;
  }
  d.file_checked_at = now;
  return File_present(d.file_path);
}

// The device went away: what it captured so far goes to the application, then
// the loss is said once. Caller holds device.mutex.
void Report_lost(Device& d) {
  d.lost = true;
  if (!d.queue.empty() && d.queue.front()->bytes_recorded > 0) {
    Complete_front(d);
  }
  window::Post_message(d.notify, MM_WIM_LOST, d.handle, 0);
}

// The file samples due since the start: the file plays in real time, or in the
// driven clock's time. Caller holds device.mutex.
uint64_t File_samples_due(const Device& d) {
  if (d.sleeper) {
    return static_cast<uint64_t>(time_source::Now_ms() - d.started_ms) * d.fs * d.file_speed /
           100000;
  }
  const auto elapsed = std::chrono::steady_clock::now() - d.started_at;
  return static_cast<uint64_t>(std::chrono::duration<double>(elapsed).count() * d.fs *
                               d.file_speed / 100);
}

// Waits for the next delivery period; false when the device is closing. On a
// driven clock the period is the device's next turn (turn: its time, ms).
bool Wait_period(Device& d, std::unique_lock<std::mutex>& lock, int64_t& turn) {
  if (!d.sleeper) {
    d.wake.wait_for(lock, DELIVERY_PERIOD);
    return !d.quit;
  }
  turn += DELIVERY_PERIOD_MS;
  lock.unlock();
  const bool more = d.sleeper->Sleep_until(turn);
  lock.lock();
  return more && !d.quit;
}

// The background open, on the device's delivery thread: the stream is taken
// up if the device is still wanted, and started if it was meanwhile. False
// when the device was closed meanwhile (see Close): it is then this thread's.
bool Finish_opening(Device* d) {
  const SDL_AudioDeviceID id = Open_sdl(d->fs, d->sdl_name, d->capture.get());
  std::unique_lock lock(d->mutex);
  d->opening = false;
  if (d->quit) {
    lock.unlock();
    if (id != 0) {
      std::lock_guard audio(system_pkg::Audio_lock());
      SDL_CloseAudioDevice(id);
    }
    return false;
  }
  d->sdl = id;
  d->lost = id == 0;  // nothing will come
  if (id != 0 && d->started) {
    SDL_PauseAudioDevice(id, 0);
  }
  window::Post_message(d->reply, MM_WIM_OPENED, d->handle,
                       id != 0 ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER);
  return true;
}

void Run_delivery(Device* d) {
  if (d->opening && !Finish_opening(d)) {
    delete d;  // closed while it opened: handed over to this thread
    return;
  }
  std::unique_lock lock(d->mutex);
  int64_t turn = d->sleeper ? time_source::Now_ms() : 0;
  while (!d->quit) {
    if (!Wait_period(*d, lock, turn)) {
      break;
    }
    if (!d->started) {
      continue;
    }
    if (d->lost) {
      continue;
    }
    if (d->capture) {
      // The state is read before the ring is emptied: whatever the callback
      // pushed before the device ended is then delivered in full.
      const bool gone = SDL_GetAudioDeviceStatus(d->sdl) == SDL_AUDIO_STOPPED;
      Drain(*d);
      if (gone) {
        Report_lost(*d);
      }
    } else if (d->file && !Check_file(*d)) {
      Report_lost(*d);
    } else if (d->file) {
      // As many samples as the clock says since the start.
      const uint64_t due = File_samples_due(*d);
      while (d->produced < due) {
        const std::vector<int16_t>& source = d->file->samples;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(
            {due - d->produced, d->scratch.size(), source.size() - d->file_position}));
        std::memcpy(d->scratch.data(), source.data() + d->file_position, count * sizeof(int16_t));
        d->file_position = (d->file_position + count) % source.size();
        d->produced += count;
        Deliver(*d, d->scratch.data(), count);
      }
    }
    d->pace.Update(time_source::Now_ms(), d->delivered);
  }
  if (d->sleeper) {
    d->sleeper->Retire();
  }
}

// Tells a device's delivery thread to end. Caller holds device.mutex.
void Ask_to_quit(Device& d) {
  d.quit = true;
  if (d.sleeper) {
    d.sleeper->Cancel();
  }
}

// At exit, devices still open (a fatal stop skips the normal release) are
// stopped and their threads joined before the static objects they use go away.
// An exit from a capture thread itself, or while another thread holds the
// device list, leaves everything as it is: waiting could never end.
void Close_all_at_exit() {
  std::unique_lock lock(devices_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return;
  }
  for (const auto& [handle, d] : devices) {
    if (d->thread.get_id() == std::this_thread::get_id()) {
      return;
    }
  }
  for (auto& [handle, d] : devices) {
    {
      std::lock_guard device_lock(d->mutex);
      Ask_to_quit(*d);
      d->queue.clear();
      if (d->opening) {
        // Its open may never return (a stalled server): it ends by itself.
        d->thread.detach();
        d.release();
        continue;
      }
    }
    d->wake.notify_all();
    if (d->thread.joinable()) {
      d->thread.join();
    }
    if (d->sdl != 0) {
      SDL_CloseAudioDevice(d->sdl);
      d->sdl = 0;
    }
  }
  devices.clear();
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

namespace {

bool Any_device_open() {
  std::lock_guard lock(devices_mutex);
  return !devices.empty();
}

}  // namespace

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

void Pace_watch::Reset(uint32_t fs) {
  fs_ = std::max<uint32_t>(fs, 1);
  count_ = next_ = 0;
  pace_ = Pace{};
}

void Pace_watch::Update(int64_t now_ms, uint64_t samples) {
  if (samples == 0) {
    return;  // not delivering yet
  }
  if (count_ == 0 || now_ms - marks_[(next_ + MARKS - 1) % MARKS].ms >= MARK_MS) {
    marks_[next_] = Mark{now_ms, samples};
    next_ = (next_ + 1) % MARKS;
    count_ = std::min(count_ + 1, MARKS);
  }
  // The newest mark at least age_ms old, or null.
  auto at_least = [&](int64_t age_ms) -> const Mark* {
    for (size_t age = 1; age <= count_; ++age) {
      const Mark& mark = marks_[(next_ + MARKS - age) % MARKS];
      if (now_ms - mark.ms >= age_ms) {
        return &mark;
      }
    }
    return nullptr;
  };
  const Mark* start = at_least(PACE_WINDOW_MS);
  if (start == nullptr) {
    return;
  }
  const Mark end{now_ms, samples};
  auto percent = [this](const Mark& from, const Mark& to) {
    const double expected = static_cast<double>(to.ms - from.ms) * fs_ / 1000.0;
    return static_cast<int32_t>(
        std::lround(100.0 * static_cast<double>(to.samples - from.samples) / expected));
  };
  pace_.measured = true;
  pace_.percent = percent(*start, end);
  if (pace_.slow) {
    pace_.slow = pace_.percent < PACE_BACK_PERCENT;
    return;
  }
  // Behind in every quarter of the window: behind for all of it, not for a
  // moment that the rest of the window would hide or stretch. (A capture
  // truly within the tolerance cannot read behind in every quarter, however
  // coarse its blocks: the quarters add up to the whole.)
  bool behind = true;
  const Mark* from = start;
  for (int64_t quarter = 3; quarter >= 0 && behind; --quarter) {
    const Mark* to = quarter > 0 ? at_least(PACE_WINDOW_MS * quarter / 4) : &end;
    if (to->ms > from->ms) {  // marks far apart after a stall leave fewer quarters
      behind = percent(*from, *to) < PACE_SLOW_PERCENT;
      from = to;
    }
  }
  pace_.slow = behind;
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
