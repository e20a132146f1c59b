#include "shell/user_interface.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/device_watch.h"
#include "audio/process_pkg.h"
#include "audio/wavefile_pkg.h"
#include "audio/win_audio.h"
#include "config/registre_pkg.h"
#include "controls/bitmap_pkg.h"
#include "controls/objects_pkg.h"
#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/resources_pkg.h"
#include "core/utils_pkg.h"
#include "display/affichage_pkg.h"
#include "display/layout_pkg.h"
#include "history/data_pkg.h"
#include "midi/midi_pkg.h"
#include "midi/timer_pkg.h"
#include "platform/system/system.h"
#include "shell/dialog_pkg.h"
#include "shell/user_interface_internal.h"
#include "support/command_line.h"
#include "support/conversions.h"
#include "support/log.h"
#include "support/named_error.h"

namespace user_interface {

namespace {

// Display objects forward mouse positions in their window's coordinates, frame
// included; the score's conversions work in the drawable area inside the frame.
int32_t Content_x(common_types::Object_id id, intptr_t q) {
  const objects_pkg::Ui_object* o = objects_pkg::Get_object(id);
  return messages::Point_x(q) - (o ? o->frame_left : 0);
}
int32_t Content_y(common_types::Object_id id, intptr_t q) {
  const objects_pkg::Ui_object* o = objects_pkg::Get_object(id);
  return messages::Point_y(q) - (o ? o->frame_top : 0);
}

using namespace common_types;
using detail::Get_state;

constexpr const char* MAIN_CLASS = "Vokar";
// The title and the version label carry the version the build was configured
// with, the one --version prints and the package carries.
const std::string MAIN_TITLE = std::string("Vokar - v") + command_line::Version();
const std::string VERSION_LABEL = std::string("v") + command_line::Version() + " en";
// The first parameter of WM_SIZE when the window was minimised.
constexpr uintptr_t SIZE_MINIMIZED = 1;

// The main window for other threads (the termination-signal watcher posts its
// close request there); the UI thread's own copy is in the state.
std::atomic<window::Window*> published_main{nullptr};

// Counter rectangles inside COMPTEUR_ID's content.
constexpr window::Rect STATE_RECT{4, 2, 80, 29};
constexpr window::Rect COUNTER_RECT{4, 33, 83, 67};
constexpr int32_t LAMP_X = 67;
constexpr int32_t LAMP_Y = 10;
constexpr gdi::Color LABEL_COLOR = gdi::RGB(255, 255, 255);
constexpr gdi::Color SHADOW_COLOR = gdi::RGB(0x7F, 0x7F, 0x7F);

uint8_t Bitmap(resources_pkg::Bitmap_Id id) {
  return static_cast<uint8_t>(id);
}

// The recording lamp, alpha-blended over what the counter already shows (its
// own background, not the main window's).
void Draw_lamp(gdi::Dc* dc) {
  const bitmap_pkg::Bitmap_node* lamp =
      bitmap_pkg::Find_bitmap(Bitmap(resources_pkg::VOYANT_REC_ID));
  gdi::Bitmap* target = gdi::Get_current_bitmap(dc);
  if (!lamp || !lamp->pixels || !target) {
    return;
  }
  const int32_t w = lamp->header.width;
  const int32_t h = lamp->header.height;
  for (int32_t y = 0; y < h && LAMP_Y + y < target->Height(); ++y) {
    const uint32_t* src = lamp->pixels + static_cast<size_t>(h - 1 - y) * w;  // bottom-up
    uint32_t* dst = target->Row(LAMP_Y + y);
    for (int32_t x = 0; x < w && LAMP_X + x < target->Width(); ++x) {
      dst[LAMP_X + x] = bitmap_pkg::Blend_pixel(src[x], dst[LAMP_X + x]);
    }
  }
}

void Paint_frame(window::Window* w) {
  auto& s = Get_state();
  gdi::Paint_struct ps;
  gdi::Dc* dc = gdi::Begin_paint(w, &ps);
  window::Rect client = window::Get_client_rect(w);
  if (s.memory_dc) {
    gdi::Bit_blt(dc, 0, 0, client.Width(), client.Height(), s.memory_dc, 0, 0);
  }
  using namespace resources_pkg;
  const int32_t cw = bitmap_pkg::Bitmap_width(Bitmap(MAIN_CHG_ID));
  const int32_t ch = bitmap_pkg::Bitmap_height(Bitmap(MAIN_CHG_ID));
  const int32_t right = client.right;
  const int32_t bottom = client.bottom;
  bitmap_pkg::Draw_over_background(dc, Bitmap(MAIN_CHG_ID), 0, 0, 0, 0);
  bitmap_pkg::Draw_over_background(dc, Bitmap(MAIN_CHD_ID), right - cw, 0, 0, 0);
  bitmap_pkg::Draw_over_background(dc, Bitmap(MAIN_CBG_ID), 0, bottom - ch, 0, 0);
  bitmap_pkg::Draw_over_background(dc, Bitmap(MAIN_CBD_ID), right - cw, bottom - ch, 0, 0);
  bitmap_pkg::Stretch_horizontal(dc, Bitmap(MAIN_BH_ID), cw, 0, right - 2 * cw);
  bitmap_pkg::Stretch_horizontal(dc, Bitmap(MAIN_BB_ID), cw, bottom - ch, right - 2 * cw);
  bitmap_pkg::Stretch_vertical(dc, Bitmap(MAIN_BG_ID), 0, ch, bottom - 2 * ch);
  bitmap_pkg::Stretch_vertical(dc, Bitmap(MAIN_BD_ID), right - cw, ch, bottom - 2 * ch);
  Draw_version(dc);
  gdi::End_paint(w, &ps);
}

void On_size(window::Window* w, uintptr_t p, intptr_t q) {
  if (p == SIZE_MINIMIZED || messages::Point_x(q) == 0 || messages::Point_y(q) == 0) {
    window::Default_proc(w, messages::WM_SIZE, p, q);
    return;
  }
  layout_pkg::Resize_window();
  affichage_pkg::Resize_score();
  if (Get_state().frozen) {
    affichage_pkg::Redraw_score();
  }
}

// A passage played over and over: at every seam the player moves its origin on
// by whole passages, so that the seam's time is the new origin plus the
// passage's start and the old origin plus its end. The pass that ended there is
// summed up (under the score and in the log) and the next one begins; a newly
// set passage begins a pass at its start. Other moves of the origin (a pause, a
// jump) leave the pass open.
void Follow_passes() {
  auto& s = Get_state();
  const midi_pkg::Loop loop = midi_pkg::Current_loop();
  if (!loop.Active()) {
    s.passage_seen = false;
    return;
  }
  if (!midi_pkg::Is_playing()) {
    return;
  }
  const int32_t origin = midi_pkg::Origin();
  const bool same = s.passage_seen && s.passage_start == loop.start && s.passage_end == loop.end;
  if (!same) {
    affichage_pkg::Begin_pass(origin + loop.start);
  } else if (origin != s.pass_origin && origin + loop.start == s.pass_origin + loop.end) {
    if (const std::string summary = affichage_pkg::End_pass(origin + loop.start);
        !summary.empty()) {
      logfile::Log_line(summary);
    }
    affichage_pkg::Begin_pass(origin + loop.start);
  }
  s.passage_seen = true;
  s.passage_start = loop.start;
  s.passage_end = loop.end;
  s.pass_origin = origin;
}

void On_timer() {
  Follow_passes();
  if (!Get_state().frozen) {
    affichage_pkg::Draw_score(process_pkg::Analysis_time());
    if (midi_pkg::Is_playing()) {
      affichage_pkg::Scroll_texte();
      Show_counter();
    }
  }
}

void On_value(Object_id id) {
  switch (id) {
    case ASCENSEUR_H_ID:
      if (Get_state().frozen) {
        affichage_pkg::Draw_score(detail::Get_value(ASCENSEUR_H_ID));
      }
      break;
    case ASCENSEUR_V_ID:
      affichage_pkg::Set_centre(detail::Get_value(ASCENSEUR_V_ID));
      break;
    case FADER_ID:
      win_audio::Set_Micro_Volume(static_cast<uint16_t>(detail::Get_value(FADER_ID)));
      break;
    default:
      break;
  }
}

intptr_t Handle(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  auto& s = Get_state();
  switch (msg) {
    case messages::WM_DESTROY:
      // The close box ends the program too: the recording gets its final
      // header here as on the Exit button.
      Stop_recording();
      Stop_appli();
      published_main.store(nullptr, std::memory_order_release);
      if (w == s.main_window) {
        s.main_window = nullptr;
        utils_pkg::Set_main_window(nullptr);
      }
      window::Post_quit_message(0);
      return 0;
    case messages::WM_SIZE:
      On_size(w, p, q);
      return 0;
    case messages::WM_PAINT:
      Paint_frame(w);
      if (s.frozen) {
        affichage_pkg::Redraw_score();
      }
      return 0;
    case messages::WM_TIMER:
      On_timer();
      return 0;
    case messages::MM_MIXM_CONTROL_CHANGE:
      Fader_from_mixer();
      return 0;
    case WM_CAPTURE_STATE:
    case WM_CAPTURE_PACE:
    case WM_MICROPHONE_VOLUME:
    case WM_MIDI_OUTPUT_LOST:
    case WM_MIDI_OUTPUT_BACK:
      Device_report(msg, p, q);
      return 0;
    case WM_MIDI_DEVICE_LOST:
      Stop_playback();
      utils_pkg::Message_box(intl_en::CAPTION_MIDI, std::string(intl_en::MIDI_DEVICE_LOST) +
                                                        intl_en::LINE_BREAK +
                                                        intl_en::CHOOSE_ANOTHER_MIDI_DEVICE);
      return 0;
    case messages::WM_LBUTTONDOWN:
      if (p == SCORE_ID) {
        midi_pkg::Play_note(affichage_pkg::Note_at_y(Content_y(SCORE_ID, q)));
        return 0;
      }
      if (p == MESURES_ID) {
        detail::Measure_press(Content_x(MESURES_ID, q));
        return 0;
      }
      return window::Default_proc(w, msg, p, q);
    case UI_SHIFT_RELEASED:
      if (p == MESURES_ID) {
        detail::Measure_click(Content_x(MESURES_ID, q), true);
        return 0;
      }
      return Handle(w, messages::WM_LBUTTONUP, p, q);
    case messages::WM_LBUTTONUP:
      if (p == MESURES_ID) {
        detail::Measure_click(Content_x(MESURES_ID, q), false);
        return 0;
      }
      if (p == SCORE_ID) {
        midi_pkg::Stop_note();
        return 0;
      }
      return window::Default_proc(w, msg, p, q);
    case UI_FADER_MOVED:
      if (p < OBJECT_ID_COUNT) {
        On_value(static_cast<Object_id>(p));
      }
      return 0;
    case UI_BUTTON_CLICKED:
      if ((p >= SORTIE_ID && p <= DECAL_MOINS_ID) || p == TEMPO_PLUS_ID || p == TEMPO_MOINS_ID) {
        detail::Command(static_cast<Object_id>(p));
        return 0;
      }
      return window::Default_proc(w, msg, p, q);
    case UI_COUNTER_PAINTED:
      Show_play_state();
      Show_counter();
      return 0;
    case messages::WM_KEYDOWN:
    case messages::WM_CHAR:
      if (detail::Press_shortcut(w, msg, static_cast<uint32_t>(p), q)) {
        return 0;
      }
      return window::Default_proc(w, msg, p, q);
    case messages::WM_DROPFILES: {
      // The first file of a drop is the song; while the view is frozen the
      // load button is off and so is loading by a drop.
      const std::vector<std::string> files = window::Take_drop(p);
      if (!files.empty() && !s.frozen) {
        Open_song(files.front());
      }
      return 0;
    }
    case WM_OPENER_FAILED:
      if (p < OBJECT_ID_COUNT) {
        detail::Opener_failed(static_cast<Object_id>(p), q);
      }
      return 0;
    default:
      return window::Default_proc(w, msg, p, q);
  }
}

}  // namespace

namespace detail {
State& Get_state() {
  static State state;
  return state;
}
}  // namespace detail

window::Window* Main_window() {
  return published_main.load(std::memory_order_acquire);
}
bool Is_frozen() {
  return Get_state().frozen;
}
bool Is_recording() {
  return Get_state().recording;
}

void Create_main_class() {
  if (!window::Register_class(MAIN_CLASS, Main_window_proc)) {
    utils_pkg::Message_box(
        intl_en::CAPTION_CLASS,
        "Error creating class " + conversions::Image(system_pkg::Get_last_error()));
    throw Fatal_error("user_interface:890");
  }
  process_pkg::Create_Data_Class();
  objects_pkg::Create_objects_class();
}

void Init_UI() {
  auto& s = Get_state();
  const uint32_t style = window::WS_OVERLAPPEDWINDOW | window::WS_CLIPCHILDREN;
  s.main_window =
      window::Create_window(MAIN_CLASS, MAIN_TITLE, style, window::USE_DEFAULT, window::USE_DEFAULT,
                            layout_pkg::Layout_width(), layout_pkg::Layout_height(), nullptr);
  if (!s.main_window) {
    utils_pkg::Message_box(
        intl_en::CAPTION_INIT,
        "Error creating window Main, code=" + conversions::Image(system_pkg::Get_last_error()));
    throw Fatal_error("user_interface:810");
  }
  window::Set_icon(s.main_window, detail::Data_file("vokar.ico"));
  // The layout grows a smaller window back to this size; the window manager
  // is told too, so that the user's resizing stops there.
  window::Set_min_size(s.main_window, layout_pkg::MIN_LAYOUT_WIDTH, layout_pkg::MIN_LAYOUT_HEIGHT);
  published_main.store(s.main_window, std::memory_order_release);
  utils_pkg::Set_main_window(s.main_window);
  midi_pkg::Set_main_window(s.main_window);
  timer_pkg::Set_main_window(s.main_window);

  s.window_dc = gdi::Get_dc(s.main_window);
  if (bitmap_pkg::Find_bitmap(Bitmap(resources_pkg::MAIN_BACKGROUND_ID))) {
    s.memory_dc = gdi::Create_compatible_dc(s.window_dc);
    bitmap_pkg::Background_dc = s.memory_dc;
    bitmap_pkg::Build_background(layout_pkg::Layout_width(), layout_pkg::Layout_height());
  }

  process_pkg::Create_Data_Win(s.main_window);
  layout_pkg::Init_objects(s.main_window);

  for (Object_id id :
       {DECAL_PLUS_ID, DECAL_MOINS_ID, TRANS_PLUS_ID, TRANS_MOINS_ID, PLAY_ID, PAUSE_ID, STOP_ID}) {
    detail::Disable(id);
  }
  detail::Rest_history_lift();
  detail::Set_range(ASCENSEUR_V_ID, affichage_pkg::LOWEST_NOTE, affichage_pkg::HIGHEST_NOTE);
  detail::Set_value(ASCENSEUR_V_ID, affichage_pkg::Get_centre());
  affichage_pkg::Set_lead_time(affichage_pkg::LIVE_LEAD_TIME);
  for (Object_id id : {REC_ID, FREEZE_ID, CLEAR_ID}) {
    detail::Enable(id);
  }
  Draw_version(s.window_dc);
  window::Show_window(s.main_window, true);
  window::Update_window(s.main_window);
}

intptr_t Main_window_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  return utils_pkg::Fatal_guard([&] { return Handle(w, msg, p, q); });
}

void Draw_version(gdi::Dc* dc) {
  if (!dc || !affichage_pkg::Font_18_bold) {
    return;
  }
  window::Rect r = layout_pkg::Version_rect();
  gdi::Select_object(dc, affichage_pkg::Font_18_bold);
  gdi::Set_bk_mode(dc, gdi::TRANSPARENT);
  const uint32_t flags = gdi::DT_LEFT | gdi::DT_BOTTOM | gdi::DT_SINGLELINE;
  window::Rect shadow{r.left + 2, r.top + 1, r.right + 2, r.bottom + 1};
  gdi::Set_text_color(dc, SHADOW_COLOR);
  gdi::Draw_text(dc, VERSION_LABEL, &shadow, flags);
  gdi::Set_text_color(dc, LABEL_COLOR);
  gdi::Draw_text(dc, VERSION_LABEL, &r, flags);
}

const char* Play_state_text(int32_t state) {
  switch (state) {
    case midi_pkg::PLAYING:
      return "Play";
    case midi_pkg::PAUSED:
      return "Pause";
    default:
      return "Stop";
  }
}

std::string Counter_text(int32_t ms) {
  if (ms < 0) {
    ms = 0;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d.%d", ms / 60000, (ms / 1000) % 60, (ms / 100) % 10);
  return text;
}

void Show_play_state() {
  detail::Surface surface = detail::Display_surface(COMPTEUR_ID);
  if (!surface.dc) {
    return;
  }
  gdi::Fill_rect(surface.dc, STATE_RECT, surface.background);
  gdi::Set_bk_mode(surface.dc, gdi::TRANSPARENT);
  gdi::Set_text_color(surface.dc, LABEL_COLOR);
  gdi::Text_out(surface.dc, STATE_RECT.left, STATE_RECT.top,
                Play_state_text(midi_pkg::Get_player_state()));
  if (Get_state().recording) {
    Draw_lamp(surface.dc);
  }
  detail::Refresh(COMPTEUR_ID);
}

void Show_counter() {
  detail::Surface surface = detail::Display_surface(COMPTEUR_ID);
  if (!surface.dc) {
    return;
  }
  gdi::Fill_rect(surface.dc, COUNTER_RECT, surface.background);
  gdi::Set_bk_mode(surface.dc, gdi::TRANSPARENT);
  gdi::Set_text_color(surface.dc, LABEL_COLOR);
  window::Rect r = COUNTER_RECT;
  gdi::Draw_text(surface.dc, Counter_text(midi_pkg::Get_song_time()), &r,
                 gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
  detail::Refresh(COMPTEUR_ID);
}

void Stop_playback() {
  midi_pkg::Stop();
  // How the pass was sung: under the score and in the log.
  if (const std::string summary = affichage_pkg::End_pass(process_pkg::Analysis_time());
      !summary.empty()) {
    logfile::Log_line(summary);
  }
  affichage_pkg::Init_texte();
  Show_play_state();
  Show_counter();
}

void Fader_from_mixer() {
  detail::Set_value(FADER_ID, win_audio::Get_Micro_Volume());
}

void Show_result(int16_t level, float frequency, int32_t note, int32_t octave, int32_t band) {
  if (frequency > 0) {
    affichage_pkg::Show_pitch(frequency, note, octave);
  }
  affichage_pkg::Draw_volume(level);
  if (!device_watch::Behind()) {
    affichage_pkg::Draw_spectre(level > affichage_pkg::LOW_LEVEL ? band : -1);
  }
}

void Stop_recording() {
  auto& s = Get_state();
  wavefile_pkg::Termine_sauvegarde();
  if (s.recording) {
    s.recording = false;
    if (s.main_window) {
      Show_play_state();
    }
  }
}

std::string Recording_base_name(const std::string& path) {
  // A dot that starts the file name belongs to the name (".take"), not to an
  // extension: cutting there would leave a nameless ".wav".
  const size_t dot = path.rfind('.');
  const size_t start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  if (dot != std::string::npos && dot > start) {
    return path.substr(0, dot);
  }
  return path;
}

bool Ensure_microphone_opens(bool* asked) {
  std::string reason;
  while (!win_audio::Microphone_opens(&reason)) {
    if (asked) {
      *asked = true;
    }
    utils_pkg::Message_box(intl_en::CAPTION_ERROR,
                           std::string(intl_en::MICROPHONE_FAILED) + intl_en::LINE_BREAK + reason +
                               intl_en::LINE_BREAK + intl_en::CHOOSE_ANOTHER_MICROPHONE);
    if (!Ask_devices()) {
      return false;
    }
  }
  return true;
}

bool Ask_devices() {
  const bool chosen = dialog_pkg::Select_all();
  window::Window* main = Get_state().main_window;
  if (main && !chosen) {
    logfile::Log_line(intl_en::NO_DEVICES_CHOSEN);
    window::Send_message(main, messages::WM_CLOSE);
  }
  return chosen && Get_state().main_window;
}

void Start_appli() {
  auto& s = Get_state();
  auto& settings = common_types::Settings;
  // Marked started first: a step that fails leaves the earlier ones for
  // Stop_appli to undo (each stop step tolerates a part never started).
  s.started = true;
  // The devices may have changed: the latency is the one kept for this pair.
  const int32_t latency =
      registre_pkg::Latency(settings.Midi_out_device_name, settings.Wave_in_device_name);
  if (latency != 0) {
    logfile::Log_line("Latency of the devices: " + std::to_string(latency) + " ms");
  }
  process_pkg::Set_latency(latency);
  affichage_pkg::Set_latency_mark(latency);
  // Capture that cannot start yet waits for its device: Start_capture says so
  // itself, and the program runs on.
  process_pkg::Start_analysis({.fs = settings.Sampling_frequency,
                               .skip_first_buffer = true,
                               .start_capture = [](std::string*) {
                                 Start_capture();
                                 return true;
                               }});
  timer_pkg::Start_timer();
  if (!settings.No_midi_device) {
    midi_pkg::Open_midi_device();
  }
}

void Stop_appli() {
  auto& s = Get_state();
  if (!s.started) {
    return;
  }
  s.started = false;
  Stop_playback();
  midi_pkg::Close_midi_device();
  timer_pkg::Stop_timer();
  device_watch::Stop();
  win_audio::Stop_lecture();
  win_audio::Close_mixer();
  data_pkg::Clear_all();
}

bool Appli_started() {
  return Get_state().started;
}

}  // namespace user_interface
