#include "audio/win_audio.h"

#include <array>
#include <vector>

#include "audio/erb_filters.h"
#include "audio/process_pkg.h"
#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "platform/midi_out/midi_out.h"
#include "platform/mixer/mixer.h"
#include "support/conversions.h"
#include "support/log.h"
#include "support/named_error.h"

namespace win_audio {

namespace {

using common_types::Settings;
using utils_pkg::Check_mm_result;

wave_in::Handle device = 0;
// Created once and reused by every start; the sample areas are replaced per start.
std::array<wave_in::Header, BUFFER_COUNT> headers{};
std::array<std::vector<int16_t>, BUFFER_COUNT> sample_areas;

mixer::Handle mixer_handle = 0;
uint32_t volume_control = 0;
bool no_volume_control = true;

std::string Mm_error_text(uint32_t result) {
  return wave_in::Error_text(result);
}

// Mono 16-bit at the chosen rate.
wave_in::Format Capture_format() {
  wave_in::Format format;
  format.samples_per_sec = static_cast<uint32_t>(Settings.Sampling_frequency);
  format.avg_bytes_per_sec = 2 * format.samples_per_sec;
  return format;
}

}  // namespace

void Install_error_texts() {
  utils_pkg::Set_mm_error_text(Mm_error_text);
}

namespace {

// The steps of Start_lecture; the first failing one is given to failed (its
// result and label), which may throw, and the answer is then false. reply:
// the device is opened in the background and reply told when it is open.
template <class Failed>
bool Open_and_start(Failed&& failed, window::Window* reply = nullptr) {
  Stop_lecture();
  const int32_t n = Settings.Buffer_size;
  uint32_t result = reply == nullptr ? wave_in::Open(&device, Settings.Wave_in_device,
                                                     Capture_format(), process_pkg::Data_window())
                                     : wave_in::Open_in_background(
                                           &device, Settings.Wave_in_device, Capture_format(),
                                           process_pkg::Data_window(), reply);
  if (result != wave_in::MMSYSERR_NOERROR) {
    device = 0;
    failed(result, "Win_Audio.Start_lecture: waveInOpen");
    return false;
  }
  for (int32_t i = 0; i < BUFFER_COUNT; ++i) {
    wave_in::Header& h = headers[static_cast<size_t>(i)];
    std::vector<int16_t>& area = sample_areas[static_cast<size_t>(i)];
    area.assign(static_cast<size_t>(n), 0);
    h = wave_in::Header{};
    h.data = reinterpret_cast<char*>(area.data());
    h.buffer_length = static_cast<uint32_t>(n);  // bytes: n / 2 samples per buffer
    h.user = static_cast<uintptr_t>(i + 1);
    result = wave_in::Prepare_header(device, &h);
    if (result != wave_in::MMSYSERR_NOERROR) {
      failed(result, "Win_Audio.Start_lecture: waveInPrepareHeader");
      return false;
    }
    result = wave_in::Add_buffer(device, &h);
    if (result != wave_in::MMSYSERR_NOERROR) {
      failed(result, "Win_Audio.Start_lecture: waveInAddBuffer");
      return false;
    }
  }
  result = wave_in::Start(device);
  if (result != wave_in::MMSYSERR_NOERROR) {
    failed(result, "Win_Audio.Start_lecture: waveInStart");
    return false;
  }
  return true;
}

}  // namespace

void Start_lecture() {
  Install_error_texts();
  utils_pkg::Fatal_guard([] {
    Open_and_start([](uint32_t result, const char* label) { Check_mm_result(result, label); });
    return intptr_t{0};
  });
}

bool Try_start_lecture(std::string* reason, window::Window* reply) {
  const bool started = Open_and_start(
      [reason](uint32_t result, const char* label) {
        *reason = std::string(label) + ": " + wave_in::Error_text(result);
      },
      reply);
  if (!started) {
    Stop_lecture();
  }
  return started;
}

int32_t Find_microphone(const std::string& name, const std::string& id) {
  if (name.empty()) {
    return -1;
  }
  const uint32_t count = wave_in::Get_num_devs();
  if (!id.empty()) {
    if (wave_in::Stable_names_pending()) {
      return -1;
    }
    bool known = false;
    for (uint32_t number = 0; number < count; ++number) {
      const std::string stable = wave_in::Stable_name(number);
      if (stable == id) {
        return static_cast<int32_t>(number);
      }
      known = known || !stable.empty();
    }
    if (known) {
      return -1;
    }
  }
  for (uint32_t number = 0; number < count; ++number) {
    wave_in::Caps caps;
    if (wave_in::Get_dev_caps(number, &caps) == wave_in::MMSYSERR_NOERROR &&
        conversions::C_to_text(caps.product_name, sizeof caps.product_name) == name) {
      return static_cast<int32_t>(number);
    }
  }
  return -1;
}

bool Keep_microphone_id() {
  if (!Settings.Wave_in_device_id.empty() || Settings.Wave_in_device_name.empty()) {
    return false;
  }
  Settings.Wave_in_device_id = wave_in::Stable_name(Settings.Wave_in_device);
  return !Settings.Wave_in_device_id.empty();
}

namespace {

// Whether the chosen microphone is the device under its number now.
bool Chosen_microphone_present() {
  wave_in::Caps caps;
  return !Settings.Wave_in_device_name.empty() &&
         wave_in::Get_dev_caps(Settings.Wave_in_device, &caps) == wave_in::MMSYSERR_NOERROR &&
         conversions::C_to_text(caps.product_name, sizeof caps.product_name) ==
             Settings.Wave_in_device_name;
}

}  // namespace

bool Microphone_opens(std::string* reason) {
  if (!Chosen_microphone_present()) {
    return true;
  }
  wave_in::Handle probe = 0;
  const uint32_t result =
      wave_in::Open(&probe, Settings.Wave_in_device, Capture_format(), process_pkg::Data_window());
  if (result != wave_in::MMSYSERR_NOERROR) {
    *reason = wave_in::Error_text(result);
    return false;
  }
  wave_in::Close(probe);
  return true;
}

void Stop_lecture() {
  if (device == 0) {
    return;
  }
  // Reset gives every queued buffer back; only then may the headers be
  // unprepared and the device closed. Messages still on their way carry the old
  // handle, which the data window recognises as closed.
  wave_in::Stop(device);
  wave_in::Reset(device);
  for (wave_in::Header& h : headers) {
    if (h.flags & wave_in::WHDR_PREPARED) {
      wave_in::Unprepare_header(device, &h);
    }
  }
  wave_in::Close(device);
  device = 0;
}

bool Is_capturing() {
  return device != 0;
}

wave_in::Handle Device() {
  return device;
}

const wave_in::Header& Buffer_header(int32_t number) {
  return headers[static_cast<size_t>(number - 1)];
}

namespace {

// A mixer failure is never fatal: the call and the mixer's text go to the log
// (the fader then does nothing, or works on the program's own gain).
bool Mixer_ok(uint32_t result, const char* label) {
  if (result != 0) {
    logfile::Log_line(std::string(label) + intl_en::LINE_BREAK + mixer::Error_text(result));
  }
  return result == 0;
}

// What happened to the sound server's control since the last look, once each.
void Log_mixer_events() {
  if (mixer_handle != 0) {
    for (const std::string& line : mixer::Take_events(mixer_handle)) {
      logfile::Log_line(line);
    }
  }
}

}  // namespace

void Open_Mixer() {
  Close_mixer();
  if (!Mixer_ok(mixer::Open(&mixer_handle, Settings.Wave_in_device, utils_pkg::Main_window()),
                "Win_Audio.Open_Mixer: mixerOpen")) {
    mixer_handle = 0;
    return;
  }
  mixer::Line line;
  if (!Mixer_ok(mixer::Get_line_info(mixer_handle, mixer::Component::SRC_MICROPHONE, &line),
                "Win_Audio.Open_Mixer: mixerGetLineInfo 1")) {
    return;
  }
  if (line.controls == 0) {
    if (!Mixer_ok(mixer::Get_line_info(mixer_handle, mixer::Component::DST_WAVEIN, &line),
                  "Win_Audio.Open_Mixer: mixerGetLineInfo 2") ||
        line.controls == 0) {
      return;
    }
  }
  if (!Mixer_ok(mixer::Get_volume_control(mixer_handle, line.line_id, &volume_control),
                "Win_Audio.Open_mixer: mixerGetLineControls")) {
    return;
  }
  no_volume_control = false;
  Log_mixer_events();
}

void Close_mixer() {
  if (mixer_handle != 0) {
    Log_mixer_events();
    mixer::Close(mixer_handle);
    mixer_handle = 0;
  }
  no_volume_control = true;
}

bool No_volume_control() {
  return no_volume_control;
}

uint16_t Get_Micro_Volume() {
  if (no_volume_control || mixer_handle == 0) {
    return 0;
  }
  uint32_t value = 0;
  const uint32_t result = mixer::Get_control_value(mixer_handle, volume_control, &value);
  Log_mixer_events();
  if (result != 0) {
    return 0;
  }
  return static_cast<uint16_t>(std::min<uint32_t>(value, 65535));
}

void Set_Micro_Volume(uint16_t value) {
  if (no_volume_control || mixer_handle == 0) {
    return;
  }
  // A change the sound server refuses falls back to the program's own gain
  // inside the mixer, and the mixer's events say so once.
  Mixer_ok(mixer::Set_control_value(mixer_handle, volume_control, value),
           "Win_Audio.Set_Micro_Volume");
  Log_mixer_events();
}

bool Check_config() {
  Install_error_texts();
  // A rate the analysis has no filters for (a hand-edited or foreign settings
  // file) is an invalid configuration like a negative device number: the user
  // chooses again instead of every start ending in the fatal path.
  if (!erb_filters::Is_supported_rate(Settings.Sampling_frequency)) {
    logfile::Log_line("Win_Audio.Check_config: unsupported sampling frequency" +
                      conversions::Image(Settings.Sampling_frequency));
    return false;
  }
  wave_in::Caps caps;
  const uint32_t result = wave_in::Get_dev_caps(Settings.Wave_in_device, &caps);
  // Known by its stable name, the chosen microphone is that device under
  // whatever number and name SDL gives it today.
  const int32_t by_id =
      Settings.Wave_in_device_id.empty()
          ? -1
          : Find_microphone(Settings.Wave_in_device_name, Settings.Wave_in_device_id);
  if (by_id >= 0) {
    Settings.Wave_in_device = static_cast<uint32_t>(by_id);
  } else if (result == wave_in::MMSYSERR_BADDEVICEID && wave_in::Get_num_devs() == 0) {
    // No capture device at all (none plugged in, no sound server yet): the
    // dialog could offer nothing else, so the choice stands and capture waits.
    logfile::Log_line("Win_Audio.Check_config: no capture device present, kept: \"" +
                      Settings.Wave_in_device_name + "\"");
  } else if (result == wave_in::MMSYSERR_BADDEVICEID) {
    // The stored microphone is gone: ask again instead of refusing to start.
    logfile::Log_line("Win_Audio.Check_config: waveInGetDevCaps" +
                      std::string(intl_en::LINE_BREAK) + wave_in::Error_text(result));
    return false;
  } else {
    Check_mm_result(result, "Win_Audio.Check_config: waveInGetDevCaps");
    const std::string name = conversions::C_to_text(caps.product_name, sizeof caps.product_name);
    if (name != Settings.Wave_in_device_name) {
      return false;
    }
  }
  midi_out::Caps midi_caps;
  const uint32_t midi_result = midi_out::Get_dev_caps(Settings.Midi_out_device, &midi_caps);
  if (midi_result != 0) {
    logfile::Log_line(logfile::Mmsyserr_name(midi_result));
    utils_pkg::Message_box(intl_en::CAPTION_MIDI, intl_en::NO_MIDI_DEVICE);
    return true;
  }
  Settings.No_midi_device = false;
  return midi_caps.name == Settings.Midi_out_device_name;
}

}  // namespace win_audio
