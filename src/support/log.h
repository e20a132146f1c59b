// The run's trace file "log.txt" in the current directory: an opening line,
// time-stamped lines, free-form lines assembled from TAB-separated fields and a
// closing line. Created anew at every start; once closed it stays closed for the
// rest of the process, so late writes never empty it again.
//
// The namespace is "logfile" because "log" is taken by the C library's logarithm.
// Callers: the UI thread, and the clock thread on its way to a fatal stop; a
// mutex keeps the two from interleaving inside a line-level operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/system.h"

namespace logfile {

// Creates "log.txt" and writes "Log started at " + time stamp. Throws
// byte_io::File_not_found when the file cannot be created, with the system's
// reason as the thread's last error (system_pkg); the log then stays closed for
// good: later writes, Log_line included, do nothing and never try again.
void Open_log();
// Writes "Log closed at " + time stamp and closes the file; does nothing when the
// log is not open.
void Close_log();
// Opens the log first if it was never opened; writes time stamp, TAB, text.
void Log_line(std::string_view text);

void Put_time_stamp();                 // time stamp and a TAB
void Put_text(std::string_view text);  // text and a TAB
void Put_integer(int32_t n);           // " 5" or "-5", then a TAB
void Put_seconds(double x);            // seconds to three decimals ("1.500", " 0"), then a TAB
void End_line();
void Put_separator();                  // 43 '-' and a line end
void Log_mmsyserr(uint32_t code);      // the name of a multimedia result, nothing for 0
void Put_message_name(uint32_t code);  // "WM_PAINT", "USER + 5", "Other 4"; two TABs

// Pure forms of the above, for callers and tests that need the text itself.
std::string Time_stamp(const system_pkg::Local_time& t);  // "2026-12-13 10:05:09.042"
std::string Seconds_image(double x);                      // "1.500", "-0.005", " 0"
std::string Mmsyserr_name(uint32_t code);                 // "" for 0
std::string Message_name(uint32_t code);

bool Is_open();

// Tests only: forget that the log was ever opened (closing it first).
void Reset_for_tests();

}  // namespace logfile
