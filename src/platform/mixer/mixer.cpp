#include "platform/mixer/mixer.h"

#include <algorithm>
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

struct Mixer {
  uint32_t device = 0;
  window::Window* callback = nullptr;
  Layout layout = Layout::NORMAL;
  // Null: always the software gain. Otherwise the server's source is the
  // control while it is in control, and the software gain meanwhile.
  std::unique_ptr<pulse_source::Source> source;
  bool server_in_control = false;  // as last seen by the calls below
  uint32_t last_value = 65535;     // the control's last value, either side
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

// Runs use(mixer) under the lock and returns its result; MMSYSERR_INVALHANDLE
// when no mixer is open under handle.
template <typename Use>
uint32_t With_mixer(Handle handle, Use&& use) {
  std::lock_guard lock(mixers_mutex);
  Mixer* m = Find(handle);
  return m == nullptr ? MMSYSERR_INVALHANDLE : use(*m);
}

// The same for a call on a control: MIXERR_INVALCONTROL unless it is the volume.
template <typename Use>
uint32_t With_volume(Handle handle, uint32_t control_id, Use&& use) {
  return With_mixer(handle, [&](Mixer& m) {
    return control_id == VOLUME_CONTROL ? use(m) : MIXERR_INVALCONTROL;
  });
}

// Follows the server taking or leaving control: the software gain stands
// aside (65535) while the server's source is the control, and takes the last
// value when it is not, so the fader keeps its place either way.
bool Server_controls(Mixer& m) {
  const bool now = m.source && m.source->In_control();
  if (now != m.server_in_control) {
    m.server_in_control = now;
    wave_in::Set_software_gain(m.device, now ? 65535 : m.last_value);
  }
  return now;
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

// The text of every result the mixer gives.
constexpr mm_result::Result_text ERROR_TEXTS[] = {
    {MMSYSERR_NOERROR, "The mixer call succeeded."},
    {MMSYSERR_ERROR, "Unspecified error in the mixer."},
    {MMSYSERR_BADDEVICEID, "There is no mixer for this audio input device."},
    {MMSYSERR_INVALHANDLE, "The mixer is not open."},
    {MIXERR_INVALLINE, "The mixer has no such line."},
    {MIXERR_INVALCONTROL, "The mixer line has no volume control."},
};

}  // namespace

std::string Error_text(uint32_t result) {
  if (const char* text = mm_result::Find_text(ERROR_TEXTS, result)) {
    return text;
  }
  return "Unknown mixer error " + std::to_string(result) + ".";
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
  m.last_value = wave_in::Software_gain(device);
  Handle h = 0;
  {
    std::lock_guard lock(mixers_mutex);
    h = next_handle++;
  }
  // Outside the lock: the watch may wait briefly for the server's first answer.
  if (!software_only) {
    // The server's own name follows this very source when another of the
    // same description comes or goes; SDL's name may then designate the other.
    const std::string stable = wave_in::Stable_name(device);
    m.source = pulse_source::Source::Watch(stable.empty() ? wave_in::Full_name(device) : stable,
                                           callback, h);
  }
  std::lock_guard lock(mixers_mutex);
  Server_controls(m);
  mixers[h] = std::move(m);
  *handle = h;
  return MMSYSERR_NOERROR;
}

uint32_t Get_line_info(Handle handle, Component component, Line* line) {
  return With_mixer(handle, [&](Mixer& m) {
    line->line_id = component == Component::SRC_MICROPHONE ? MICROPHONE_LINE : WAVEIN_LINE;
    line->controls = Controls_on(m, line->line_id);
    return MMSYSERR_NOERROR;
  });
}

uint32_t Get_volume_control(Handle handle, uint32_t line_id, uint32_t* control_id) {
  return With_mixer(handle, [&](Mixer& m) {
    if (line_id != MICROPHONE_LINE && line_id != WAVEIN_LINE) {
      return MIXERR_INVALLINE;
    }
    if (Controls_on(m, line_id) == 0) {
      return MIXERR_INVALCONTROL;
    }
    *control_id = VOLUME_CONTROL;
    return MMSYSERR_NOERROR;
  });
}

uint32_t Get_control_value(Handle handle, uint32_t control_id, uint32_t* value) {
  return With_volume(handle, control_id, [&](Mixer& m) {
    if (Server_controls(m) && m.source->Get_volume(value)) {
      m.last_value = *value;
      return MMSYSERR_NOERROR;
    }
    Server_controls(m);
    *value = wave_in::Software_gain(m.device);
    return MMSYSERR_NOERROR;
  });
}

uint32_t Set_control_value(Handle handle, uint32_t control_id, uint32_t value) {
  return With_volume(handle, control_id, [&](Mixer& m) {
    value = std::min<uint32_t>(value, 65535);
    m.last_value = value;
    if (Server_controls(m) && m.source->Set_volume(value)) {
      return MMSYSERR_NOERROR;
    }
    // Refused or not in control: the program's own gain does what was asked.
    Server_controls(m);
    wave_in::Set_software_gain(m.device, value);
    return MMSYSERR_NOERROR;
  });
}

uint32_t Close(Handle handle) {
  // Taken out under the lock; it disconnects as it goes, outside the lock.
  std::unique_ptr<pulse_source::Source> source;
  return With_mixer(handle, [&](Mixer& m) {
    source = std::move(m.source);
    if (m.server_in_control) {
      wave_in::Set_software_gain(m.device, 65535);
    }
    mixers.erase(handle);  // m is gone from here on
    return MMSYSERR_NOERROR;
  });
}

Backend Backend_of(Handle handle) {
  std::lock_guard lock(mixers_mutex);
  Mixer* m = Find(handle);
  return m != nullptr && Server_controls(*m) ? Backend::SOUND_SERVER : Backend::SOFTWARE_GAIN;
}

std::vector<std::string> Take_events(Handle handle) {
  std::lock_guard lock(mixers_mutex);
  Mixer* m = Find(handle);
  if (m == nullptr || !m->source) {
    return {};
  }
  return m->source->Take_events();
}

void Set_layout_for_tests(Layout layout) {
  test_layout = layout;
}

void Use_software_gain_only(bool only) {
  software_only = only;
}

}  // namespace mixer
