// SDL's capture devices (see sdl_devices.h): the hold on SDL's audio
// subsystem, the names as last read and their stable names, the streams.
#include "platform/wave_in/sdl_devices.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/sources/sources.h"
#include "platform/system/system.h"
#include "platform/wave_in/wave_in.h"

namespace wave_in::internal {

namespace {

// This module's hold on SDL's audio subsystem. Without a sound server behind a
// driver that SDL was told to use, the start fails; it is tried again now and
// then, so that a server started later is found. Everything here that calls
// SDL's audio subsystem holds system_pkg::Audio_lock(); the variables below
// are guarded by it too.
bool sdl_audio_held = false;
bool sdl_audio_tried = false;
std::chrono::steady_clock::time_point sdl_audio_tried_at;
constexpr auto SDL_AUDIO_RETRY = std::chrono::seconds(1);

// SDL's capture devices as last read (names_mutex): what the UI thread lists
// while a helper thread holds the audio lock (a server that keeps it waiting).
std::mutex names_mutex;
std::vector<std::string> sdl_names;
// The stable names of the devices (sources::Stable_names) and the SDL names
// they were found for: known only while SDL's list is still that one. Empty
// when SDL runs on another driver than the sound server's, or the two lists
// did not line up.
std::vector<std::string> stable_names;
std::vector<std::string> stable_for;
bool stable_pending = false;  // SDL on the sound server and stable_for not its list
constexpr int32_t SOURCES_TIMEOUT_MS = 300;

// Caller holds the audio lock.
bool Sdl_on_sound_server_locked() {
  const char* driver = sdl_audio_held ? SDL_GetCurrentAudioDriver() : nullptr;
  return driver != nullptr && std::strcmp(driver, "pulseaudio") == 0;
}

// Caller holds the audio lock.
void Start_sdl_audio_locked() {
  sdl_audio_tried = true;
  sdl_audio_tried_at = std::chrono::steady_clock::now();
  sdl_audio_held = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

std::atomic<bool> helper_busy{false};

}  // namespace

bool Read_sdl_names_locked(bool may_wait) {
  std::vector<std::string> names;
  const int count = sdl_audio_held ? std::max(SDL_GetNumAudioDevices(1), 0) : 0;
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    names.emplace_back(name != nullptr ? name : "");
  }
  bool changed = false;
  {
    std::lock_guard lock(names_mutex);
    changed = names != stable_for;
  }
  const bool on_server = Sdl_on_sound_server_locked();
  if (changed && on_server && !may_wait) {
    std::lock_guard lock(names_mutex);
    sdl_names = std::move(names);
    stable_pending = true;
    return true;
  }
  std::vector<std::string> stable;
  if (changed && on_server) {
    if (const auto listed = sources::Read(SOURCES_TIMEOUT_MS)) {
      stable = sources::Stable_names(names, *listed);
    }
  }
  std::lock_guard lock(names_mutex);
  if (changed) {
    stable_names = std::move(stable);
    stable_for = names;
  }
  stable_pending = false;
  sdl_names = std::move(names);
  return false;
}

void Run_in_background(void (*work)()) {
  if (helper_busy.exchange(true)) {
    return;
  }
  std::thread([work] {
    {
      std::lock_guard lock(system_pkg::Audio_lock());
      work();
      Read_sdl_names_locked(true);
    }
    helper_busy.store(false);
  }).detach();
}

std::vector<std::string> Sdl_capture_names(bool wait) {
  std::unique_lock lock(system_pkg::Audio_lock(), std::defer_lock);
  if (wait) {
    lock.lock();
  } else {
    (void)lock.try_lock();
  }
  if (lock.owns_lock()) {
    const bool retry_due =
        !sdl_audio_held &&
        (!sdl_audio_tried ||
         std::chrono::steady_clock::now() - sdl_audio_tried_at >= SDL_AUDIO_RETRY);
    // The program's first start waits for the server anyway: the stable
    // names are read with it, so that the stored microphone is known at once.
    const bool start_here = retry_due && (wait || !sdl_audio_tried);
    if (start_here) {
      Start_sdl_audio_locked();
    } else if (retry_due) {
      sdl_audio_tried_at = std::chrono::steady_clock::now();
      Run_in_background([] {
        if (!sdl_audio_held) {
          Start_sdl_audio_locked();
        }
      });
    }
    if (Read_sdl_names_locked(wait || start_here)) {
      Run_in_background([] {});  // the server's list, for the stable names
    }
  }
  std::lock_guard names_lock(names_mutex);
  return sdl_names;
}

namespace {

void Sdl_callback(void* user, Uint8* stream, int length) {
  auto* capture = static_cast<Sdl_capture*>(user);
  // Once SDL has found the device gone it keeps calling with silence it made
  // up, at its own pace; the block of the disconnection itself is padded with
  // it. None of that was captured.
  if (SDL_GetAudioDeviceStatus(capture->id.load(std::memory_order_acquire)) != SDL_AUDIO_PLAYING) {
    return;
  }
  capture->ring.Push(reinterpret_cast<const int16_t*>(stream),
                     static_cast<size_t>(length) / sizeof(int16_t));
}

}  // namespace

SDL_AudioDeviceID Open_sdl(uint32_t fs, const std::string& name, Sdl_capture* capture) {
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(fs);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  wanted.callback = Sdl_callback;
  wanted.userdata = capture;
  SDL_AudioSpec obtained{};
  std::lock_guard audio(system_pkg::Audio_lock());
  if (!sdl_audio_held) {
    return 0;
  }
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name.c_str(), 1, &wanted, &obtained, 0);
  // Set before the device is unpaused (SDL never calls a paused capture
  // device's callback).
  capture->id.store(id, std::memory_order_release);
  return id;
}

void Close_sdl(SDL_AudioDeviceID id, std::unique_ptr<Sdl_capture> capture) {
  std::unique_lock audio(system_pkg::Audio_lock(), std::try_to_lock);
  if (audio.owns_lock()) {
    SDL_CloseAudioDevice(id);
    return;
  }
  std::thread([id, capture = std::move(capture)] {
    std::lock_guard later(system_pkg::Audio_lock());
    SDL_CloseAudioDevice(id);
  }).detach();
}

void Restart_sdl_audio_locked() {
  if (sdl_audio_held) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_held = false;
  }
  Start_sdl_audio_locked();
}

}  // namespace wave_in::internal

namespace wave_in {

using namespace internal;

std::string Stable_name(uint32_t device) {
  const std::vector<std::string> sdl = Sdl_capture_names(false);
  std::lock_guard lock(names_mutex);
  return stable_for == sdl && device < stable_names.size() ? stable_names[device] : "";
}

bool Stable_names_pending() {
  (void)Sdl_capture_names(false);
  std::lock_guard lock(names_mutex);
  return stable_pending;
}

std::string Label(uint32_t device) {
  const std::vector<std::string> sdl = Sdl_capture_names(false);
  std::vector<std::string> stable;
  {
    std::lock_guard lock(names_mutex);
    if (stable_for == sdl) {
      stable = stable_names;
    }
  }
  const std::vector<std::string> labels = sources::Labels(sdl, stable);
  return device < labels.size() ? labels[device] : Full_name(device);
}

}  // namespace wave_in
