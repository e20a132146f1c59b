// The parameters dialog: the microphone, its sampling frequency and the MIDI
// output device.
#include <algorithm>
#include <string>
#include <vector>

#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "platform/midi_out/midi_out.h"
#include "platform/wave_in/wave_in.h"
#include "shell/dialog_pkg.h"
#include "shell/dialog_pkg_internal.h"
#include "support/conversions.h"
#include "support/log.h"

namespace dialog_pkg {

namespace {

using common_types::Settings;
using detail::Combo_add;
using detail::Combo_select;
using detail::Combo_selected_text;
using detail::Combo_selection;
using detail::Show;
using dialogs::Send_dlg_item_message;
using template_pkg::Control_kind;

// Control identifiers of the parameters dialog.
constexpr int32_t ID_MICRO = 300;
constexpr int32_t ID_FREQUENCY = 302;
constexpr int32_t ID_MIDI = 303;
constexpr int32_t ID_NO_MICRO = 205;

// State of the dialog while it runs.
uint32_t wave_in_count = 0;
uint32_t midi_out_count = 0;
// The MIDI devices as the parameters dialog listed them, and the silent one
// the user was last warned about (-1: none).
std::vector<midi_out::Caps> midi_devices;
intptr_t warned_midi = -1;

std::string Wave_in_name(uint32_t device, const std::string& label) {
  wave_in::Caps caps;
  utils_pkg::Check_mm_result(wave_in::Get_dev_caps(device, &caps), label);
  return conversions::C_to_text(caps.product_name, sizeof caps.product_name);
}

void Fill_frequencies(window::Window* dialog, uint32_t device, const std::string& label) {
  wave_in::Caps caps;
  if (wave_in_count > 0) {
    utils_pkg::Check_mm_result(wave_in::Get_dev_caps(device, &caps), label);
  } else {
    // Without a microphone the rate is kept for the one that comes later:
    // every rate the analysis has filters for is offered.
    caps.formats =
        wave_in::WAVE_FORMAT_1M16 | wave_in::WAVE_FORMAT_2M16 | wave_in::WAVE_FORMAT_4M16;
  }
  Send_dlg_item_message(dialog, ID_FREQUENCY, dialogs::CB_RESETCONTENT);
  struct Rate {
    uint32_t format;
    const char* text;
    int32_t rate;
  };
  static constexpr Rate RATES[] = {{wave_in::WAVE_FORMAT_4M16, "44100", 44100},
                                   {wave_in::WAVE_FORMAT_2M16, "22050", 22050},
                                   {wave_in::WAVE_FORMAT_1M16, "11025", 11025}};
  intptr_t selected = 0;
  intptr_t position = 0;
  for (const Rate& rate : RATES) {
    if (caps.formats & rate.format) {
      Combo_add(dialog, ID_FREQUENCY, rate.text);
      if (rate.rate == Settings.Sampling_frequency) {
        selected = position;
      }
      ++position;
    }
  }
  Combo_select(dialog, ID_FREQUENCY, selected);
}

void Init_parameters(window::Window* dialog) {
  Centre_dialog(dialog);
  for (uint32_t device = 0; device < wave_in_count; ++device) {
    // Checked as before; the list shows two of one name apart.
    (void)Wave_in_name(device, "Dialog_Proc_All.INITDIALOG: waveInGetDevCaps-1");
    Combo_add(dialog, ID_MICRO, wave_in::Label(device));
  }
  if (wave_in_count == 0) {
    logfile::Log_line("Dialog_Proc_All.INITDIALOG: no capture device present");
    Combo_add(dialog, ID_MICRO, intl_en::NO_MICROPHONE_ENTRY);
    Combo_select(dialog, ID_MICRO, 0);
  } else {
    Combo_select(dialog, ID_MICRO, Settings.Wave_in_device);
  }
  Fill_frequencies(dialog, 0, "Dialog_proc_all.INITDIALOG: waveInGetDevCaps-2");
  midi_devices.clear();
  warned_midi = -1;
  if (midi_out_count > 0) {
    for (uint32_t device = 0; device < midi_out_count; ++device) {
      midi_out::Caps caps;
      uint32_t result = midi_out::Get_dev_caps(device, &caps);
      if (result != 0) {
        logfile::Log_mmsyserr(result);
        caps.name = "MIDI device" + conversions::Image(device);
      }
      Combo_add(dialog, ID_MIDI, caps.name);
      midi_devices.push_back(caps);
    }
    Settings.No_midi_device = false;
  } else {
    utils_pkg::Message_box(intl_en::CAPTION_MIDI, intl_en::NO_MIDI_DEVICE);
    Settings.No_midi_device = true;
  }
  Combo_select(dialog, ID_MIDI,
               Midi_default_choice(midi_devices, static_cast<intptr_t>(Settings.Midi_out_device),
                                   Settings.Midi_out_device_name));
}

// A chosen port with nothing behind it is allowed, but the user hears why
// nothing sounds before it happens: once per choice.
void Warn_if_silent(intptr_t midi) {
  if (midi >= 0 && static_cast<size_t>(midi) < midi_devices.size() &&
      midi_devices[static_cast<size_t>(midi)].silent && midi != warned_midi) {
    warned_midi = midi;
    utils_pkg::Message_box(intl_en::CAPTION_MIDI, intl_en::MIDI_PORT_SILENT);
  }
}

bool Accept_parameters(window::Window* dialog) {
  const intptr_t micro = Combo_selection(dialog, ID_MICRO);
  const std::string frequency = Combo_selected_text(dialog, ID_FREQUENCY);
  // Without a microphone or a rate chosen there is nothing valid to store: the
  // dialog stays open until the user picks one.
  if (micro == dialogs::CB_ERR || frequency.empty()) {
    return false;
  }
  // With no microphone listed the choice made before stands: capture waits
  // for that microphone, or stays off when none was ever chosen.
  if (wave_in_count > 0) {
    Settings.Wave_in_device = static_cast<uint32_t>(micro);
    Settings.Wave_in_device_name =
        Wave_in_name(Settings.Wave_in_device, "Dialog_proc_all.WMCOMMAND: waveInGetDevCaps");
    Settings.Wave_in_device_id = wave_in::Stable_name(Settings.Wave_in_device);
  }
  if (!Settings.No_midi_device) {
    intptr_t midi = Combo_selection(dialog, ID_MIDI);
    Settings.Midi_out_device = midi == dialogs::CB_ERR ? 0 : static_cast<uint32_t>(midi);
    Warn_if_silent(static_cast<intptr_t>(Settings.Midi_out_device));
    midi_out::Caps caps;
    uint32_t result = midi_out::Get_dev_caps(Settings.Midi_out_device, &caps);
    if (result != 0) {
      logfile::Log_line("Dialog_proc_all.WMCOMMAND: midiOutGetDevCaps");
      logfile::Log_mmsyserr(result);
    }
    Settings.Midi_out_device_name = caps.name;
  }
  if (frequency == "44100") {
    Settings.Sampling_frequency = 44100;
  } else if (frequency == "22050") {
    Settings.Sampling_frequency = 22050;
  } else if (frequency == "11025") {
    Settings.Sampling_frequency = 11025;
  } else {
    throw common_types::Fatal_error("dialog_pkg:361");
  }
  return true;
}

intptr_t Dialog_proc_all(window::Window* dialog, uint32_t msg, uintptr_t p, intptr_t) {
  return utils_pkg::Fatal_guard([&]() -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      Init_parameters(dialog);
      return 1;
    }
    if (msg == messages::WM_COMMAND) {
      const int32_t id = static_cast<int32_t>(messages::Low_word(p));
      const uint32_t code = messages::High_word(p);
      if (id == dialogs::IDOK) {
        if (Accept_parameters(dialog)) {
          dialogs::End_dialog(dialog, dialogs::IDOK);
        }
        return 1;
      }
      // The window manager's close box (or Escape): left without a choice;
      // the settings stay as they were.
      if (id == dialogs::IDCANCEL) {
        dialogs::End_dialog(dialog, dialogs::IDCANCEL);
        return 1;
      }
      if (id == ID_MIDI && code == dialogs::CBN_SELCHANGE) {
        Warn_if_silent(Combo_selection(dialog, ID_MIDI));
        return 1;
      }
      if (id == ID_MICRO && code == dialogs::CBN_SELCHANGE) {
        // The rates offered are those of the microphone now selected.
        intptr_t micro = Combo_selection(dialog, ID_MICRO);
        if (micro != dialogs::CB_ERR && wave_in_count > 0) {
          Fill_frequencies(dialog, static_cast<uint32_t>(micro),
                           "Dialog_proc_all.COMBO_MICRO: waveInGetDevCaps");
        }
        return 1;
      }
    }
    return 0;
  });
}

}  // namespace

template_pkg::Template_ptr Parameters_template(uint32_t wave_in_devices,
                                               uint32_t midi_out_devices) {
  template_pkg::Template_ptr dialog(template_pkg::New_template(230, 107, "Parameters selection"));
  auto* t = dialog.get();
  template_pkg::Add_control(t, 73, 80, 71, 16, dialogs::IDOK, "OK", Control_kind::BUTTON);
  template_pkg::Add_control(t, 12, 15, 43, 12, 200, "Microphone", Control_kind::STATIC);
  // Without a capture device the list holds its one "none found" entry.
  template_pkg::Add_control(t, 67, 15, 135,
                            static_cast<int16_t>(18 * std::max<uint32_t>(wave_in_devices, 1)),
                            ID_MICRO, "", Control_kind::COMBO_BOX);
  template_pkg::Add_control(t, 12, 35, 43, 12, 202, "Frequency", Control_kind::STATIC);
  template_pkg::Add_control(t, 67, 35, 135, 54, ID_FREQUENCY, "", Control_kind::COMBO_BOX);
  template_pkg::Add_control(t, 12, 55, 43, 12, 203, "MIDI device", Control_kind::STATIC);
  if (midi_out_devices > 0) {
    template_pkg::Add_control(t, 67, 55, 135, static_cast<int16_t>(18 * midi_out_devices), ID_MIDI,
                              "", Control_kind::COMBO_BOX);
  } else {
    // As wide as the list it stands for, so that the notice shows whole.
    template_pkg::Add_control(t, 67, 55, 135, 12, 204, "No MIDI device on the computer",
                              Control_kind::STATIC);
  }
  if (wave_in_devices == 0) {
    // Between the last row and the OK button, across the dialog.
    template_pkg::Add_control(t, 12, 70, 206, 10, ID_NO_MICRO, intl_en::NO_MICROPHONE_LINE,
                              Control_kind::STATIC);
  }
  return dialog;
}

bool Select_all() {
  // The devices present now: some may have come or gone since the start.
  wave_in::Refresh_devices();
  wave_in_count = wave_in::Get_num_devs();
  midi_out_count = midi_out::Get_num_devs();
  return Show(Parameters_template(wave_in_count, midi_out_count), Dialog_proc_all,
              "Dialog_pkg.Select_all: DialogBoxIndirect") != dialogs::IDCANCEL;
}

intptr_t Midi_default_choice(const std::vector<midi_out::Caps>& devices, intptr_t stored,
                             const std::string& stored_name) {
  const bool present = stored >= 0 && static_cast<size_t>(stored) < devices.size();
  if (present && (!devices[static_cast<size_t>(stored)].silent ||
                  devices[static_cast<size_t>(stored)].name == stored_name)) {
    return stored;
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!devices[i].silent) {
      return static_cast<intptr_t>(i);
    }
  }
  return -1;
}

}  // namespace dialog_pkg
