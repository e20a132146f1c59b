// What the main window shows of the devices' recovery, which the audio side's
// device watch decides and reports by posted messages: the notice where the
// band levels are drawn (no microphone, waiting for it, lost, too slow), a
// recording ended at a loss, the fader following the microphone's volume.
#include <cstdio>
#include <string>

#include "audio/device_watch.h"
#include "audio/wavefile_pkg.h"
#include "core/common_types.h"
#include "core/intl_en.h"
#include "display/affichage_pkg.h"
#include "midi/midi_pkg.h"
#include "shell/user_interface.h"
#include "shell/user_interface_internal.h"
#include "support/log.h"

namespace user_interface {

namespace {

using common_types::Settings;
using device_watch::Capture_state;

// printf-style text with one integer (the texts of intl_en).
std::string Format(const char* format, int32_t value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void Show_notice(Capture_state state) {
  const std::string& name = Settings.Wave_in_device_name;
  affichage_pkg::Draw_volume(0);
  switch (state) {
    case Capture_state::OFF:
      affichage_pkg::Show_notice(intl_en::NOTICE_NO_MICROPHONE, "");
      break;
    case Capture_state::WAITING:
      affichage_pkg::Show_notice(intl_en::NOTICE_MICROPHONE_MISSING, name);
      break;
    case Capture_state::LOST:
      affichage_pkg::Show_notice(intl_en::NOTICE_MICROPHONE_LOST, name);
      break;
    case Capture_state::RUNNING:
      affichage_pkg::Draw_spectre(-1);
      break;
  }
}

// What was captured up to the loss is in the file; it ends there, with its
// final sizes, and is not continued later without the user.
void Finish_recording_at_loss() {
  if (!Is_recording()) {
    return;
  }
  const std::string file = wavefile_pkg::File_name();
  Stop_recording();
  logfile::Log_line("Capture: recording finished at the loss: " + file + ", " +
                    std::to_string(wavefile_pkg::Bytes_written()) + " bytes");
}

void On_capture_state(Capture_state state) {
  if (state == Capture_state::LOST) {
    Finish_recording_at_loss();
  }
  Show_notice(state);
}

// Behind real time: the notice stands where the band levels are drawn until
// capture keeps up again.
void On_capture_pace(bool slow, int32_t percent) {
  if (slow) {
    affichage_pkg::Show_notice(intl_en::NOTICE_CAPTURE_SLOW,
                               Format(intl_en::CAPTURE_SLOW_DETAIL, percent));
  } else {
    affichage_pkg::Draw_spectre(-1);
  }
}

}  // namespace

void Start_capture() {
  device_watch::Start(midi_pkg::Watch_output);
}

void Device_report(uint32_t msg, uintptr_t p, intptr_t q) {
  switch (msg) {
    case common_types::WM_CAPTURE_STATE:
      On_capture_state(static_cast<Capture_state>(p));
      break;
    case common_types::WM_CAPTURE_PACE:
      On_capture_pace(p != 0, static_cast<int32_t>(q));
      break;
    case common_types::WM_MICROPHONE_VOLUME:
      detail::Set_value(common_types::FADER_ID, static_cast<int32_t>(p));
      break;
    default:
      // The synthesizer's output lost or back: the log has said so, and the
      // player sends on meanwhile (the synthesizer renders into nothing).
      break;
  }
}

}  // namespace user_interface
