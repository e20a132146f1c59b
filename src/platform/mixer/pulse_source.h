// The sound server's side of the mixer: a PulseAudio (or PipeWire) source whose
// volume is the microphone's volume control. Internal to platform/mixer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace window {
struct Window;
}

namespace pulse_source {

class Source {
 public:
  // The server's source whose description or name equals device_name (the
  // capture device's name as SDL reports it), watched for volume changes that
  // are posted to callback as MM_MIXM_CONTROL_CHANGE. Null when no server runs
  // or no source matches.
  static std::unique_ptr<Source> Find(const std::string& device_name, window::Window* callback);
  virtual ~Source() = default;
  // The mixer handle given to change messages.
  virtual void Set_handle(uint32_t handle) = 0;
  // 0..65535 (the source's average channel volume, 65535 = 100 %).
  virtual bool Get_volume(uint32_t* value) = 0;
  virtual bool Set_volume(uint32_t value) = 0;
};

}  // namespace pulse_source
