#include "skinning/template_pkg.h"

#include <algorithm>
#include <string_view>

#include "core/common_types.h"
#include "platform/gdi/gdi.h"

namespace template_pkg {

namespace {

void Put_word(Dialog_template* t, uint16_t value) {
  Put_byte(t, static_cast<uint8_t>(value & 0xFF));
  Put_byte(t, static_cast<uint8_t>(value >> 8));
}

void Put_dword(Dialog_template* t, uint32_t value) {
  Put_word(t, static_cast<uint16_t>(value & 0xFFFF));
  Put_word(t, static_cast<uint16_t>(value >> 16));
}

void Put_text(Dialog_template* t, const std::u16string& text) {
  for (char16_t unit : text)
    Put_word(t, unit);
  Put_word(t, 0);
}

// A text ends at its first NUL, as the C strings it stands for: the 0 unit
// written there would end the text early in the template, and the reader would
// take the rest of it for the fields that follow (a track name read from a
// MIDI file may hold one).
constexpr char16_t NUMBER_MARK = 0xFFFF;  // a field that holds a number, not a text
constexpr char16_t REPLACEMENT_CHARACTER = 0xFFFD;

std::string_view Up_to_nul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Skipped bytes are already zero: alignment only moves the position.
void Align(Dialog_template* t, int32_t boundary) {
  const int32_t aligned = (t->Position + boundary - 1) / boundary * boundary;
  if (aligned > TEMPLATE_SIZE)
    throw common_types::Banal_error("template_pkg.Put_byte: template full");
  t->Position = aligned;
}

}  // namespace

uint16_t Class_atom(Control_kind kind) {
  return static_cast<uint16_t>(0x0080 + static_cast<int>(kind));
}

uint32_t Item_style(Control_kind kind, bool first_item) {
  switch (kind) {
    case Control_kind::BUTTON:
      return first_item ? 0x50010001 : 0x50010000;
    case Control_kind::EDIT:
    case Control_kind::LIST_BOX:
      return 0x50010000;
    case Control_kind::STATIC:
    case Control_kind::SCROLL_BAR:
      return 0x50000000;
    case Control_kind::COMBO_BOX:
      return 0x50010002;
  }
  return 0x50000000;
}

void Put_byte(Dialog_template* dialog, uint8_t byte) {
  if (dialog->Position < 0 || dialog->Position >= TEMPLATE_SIZE) {
    throw common_types::Banal_error("template_pkg.Put_byte: template full");
  }
  dialog->Bytes[dialog->Position++] = byte;
}

Dialog_template* New_template(int16_t width, int16_t height, const std::string& caption) {
  auto t = std::make_unique<Dialog_template>();
  Put_dword(t.get(), TEMPLATE_STYLE);
  Put_dword(t.get(), 0);  // extended style
  Put_word(t.get(), 0);   // item count
  Put_word(t.get(), 0);   // x
  Put_word(t.get(), 0);   // y
  Put_word(t.get(), static_cast<uint16_t>(width));
  Put_word(t.get(), static_cast<uint16_t>(height));
  Put_word(t.get(), 0);  // no menu
  Put_word(t.get(), 0);  // the standard dialog class
  std::u16string text;
  gdi::To_utf16(Up_to_nul(caption), &text);
  if (text.size() > MAX_CAPTION_UNITS - 1) {
    size_t keep = MAX_CAPTION_UNITS - 1;
    // Never keep half of a surrogate pair.
    if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
      --keep;
    text.resize(keep);
  }
  Put_text(t.get(), text);
  Put_byte(t.get(), static_cast<uint8_t>(FONT_POINTS));
  Put_byte(t.get(), 0);
  std::u16string face;
  gdi::To_utf16(FONT_FACE, &face);
  Put_text(t.get(), face);
  return t.release();
}

void Add_control(Dialog_template* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                 uint16_t id, const std::string& text, Control_kind kind) {
  std::u16string title;
  if (kind != Control_kind::COMBO_BOX && !text.empty() && !gdi::To_utf16(Up_to_nul(text), &title)) {
    throw common_types::Banal_error("template_pkg:167");
  }
  // A title whose first unit is 0xFFFF reads as a resource number followed by
  // fields: that noncharacter shows as the replacement character instead.
  if (!title.empty() && title.front() == NUMBER_MARK) {
    title.front() = REPLACEMENT_CHARACTER;
  }
  const uint16_t count = Item_count(*dialog);
  // Build the item on a copy of the position so that a template that cannot
  // take it stays as it was.
  const int32_t start = dialog->Position;
  try {
    Align(dialog, 4);
    Put_dword(dialog, Item_style(kind, count == 0));
    Put_dword(dialog, 0);
    Put_word(dialog, static_cast<uint16_t>(x));
    Put_word(dialog, static_cast<uint16_t>(y));
    Put_word(dialog, static_cast<uint16_t>(width));
    Put_word(dialog, static_cast<uint16_t>(height));
    Put_word(dialog, id);
    Put_word(dialog, 0xFFFF);
    Put_word(dialog, Class_atom(kind));
    Put_text(dialog, title);
    Align(dialog, 2);
    Put_word(dialog, 0);  // creation data size
  } catch (...) {
    std::fill(dialog->Bytes + start, dialog->Bytes + std::min(dialog->Position, TEMPLATE_SIZE), 0);
    dialog->Position = start;
    throw;
  }
  const uint16_t raised = static_cast<uint16_t>(count + 1);
  dialog->Bytes[8] = static_cast<uint8_t>(raised & 0xFF);
  dialog->Bytes[9] = static_cast<uint8_t>(raised >> 8);
}

void Free_template(Dialog_template*& dialog) {
  delete dialog;
  dialog = nullptr;
}

uint16_t Item_count(const Dialog_template& dialog) {
  return static_cast<uint16_t>(dialog.Bytes[8] | (dialog.Bytes[9] << 8));
}

}  // namespace template_pkg
