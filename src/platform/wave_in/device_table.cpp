// The device table and the delivery threads (see device_table.h), and the
// capture's pace as a delivery thread measures it.
#include "platform/wave_in/device_table.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/system/system.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace wave_in::internal {

namespace {

// Samples are taken from the producer in pieces of about 5 ms.
constexpr auto DELIVERY_PERIOD = std::chrono::milliseconds(5);
constexpr int64_t DELIVERY_PERIOD_MS = DELIVERY_PERIOD.count();

}  // namespace

std::mutex& devices_mutex = *new std::mutex;
std::map<Handle, std::unique_ptr<Device>>& devices = *new std::map<Handle, std::unique_ptr<Device>>;
Handle next_handle = 1;

Device* Find(Handle handle) {
  std::lock_guard lock(devices_mutex);
  auto it = devices.find(handle);
  return it == devices.end() ? nullptr : it->second.get();
}

bool Any_device_open() {
  std::lock_guard lock(devices_mutex);
  return !devices.empty();
}

void Complete_front(Device& d) {
  Header* h = d.queue.front();
  d.queue.pop_front();
  h->flags = (h->flags & ~WHDR_INQUEUE) | WHDR_DONE;
  window::Post_message(d.notify, messages::MM_WIM_DATA, d.handle, reinterpret_cast<intptr_t>(h));
}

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

namespace {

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

// The device went away: what it captured so far goes to the application, then
// the loss is said once. Caller holds device.mutex.
void Report_lost(Device& d) {
  d.lost = true;
  if (!d.queue.empty() && d.queue.front()->bytes_recorded > 0) {
    Complete_front(d);
  }
  window::Post_message(d.notify, MM_WIM_LOST, d.handle, 0);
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

}  // namespace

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
      Play_file(*d);
    }
    d->pace.Update(time_source::Now_ms(), d->delivered);
  }
  if (d->sleeper) {
    d->sleeper->Retire();
  }
}

void Ask_to_quit(Device& d) {
  d.quit = true;
  if (d.sleeper) {
    d.sleeper->Cancel();
  }
}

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

}  // namespace wave_in::internal

namespace wave_in {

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

}  // namespace wave_in
