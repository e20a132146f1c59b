// Shared by the parts of the dialog manager; not for other modules.
#pragma once

#include <cstdint>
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

// Template header style: visible, caption, sizing frame, font in the template.
inline constexpr uint32_t TEMPLATE_STYLE = 0x10C40040;
// Item styles: visible child, with or without tab stop; the default button.
inline constexpr uint32_t BUTTON_DEFAULT = 0x50010001;
inline constexpr uint32_t BUTTON = 0x50010000;
inline constexpr uint32_t TAB_STOP = 0x50010000;
inline constexpr uint32_t PLAIN = 0x50000000;
// Class atoms of the items.
inline constexpr uint16_t BUTTON_ATOM = 0x80;
inline constexpr uint16_t EDIT_ATOM = 0x81;
inline constexpr uint16_t STATIC_ATOM = 0x82;
inline constexpr uint16_t LIST_BOX_ATOM = 0x83;
inline constexpr uint16_t COMBO_BOX_ATOM = 0x85;

// A template as the dialog manager reads it: the header and one record per
// control, in dialog units.
struct Item {
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  Kind kind = Kind::STATIC;
  std::string title;
};
struct Parsed {
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  int32_t points = 8;
  std::string face = "MS Shell Dlg";
  std::vector<Item> items;
};
// Reads template bytes (outside texts such as track names reach them); false
// when they are cut short or not what this manager shows: an extended template,
// a menu, a class of its own, an unknown control class, no size, more than 512
// items.
bool Parse(const uint8_t* bytes, size_t size, Parsed* out);

// A template in the layout the dialog manager reads (header with font, items
// on 4-byte boundaries, class atoms, UTF-16 titles).
class Template_writer {
 public:
  Template_writer(int16_t w, int16_t h, const std::string& caption) {
    Dword(TEMPLATE_STYLE);
    Dword(0);
    Word(0);  // item count, raised by Item
    Word(0);
    Word(0);
    Word(static_cast<uint16_t>(w));
    Word(static_cast<uint16_t>(h));
    Word(0);
    Word(0);
    Text(caption);
    Word(8);
    Text("MS Shell Dlg");
  }
  void Item(uint32_t style, int16_t x, int16_t y, int16_t w, int16_t h, uint16_t id, uint16_t atom,
            const std::string& title) {
    while (bytes_.size() % 4)
      bytes_.push_back(0);
    Dword(style);
    Dword(0);
    for (int16_t v : {x, y, w, h})
      Word(static_cast<uint16_t>(v));
    Word(id);
    Word(0xFFFF);
    Word(atom);
    Text(title);
    Word(0);
    const uint16_t count = static_cast<uint16_t>(bytes_[8] | (bytes_[9] << 8)) + 1;
    bytes_[8] = static_cast<uint8_t>(count & 0xFF);
    bytes_[9] = static_cast<uint8_t>(count >> 8);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Word(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Dword(uint32_t v) {
    Word(static_cast<uint16_t>(v & 0xFFFF));
    Word(static_cast<uint16_t>(v >> 16));
  }
  void Text(const std::string& text) {
    std::u16string units;
    gdi::To_utf16(text, &units);
    for (char16_t u : units)
      Word(u);
    Word(0);
  }
  std::vector<uint8_t> bytes_;
};

// Painting helpers for every control and the dialog itself.
void Fill(gdi::Dc* dc, const window::Rect& r, gdi::Color color);
void Frame(gdi::Dc* dc, const window::Rect& r, gdi::Color color, int32_t thickness = 1);

}  // namespace dialogs::internal
