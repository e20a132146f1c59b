// Error reporting: log lines with the system's reason, warning and information
// boxes owned by the main window, and the two reporting operations that end the
// program through FATAL_ERROR. UI thread (boxes are modal).
#pragma once

#include <cstdint>
#include <string>

#include "core/common_types.h"
#include "platform/window/window.h"
#include "support/named_error.h"

namespace utils_pkg {

// The window that owns every box (the main window, once it exists).
void Set_main_window(window::Window* main);
window::Window* Main_window();

// Logs "Windows error: code=" + image(c) + " in " + text, a line break and the
// system's message for the calling thread's last error c. No box, no error.
void Windows_error(const std::string& text);
// A warning box; then the log line caption + line break + text.
void Message_box(const std::string& caption, const std::string& text);
// An information box; nothing is logged.
void Info_box(const std::string& caption, const std::string& text);
// For a failed system call during start-up: logs as Windows_error, shows
// "Error during software initialization" naming the object, then throws
// Fatal_error "utils_pkg:116".
[[noreturn]] void Fatal_windows_error(common_types::Object_id object, const std::string& text);
// A multimedia service's error text for a result code (at most 128 characters).
using Error_text_fn = std::string (*)(uint32_t result);

// For multimedia calls: nothing for 0; otherwise logs text + line break + the
// error text of the service that gave result (error_text: MIDI output, mixer;
// the installed wave-input texts when null), shows it in an "Error !" box and
// throws Fatal_error "utils_pkg:55".
void Check_mm_result(uint32_t result, const std::string& text, Error_text_fn error_text = nullptr);

// The wave-input service's texts, the default of Check_mm_result. Installed by
// the audio side; until then a generic text is used.
void Set_mm_error_text(Error_text_fn fn);

// The process's exit status after the fatal path: scripts and the desktop see
// the failure.
inline constexpr int32_t FATAL_EXIT_STATUS = 1;

// The catching places' fatal path: log the description, close the log, show the
// "Fatal error !" box, post the quit message with FATAL_EXIT_STATUS.
void Fatal_stop(const std::string& description);
// Whether Fatal_stop ran.
bool Fatal_stopped();

// A catching place that ends the program: runs body and gives its result; any
// error that escapes takes the fatal path and the answer is 1.
template <class Body>
intptr_t Fatal_guard(Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    Fatal_stop(named_error::Describe(error));
  } catch (...) {
    Fatal_stop(named_error::Describe_unknown());
  }
  return 1;
}

}  // namespace utils_pkg
