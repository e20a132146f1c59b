/*
 * Writes the run's trace to one FILE shared by every function here, guarded by a recursive mutex
 * because locked functions call each other (Log_line opens the log under its own lock, Put_integer
 * goes through Put_text). Two variables hold the state: log_file is the open stream or null, and
 * log_opened records that opening was attempted, so Log_line opens at most once and a closed or
 * failed log stays silent. The line writers take their text from the pure formatters Time_stamp,
 * Seconds_image, Mmsyserr_name and Message_name.
 */
#include "support/log.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "platform/system/mm_result.h"
#include "platform/window/messages.h"
#include "support/byte_io.h"
#include "support/conversions.h"

namespace logfile {

namespace {

constexpr const char* LOG_NAME = "log.txt";

std::recursive_mutex log_mutex;
bool log_opened = false;
FILE* log_file = nullptr;

void Write(std::string_view text) {
  if (log_file) {
    std::fwrite(text.data(), 1, text.size(), log_file);
  }
}

// Writes n right-aligned into width characters of the template's zeros.
void Put_field(std::string& stamp, size_t first, size_t width, int32_t n) {
  // Digits fill from the right and any that do not fit are dropped: n = 5 with width 2 gives "05",
  // n = 123 with width 2 gives "23".
  for (size_t i = 0; i < width; ++i) {
    stamp[first + width - 1 - i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
}

}  // namespace

std::string Time_stamp(const system_pkg::Local_time& t) {
  std::string stamp = "0000-00-00 00:00:00.000";
  // The time of day is split out of one count of milliseconds: 36,309,042 gives 10:05:09.042.
  int32_t ms = t.millisecond_of_day;
  Put_field(stamp, 0, 4, t.year);
  Put_field(stamp, 5, 2, t.month);
  Put_field(stamp, 8, 2, t.day);
  Put_field(stamp, 20, 3, ms % 1000);
  Put_field(stamp, 17, 2, ms / 1000 % 60);
  Put_field(stamp, 14, 2, ms / 60'000 % 60);
  Put_field(stamp, 11, 2, ms / 3'600'000 % 24);
  return stamp;
}

std::string Seconds_image(double x) {
  // Rounds to whole milliseconds first, so 0.0004 becomes 0 and prints " 0", while 1.5 gives 1500
  // and then "1.500".
  long n = std::lround(x * 1000.0);
  if (n == 0) {
    return " 0";
  }
  std::string digits = std::to_string(std::labs(n));
  std::string image = n < 0 ? "-" : "";
  // Below one second the digits are padded after "0.": -0.005 gives n = -5, digits "5", and
  // "-0.005".
  if (digits.size() <= 3) {
    image += "0." + std::string(3 - digits.size(), '0') + digits;
  } else {
    image += digits.substr(0, digits.size() - 3) + "." + digits.substr(digits.size() - 3);
  }
  return image;
}

std::string Mmsyserr_name(uint32_t code) {
  if (code == 0) {
    return "";
  }
  if (code < std::size(mm_result::MMSYSERR_NAMES)) {
    return std::string(mm_result::MMSYSERR_NAMES[code]);
  }
  return "MMSYSERR_???" + conversions::Image(code);
}

std::string Message_name(uint32_t code) {
  // Only codes above WM_USER are printed relative to it ("USER + 5"); WM_USER itself goes through
  // the named table, and unnamed codes give "Other 4".
  if (code > messages::WM_USER) {
    return "USER +" + conversions::Image(code - messages::WM_USER);
  }
  for (const auto& entry : messages::Named_messages) {
    if (entry.value == code) {
      return std::string(entry.name);
    }
  }
  return "Other" + conversions::Image(code);
}

void Open_log() {
  std::lock_guard lock(log_mutex);
  if (log_file) {
    std::fclose(log_file);
  }
  log_file = std::fopen(LOG_NAME, "w");
  if (!log_file) {
    system_pkg::Set_last_error(static_cast<uint32_t>(errno));
    // It counts as opened all the same: the lines that report this very failure
    // must be dropped, not try again and throw inside their handlers.
    log_opened = true;
    throw byte_io::File_not_found("log:Open_log");
  }
  // Line-buffered: each line reaches the file as it ends, so a crash or a kill
  // keeps the story up to its last line (a few lines a second at most).
  std::setvbuf(log_file, nullptr, _IOLBF, BUFSIZ);
  log_opened = true;
  Write("Log started at " + Time_stamp(system_pkg::Now()) + "\n");
}

void Close_log() {
  std::lock_guard lock(log_mutex);
  if (!log_file) {
    return;
  }
  Write("Log closed at " + Time_stamp(system_pkg::Now()) + "\n");
  std::fclose(log_file);
  // log_opened stays true, which keeps a later Log_line from reopening and so emptying the file.
  log_file = nullptr;
}

void Log_line(std::string_view text) {
  std::lock_guard lock(log_mutex);
  // Only the first call ever opens; if Open_log throws, the exception leaves Log_line with
  // log_opened already set, so later calls just skip.
  if (!log_opened) {
    Open_log();
  }
  if (log_file) {
    Write(Time_stamp(system_pkg::Now()) + "\t");
    Write(text);
    Write("\n");
  }
}

void Put_time_stamp() {
  std::lock_guard lock(log_mutex);
  if (log_file) {
    Write(Time_stamp(system_pkg::Now()) + "\t");
  }
}

void Put_text(std::string_view text) {
  std::lock_guard lock(log_mutex);
  Write(text);
  Write("\t");
}

void Put_integer(int32_t n) {
  Put_text(conversions::Image(n));
}

void Put_seconds(double x) {
  Put_text(Seconds_image(x));
}

void End_line() {
  std::lock_guard lock(log_mutex);
  Write("\n");
}

void Put_separator() {
  std::lock_guard lock(log_mutex);
  Write(std::string(43, '-') + "\n");
}

void Log_mmsyserr(uint32_t code) {
  if (code != 0) {
    Log_line(Mmsyserr_name(code));
  }
}

void Put_message_name(uint32_t code) {
  std::lock_guard lock(log_mutex);
  Write(Message_name(code) + "\t\t");
}

bool Is_open() {
  std::lock_guard lock(log_mutex);
  return log_file != nullptr;
}

// Clearing log_opened as well lets the next Log_line create log.txt anew.
void Reset_for_tests() {
  std::lock_guard lock(log_mutex);
  if (log_file) {
    std::fclose(log_file);
  }
  log_file = nullptr;
  log_opened = false;
}

}  // namespace logfile
