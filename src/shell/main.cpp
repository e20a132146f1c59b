// The entry procedure: the command line, start-up in its fixed order, the
// message loop, shutdown. Every error that escapes is logged with its full
// description and ends the program through the "Fatal error !" box.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "audio/erb_filters.h"
#include "audio/process_pkg.h"
#include "audio/wavefile_pkg.h"
#include "audio/win_audio.h"
#include "config/registre_pkg.h"
#include "controls/objects_pkg.h"
#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "display/affichage_pkg.h"
#include "history/data_pkg.h"
#include "midi/midi_pkg.h"
#include "platform/system/system.h"
#include "platform/window/window.h"
#include "shell/calibration_run.h"
#include "shell/dialog_pkg.h"
#include "shell/user_interface.h"
#include "skinning/skins_pkg.h"
#include "support/byte_io.h"
#include "support/command_line.h"
#include "support/debug_pkg.h"
#include "support/log.h"
#include "support/named_error.h"

namespace {

void Trace_init(const char* text) {
  if (debug_pkg::Debug_active("init")) {
    logfile::Log_line(text);
  }
}

// SIGINT and SIGTERM close the main window as its close box would, so the
// normal shutdown runs; before the window exists they end the loop directly.
void On_termination_signal() {
  if (window::Window* main = user_interface::Main_window()) {
    window::Post_message(main, messages::WM_CLOSE);
  } else {
    window::Post_quit_message(0);
  }
}

// Diagnostics: VOKAR_TEST_FAIL names a start-up step that must fail, so the
// fatal path can be exercised on a real process.
bool Must_fail(const char* step) {
  const char* fail = std::getenv("VOKAR_TEST_FAIL");
  return fail && std::string(fail) == step;
}

// The hooks through which lower modules reach the main window and each other.
void Connect_modules() {
  win_audio::Install_error_texts();
  affichage_pkg::Create_palette();
  affichage_pkg::Init_display();
  affichage_pkg::Use_song_model();
  affichage_pkg::Set_band_source(erb_filters::Band_peak);
  process_pkg::Set_show_result(user_interface::Show_result);
  wavefile_pkg::Set_stopped_at_limit(user_interface::Stop_recording);
  midi_pkg::Set_time_source(process_pkg::Analysis_time);
  midi_pkg::Set_song_dialogs({dialog_pkg::Open_midi_file_dialog, dialog_pkg::Select_track});
  dialog_pkg::Set_calibrate_command(user_interface::Calibrate_latency);
  dialog_pkg::Apply_song_rules();
}

void Load_skin() {
  if (skins_pkg::Load_skin(registre_pkg::Get_Skin())) {
    Trace_init("Load_skin: OK");
  } else {
    Trace_init("Load_skin: Error, loading default skin");
    skins_pkg::Load_default_skin();
  }
}

// A stored configuration that still matches the devices present is used as it
// is; otherwise the user chooses in the parameters dialog, and that is stored.
// False when the program was told to end while the dialog was up (the main
// window is gone): nothing more may be started or stored.
// A stored microphone that no longer opens brings the dialog back too, with the
// reason: a choice that fails must never lock the user out.
bool Configure_devices() {
  if (registre_pkg::Read_config() && win_audio::Check_config()) {
    Trace_init("Read+Check_Config: OK");
    bool asked = false;
    if (!user_interface::Ensure_microphone_opens(&asked)) {
      return false;
    }
    // Settings stored before the microphone's stable name was kept gain it
    // now, while the name still designates the device chosen.
    if (win_audio::Keep_microphone_id() || asked) {
      registre_pkg::Store_config();
    }
    return true;
  }
  if (!user_interface::Ask_devices() || !user_interface::Ensure_microphone_opens()) {
    return false;
  }
  Trace_init("Dialog_select: OK");
  registre_pkg::Store_config();
  Trace_init("Store_config: OK");
  return true;
}

// The folder the log goes to, for the message that says it cannot.
std::string Working_folder() {
  std::string folder(4096, '\0');
  if (getcwd(folder.data(), folder.size()) == nullptr) {
    return ".";
  }
  folder.resize(folder.find('\0'));
  return folder;
}

// Every later report sends the user to "log.txt", so a log that cannot be
// created is said at once, where the user can see it: on stderr and in a box,
// with the folder and the system's reason. False when the program must end.
bool Open_log() {
  try {
    logfile::Open_log();
    return true;
  } catch (const byte_io::File_not_found&) {
    const std::string reason = system_pkg::Error_message(system_pkg::Get_last_error());
    const std::string folder = Working_folder();
    std::fprintf(stderr, "vokar: cannot create the log file \"log.txt\" in %s: %s\n",
                 folder.c_str(), reason.c_str());
    const std::string br = intl_en::LINE_BREAK;
    utils_pkg::Message_box(
        intl_en::CAPTION_ERROR,
        "The log file 'log.txt' cannot be created in the folder" + br + folder + br + reason);
    return false;
  }
}

// False when the program ends before it is ready (the parameters dialog was
// left without a choice).
bool Start_up() {
  debug_pkg::Load_debug_categories();
  if (Must_fail("priority")) {
    system_pkg::Set_last_error(13, "Permission denied.");
    utils_pkg::Fatal_windows_error(common_types::NULL_ID, "SetPriorityClass");
  }
  // A refusal is no failure; anything else is reported with the call's own
  // reason, which Raise_priority left as the last error.
  if (!system_pkg::Raise_priority()) {
    utils_pkg::Fatal_windows_error(common_types::NULL_ID, "SetPriorityClass");
  }
  Load_skin();
  data_pkg::Init();
  Trace_init("Data_pkg.Init: OK");
  Connect_modules();
  user_interface::Create_main_class();
  user_interface::Init_UI();
  Trace_init("Init_UI: OK");
  if (!Configure_devices()) {
    return false;  // the loop below takes the pending quit and the program ends
  }
  if (common_types::Settings.No_midi_device) {
    logfile::Log_line("No MIDI device, invalidating player");
    objects_pkg::Disable(common_types::LOAD_ID);
  }
  user_interface::Start_appli();
  Trace_init("Start_appli: OK");
  return true;
}

// On the fatal path nothing else is cleaned up, but the voice recorded so far
// is kept: the file gets its final header. A failure here has nowhere to go.
void Finish_recording_quietly() {
  try {
    user_interface::Stop_recording();
  } catch (...) {
  }
}

void Fatal_end(const std::string& description) {
  logfile::Log_line(description);
  utils_pkg::Message_box(intl_en::CAPTION_ERROR, intl_en::FATAL_TEXT);
  logfile::Close_log();
  Finish_recording_quietly();
}

// The exit status: 0 after a normal end, FATAL_EXIT_STATUS after the fatal
// path, wherever it was taken.
// song: a path to open once the program is ready.
int Run(const std::optional<std::string>& song) {
  if (!Open_log()) {
    return utils_pkg::FATAL_EXIT_STATUS;
  }
  try {
    if (Start_up() && song) {
      user_interface::Open_song(*song);
    }
    window::Message msg;
    while (window::Get_message(msg) != 0) {
      window::Dispatch_message(msg);
    }
    // The loop also ends on the fatal paths of the window and dialog procedures,
    // the capture start and the clock: a recording in progress is finished there.
    user_interface::Stop_recording();
    user_interface::Stop_appli();
    Trace_init("Stop_appli: OK");
    logfile::Close_log();
    return msg.p != 0 || utils_pkg::Fatal_stopped() ? utils_pkg::FATAL_EXIT_STATUS : 0;
  } catch (const std::exception& error) {
    Fatal_end(named_error::Describe(error));
  } catch (...) {
    Fatal_end(named_error::Describe_unknown());
  }
  return utils_pkg::FATAL_EXIT_STATUS;
}

// A folder is always a value of its own option, never an operand: "--state-dir
// DIR" and "--state-dir=DIR" read alike (the next word is DIR even when it looks
// like a song), and the default folder has an option without a value, so that
// "--default-state-dir SONG" keeps SONG a song.
constexpr command_line::Option STATE_DIR = {"state-dir", 0, command_line::Value::REQUIRED, "DIR",
                                            "work in DIR, made when missing"};
constexpr command_line::Option DEFAULT_STATE_DIR = {
    "default-state-dir", 0, command_line::Value::NONE, "",
    "work in $XDG_STATE_HOME/vokar, made when missing"};
constexpr command_line::Option CALIBRATE = {
    "calibrate", 0, command_line::Value::NONE, "",
    "measure and keep the latency of the stored devices (no window)"};
constexpr command_line::Option LENIENT = {
    "lenient", 0, command_line::Value::NONE, "",
    "open every song for this run (the setting stays as stored)"};
constexpr command_line::Option OPTIONS[] = {STATE_DIR, DEFAULT_STATE_DIR,  CALIBRATE,
                                            LENIENT,   command_line::HELP, command_line::VERSION};
constexpr const char* DESCRIPTION =
    "Sing along a MIDI or karaoke song and see your pitch drawn over the melody.\n"
    "SONG (a .mid or .kar file) is opened once the program is ready, as the load\n"
    "button would. The log and debug.txt are in the working folder.";

struct Start_options {
  std::optional<std::string> song;  // absolute
  std::optional<std::string> state_dir;
  bool calibrate = false;
  bool lenient = false;
};

// The working folder of --default-state-dir: $XDG_STATE_HOME/vokar,
// ~/.local/state/vokar when that is unset or not absolute (as the base
// directory rules say); "" when there is no home either.
std::string Default_state_dir() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') {
    return std::string(state) + "/vokar";
  }
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') {
    return std::string(home) + "/.local/state/vokar";
  }
  return "";
}

// Makes the folder (its parents as needed; the folder itself private to the
// user, as it holds the log) and works there from now on. False, said on
// stderr, when it cannot be made or entered.
bool Enter_state_dir(const std::string& dir) {
  if (dir.empty()) {
    std::fprintf(stderr, "vokar: no state folder: neither XDG_STATE_HOME nor HOME is set\n");
    return false;
  }
  std::filesystem::path path = std::filesystem::path(dir).lexically_normal();
  if (!path.has_filename() && path.has_parent_path()) {
    path = path.parent_path();  // "a/b/" names b
  }
  std::error_code ignored;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ignored);  // chdir says why
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "vokar: cannot make the state folder %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  if (chdir(path.c_str()) != 0) {
    std::fprintf(stderr, "vokar: cannot work in the state folder %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

// The folder of the last of --state-dir DIR and --default-state-dir given, so
// that a later one overrides an earlier one (an alias or a script's default).
std::optional<std::string> State_dir(const command_line::Parsed& parsed) {
  for (auto it = parsed.options.rbegin(); it != parsed.options.rend(); ++it) {
    if (it->name == STATE_DIR.name) {
      return it->value;
    }
    if (it->name == DEFAULT_STATE_DIR.name) {
      return Default_state_dir();
    }
  }
  return std::nullopt;
}

// The command line; nullopt with *status set when the program ends at once
// (help, version, usage error).
std::optional<Start_options> Read_command_line(int argc, char** argv, int* status) {
  command_line::Parsed parsed = command_line::Parse(argc, argv, OPTIONS);
  command_line::Check_operands(parsed, 0, 1, "song");
  if (parsed.error.empty() && parsed.Has(CALIBRATE.name) && !parsed.operands.empty()) {
    parsed.error = "--calibrate takes no song";
  }
  const std::string usage = command_line::Usage("vokar", "[SONG]", DESCRIPTION, OPTIONS);
  if (std::optional<int> answer = command_line::Standard_answer(parsed, "vokar", usage)) {
    *status = *answer;
    return std::nullopt;
  }
  Start_options options;
  options.calibrate = parsed.Has(CALIBRATE.name);
  options.lenient = parsed.Has(LENIENT.name);
  options.state_dir = State_dir(parsed);
  // A relative song is where the user was, not in the state folder.
  if (!parsed.operands.empty()) {
    const std::string& song = parsed.operands.front();
    options.song = song.empty() || song[0] == '/' ? song : Working_folder() + "/" + song;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  const std::optional<Start_options> options = Read_command_line(argc, argv, &status);
  if (!options) {
    return status;
  }
  if (options->state_dir && !Enter_state_dir(*options->state_dir)) {
    return 1;
  }
  system_pkg::Watch_termination(On_termination_signal);
  dialog_pkg::Force_open_every_song(options->lenient);
  std::string error;
  if (!window::Init(&error)) {
    std::fprintf(stderr, "vokar: cannot open a display: %s\n", error.c_str());
    std::fprintf(stderr, "vokar: run it in a graphical session, or set VOKAR_BACKEND=headless\n");
    return 1;
  }
  if (options->calibrate) {
    status = Open_log() ? calibration_run::Command() : 1;
    logfile::Close_log();
  } else {
    status = Run(options->song);
  }
  window::Shutdown();
  return status;
}
