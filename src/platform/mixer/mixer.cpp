#include "platform/mixer/mixer.h"

#include <map>
#include <mutex>

#include "platform/mixer/pulse_source.h"
#include "platform/wave_in/wave_in.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace mixer {

namespace {

// Line and control identifiers of every mixer.
constexpr uint32_t MICROPHONE_LINE = 1;
constexpr uint32_t WAVEIN_LINE = 2;
constexpr uint32_t VOLUME_CONTROL = 1;

struct Mixer {
  uint32_t device = 0;
  window::Window* callback = nullptr;
  Layout layout = Layout::NORMAL;
  std::unique_ptr<pulse_source::Source> source;  // null: software gain
};

// Never destroyed: a mixer left open at exit would stop its sound-server
// thread from an exit handler, waiting for a thread that may wait for us.
std::mutex& mixers_mutex = *new std::mutex;
std::map<Handle, Mixer>& mixers = *new std::map<Handle, Mixer>;
Handle next_handle = 1;
Layout test_layout = Layout::NORMAL;
bool software_only = false;

Mixer* Find(Handle handle) {
  auto it = mixers.find(handle);
  return it == mixers.end() ? nullptr : &it->second;
}

uint32_t Controls_on(const Mixer& m, uint32_t line_id) {
  switch (m.layout) {
    case Layout::NORMAL:
      return line_id == MICROPHONE_LINE ? 1 : 0;
    case Layout::WAVEIN_ONLY:
      return line_id == WAVEIN_LINE ? 1 : 0;
    case Layout::NO_CONTROLS:
      return 0;
  }
  return 0;
}

}  // namespace

std::string Error_text(uint32_t result) {
  switch (result) {
    case MMSYSERR_NOERROR:
      return "The mixer call succeeded.";
    case MMSYSERR_ERROR:
      return "Unspecified error in the mixer.";
    case MMSYSERR_BADDEVICEID:
      return "There is no mixer for this audio input device.";
    case MMSYSERR_INVALHANDLE:
      return "The mixer is not open.";
    case MIXERR_INVALLINE:
      return "The mixer has no such line.";
    case MIXERR_INVALCONTROL:
      return "The mixer line has no volume control.";
    default:
      return "Unknown mixer error " + std::to_string(result) + ".";
  }
}

uint32_t Open(Handle* handle, uint32_t device, window::Window* callback) {
  if (handle == nullptr) {
    return MMSYSERR_ERROR;
  }
  *handle = 0;
  wave_in::Caps caps;
  if (wave_in::Get_dev_caps(device, &caps) != wave_in::MMSYSERR_NOERROR) {
    return MMSYSERR_BADDEVICEID;
  }
  Mixer m;
  m.device = device;
  m.callback = callback;
  m.layout = test_layout;
  if (!software_only) {
    m.source = pulse_source::Source::Find(caps.product_name, callback);
  }
  std::lock_guard lock(mixers_mutex);
  const Handle h = next_handle++;
  if (m.source) {
    m.source->Set_handle(h);
  }
  mixers[h] = std::move(m);
  *handle = h;
  return MMSYSERR_NOERROR;
}

uint32_t Get_line_info(Handle handle, Component component, Line* line) {
  std::lock_guard lock(mixers_mutex);
  Mixer* m = Find(handle);
  if (m == nullptr) {
    return MMSYSERR_INVALHANDLE;
  }
  line->line_id = component == Component::SRC_MICROPHONE ? MICROPHONE_LINE : WAVEIN_LINE;
  line->controls = Controls_on(*m, line->line_id);
  return MMSYSERR_NOERROR;
}

uint32_t Get_volume_control(Handle handle, uint32_t line_id, uint32_t* control_id) {
  std::lock_guard lock(mixers_mutex);
  Mixer* m = Find(handle);
  if (m == nullptr) {
    return MMSYSERR_INVALHANDLE;
  }
  if (line_id != MICROPHONE_LINE && line_id != WAVEIN_LINE) {
    return MIXERR_INVALLINE;
  }
  if (Controls_on(*m, line_id) == 0) {
    return MIXERR_INVALCONTROL;
  }
  *control_id = VOLUME_CONTROL;
  return MMSYSERR_NOERROR;
}

uint32_t Get_control_value(Handle handle, uint32_t control_id, uint32_t* value) {
  std::lock_guard lock(mixers_mutex);
  Mixer* m = Find(handle);
  if (m == nullptr) {
    return MMSYSERR_INVALHANDLE;
  }
  if (control_id != VOLUME_CONTROL) {
    return MIXERR_INVALCONTROL;
  }
  if (m->source) {
    return m->source->Get_volume(value) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
  }
  *value = wave_in::Software_gain(m->device);
  return MMSYSERR_NOERROR;
}

uint32_t Set_control_value(Handle handle, uint32_t control_id, uint32_t value) {
  std::lock_guard lock(mixers_mutex);
  Mixer* m = Find(handle);
  if (m == nullptr) {
    return MMSYSERR_INVALHANDLE;
  }
  if (control_id != VOLUME_CONTROL) {
    return MIXERR_INVALCONTROL;
  }
  value = std::min<uint32_t>(value, 65535);
  if (m->source) {
    return m->source->Set_volume(value) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
  }
  wave_in::Set_software_gain(m->device, value);
  return MMSYSERR_NOERROR;
}

uint32_t Close(Handle handle) {
  std::unique_ptr<pulse_source::Source> source;
  {
    std::lock_guard lock(mixers_mutex);
    Mixer* m = Find(handle);
    if (m == nullptr) {
      return MMSYSERR_INVALHANDLE;
    }
    source = std::move(m->source);
    mixers.erase(handle);
  }
  return MMSYSERR_NOERROR;  // the source disconnects as it goes
}

Backend Backend_of(Handle handle) {
  std::lock_guard lock(mixers_mutex);
  Mixer* m = Find(handle);
  return m != nullptr && m->source ? Backend::SOUND_SERVER : Backend::SOFTWARE_GAIN;
}

void Set_layout_for_tests(Layout layout) {
  test_layout = layout;
}

void Use_software_gain_only(bool only) {
  software_only = only;
}

}  // namespace mixer
