// The sound server's side of the mixer: the PulseAudio (or PipeWire) source
// that a capture device reads, whose volume is the microphone's volume control.
// Internal to platform/mixer.
//
// The UI thread never waits for the server. Each watched source has a libpulse
// threaded main loop of its own; the volume read by the UI is a copy that the
// server's change events keep fresh, and a change is sent without waiting for
// its answer. Answers, changes made elsewhere, a lost connection and a
// reconnection (tried every RETRY_MS while the server is away) arrive on the
// loop's thread, which only updates that copy and posts MM_MIXM_CONTROL_CHANGE.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace window {
struct Window;
}

namespace pulse_source {

inline constexpr int32_t RETRY_MS = 500;
// How long Watch waits for the server's first answer (UI thread). A server that
// answers later (paused, busy) takes control through a posted change message.
inline constexpr int32_t FIRST_ANSWER_MS = 150;

class Source {
 public:
  // Watches the source that the capture device named device_name reads (see
  // source_match), posting MM_MIXM_CONTROL_CHANGE (p = handle, q = control) to
  // callback (may be null) when its volume changes elsewhere or when the
  // server takes or loses control. Null only when the watch cannot be set up
  // at all (no libpulse); a server that is not running now is retried.
  static std::unique_ptr<Source> Watch(const std::string& device_name, window::Window* callback,
                                       uint32_t handle);
  virtual ~Source() = default;
  // Whether the server's source is the control now: connected, found, and no
  // change refused since it was found.
  virtual bool In_control() = 0;
  // The source's volume, 0..65535 (65535 = 100 %); false when not in control.
  virtual bool Get_volume(uint32_t* value) = 0;
  // Sends a change (never waits for it); false when not in control, and then
  // nothing was sent.
  virtual bool Set_volume(uint32_t value) = 0;
  // What happened to the control since the last call (connection lost, source
  // found, change refused), one line each, for the log.
  virtual std::vector<std::string> Take_events() = 0;
};

}  // namespace pulse_source
