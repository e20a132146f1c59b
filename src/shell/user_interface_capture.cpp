// Capture as the main window keeps it: started with the audio side when the
// chosen microphone is present, otherwise off with a notice where the band
// levels are drawn; a microphone that goes away is said at once and waited for,
// and reopened (capture and mixer) when a device of the same name is back.
// A capture that falls behind real time is said too (log and notice), for as
// long as it does: the song's clock follows the analysed samples.
#include <cstdio>
#include <string>

#include "audio/process_pkg.h"
#include "audio/wavefile_pkg.h"
#include "audio/win_audio.h"
#include "core/common_types.h"
#include "core/intl_en.h"
#include "display/affichage_pkg.h"
#include "platform/wave_in/wave_in.h"
#include "shell/user_interface.h"
#include "support/log.h"

namespace user_interface {

namespace {

using common_types::Settings;

// The awaited microphone is looked for every POLL_TICKS timer ticks of 100 ms:
// cheap (SDL's list in memory), and an open is tried only when its name is
// listed. Every REFRESH_TICKS the list is read afresh where that is safe (SDL
// may have started on another driver before a sound server ran, or keep the
// list of a server that has gone). A refresh costs one connection attempt on
// a helper thread; every 400 ms it keeps a returning microphone's wait (server
// up, list read, device opened, first buffer) well inside a second.
constexpr int32_t POLL_TICKS = 2;
constexpr int32_t REFRESH_TICKS = 4;

struct Capture {
  Capture_state state = Capture_state::OFF;
  int32_t ticks = 0;
  std::string last_failure;  // logged once until it changes
  bool slow = false;         // running, and behind real time (said once)
  bool opening = false;      // waiting, and the device asked for (Capture_opened)
};
Capture capture;

// printf-style text with one integer (the texts of intl_en).
std::string Format(const char* format, int32_t value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void Show_notice() {
  const std::string& name = Settings.Wave_in_device_name;
  affichage_pkg::Draw_volume(0);
  switch (capture.state) {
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

// While capture runs: says once when it falls behind real time (the notice
// then stands where the band levels are drawn) and once when it keeps up again.
void Watch_pace() {
  const wave_in::Pace pace = wave_in::Capture_pace(win_audio::Device());
  if (!pace.measured || pace.slow == capture.slow) {
    return;
  }
  capture.slow = pace.slow;
  if (pace.slow) {
    logfile::Log_line(Format(intl_en::CAPTURE_SLOW_LINE, pace.percent));
    affichage_pkg::Show_notice(intl_en::NOTICE_CAPTURE_SLOW,
                               Format(intl_en::CAPTURE_SLOW_DETAIL, pace.percent));
  } else {
    logfile::Log_line(Format(intl_en::CAPTURE_PACE_BACK_LINE, pace.percent));
    affichage_pkg::Draw_spectre(-1);
  }
}

// Absent, or listed but not working yet (its server still starting): tried
// again at a later poll; the log says why once. Now and then the device list
// is read afresh, in the background.
void Not_open_yet(const std::string& reason) {
  if (!reason.empty() && reason != capture.last_failure) {
    logfile::Log_line("Capture: the microphone does not open yet: " + reason);
    capture.last_failure = reason;
  }
  if (capture.ticks % REFRESH_TICKS == 0) {
    wave_in::Refresh_devices_in_background();
  }
}

// Capture off: the time base runs on by itself, so a song still plays.
void Stop_with(Capture_state state) {
  capture.state = state;
  capture.ticks = 0;
  capture.last_failure.clear();
  capture.slow = false;
  capture.opening = false;
  process_pkg::Capture_stopped();
  Show_notice();
}

void Capture_lost(wave_in::Handle device) {
  if (capture.state != Capture_state::RUNNING || device != win_audio::Device()) {
    return;  // a device closed since, or a loss already handled
  }
  logfile::Log_line("Capture: the microphone went away: \"" + Settings.Wave_in_device_name + "\"");
  if (Is_recording()) {
    // What was captured up to the loss is in the file; it ends there, with
    // its final sizes, and is not continued later without the user.
    const std::string file = wavefile_pkg::File_name();
    Stop_recording();
    logfile::Log_line("Capture: recording finished at the loss: " + file + ", " +
                      std::to_string(wavefile_pkg::Bytes_written()) + " bytes");
  }
  // The mixer stays: it follows its source by itself (the fader acts on the
  // program's own gain meanwhile) and is opened afresh on the return.
  win_audio::Stop_lecture();
  Stop_with(Capture_state::LOST);
}

}  // namespace

Capture_state Get_capture_state() {
  return capture.state;
}

bool Capture_behind() {
  return capture.slow;
}

void Start_capture() {
  process_pkg::Set_capture_lost(Capture_lost);
  const std::string& name = Settings.Wave_in_device_name;
  const int32_t number = win_audio::Find_microphone(name, Settings.Wave_in_device_id);
  if (number < 0) {
    logfile::Log_line(name.empty() ? std::string("Capture: no microphone chosen, capture is off")
                                   : "Capture: the microphone is not present, waiting for it: \"" +
                                         name + "\"");
    Stop_with(name.empty() ? Capture_state::OFF : Capture_state::WAITING);
    return;
  }
  // Numbers follow the devices present: the microphone may stand elsewhere
  // in the list than when it was chosen.
  Settings.Wave_in_device = static_cast<uint32_t>(number);
  win_audio::Open_Mixer();
  Fader_from_mixer();
  win_audio::Start_lecture();
  capture.state = Capture_state::RUNNING;
  capture.slow = false;
  capture.opening = false;
}

void Poll_capture() {
  if (capture.state == Capture_state::RUNNING && Appli_started()) {
    Watch_pace();
    return;
  }
  const bool waiting =
      capture.state == Capture_state::WAITING || capture.state == Capture_state::LOST;
  if (!waiting || !Appli_started() || capture.opening || ++capture.ticks % POLL_TICKS != 0) {
    return;
  }
  // Nothing here waits for a sound server: the list is SDL's in memory (or
  // the one read last while a helper thread waits on the server), and the
  // device is opened in the background, Capture_opened taking it from there.
  const int32_t number =
      win_audio::Find_microphone(Settings.Wave_in_device_name, Settings.Wave_in_device_id);
  std::string reason;
  if (number >= 0) {
    Settings.Wave_in_device = static_cast<uint32_t>(number);
    capture.opening = win_audio::Try_start_lecture(&reason, Main_window());
  }
  if (!capture.opening) {
    Not_open_yet(reason);
  }
}

void Capture_opened(uint32_t device, uint32_t result) {
  if (!capture.opening || device != win_audio::Device()) {
    return;  // a device closed since
  }
  capture.opening = false;
  if (result != wave_in::MMSYSERR_NOERROR) {
    win_audio::Stop_lecture();
    Not_open_yet("Win_Audio.Start_lecture: waveInOpen: " + wave_in::Error_text(result));
    return;
  }
  // The device may stand under another number now: its mixer is opened anew.
  win_audio::Open_Mixer();
  Fader_from_mixer();
  process_pkg::Capture_resumed();
  capture.state = Capture_state::RUNNING;
  capture.slow = false;
  Show_notice();
  logfile::Log_line("Capture: the microphone is back: \"" + Settings.Wave_in_device_name + "\"");
}

}  // namespace user_interface
