// The microphone mixer: per capture device, a microphone line with one volume
// control (0..65535).
//
// When a PulseAudio or PipeWire server runs and the capture device is one of its
// sources, the control is that source's volume, and changes made elsewhere (the
// desktop's mixer) post MM_MIXM_CONTROL_CHANGE (p = mixer handle, q = control
// identifier) to the window given at open. Otherwise the control is a software
// input gain that wave_in applies to the samples before delivering them
// (65535 = samples unchanged).
//
// The sound server may come and go (restarted, paused, the source unplugged):
// while its source is not the control, the software gain is, starting from the
// control's last value, and the server takes control again by itself when it
// returns (reconnection is retried every half second). Either way a call never
// waits for the server: the volume read is the last one the server reported,
// and a change is sent without waiting for its answer. Each switch of control
// posts MM_MIXM_CONTROL_CHANGE too, so the window reads the value again.
//
// Threads: calls come from the UI thread; change notifications are posted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/mm_result.h"

namespace window {
struct Window;
}

namespace mixer {

// Multimedia result codes (0 = success) from mm_result.
using namespace mm_result;

using Handle = uint32_t;  // 0 is never valid

// The identifier of the one control, the microphone line's volume.
inline constexpr uint32_t VOLUME_CONTROL = 1;

// The text for a result code (at most 128 characters).
std::string Error_text(uint32_t result);

enum class Component {
  SRC_MICROPHONE,  // the microphone source line
  DST_WAVEIN,      // the wave-input destination line
};

struct Line {
  uint32_t line_id = 0;
  uint32_t controls = 0;  // number of controls on the line
};

// Opens the mixer of wave-input device number device; changes made elsewhere
// are posted to callback (may be null).
uint32_t Open(Handle* handle, uint32_t device, window::Window* callback);
uint32_t Get_line_info(Handle handle, Component component, Line* line);
// The line's one volume control (MIXERR_INVALCONTROL when it has none).
uint32_t Get_volume_control(Handle handle, uint32_t line_id, uint32_t* control_id);
uint32_t Get_control_value(Handle handle, uint32_t control_id, uint32_t* value);
uint32_t Set_control_value(Handle handle, uint32_t control_id, uint32_t value);
uint32_t Close(Handle handle);

// What controls the opened mixer's volume now.
enum class Backend { SOFTWARE_GAIN, SOUND_SERVER };
Backend Backend_of(Handle handle);
// What happened to the control since the last call (the server lost or found
// again, a change refused), one line each, for the log.
std::vector<std::string> Take_events(Handle handle);

// Tests: how mixers opened from now on present their lines.
enum class Layout {
  NORMAL,       // the microphone line carries the volume control
  WAVEIN_ONLY,  // only the wave-input line has a control
  NO_CONTROLS,  // no line has a control
};
void Set_layout_for_tests(Layout layout);
// Tests: never use the sound server.
void Use_software_gain_only(bool only);

}  // namespace mixer
