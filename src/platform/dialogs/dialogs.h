// Message boxes (and, with the graphics layer, modal dialogs from templates and
// the file choosers). A box is modal: it returns once the user answered. In the
// headless backend it is recorded in the journal and answered at once.
// UI thread only.
#pragma once

#include <string>

#include "platform/window/backend.h"
#include "platform/window/window.h"

namespace dialogs {

using window::Box_kind;

// Shows a box with an OK button (Yes and No when yes_no) and returns the
// window::ID_ answer.
int32_t Message_box(window::Window* owner, const std::string& caption, const std::string& text,
                    Box_kind kind, bool yes_no = false);

}  // namespace dialogs
