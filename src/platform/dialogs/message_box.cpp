#include "platform/dialogs/dialogs.h"

namespace dialogs {

int32_t Message_box(window::Window* owner, const std::string& caption, const std::string& text,
                    Box_kind kind, bool yes_no) {
  window::Backend* backend = window::Active_backend();
  if (!backend) {
    // No window system yet (a failure before it started): the log keeps the text.
    return window::ID_OK;
  }
  return backend->Message_box(owner, caption, text, kind, yes_no);
}

}  // namespace dialogs
