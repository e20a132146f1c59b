// The program's user-visible message texts (English). Built once before use;
// line breaks inside them are a line feed followed by a carriage return.
#pragma once

#include <string>

namespace intl_en {

inline constexpr const char* LINE_BREAK = "\n\r";

struct Texts {
  std::string Unable_to_create_file;
  std::string Unable_to_open_skin;
  std::string Not_valid_bitmap;
  std::string Invalid_header_size;
  std::string Invalid_top_down;
  std::string Invalid_planes;
  std::string Not_32_bits;
  std::string Compressed;
  std::string Horizontal_density;
  std::string Vertical_density;
  std::string Not_true_color;
  std::string Error_reading_bitmap;
  std::string Skin_file_missing;
  std::string Missing_bitmap_file;
  std::string Skin_change;
};

// The texts, built at the first call.
const Texts& Get();

// Fixed captions and texts of the shell.
inline constexpr const char* CAPTION_ERROR = "Error !";
inline constexpr const char* FATAL_TEXT = "Fatal error ! Please read the file 'log.txt'.";
inline constexpr const char* CAPTION_INIT = "Error during software initialization";
inline constexpr const char* CAPTION_CLASS = "Error in the class creation";
inline constexpr const char* CAPTION_MIDI = "Error in the MIDI device";
inline constexpr const char* NO_MIDI_DEVICE = "No MIDI device could be found on this computer";
inline constexpr const char* HELP_FAILED = "It was not possible to open the help file.";
inline constexpr const char* WEB_FAILED = "It was not possible to start you web browser.";
inline constexpr const char* CAPTION_INFORMATION = "Importante information";
inline constexpr const char* MICROPHONE_FAILED = "The chosen microphone could not be opened:";
inline constexpr const char* NO_DEVICES_CHOSEN =
    "Parameters selection left without a choice: the program ends";
inline constexpr const char* CHOOSE_ANOTHER_MICROPHONE =
    "Please choose another microphone or sampling frequency.";

// Capture without a microphone, and a microphone that goes away and comes back:
// the parameters dialog's list entry and line, and the main window's notices.
inline constexpr const char* NO_MICROPHONE_ENTRY = "No microphone found";
inline constexpr const char* NO_MICROPHONE_LINE =
    "No microphone found: the program runs without capture.";
inline constexpr const char* NOTICE_NO_MICROPHONE = "No microphone";
inline constexpr const char* NOTICE_MICROPHONE_MISSING = "Microphone not found:";
inline constexpr const char* NOTICE_MICROPHONE_LOST = "Microphone lost:";

// MIDI output: a port that went away while the song played, and a port with
// nothing behind it (the parameters dialog).
inline constexpr const char* MIDI_DEVICE_LOST =
    "The MIDI device has gone away: the song was stopped.";
inline constexpr const char* CHOOSE_ANOTHER_MIDI_DEVICE =
    "Please choose another MIDI device with the parameters button.";
inline constexpr const char* MIDI_PORT_SILENT =
    "Nothing is connected to this MIDI port: no sound will be heard.";

// How each note was sung: the mark of a note sung in another octave (followed
// by the signed octaves) and the summary line of a pass (printf formats).
inline constexpr const char* OCTAVE_ERROR_MARK = " oct";
inline constexpr const char* PASS_SUMMARY =
    "Within %d cents: %d %% of the sung time, median deviation %s cents, notes sung: %d / %d";
inline constexpr const char* PASS_SUMMARY_SILENT =
    "Nothing sung on the melody, notes sung: %d / %d";
inline constexpr const char* PASS_OCTAVE_ERRORS = ", octave errors: %d";

// Latency calibration: the result line, the reasons a measurement is refused
// (printf formats), and the dialog's texts.
inline constexpr const char* LATENCY_RESULT = "latency %d ms (spread %d ms, %d of %d notes heard)";
inline constexpr const char* LATENCY_NO_SOUND =
    "No sound came back: turn the speakers up or hold the microphone near them";
inline constexpr const char* LATENCY_FEW_NOTES =
    "Only %d of %d notes were heard: turn the speakers up or hold the microphone nearer";
inline constexpr const char* LATENCY_SPREAD =
    "The delay varied too much (spread %d ms): keep the room quiet and measure again";
inline constexpr const char* LATENCY_NO_DEVICE =
    "No MIDI device or no microphone is chosen: choose them with the parameters button";
inline constexpr const char* LATENCY_DEVICE_FAILED = "The device could not be opened: %s";
// The score's corner while a latency is applied (printf format).
inline constexpr const char* LATENCY_MARK = "Latency %d ms";
// A calibration whose capture went away before it was over, and one whose
// chosen microphone is not there to start with.
inline constexpr const char* LATENCY_MICROPHONE_LOST =
    "Microphone lost: the measurement was cut short, measure again once it is back";
inline constexpr const char* LATENCY_NO_MICROPHONE =
    "The chosen microphone is not present: plug it in, or choose another with the parameters "
    "button";

// A capture that delivers fewer samples than real time asks (the song follows
// it and slows down): the notice where the band levels are drawn, its detail
// (printf format: the percent of real time), and the log's lines.
inline constexpr const char* NOTICE_CAPTURE_SLOW = "Microphone too slow:";
inline constexpr const char* CAPTURE_SLOW_DETAIL = "%d %% of real time";
inline constexpr const char* CAPTURE_SLOW_LINE =
    "Capture: the microphone delivers only %d %% of real time: the song slows down with it";
inline constexpr const char* CAPTURE_PACE_BACK_LINE =
    "Capture: the microphone keeps up with real time again (%d %%)";

}  // namespace intl_en
