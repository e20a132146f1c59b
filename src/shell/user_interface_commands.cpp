// The commands of the main window's buttons, freezing the view and the clicks on
// the measure strip.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "audio/calibration_pkg.h"
#include "audio/process_pkg.h"
#include "audio/wavefile_pkg.h"
#include "audio/win_audio.h"
#include "config/registre_pkg.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "display/affichage_pkg.h"
#include "history/data_pkg.h"
#include "midi/midi_pkg.h"
#include "platform/system/system.h"
#include "shell/calibration_run.h"
#include "shell/dialog_pkg.h"
#include "shell/user_interface.h"
#include "shell/user_interface_internal.h"
#include "support/conversions.h"
#include "support/log.h"

namespace user_interface::detail {

namespace {

using namespace common_types;

constexpr const char* HELP_FILE = "help/index.htm";
// The page about the project that the "Web" button opens when the build names
// no home page address (-DVOKAR_HOME_URL=...).
constexpr const char* ABOUT_FILE = "help/about.htm";
constexpr const char* HOME_URL = VOKAR_HOME_URL;

// What each opening command opens, logs and says when the opener fails.
struct Opening {
  Object_id id;
  const char* log_prefix;
  const char* failure_text;
};
constexpr Opening OPENINGS[] = {
    {AIDE_ID, "Start_aide, ShellExecute=", intl_en::HELP_FAILED},
    {GOTO_SITE_ID, "Start_web, ShellExecute=", intl_en::WEB_FAILED},
};

// Where the manual is, for a user without a browser: its full path.
constexpr const char* MANUAL_IS_AT = "The manual is the file ";

std::string Manual_place() {
  std::error_code error;
  const std::filesystem::path manual = std::filesystem::absolute(Data_file(HELP_FILE), error);
  return MANUAL_IS_AT + manual.lexically_normal().string();
}

std::string Target_of(Object_id id) {
  if (id == AIDE_ID) {
    return Data_file(HELP_FILE);
  }
  return *HOME_URL != '\0' ? std::string(HOME_URL) : Data_file(ABOUT_FILE);
}

// Start_aide and Start_web. The opener is not waited for: a failure it ends
// with later arrives as WM_OPENER_FAILED, posted from the thread that reaps it.
void Start_opening(Object_id id) {
  const intptr_t result = system_pkg::Shell_open(Target_of(id), [id](intptr_t late) {
    if (window::Window* main = Main_window()) {
      window::Post_message(main, WM_OPENER_FAILED, id, late);
    }
  });
  if (result <= 32) {
    Opener_failed(id, result);
  }
}

void Parameters() {
  // A restart may change the rate or the microphone: the recording made so far
  // is finished with its own header rather than continued in another format.
  Stop_recording();
  Stop_appli();
  // Left without a choice, the dialog keeps the devices that ran until now.
  const bool chosen = dialog_pkg::Select_all();
  if (!Get_state().main_window || (chosen && !Ensure_microphone_opens())) {
    return;  // closed while the dialog was up: the program is ending
  }
  if (chosen) {
    registre_pkg::Store_config();
  }
  Start_appli();
  if (!Get_state().frozen) {
    Set_enabled(LOAD_ID, !Settings.No_midi_device);
  }
}

void Record() {
  if (Get_state().recording) {
    Stop_recording();
    return;
  }
  std::string path = dialog_pkg::Save_wave_file_dialog();
  if (path.empty()) {
    return;
  }
  if (wavefile_pkg::Start_recording(Recording_base_name(path))) {
    Get_state().recording = true;
    Show_play_state();
  }
}

void Options() {
  if (dialog_pkg::Options()) {
    registre_pkg::Set_Skin(dialog_pkg::Chosen_skin());
    utils_pkg::Info_box(intl_en::CAPTION_INFORMATION, intl_en::Get().Skin_change);
  }
  if (midi_pkg::Change_instrument()) {
    midi_pkg::Set_melody_instrument();
  }
}

// The buttons that act on the loaded song.
constexpr Object_id SONG_BUTTONS[] = {PLAY_ID,        PAUSE_ID,      STOP_ID,       TRANS_PLUS_ID,
                                      TRANS_MOINS_ID, DECAL_PLUS_ID, DECAL_MOINS_ID};

// After a load through the chooser or from a known path.
void Show_loaded(bool loaded) {
  if (!loaded && midi_pkg::Song_loaded()) {
    return;  // cancelled or unusable: the previous song stays and can still play
  }
  if (loaded) {
    registre_pkg::Remember_song(midi_pkg::Song_path());
  }
  // A file refused as missing or invalid leaves no song the player will start:
  // what only works with a song is disabled, as before the first load.
  for (Object_id id : SONG_BUTTONS) {
    Set_enabled(id, loaded);
  }
  affichage_pkg::Init_texte();
  Show_play_state();
  Show_counter();
  affichage_pkg::Show_file_name();
  // The bars clicked belonged to the song before.
  Get_state().bar_clicked = -1;
}

void Load() {
  if (midi_pkg::Get_player_state() != midi_pkg::STOPPED) {
    Stop_playback();
  }
  Show_loaded(midi_pkg::Load_song());
}

// The log's lines for the song's pace and the passage played over and over.
constexpr const char* TEMPO_LINE = "Player: tempo ";
constexpr const char* PASSAGE_LINE = "Player: passage of bars ";
constexpr const char* NO_PASSAGE_LINE = "Player: no passage";

void Tempo(bool up) {
  const int32_t tempo =
      process_pkg::Tempo() + (up ? process_pkg::TEMPO_STEP : -process_pkg::TEMPO_STEP);
  if (tempo < process_pkg::TEMPO_MIN || tempo > process_pkg::TEMPO_MAX) {
    return;
  }
  process_pkg::Set_tempo(tempo);
  Show_tempo();
  logfile::Log_line(TEMPO_LINE + std::to_string(tempo) + " %");
}

void Transpose(bool up) {
  int32_t t = up ? midi_pkg::Transpose_up() : midi_pkg::Transpose_down();
  affichage_pkg::Set_transposition(t);
  Set_text(LAB_TRANS_ID, conversions::Image(t));
}

void Octave(bool up) {
  int32_t d = up ? affichage_pkg::Decal_plus() : affichage_pkg::Decal_moins();
  Set_text(LAB_DECAL_ID, conversions::Image(d));
  if (Get_state().frozen) {
    affichage_pkg::Redraw_score();
  }
}

}  // namespace

std::string Data_file(const std::string& name) {
  struct stat info;
  if (::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    return name;
  }
  std::string exedir = registre_pkg::Get_Exedir();
  if (!exedir.empty() && exedir.back() != '/') {
    exedir += '/';
  }
  return exedir + name;
}

void Opener_failed(Object_id id, intptr_t result) {
  for (const Opening& o : OPENINGS) {
    if (o.id == id) {
      logfile::Log_line(o.log_prefix + conversions::Image(static_cast<int32_t>(result)));
      utils_pkg::Message_box(intl_en::CAPTION_ERROR,
                             o.failure_text + std::string(intl_en::LINE_BREAK) + Manual_place());
    }
  }
}

void Rest_history_lift() {
  // The range the lift is created with: at its maximum the cursor stands at
  // the left end, as at start. Browsing left it at a history time (the right
  // end for the oldest), which means nothing once the view is live again.
  constexpr int32_t REST = 1000;
  Set_range(ASCENSEUR_H_ID, 0, REST);
  Set_value(ASCENSEUR_H_ID, REST);
  Disable(ASCENSEUR_H_ID);
}

void Freeze() {
  auto& s = Get_state();
  s.play_enabled_at_freeze = Is_enabled(PLAY_ID);
  for (Object_id id : {REC_ID, PARAM_ID, LOAD_ID, PLAY_ID, PAUSE_ID, STOP_ID}) {
    Disable(id);
  }
  s.playing_at_freeze = midi_pkg::Is_playing();
  if (s.playing_at_freeze) {
    midi_pkg::Pause();
  }
  process_pkg::Freeze_capture();
  affichage_pkg::Set_lead_time(0.0f);
  affichage_pkg::Toggle_freeze();
  const int32_t first = data_pkg::First_sung_time();
  Set_range(ASCENSEUR_H_ID, first, data_pkg::Last_sung_time());
  Set_value(ASCENSEUR_H_ID, first);
  Enable(ASCENSEUR_H_ID);
  s.frozen = true;
  affichage_pkg::Redraw_score();
}

void Unfreeze() {
  auto& s = Get_state();
  Enable(REC_ID);
  Enable(PARAM_ID);
  if (!Settings.No_midi_device) {
    Enable(LOAD_ID);
  }
  if (s.play_enabled_at_freeze) {
    Enable(PLAY_ID);
    Enable(PAUSE_ID);
    Enable(STOP_ID);
  }
  Rest_history_lift();
  affichage_pkg::Set_lead_time(affichage_pkg::LIVE_LEAD_TIME);
  affichage_pkg::Toggle_freeze();
  process_pkg::Unfreeze_capture();
  if (s.playing_at_freeze) {
    // Pause on a paused player resumes it.
    midi_pkg::Pause();
  }
  s.frozen = false;
}

void Show_tempo() {
  Set_text(LAB_TEMPO_ID, std::to_string(process_pkg::Tempo()) + "%");
}

namespace {

// The passage between the bars starting at song ms a and b (either order),
// logged.
void Set_passage(int32_t a, int32_t b) {
  const int32_t first = midi_pkg::Measure_index_at(a);
  const int32_t last = midi_pkg::Measure_index_at(b);
  if (!midi_pkg::Set_loop(first, last)) {
    return;
  }
  const midi_pkg::Loop loop = midi_pkg::Current_loop();
  const auto& bars = midi_pkg::Measures();
  logfile::Log_line(PASSAGE_LINE + std::to_string(bars[static_cast<size_t>(loop.first)].number) +
                    " to " + std::to_string(bars[static_cast<size_t>(loop.last)].number));
  Get_state().bar_clicked = loop.start;
}

}  // namespace

void Measure_press(int32_t x) {
  std::optional<data_pkg::Played_measure> measure = affichage_pkg::Measure_at_x(x);
  Get_state().bar_pressed = measure ? measure->song_time : -1;
}

void Measure_click(int32_t x, bool shift) {
  auto& s = Get_state();
  std::optional<data_pkg::Played_measure> measure = affichage_pkg::Measure_at_x(x);
  const int32_t pressed = s.bar_pressed;
  s.bar_pressed = -1;
  if (!measure) {
    return;
  }
  const int32_t first = shift ? s.bar_clicked : pressed;
  const bool passage = first >= 0 && (shift || first != measure->song_time);
  if (s.frozen) {
    Unfreeze();
  }
  if (passage) {
    Set_passage(first, measure->song_time);
  } else {
    if (midi_pkg::Current_loop().Active()) {
      midi_pkg::Clear_loop();
      logfile::Log_line(NO_PASSAGE_LINE);
    }
    midi_pkg::Seek(measure->song_time);
    s.bar_clicked = measure->song_time;
  }
  affichage_pkg::Reload_texte();
  Show_play_state();
}

void Command(Object_id id) {
  switch (id) {
    case SORTIE_ID:
      Stop_recording();
      win_audio::Stop_lecture();
      window::Post_quit_message(0);
      break;
    case AIDE_ID:
    case GOTO_SITE_ID:
      Start_opening(id);
      break;
    case PARAM_ID:
      Parameters();
      break;
    case REC_ID:
      Record();
      break;
    case FREEZE_ID:
      if (Get_state().frozen) {
        Unfreeze();
      } else {
        Freeze();
      }
      break;
    case CLEAR_ID:
      data_pkg::Clear_all();
      affichage_pkg::Draw_score(process_pkg::Analysis_time());
      break;
    case OPTIONS_ID:
      Options();
      break;
    case LOAD_ID:
      Load();
      break;
    case PLAY_ID: {
      // A pass of singing begins when the song starts from stopped; a pause
      // does not end it.
      const bool from_stopped = midi_pkg::Get_player_state() == midi_pkg::STOPPED;
      midi_pkg::Play();
      if (from_stopped && midi_pkg::Is_playing()) {
        affichage_pkg::Begin_pass(process_pkg::Analysis_time());
      }
      Show_play_state();
      break;
    }
    case PAUSE_ID:
      midi_pkg::Pause();
      Show_play_state();
      break;
    case STOP_ID:
      if (midi_pkg::Get_player_state() != midi_pkg::STOPPED) {
        Stop_playback();
      }
      break;
    case ZOOM_PLUS_ID:
    case ZOOM_MOINS_ID:
      if (id == ZOOM_PLUS_ID) {
        affichage_pkg::Zoom_plus();
      } else {
        affichage_pkg::Zoom_moins();
      }
      Set_value(ASCENSEUR_V_ID, affichage_pkg::Get_centre());
      break;
    case TRANS_PLUS_ID:
    case TRANS_MOINS_ID:
      Transpose(id == TRANS_PLUS_ID);
      break;
    case TEMPO_PLUS_ID:
    case TEMPO_MOINS_ID:
      Tempo(id == TEMPO_PLUS_ID);
      break;
    case SCROLL_PLUS_ID:
    case SCROLL_MOINS_ID:
      if (id == SCROLL_PLUS_ID) {
        affichage_pkg::Scroll_down();
      } else {
        affichage_pkg::Scroll_up();
      }
      Set_value(ASCENSEUR_V_ID, affichage_pkg::Get_centre());
      break;
    case HORIZ_PLUS_ID:
      affichage_pkg::Horiz_plus();
      break;
    case HORIZ_MOINS_ID:
      affichage_pkg::Horiz_moins();
      break;
    case DECAL_PLUS_ID:
    case DECAL_MOINS_ID:
      Octave(id == DECAL_PLUS_ID);
      break;
    default:
      break;
  }
}

}  // namespace user_interface::detail

namespace user_interface {

bool Open_song(const std::string& path) {
  if (midi_pkg::Get_player_state() != midi_pkg::STOPPED) {
    Stop_playback();
  }
  const bool loaded = midi_pkg::Load_song_file(path);
  detail::Show_loaded(loaded);
  return loaded;
}

namespace {

// The latency dialog's Measure, inside the running program: the song stops,
// a recording ends, and the program's capture runs on while the sequence
// plays on the MIDI device, the points heard kept out of the sung history and
// measured without the latency applied. Everything is put back afterwards.
bool Measure_latency(int32_t* ms, std::string* text) {
  if (common_types::Settings.No_midi_device) {
    *text = intl_en::LATENCY_NO_DEVICE;
    return false;
  }
  Stop_recording();
  if (midi_pkg::Get_player_state() != midi_pkg::STOPPED) {
    Stop_playback();
  }
  const int32_t applied = process_pkg::Latency();
  const bool frozen = process_pkg::Is_frozen();
  process_pkg::Set_latency(0);
  process_pkg::Keep_history(false);
  if (frozen) {
    process_pkg::Unfreeze_capture();
  }
  midi_pkg::Close_midi_device();
  const calibration_run::Outcome outcome = calibration_run::Run_live(Show_result);
  midi_pkg::Open_midi_device();
  if (frozen) {
    process_pkg::Freeze_capture();
  }
  process_pkg::Keep_history(true);
  process_pkg::Set_latency(applied);
  if (!outcome.failure.empty()) {
    *text = outcome.failure;
    return false;
  }
  *text = calibration_pkg::Describe(outcome.result);
  *ms = outcome.result.latency_ms;
  return outcome.result.verdict == calibration_pkg::Verdict::ACCEPTED;
}

}  // namespace

void Calibrate_latency() {
  const std::string& midi = common_types::Settings.Midi_out_device_name;
  const std::string& microphone = common_types::Settings.Wave_in_device_name;
  const std::optional<int32_t> chosen = dialog_pkg::Latency_dialog(
      process_pkg::Latency(), midi + " / " + microphone, Measure_latency);
  if (!chosen) {
    return;
  }
  registre_pkg::Set_latency(midi, microphone, *chosen);
  process_pkg::Set_latency(*chosen);
  affichage_pkg::Set_latency_mark(*chosen);
  logfile::Log_line("Latency of the devices: " + std::to_string(*chosen) + " ms");
  if (affichage_pkg::Is_frozen()) {
    affichage_pkg::Redraw_score();
  }
}

}  // namespace user_interface
