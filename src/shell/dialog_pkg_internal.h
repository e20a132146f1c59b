// Helpers shared by the dialogs' source files (not a public interface): the
// combo box and item calls every dialog makes, and showing a template over
// the main window. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialogs/dialogs.h"
#include "platform/window/window.h"
#include "skinning/template_pkg.h"

namespace dialog_pkg::detail {

void Combo_add(window::Window* dialog, int32_t id, const std::string& text);
void Combo_select(window::Window* dialog, int32_t id, intptr_t index);
intptr_t Combo_selection(window::Window* dialog, int32_t id);
// The text of the entry selected; "" when none is.
std::string Combo_selected_text(window::Window* dialog, int32_t id);
void Enable_item(window::Window* dialog, int32_t id, bool enabled);

// Shows a template; -1 (logged with the caller's label) when it cannot be shown.
intptr_t Show(const template_pkg::Template_ptr& dialog, dialogs::Dialog_proc proc,
              const char* label);

}  // namespace dialog_pkg::detail
