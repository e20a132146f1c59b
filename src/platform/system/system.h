// Kernel-level services the program relies on: the calling thread's last error
// with its text, local time to the millisecond, file search by pattern, opening a
// document with the desktop's program, process priority and the program's folder.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace system_pkg {

// Last error of the calling thread. Codes are errno values, or for services that
// mimic a registry or a device API, that service's own result code; the text is
// the one recorded with the code when the failure happened.
void Set_last_error(uint32_t code, std::string text = {});
uint32_t Get_last_error();
// The message for code: the text recorded with it on this thread when it is the
// last error, otherwise the C library's text for an errno value.
std::string Error_message(uint32_t code);

struct Local_time {
  int32_t year, month, day;    // calendar date, month 1..12
  int32_t millisecond_of_day;  // 0 .. 86_399_999, rounded to the nearest ms
};
Local_time Now();

// Names (not paths) of the regular files of folder matching a glob pattern such as
// "*.skn", sorted. An unreadable folder gives an empty list.
std::vector<std::string> Find_files(const std::string& folder, const std::string& pattern);

// Opens a document or an address with the desktop's program: xdg-open started
// with an argument vector (never through a shell) and never waited for, since
// on some desktops it runs the browser in the foreground until that closes.
// The result follows the old shell convention: above 32 when the opener
// started, 2 when it could not. A helper thread reaps the opener when it ends
// and, if it ended with a failure, calls on_failure with 31 ("no
// association") on that thread, which may only post messages. Any thread.
intptr_t Shell_open(const std::string& target, std::function<void(intptr_t)> on_failure = {});

// Raises the scheduling priority as far as the permissions allow. Lacking the
// permission is not a failure; false only when the call itself is broken.
bool Raise_priority();

// Folder of the running executable, without a trailing '/'.
std::string Executable_folder();

// Blocks SIGINT and SIGTERM in the calling thread (and so in every thread it
// starts afterwards) and starts a thread that waits for them and calls on_signal,
// once per signal. Call before any other thread exists. The callback runs on that
// thread: it may only post messages.
void Watch_termination(void (*on_signal)());

// Monotonic clock in milliseconds.
int64_t Monotonic_ms();

// SDL does not guard its audio subsystem against two threads at once: every
// platform thread that starts or stops it, opens or closes one of its devices
// or reads its device list holds this lock. It may be held while a stalled
// sound server keeps an open waiting, so the UI thread only ever tries it on
// the paths that run while devices recover.
std::mutex& Audio_lock();

}  // namespace system_pkg
