// Shared by the parts of the dialog manager; not for other modules.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/gdi/gdi.h"

namespace dialogs::internal {

// Item style bits the manager reads.
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
inline constexpr uint32_t BS_TYPE_MASK = 0x0000000F;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x00000001;
inline constexpr uint32_t SS_CENTER = 0x00000001;
inline constexpr uint32_t SS_RIGHT = 0x00000002;

enum class Kind { BUTTON, EDIT, STATIC, LIST_BOX, SCROLL_BAR, COMBO_BOX };

// The flat look: one palette for every control.
namespace theme {
inline constexpr gdi::Color FACE = gdi::RGB(243, 243, 243);  // dialog background
inline constexpr gdi::Color TEXT = gdi::RGB(28, 28, 28);
inline constexpr gdi::Color TEXT_DISABLED = gdi::RGB(160, 160, 160);
inline constexpr gdi::Color BORDER = gdi::RGB(190, 190, 190);
inline constexpr gdi::Color BORDER_DISABLED = gdi::RGB(215, 215, 215);
inline constexpr gdi::Color ACCENT = gdi::RGB(0, 103, 192);
inline constexpr gdi::Color ACCENT_PRESSED = gdi::RGB(0, 75, 140);
inline constexpr gdi::Color FIELD = gdi::RGB(255, 255, 255);
inline constexpr gdi::Color FIELD_DISABLED = gdi::RGB(238, 238, 238);
inline constexpr gdi::Color BUTTON = gdi::RGB(253, 253, 253);
inline constexpr gdi::Color BUTTON_PRESSED = gdi::RGB(214, 228, 242);
inline constexpr gdi::Color SELECTION = gdi::RGB(0, 103, 192);
inline constexpr gdi::Color SELECTION_TEXT = gdi::RGB(255, 255, 255);
}  // namespace theme

struct Control_init {
  Kind kind = Kind::STATIC;
  uint32_t item_style = 0;
  gdi::Font* font = nullptr;  // owned by the dialog, outlives its controls
  int32_t full_height = 0;    // a combo box's height with its drop-down list
};

// Registers the control classes (again after a window-system restart).
void Register_control_classes();
window::Window* Create_control(window::Window* parent, const Control_init& init,
                               const window::Rect& rect, int32_t id, const std::string& title);

Kind Kind_of(window::Window* control, bool* is_control = nullptr);
bool Is_control(window::Window* window);
bool Is_push_button(window::Window* window);
bool Is_default_button(window::Window* window);
bool Is_tab_stop(window::Window* window);
// The drop-down list of a combo box while it is open, else nullptr.
window::Window* Open_list(window::Window* combo);
void Close_list(window::Window* combo);

// The client area of a window in screen coordinates.
window::Rect Client_on_screen(window::Window* window);

// Painting helpers for every control and the dialog itself.
void Fill(gdi::Dc* dc, const window::Rect& r, gdi::Color color);
void Frame(gdi::Dc* dc, const window::Rect& r, gdi::Color color, int32_t thickness = 1);

}  // namespace dialogs::internal
