// Dialog templates built in memory: a header with caption and font, then one
// item record per control, laid out as the standard (non-extended) dialog
// template that the dialog manager reads (platform/dialogs Dialog_box_indirect).
// All values are little-endian; texts are UTF-16 with a terminating 0 unit,
// converted from the program's 8-bit texts, each ending at its first NUL byte
// (a title starting with U+FFFF, which would read as a number, starts with
// U+FFFD instead). Coordinates and sizes are dialog
// units of the template's font ("MS Shell Dlg", 8 points).
//
// Controls are added in tab order; a BUTTON added as the very first item is the
// dialog's default button.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace template_pkg {

inline constexpr int32_t TEMPLATE_SIZE = 8193;  // bytes

struct Dialog_template {
  alignas(4) uint8_t Bytes[TEMPLATE_SIZE] = {};  // zero-filled at creation
  int32_t Position = 0;                          // offset of the next byte to write
};

enum class Control_kind { BUTTON, EDIT, STATIC, LIST_BOX, SCROLL_BAR, COMBO_BOX };

// Header values.
inline constexpr uint32_t TEMPLATE_STYLE = 0x10C40040;  // visible, caption, sizing frame, font
inline constexpr int32_t FONT_POINTS = 8;
inline constexpr const char* FONT_FACE = "MS Shell Dlg";
inline constexpr int32_t MAX_CAPTION_UNITS = 50;  // terminating 0 included

// Class atom and item style of a control kind.
uint16_t Class_atom(Control_kind kind);
uint32_t Item_style(Control_kind kind, bool first_item);

// A new template holding the header, Position just past the font face. The
// caption is cut to MAX_CAPTION_UNITS - 1 units. Free it with Free_template.
Dialog_template* New_template(int16_t width, int16_t height, const std::string& caption);

// Appends one item at the next 4-byte boundary and raises the item count. The
// title of a COMBO_BOX, or of an empty text, is a single 0 unit. Raises
// common_types::Banal_error "template_pkg:167" when the text cannot be converted
// (a byte that has no character), and "template_pkg.Put_byte: template full" when
// the item does not fit.
void Add_control(Dialog_template* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                 uint16_t id, const std::string& text, Control_kind kind);

// Writes one byte at Position and advances it (Banal_error when full).
void Put_byte(Dialog_template* dialog, uint8_t byte);

// Releases the template; the pointer becomes nullptr.
void Free_template(Dialog_template*& dialog);

// Owning handle for callers that prefer RAII.
struct Template_deleter {
  void operator()(Dialog_template* t) const { Free_template(t); }
};
using Template_ptr = std::unique_ptr<Dialog_template, Template_deleter>;

// The item count stored at offset 8.
uint16_t Item_count(const Dialog_template& dialog);

}  // namespace template_pkg
