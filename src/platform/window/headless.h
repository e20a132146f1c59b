// The headless backend's test interface. Top-level windows are surfaces on a
// virtual 1920 x 1080 screen with an 8-pixel frame and a 23-pixel caption.
// Message boxes and dialogs are recorded in a journal instead of being shown, and
// answered from a queue of answers (OK, or YES for questions, when it is empty).
//
// Another process can drive the backend: when VOKAR_HEADLESS_CONTROL names a FIFO,
// each line written to it is a command, run on the UI thread between messages:
//   click X Y | down X Y | up X Y | move X Y   left mouse, client coordinates of
//                                             the target window; "shift" after
//                                             down, up or move holds Shift
//   key VK [shift|ctrl|alt|repeat...] | char C  key down+up (with modifiers held, or
//                                             as an auto-repeat) / a character, to
//                                             the focus
//   close                                     the close box of the target window
//   resize W H                                the user resizes the target's client area
//   drop PATH                                 a file dropped on the target window
//   answer N | answer TEXT                    queue an answer for the next box/dialog
//   snapshot PATH                             PNG of the target window
//   target CAPTION                            later commands go to the top-level window
//                                             with that title (empty: the default)
//   sync TOKEN                                pumps until idle, then journals "sync TOKEN"
//                                             (while a dialog runs: journals it once
//                                             the program is idle, answers given)
//   advance MS                                with VOKAR_TEST_CLOCK=1 (the program's clock
//                                             is driven: time_source), moves the clock
//                                             MS ms on, handling what each of its turns
//                                             posts; returns once idle at the new time
//                                             (refused without a driven clock or while
//                                             a dialog runs). Follow it with a sync.
// The default target is the modal window on top, else the first visible top level.
// When VOKAR_HEADLESS_JOURNAL names a file, every journal entry is appended to it as
// one line: kind TAB caption TAB text (TAB, CR and LF written as \t, \r, \n).
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"

namespace headless {

struct Journal_entry {
  std::string kind;  // "warning", "information", "question", "dialog", "sync", ...
  std::string caption;
  std::string text;
};

std::vector<Journal_entry> Journal();
void Clear_journal();
// Records an entry (dialogs and file choosers add theirs through this).
void Record(const Journal_entry& entry);

// Answers for the next boxes, dialogs or file choosers, in order.
void Queue_answer(const std::string& answer);
// The next queued answer; false when none is queued.
bool Take_answer(std::string& answer);

// Input as a user would give it, in client coordinates of the top-level window.
void Click(window::Window* top, int32_t x, int32_t y);
void Mouse(window::Window* top, uint32_t msg, int32_t x, int32_t y);
// A key pressed and released; flags: messages::KEY_* (modifiers, repeat).
void Key(uint32_t vk, intptr_t flags = 0);

bool Snapshot(window::Window* window, const std::string& path);

// Runs one control command line (as read from the FIFO). False if unknown.
bool Run_command(const std::string& line);

}  // namespace headless
