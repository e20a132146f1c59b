#include <algorithm>

#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/dialogs_internal.h"

namespace dialogs {

namespace {

// The box of our own, for when the window system has none to offer (its box
// failed, e.g. no font for it on this display): a user must see the text and
// answer it, never have it taken as read.
constexpr int16_t CHAR_UNITS = 4;   // dialog units per average character
constexpr int16_t LINE_UNITS = 10;  // dialog units per line of text
constexpr int16_t MARGIN = 7;
constexpr int16_t BUTTON_W = 50, BUTTON_H = 14;
constexpr int16_t MIN_TEXT_W = 120, MAX_TEXT_W = 400;

struct Box_answer {
  int32_t command;
  int32_t answer;
};
constexpr Box_answer ANSWERS[] = {{IDOK, window::ID_OK},
                                  {IDCANCEL, window::ID_CANCEL},
                                  {window::ID_YES, window::ID_YES},
                                  {window::ID_NO, window::ID_NO}};

bool yes_no_box = false;  // the box running now (boxes do not nest on one thread)

intptr_t Box_proc(window::Window* box, uint32_t msg, uintptr_t p, intptr_t) {
  if (msg == messages::WM_INITDIALOG)
    return 1;
  if (msg != messages::WM_COMMAND)
    return 0;
  const auto command = static_cast<int32_t>(p & 0xFFFF);
  for (const Box_answer& a : ANSWERS) {
    if (a.command == command) {
      // Escape on a Yes/No box is No.
      End_dialog(box, yes_no_box && a.answer == window::ID_CANCEL ? window::ID_NO : a.answer);
      return 1;
    }
  }
  return 1;
}

int32_t Own_message_box(window::Window* owner, const std::string& caption, const std::string& text,
                        bool yes_no) {
  std::string shown;  // texts break lines with LF CR: the CR would show
  int16_t lines = 1, longest = 0, current = 0;
  for (char c : text) {
    if (c == '\r')
      continue;
    shown.push_back(c);
    current = c == '\n' ? 0 : static_cast<int16_t>(std::min<int>(current + 1, 1000));
    lines = static_cast<int16_t>(std::min<int>(lines + (c == '\n'), 40));
    longest = std::max(longest, current);
  }
  const auto text_w =
      static_cast<int16_t>(std::clamp<int>(longest * CHAR_UNITS, MIN_TEXT_W, MAX_TEXT_W));
  const auto text_h = static_cast<int16_t>(lines * LINE_UNITS);
  const auto width = static_cast<int16_t>(text_w + 2 * MARGIN);
  const auto button_y = static_cast<int16_t>(MARGIN + text_h + MARGIN);
  internal::Template_writer t(width, static_cast<int16_t>(button_y + BUTTON_H + MARGIN), caption);
  const auto right = static_cast<int16_t>(width - MARGIN - BUTTON_W);
  if (yes_no) {
    t.Item(internal::BUTTON_DEFAULT, static_cast<int16_t>(right - BUTTON_W - 4), button_y, BUTTON_W,
           BUTTON_H, window::ID_YES, internal::BUTTON_ATOM, "Yes");
    t.Item(internal::BUTTON, right, button_y, BUTTON_W, BUTTON_H, window::ID_NO,
           internal::BUTTON_ATOM, "No");
  } else {
    t.Item(internal::BUTTON_DEFAULT, right, button_y, BUTTON_W, BUTTON_H, IDOK,
           internal::BUTTON_ATOM, "OK");
  }
  t.Item(internal::PLAIN, MARGIN, MARGIN, text_w, text_h, 0xFFFF, internal::STATIC_ATOM, shown);
  const bool outer = yes_no_box;
  yes_no_box = yes_no;
  const intptr_t answer = Dialog_box_indirect(t.Bytes().data(), t.Bytes().size(), owner, Box_proc);
  yes_no_box = outer;
  if (answer < 0)
    return yes_no ? window::ID_NO : window::ID_OK;  // nothing can be shown at all
  return static_cast<int32_t>(answer);
}

}  // namespace

int32_t Message_box(window::Window* owner, const std::string& caption, const std::string& text,
                    Box_kind kind, bool yes_no) {
  window::Backend* backend = window::Active_backend();
  if (!backend) {
    // No window system yet (a failure before it started): the log keeps the text.
    return window::ID_OK;
  }
  const int32_t answer = backend->Message_box(owner, caption, text, kind, yes_no);
  return answer >= 0 ? answer : Own_message_box(owner, caption, text, yes_no);
}

}  // namespace dialogs
