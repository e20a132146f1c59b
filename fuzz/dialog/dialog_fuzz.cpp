// Dialog templates. An input starting with an odd byte is template bytes: the
// dialog manager's reader takes or refuses them without fault, and what it takes
// has a size and at most 512 controls. Otherwise the input is lines of outside
// text (a MIDI file's track names reach the melody-track dialog this way): the
// first is the caption, each other one a control's text; the template built from
// them either is refused by the builder or reads back with every control added,
// in order, each with its text (up to a NUL, which ends a text; a U+FFFF first
// shows as U+FFFD).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/common_types.h"
#include "platform/dialogs/dialogs_internal.h"
#include "platform/gdi/text_codec.h"
#include "skinning/template_pkg.h"

namespace {

using template_pkg::Control_kind;

constexpr std::string_view U8_NONCHARACTER = "\xef\xbf\xbf";  // U+FFFF
constexpr std::string_view U8_REPLACEMENT = "\xef\xbf\xbd";   // U+FFFD

void Check_bytes(const uint8_t* data, size_t size) {
  dialogs::internal::Parsed parsed;
  if (dialogs::internal::Parse(data, size, &parsed) &&
      (parsed.cx <= 0 || parsed.cy <= 0 || parsed.items.size() > 512)) {
    std::abort();
  }
}

void Check_texts(std::string_view input) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = input.find('\n', start)) != std::string_view::npos; start = end + 1) {
    lines.emplace_back(input.substr(start, end - start));
  }
  lines.emplace_back(input.substr(start));
  constexpr Control_kind KINDS[] = {Control_kind::EDIT, Control_kind::BUTTON,
                                    Control_kind::COMBO_BOX, Control_kind::STATIC};
  template_pkg::Template_ptr dialog(template_pkg::New_template(240, 100, lines[0]));
  std::vector<std::string> titles;
  for (size_t i = 1; i < lines.size(); ++i) {
    const Control_kind kind = KINDS[i % std::size(KINDS)];
    try {
      template_pkg::Add_control(dialog.get(), 12, static_cast<int16_t>(i * 20), 115, 12,
                                static_cast<uint16_t>(2000 + i), lines[i], kind);
    } catch (const common_types::Banal_error&) {
      continue;  // refused: the template is as it was
    }
    // Read back as UTF-8, only up to a NUL, which ends a text, and with U+FFFD
    // for a U+FFFF first (a number mark there).
    std::string title = gdi::To_utf8(lines[i].substr(0, lines[i].find('\0')));
    if (title.rfind(U8_NONCHARACTER, 0) == 0) {
      title.replace(0, U8_NONCHARACTER.size(), U8_REPLACEMENT);
    }
    titles.push_back(kind == Control_kind::COMBO_BOX ? "" : title);
  }
  dialogs::internal::Parsed parsed;
  if (!dialogs::internal::Parse(dialog->Bytes, static_cast<size_t>(dialog->Position), &parsed) ||
      parsed.items.size() != titles.size() || template_pkg::Item_count(*dialog) != titles.size()) {
    std::abort();
  }
  for (size_t i = 0; i < titles.size(); ++i) {
    if (parsed.items[i].title != titles[i]) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  if (data[0] & 1) {
    Check_bytes(data + 1, size - 1);
  } else {
    Check_texts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  }
  return 0;
}
