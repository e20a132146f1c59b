// The entry procedure: start-up in its fixed order, the message loop, shutdown.
// Every error that escapes is logged with its full description and ends the
// program through the "Fatal error !" box.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/system.h"
#include "platform/window/window.h"
#include "shell/common_types.h"
#include "shell/intl_en.h"
#include "shell/user_interface.h"
#include "shell/utils_pkg.h"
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

void Start_up() {
  logfile::Open_log();
  debug_pkg::Load_debug_categories();
  if (Must_fail("priority") || !system_pkg::Raise_priority()) {
    system_pkg::Set_last_error(13, "Permission denied.");
    utils_pkg::Fatal_windows_error(common_types::NULL_ID, "SetPriorityClass");
  }
  Trace_init("Load_skin: Error, loading default skin");
  Trace_init("Data_pkg.Init: OK");
  user_interface::Create_main_class();
  user_interface::Init_UI();
  Trace_init("Init_UI: OK");
  Trace_init("Dialog_select: OK");
  Trace_init("Store_config: OK");
  if (common_types::Settings.No_midi_device) {
    logfile::Log_line("No MIDI device, invalidating player");
  }
  user_interface::Start_appli();
  Trace_init("Start_appli: OK");
}

int Run() {
  try {
    Start_up();
    window::Message msg;
    while (window::Get_message(msg) != 0) {
      window::Dispatch_message(msg);
    }
    user_interface::Stop_appli();
    Trace_init("Stop_appli: OK");
    logfile::Close_log();
  } catch (const std::exception& error) {
    logfile::Log_line(named_error::Describe(error));
    utils_pkg::Message_box(intl_en::CAPTION_ERROR, intl_en::FATAL_TEXT);
    logfile::Close_log();
  } catch (...) {
    logfile::Log_line(named_error::Describe_unknown());
    utils_pkg::Message_box(intl_en::CAPTION_ERROR, intl_en::FATAL_TEXT);
    logfile::Close_log();
  }
  return 0;
}

}  // namespace

int main() {
  system_pkg::Watch_termination(On_termination_signal);
  std::string error;
  if (!window::Init(&error)) {
    std::fprintf(stderr, "vokar: cannot open a display: %s\n", error.c_str());
    std::fprintf(stderr, "vokar: run it in a graphical session, or set VOKAR_BACKEND=headless\n");
    return 1;
  }
  int status = Run();
  window::Shutdown();
  return status;
}
