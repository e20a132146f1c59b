/*
 * Stands in for a display and a user: a FIFO named by VOKAR_HEADLESS_CONTROL feeds text command
 * lines, and Run_command matches each one against COMMANDS and turns it into window input calls.
 * Message boxes, file choosers, snapshots and syncs are appended to a journal, which is kept in
 * memory and also written to VOKAR_HEADLESS_JOURNAL when that is set. Answers queued by the
 * "answer" command are taken in order by boxes, choosers and modal loops, under the same mutex as
 * the journal. Wait sleeps on an eventfd that Wake writes, and on the FIFO. With
 * VOKAR_TEST_CLOCK=1 the program clock moves only through the "advance" command.
 */
#include "platform/window/headless.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>

#include "platform/mm_timer/time_source.h"
#include "platform/window/backend.h"

namespace headless {

namespace {

// Guards both journal and answers, so Record, Queue_answer and Take_answer may run on any thread.
std::mutex journal_mutex;
std::vector<Journal_entry> journal;
// One queue shared by every consumer: whichever box, chooser or modal loop asks next takes the
// front answer, whatever it says.
std::deque<std::string> answers;
// Empty means Target picks by visibility and style instead of by caption.
std::string target_caption;
// Syncs that came while a modal loop ran, recorded once the program is idle
// (UI thread only).
std::vector<std::string> deferred_syncs;
// While an advance runs, the channel's next commands wait: they come after it
// (UI thread only).
bool advancing = false;

// Called from Wait, so a sync that came during a dialog is journaled only once the program is idle
// again; clearing the list records each token once.
void Record_deferred_syncs() {
  for (const std::string& token : deferred_syncs) {
    Record(Journal_entry{"sync", token, ""});
  }
  deferred_syncs.clear();
}

// Keeps each entry on one tab-separated line: a tab or newline in a caption would otherwise split
// a field or a record. A backslash is doubled so that an escaped "\t" cannot be mistaken for a
// literal one.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// With a caption set, the last visible top level with exactly that text wins, because later
// matches overwrite found; if none matches, the result is nullptr. Without a caption, the first
// visible top level is taken unless a visible popup overrides it.
window::Window* Target() {
  window::Window* found = nullptr;
  for (window::Window* top : window::Top_level_windows()) {
    if (!window::Is_visible(top)) {
      continue;
    }
    if (!target_caption.empty()) {
      if (window::Get_window_text(top) == target_caption) {
        found = top;
      }
    } else if (!found) {
      found = top;
    }
  }
  // A modal window on top wins when no caption was chosen: it is the only one
  // taking input. It is the most recent visible top level.
  if (target_caption.empty()) {
    auto tops = window::Top_level_windows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      if (window::Is_visible(*it) && (window::Get_style(*it) & window::WS_POPUP)) {
        return *it;
      }
    }
  }
  return found;
}

class Headless_backend : public window::Backend {
 public:
  Headless_backend() {
    // Wake adds to this counter and Wait drains it; non-blocking, so the drain loop stops at
    // EAGAIN instead of hanging.
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The program's clock stands still until the control channel advances it.
    if (const char* driven = std::getenv("VOKAR_TEST_CLOCK");
        driven && std::string(driven) == "1") {
      time_source::Drive();
    }
    if (const char* path = std::getenv("VOKAR_HEADLESS_CONTROL")) {
      // Read-write so the FIFO never reports end of file between writers.
      control_fd_ = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
  }
  ~Headless_backend() override {
    if (wake_fd_ >= 0) {
      close(wake_fd_);
    }
    if (control_fd_ >= 0) {
      close(control_fd_);
    }
  }
  window::Backend_kind Kind() const override { return window::Backend_kind::HEADLESS; }
  void Top_created(window::Window*) override {}
  void Top_destroyed(window::Window*) override {}
  void Top_moved(window::Window*) override {}
  void Top_shown(window::Window*, bool) override {}
  void Top_title(window::Window*) override {}
  void Present(window::Window*, const window::Rect&) override {}
  // Fixed numbers keep geometry the same on every machine: a captioned window gets 8-pixel borders
  // plus 23 more on top for the caption, and anything else gets no frame.
  window::Frame Frame_for(uint32_t style) const override {
    if (style & window::WS_CAPTION) {
      return window::Frame{8, 8 + 23, 8, 8};
    }
    return window::Frame{0, 0, 0, 0};
  }
  window::Rect Screen() const override { return window::Rect{0, 0, 1920, 1080}; }

  // Reads every byte available now and splits it at newlines; a last line without its newline
  // stays in pending_ until the rest arrives. A failed command is journaled but still counts as
  // handled.
  bool Pump_events() override {
    if (control_fd_ < 0 || advancing) {
      return false;
    }
    char chunk[4096];
    ssize_t count = 0;
    // The FIFO is non-blocking, so the loop ends on -1 (nothing more to read) as well as on 0.
    while ((count = read(control_fd_, chunk, sizeof chunk)) > 0) {
      pending_.append(chunk, static_cast<size_t>(count));
    }
    bool any = false;
    size_t end = 0;
    while ((end = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty()) {
        if (!Run_command(line)) {
          Record(Journal_entry{"error", "unknown command", line});
        }
        any = true;
      }
    }
    return any;
  }

  void Wait(int32_t timeout_ms) override {
    // Nothing is waiting (no message, no input, no paint): the program is idle.
    Record_deferred_syncs();
    // Only the wake fd is polled when no FIFO is open, since it is first in the array. FIFO data
    // is not read here but left for Pump_events.
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {control_fd_, POLLIN, 0}};
    poll(fds, control_fd_ >= 0 ? 2 : 1, timeout_ms);
    uint64_t value = 0;
    // One read resets the eventfd counter to zero; the loop ends once a read fails with EAGAIN.
    while (read(wake_fd_, &value, sizeof value) > 0) {
    }
  }

  void Wake() override {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wake_fd_, &one, sizeof one);
  }

  int32_t Message_box(window::Window*, const std::string& caption, const std::string& text,
                      window::Box_kind kind, bool yes_no) override {
    // Indexed in Box_kind's declared order: WARNING, INFORMATION, QUESTION.
    static constexpr const char* KIND_NAMES[] = {"warning", "information", "question"};
    Record(Journal_entry{KIND_NAMES[static_cast<int>(kind)], caption, text});
    std::string answer;
    // "no" or "NO" gives ID_NO and "cancel" gives ID_CANCEL. Any other answer is still consumed
    // and falls through to ID_YES for a yes/no box, ID_OK otherwise.
    if (Take_answer(answer)) {
      if (answer == "no" || answer == "NO") {
        return window::ID_NO;
      }
      if (answer == "cancel") {
        return window::ID_CANCEL;
      }
    }
    return yes_no ? window::ID_YES : window::ID_OK;
  }

  window::Chooser_script Script_file_chooser(const window::Chooser_opening& opening,
                                             std::string* answer) override {
    // Journaled as save-file or open-file with title and folder, then one recent-file entry per
    // recent path. With no queued answer this returns CANCEL, never SHOW.
    Record({opening.save ? "save-file" : "open-file", opening.title, opening.folder});
    for (const std::string& path : opening.recent) {
      Record({"recent-file", opening.title, path});
    }
    return Take_answer(*answer) ? window::Chooser_script::ANSWER : window::Chooser_script::CANCEL;
  }

  void Run_script(const std::string& line) override { Run_command(line); }

  window::Modal_idle Idle_in_modal_loop() override {
    const char* control = std::getenv("VOKAR_HEADLESS_CONTROL");
    // Decided by the variable being non-empty, not by whether the FIFO actually opened.
    const bool channel = control && *control;
    // Without a control channel nothing can arrive from outside: messages the
    // program posted itself are handled first, and a pending quit is left for
    // the loop to take.
    if (!channel && !window::Pump_until_idle()) {
      return window::Modal_idle::WAIT;
    }
    std::string answer;
    // A queued answer is run as a command line, typically a key or click that ends the dialog; FED
    // makes the loop look at its queue again.
    if (Take_answer(answer)) {
      if (!Run_command(answer)) {
        Record({"error", "unknown dialog answer", answer});
      }
      return window::Modal_idle::FED;
    }
    // With a channel, more input may still arrive through the FIFO, so the loop waits; without
    // one, nothing can, so the loop must end itself.
    return channel ? window::Modal_idle::WAIT : window::Modal_idle::NOBODY;
  }

 private:
  int wake_fd_ = -1;
  int control_fd_ = -1;
  std::string pending_;
};

struct Command {
  const char* name;
  std::function<bool(std::istringstream&)> run;
};

bool Two_ints(std::istringstream& in, int32_t& a, int32_t& b) {
  return static_cast<bool>(in >> a >> b);
}

// For example "down 10 20 shift" sends WM_LBUTTONDOWN with MK_LBUTTON|MK_SHIFT. Any trailing word
// other than "shift" fails the whole command before any input is sent.
bool Mouse_command(std::istringstream& in, uint32_t msg) {
  int32_t x = 0, y = 0;
  window::Window* top = Target();
  if (!Two_ints(in, x, y) || !top) {
    return false;
  }
  uintptr_t keys = msg == messages::WM_LBUTTONDOWN ? messages::MK_LBUTTON : 0;
  for (std::string word; in >> word;) {
    if (word != "shift") {
      return false;
    }
    keys |= messages::MK_SHIFT;
  }
  window::Input_mouse(top, msg, x, y, keys);
  return true;
}

// The words after a key's code: the modifiers held and the auto-repeat flag.
intptr_t Key_flag(const std::string& word) {
  struct Flag {
    const char* word;
    intptr_t flag;
  };
  static constexpr Flag FLAGS[] = {{"shift", messages::KEY_SHIFT},
                                   {"ctrl", messages::KEY_CONTROL},
                                   {"alt", messages::KEY_ALT},
                                   {"repeat", messages::KEY_REPEAT}};
  for (const Flag& f : FLAGS) {
    if (word == f.word) {
      return f.flag;
    }
  }
  return 0;
}

// Between the driven clock's turns, the UI thread handles what a turn posted
// (captured buffers, the timer's redraw) before the next turn.
void Handle_turn() {
  window::Pump_until_idle();
}

// Skips leading blanks and keeps the rest, inner spaces included, so captions, paths and answers
// with spaces survive intact.
std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

// An entry returns false for malformed arguments or a missing target, and Pump_events journals
// that line as an unknown command.
const Command COMMANDS[] = {
    {"click",
     [](std::istringstream& in) {
       int32_t x = 0, y = 0;
       window::Window* top = Target();
       if (!Two_ints(in, x, y) || !top) {
         return false;
       }
       Click(top, x, y);
       return true;
     }},
    {"down", [](std::istringstream& in) { return Mouse_command(in, messages::WM_LBUTTONDOWN); }},
    {"up", [](std::istringstream& in) { return Mouse_command(in, messages::WM_LBUTTONUP); }},
    {"move", [](std::istringstream& in) { return Mouse_command(in, messages::WM_MOUSEMOVE); }},
    {"key",
     [](std::istringstream& in) {
       uint32_t vk = 0;
       if (!(in >> vk)) {
         return false;
       }
       intptr_t flags = 0;
       for (std::string word; in >> word;) {
         const intptr_t flag = Key_flag(word);
         if (flag == 0) {
           return false;
         }
         flags |= flag;
       }
       Key(vk, flags);
       return true;
     }},
    {"char",
     [](std::istringstream& in) {
       // Each byte becomes its own WM_CHAR; an empty rest sends nothing but still succeeds.
       std::string c = Rest(in);
       for (char ch : c) {
         window::Input_key(messages::WM_CHAR, static_cast<uint8_t>(ch));
       }
       return true;
     }},
    {"close",
     [](std::istringstream&) {
       window::Window* top = Target();
       window::Input_close(top);
       return top != nullptr;
     }},
    {"resize",
     [](std::istringstream& in) {
       int32_t w = 0, h = 0;
       window::Window* top = Target();
       if (!Two_ints(in, w, h) || !top) {
         return false;
       }
       window::Input_resize(top, w, h);
       return true;
     }},
    {"drop",
     [](std::istringstream& in) {
       window::Window* top = Target();
       std::string path = Rest(in);
       if (!top || path.empty()) {
         return false;
       }
       window::Input_drop(top, {path});
       return true;
     }},
    {"answer",
     [](std::istringstream& in) {
       Queue_answer(Rest(in));
       return true;
     }},
    {"snapshot",
     [](std::istringstream& in) {
       window::Window* top = Target();
       std::string path = Rest(in);
       bool ok = top && Snapshot(top, path);
       Record(Journal_entry{"snapshot", ok ? "ok" : "failed", path});
       return true;
     }},
    {"target",
     [](std::istringstream& in) {
       // An empty rest clears the caption, restoring the default choice.
       target_caption = Rest(in);
       return true;
     }},
    {"advance",
     [](std::istringstream& in) {
       int64_t ms = 0;
       // Inside a dialog's own loop the turns' messages could not be handled.
       if (!time_source::Is_driven() || !(in >> ms) || ms < 0 || window::Modal_active()) {
         return false;
       }
       // Set so that a Pump_events reached during the advance reads no further commands; they run
       // after the advance.
       advancing = true;
       // Handles what was already posted before time moves, so earlier commands take effect at the
       // present time.
       window::Pump_until_idle();
       time_source::Advance(ms, Handle_turn);
       advancing = false;
       return true;
     }},
    {"sync",
     [](std::istringstream& in) {
       std::string token = Rest(in);
       // Inside a dialog's own loop, pumping here would hand its keys to the
       // controls without the dialog's keyboard (Tab, Enter, Escape are the
       // loop's) and take input the queued answers are still to give: the
       // sync is recorded when the program is next idle instead.
       if (window::Modal_active()) {
         deferred_syncs.push_back(token);
         return true;
       }
       // The token is journaled only after everything queued before it has been handled, so a test
       // that reads it knows earlier commands took effect.
       window::Pump_until_idle();
       Record(Journal_entry{"sync", token, ""});
       return true;
     }},
};

}  // namespace

// Returns a copy under the lock, so the caller can read it while other threads record.
std::vector<Journal_entry> Journal() {
  std::lock_guard lock(journal_mutex);
  return journal;
}

void Clear_journal() {
  std::lock_guard lock(journal_mutex);
  journal.clear();
}

void Record(const Journal_entry& entry) {
  std::lock_guard lock(journal_mutex);
  journal.push_back(entry);
  // The file is opened, appended and closed on each entry, so every entry is on disk at once. If
  // fopen fails, only the file write is skipped; the entry is already in memory.
  if (const char* path = std::getenv("VOKAR_HEADLESS_JOURNAL")) {
    if (FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%s\t%s\t%s\n", entry.kind.c_str(), Escape(entry.caption).c_str(),
                   Escape(entry.text).c_str());
      std::fclose(file);
    }
  }
}

void Queue_answer(const std::string& answer) {
  std::lock_guard lock(journal_mutex);
  answers.push_back(answer);
}

// Takes answers oldest first; on an empty queue it returns false and leaves answer untouched.
bool Take_answer(std::string& answer) {
  std::lock_guard lock(journal_mutex);
  if (answers.empty()) {
    return false;
  }
  answer = answers.front();
  answers.pop_front();
  return true;
}

void Mouse(window::Window* top, uint32_t msg, int32_t x, int32_t y) {
  uintptr_t keys = msg == messages::WM_LBUTTONDOWN ? messages::MK_LBUTTON : 0;
  window::Input_mouse(top, msg, x, y, keys);
}

void Click(window::Window* top, int32_t x, int32_t y) {
  Mouse(top, messages::WM_MOUSEMOVE, x, y);
  Mouse(top, messages::WM_LBUTTONDOWN, x, y);
  Mouse(top, messages::WM_LBUTTONUP, x, y);
}

void Key(uint32_t vk, intptr_t flags) {
  window::Input_key(messages::WM_KEYDOWN, vk, flags);
  // The key-up drops KEY_REPEAT, keeping the other modifiers of the key-down.
  window::Input_key(messages::WM_KEYUP, vk, flags & ~messages::KEY_REPEAT);
}

// A top level is written whole. For a child, its client rectangle is copied out of the top level's
// surface, offset by the paint target's origin; source pixels outside the surface are skipped.
bool Snapshot(window::Window* w, const std::string& path) {
  window::Window* top = window::Get_top_level(w);
  window::Surface* surface = window::Top_surface(top);
  if (!surface) {
    return false;
  }
  if (top == w) {
    return window::Write_png(*surface, path);
  }
  // A child: cut its client area out of the top level's surface.
  window::Paint_target target = window::Get_paint_target(w);
  window::Rect r = window::Get_client_rect(w);
  window::Surface part;
  part.Resize(r.Width(), r.Height());
  for (int32_t y = 0; y < part.height; ++y) {
    for (int32_t x = 0; x < part.width; ++x) {
      int32_t sx = target.origin_x + x, sy = target.origin_y + y;
      if (sx >= 0 && sy >= 0 && sx < surface->width && sy < surface->height) {
        part.Row(y)[x] = surface->At(sx, sy);
      }
    }
  }
  return window::Write_png(part, path);
}

// The first word selects the command; an empty line yields an empty name, which matches none and
// returns false.
bool Run_command(const std::string& line) {
  std::istringstream in(line);
  std::string name;
  in >> name;
  for (const Command& command : COMMANDS) {
    if (name == command.name) {
      return command.run(in);
    }
  }
  return false;
}

}  // namespace headless

namespace window {
std::unique_ptr<Backend> Make_headless_backend() {
  return std::make_unique<headless::Headless_backend>();
}
}  // namespace window
