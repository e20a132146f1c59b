/*
 * Reports errors in three ways: it logs system error codes with the system's text for them, shows
 * warning or information boxes owned by the main window, and ends the program on fatal errors.
 * Fatal_windows_error and Check_mm_result log the error, show a box and throw Fatal_error.
 * Fatal_stop instead logs, closes the log, shows a box, records that it ran and posts a quit
 * message. Boxes get a null owner until Set_main_window runs. Multimedia codes get a generic text
 * until Set_mm_error_text runs.
 */
#include "core/utils_pkg.h"

#include "core/intl_en.h"
#include "platform/dialogs/dialogs.h"
#include "platform/system/system.h"
#include "support/conversions.h"
#include "support/log.h"

namespace utils_pkg {

namespace {

window::Window* main_window = nullptr;
Error_text_fn mm_error_text = nullptr;
// Set only by Fatal_stop and never cleared.
bool fatal_stopped = false;

constexpr size_t SYSTEM_MESSAGE_CAPACITY = 256;
constexpr size_t MM_MESSAGE_CAPACITY = 128;

std::string System_message(uint32_t code) {
  std::string text = system_pkg::Error_message(code);
  // The system text is cut to at most 256 characters before conversion.
  return conversions::C_to_text(text.c_str(), std::min(text.size(), SYSTEM_MESSAGE_CAPACITY));
}

}  // namespace

void Set_main_window(window::Window* main) {
  main_window = main;
}
window::Window* Main_window() {
  return main_window;
}

void Set_mm_error_text(Error_text_fn fn) {
  mm_error_text = fn;
}

void Windows_error(const std::string& text) {
  uint32_t code = system_pkg::Get_last_error();
  logfile::Log_line("Windows error: code=" + conversions::Image(code) + " in " + text +
                    intl_en::LINE_BREAK + System_message(code));
}

void Message_box(const std::string& caption, const std::string& text) {
  dialogs::Message_box(main_window, caption, text, dialogs::Box_kind::WARNING);
  logfile::Log_line(caption + intl_en::LINE_BREAK + text);
}

void Info_box(const std::string& caption, const std::string& text) {
  dialogs::Message_box(main_window, caption, text, dialogs::Box_kind::INFORMATION);
}

void Fatal_windows_error(common_types::Object_id object, const std::string& text) {
  // Read before Windows_error and the box run, because their calls may change the thread's last
  // error.
  uint32_t code = system_pkg::Get_last_error();
  std::string message = System_message(code);
  Windows_error(text);
  const std::string br = intl_en::LINE_BREAK;
  Message_box(intl_en::CAPTION_INIT,
              "Error creating object Id=" + std::string(common_types::Object_name(object)) + br +
                  "code" + conversions::Image(code) + " in " + text + br + message);
  throw common_types::Fatal_error("utils_pkg:116");
}

void Check_mm_result(uint32_t result, const std::string& text, Error_text_fn error_text) {
  if (result == 0) {
    return;
  }
  if (error_text == nullptr) {
    // A null argument falls back to the installed text function. If that is null too, result 5
    // gives "Multimedia error5", with no space.
    error_text = mm_error_text;
  }
  std::string error =
      error_text ? error_text(result) : "Multimedia error" + conversions::Image(result);
  // Whichever text was chosen is cut to at most 128 characters.
  error = conversions::C_to_text(error.c_str(), std::min(error.size(), MM_MESSAGE_CAPACITY));
  logfile::Log_line(text + intl_en::LINE_BREAK + error);
  Message_box(intl_en::CAPTION_ERROR, error);
  throw common_types::Fatal_error("utils_pkg:55");
}

void Fatal_stop(const std::string& description) {
  logfile::Log_line(description);
  logfile::Close_log();
  Message_box(intl_en::CAPTION_ERROR, intl_en::FATAL_TEXT);
  // Set before the quit message is posted, so Fatal_stopped already answers true while the message
  // loop ends.
  fatal_stopped = true;
  window::Post_quit_message(FATAL_EXIT_STATUS);
}

bool Fatal_stopped() {
  return fatal_stopped;
}

}  // namespace utils_pkg
