#include "shell/user_interface.h"

#include "platform/system/system.h"
#include "shell/common_types.h"
#include "shell/intl_en.h"
#include "shell/utils_pkg.h"
#include "support/conversions.h"
#include "support/log.h"
#include "support/named_error.h"

namespace user_interface {

namespace {

constexpr const char* MAIN_CLASS = "Vokar";
constexpr const char* MAIN_TITLE = "Vokar - v1.6";
// Client size of the main window until the layout computes it from the skin.
constexpr int32_t DEFAULT_CLIENT_WIDTH = 703;
constexpr int32_t DEFAULT_CLIENT_HEIGHT = 535;

window::Window* main_window = nullptr;
bool started = false;

}  // namespace

window::Window* Main_window() { return main_window; }

void Create_main_class() {
  if (!window::Register_class(MAIN_CLASS, Main_window_proc)) {
    utils_pkg::Message_box(intl_en::CAPTION_CLASS,
                           "Error creating class" +
                               conversions::Image(system_pkg::Get_last_error()));
    throw common_types::Fatal_error("user_interface:890");
  }
}

void Init_UI() {
  uint32_t style = window::WS_OVERLAPPEDWINDOW | window::WS_CLIPCHILDREN;
  window::Frame frame = window::Frame_for_style(style);
  main_window = window::Create_window(
      MAIN_CLASS, MAIN_TITLE, style, window::USE_DEFAULT, window::USE_DEFAULT,
      DEFAULT_CLIENT_WIDTH + frame.left + frame.right,
      DEFAULT_CLIENT_HEIGHT + frame.top + frame.bottom, nullptr);
  if (!main_window) {
    utils_pkg::Message_box(intl_en::CAPTION_INIT,
                           "Error creating window Main, code=" +
                               conversions::Image(system_pkg::Get_last_error()));
    throw common_types::Fatal_error("user_interface:810");
  }
  utils_pkg::Set_main_window(main_window);
  window::Show_window(main_window, true);
  window::Update_window(main_window);
}

intptr_t Main_window_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  try {
    switch (msg) {
      case messages::WM_DESTROY:
        Stop_appli();
        if (w == main_window) {
          main_window = nullptr;
          utils_pkg::Set_main_window(nullptr);
        }
        window::Post_quit_message(0);
        return 0;
      default:
        return window::Default_proc(w, msg, p, q);
    }
  } catch (const std::exception& error) {
    utils_pkg::Fatal_stop(named_error::Describe(error));
    return 1;
  } catch (...) {
    utils_pkg::Fatal_stop(named_error::Describe_unknown());
    return 1;
  }
}

void Start_appli() {
  auto& settings = common_types::Settings;
  settings.Buffer_size = settings.Sampling_frequency == 44100   ? 4096
                         : settings.Sampling_frequency == 22050 ? 2048
                                                                : 1024;
  started = true;
}

void Stop_appli() {
  if (!started) {
    return;
  }
  started = false;
}

bool Appli_started() { return started; }

}  // namespace user_interface
