// Stand-in file choosers, used only while the dialogs library has none: the
// headless backend's queued answer is the chosen path (none = cancelled), and
// every other backend cancels. Built only when no chooser is defined in
// src/platform/dialogs (see dialog_pkg.cmake).
#include "platform/dialogs/dialogs.h"
#include "platform/window/headless.h"

namespace dialogs {

namespace {

std::string Answer(const char* kind, const File_chooser& chooser) {
  if (window::Current_backend() != window::Backend_kind::HEADLESS) {
    return {};
  }
  headless::Record({kind, chooser.title, chooser.initial_folder});
  std::string answer;
  if (!headless::Take_answer(answer)) {
    return {};
  }
  if (!answer.empty() && answer.front() != '/' && !chooser.initial_folder.empty()) {
    answer = chooser.initial_folder + (chooser.initial_folder.back() == '/' ? "" : "/") + answer;
  }
  return answer;
}

}  // namespace

std::string Open_file_dialog(window::Window*, const File_chooser& chooser) {
  return Answer("open-file", chooser);
}

std::string Save_file_dialog(window::Window*, const File_chooser& chooser) {
  return Answer("save-file", chooser);
}

}  // namespace dialogs
