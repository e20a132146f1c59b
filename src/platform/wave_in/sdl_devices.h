// SDL's capture devices: this module's hold on SDL's audio subsystem (started
// at the first look, tried again while it fails, restarted for a fresh list),
// SDL's device names as last read with the sound server's stable names for
// them, and the SDL capture streams (open, close, the callback that feeds a
// Sample_ring). Internal to platform/wave_in.
//
// Threads: whatever calls SDL's audio subsystem holds system_pkg::Audio_lock()
// ("_locked": the caller holds it already); the names as last read have a
// lock of their own, so a caller that must not wait on a sound server gets
// them while a helper thread holds the audio lock. SDL's audio thread runs
// only the capture callback, which copies into the ring and nothing else.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wave_in/sample_ring.h"

namespace wave_in::internal {

// What SDL's capture callback reaches: the ring and the device it feeds from.
struct Sdl_capture {
  explicit Sdl_capture(size_t capacity) : ring(capacity) {}
  Sample_ring ring;
  // Set right after the open, before the device is unpaused (SDL calls a
  // paused capture device's callback never).
  std::atomic<SDL_AudioDeviceID> id{0};
};

// Caller holds the audio lock. When SDL's list has changed, the server's list
// is read again here if the caller may wait for it (may_wait); otherwise true
// says that a read is due, for a helper thread.
bool Read_sdl_names_locked(bool may_wait);

// SDL's capture device names now, or as last read when the audio lock is busy
// (wait: false) so that the caller never waits on a sound server. The first
// start of SDL's audio is made here; a start that failed is tried again every
// SDL_AUDIO_RETRY, on the caller's thread when it may wait, else in the
// background.
std::vector<std::string> Sdl_capture_names(bool wait);

// Work that may wait on a sound server (starting SDL's audio subsystem again,
// reading the device list afresh) runs on a helper thread, one at a time; the
// list it reads is taken up by the next look.
void Run_in_background(void (*work)());

// SDL counts the holds on a subsystem: when another part of the program holds
// it too, this only gives ours back and takes it again, and its devices stay
// as they are. Caller holds the audio lock.
void Restart_sdl_audio_locked();

// Opens the SDL capture stream of the device called name, paused, at fs Hz
// mono 16-bit, feeding capture; 0 when SDL cannot. Takes the audio lock: may
// wait as long as the sound server keeps it.
SDL_AudioDeviceID Open_sdl(uint32_t fs, const std::string& name, Sdl_capture* capture);

// Closes an SDL stream, at once when the audio lock is free, else on a helper
// thread once it is (a stalled server may keep it): the caller never waits.
// capture, the stream's callback data, lives until the stream is closed.
void Close_sdl(SDL_AudioDeviceID id, std::unique_ptr<Sdl_capture> capture);

}  // namespace wave_in::internal
