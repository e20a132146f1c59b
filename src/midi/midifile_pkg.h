// Standard MIDI file reader (".mid", and ".kar" karaoke files, which are Standard
// MIDI files with their words in text events). It keeps what the song model and
// the player need: the timing division, every track's channel events, text and
// lyric events and end of track, and one song-wide tempo list and time-signature
// list. Everything else is read and skipped.
//
// Times here are ticks, the file's own unit; the song model adds milliseconds.
// Each read keeps its state to itself: the song is a function of the bytes
// alone, and reads may run side by side (with the "midifile" debug trace off,
// as the log is the UI thread's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/named_error.h"

namespace midifile_pkg {

struct File_not_found_tag {
  static constexpr const char* name = "MIDIFILE_PKG.FILE_NOT_FOUND";
};
struct Not_midi_file_tag {
  static constexpr const char* name = "MIDIFILE_PKG.NOT_MIDI_FILE";
};
struct Invalid_midi_tag {
  static constexpr const char* name = "MIDIFILE_PKG.INVALID_MIDI";
};
// The file cannot be opened.
using File_not_found = named_error::Kind<File_not_found_tag>;
// The file does not start with "MThd".
using Not_midi_file = named_error::Kind<Not_midi_file_tag>;
// Anything else wrong inside the file.
using Invalid_midi = named_error::Kind<Invalid_midi_tag>;

enum Event_Class : uint8_t { CHANNEL_EVENT, META_EVENT, SYSEX_EVENT };

enum Event_Kind : uint8_t {
  NOTE_ON,
  NOTE_OFF,
  NOTE_AFTERTOUCH,
  CONTROLLER,
  PROGRAM_CHANGE,
  CHANNEL_AFTERTOUCH,
  PITCH_BEND,
  META_SEQUENCE,
  META_TEXT,
  META_COPYRIGHT,
  META_SEQ_TRACK_NAME,
  META_INSTRUMENT_NAME,
  META_LYRICS,
  META_MARKER,
  META_CUE_POINT,
  META_CHANNEL_PREFIX,
  META_PORT_PREFIX,
  META_END_OF_TRACK,
  META_TEMPO,
  META_SMPTE_OFFSET,
  META_TIME_SIGNATURE,
  META_KEY_SIGNATURE,
  META_SPECIFIC,
  SYSEX_NORMAL,
  SYSEX_DIVIDE,
  SYSEX_AUTHORIZATION
};
inline constexpr int EVENT_KIND_COUNT = SYSEX_AUTHORIZATION + 1;

// The literal names, as the trace and vokar-song print them.
inline constexpr std::array<std::string_view, EVENT_KIND_COUNT> EVENT_KIND_NAMES = {
    "NOTE_ON",
    "NOTE_OFF",
    "NOTE_AFTERTOUCH",
    "CONTROLLER",
    "PROGRAM_CHANGE",
    "CHANNEL_AFTERTOUCH",
    "PITCH_BEND",
    "META_SEQUENCE",
    "META_TEXT",
    "META_COPYRIGHT",
    "META_SEQ_TRACK_NAME",
    "META_INSTRUMENT_NAME",
    "META_LYRICS",
    "META_MARKER",
    "META_CUE_POINT",
    "META_CHANNEL_PREFIX",
    "META_PORT_PREFIX",
    "META_END_OF_TRACK",
    "META_TEMPO",
    "META_SMPTE_OFFSET",
    "META_TIME_SIGNATURE",
    "META_KEY_SIGNATURE",
    "META_SPECIFIC",
    "SYSEX_NORMAL",
    "SYSEX_DIVIDE",
    "SYSEX_AUTHORIZATION"};

// Status nibble of each channel kind, NOTE_ON .. PITCH_BEND; the player rebuilds
// status bytes from it.
inline constexpr int32_t NO_TEXT = -1;

inline constexpr std::array<uint8_t, 7> STATUS_CODES = {0x9, 0x8, 0xA, 0xB, 0xC, 0xD, 0xE};

constexpr bool Is_channel_kind(Event_Kind kind) {
  return kind <= PITCH_BEND;
}

// One record for every stored kind; which fields mean something depends on kind.
struct Event {
  Event_Class event_class = CHANNEL_EVENT;
  Event_Kind kind = NOTE_ON;
  uint8_t channel = 0;  // 0..15, channel events
  uint8_t data1 = 0;    // note, controller, program or pressure
  uint8_t data2 = 0;    // velocity, value or pressure; 0 for one-byte kinds
  // META_TIME_SIGNATURE: the four data bytes in file order.
  uint8_t numerator = 0;
  uint8_t denominator_exponent = 0;
  uint8_t clocks_per_click = 0;
  uint8_t notes_32_per_quarter = 0;
  int32_t tick = 0;   // from the start of its track
  int32_t ms = 0;     // song milliseconds, filled by the song model
  int32_t bend = 0;   // PITCH_BEND: 0..16383, 8192 = centre
  int32_t tempo = 0;  // META_TEMPO: microseconds per quarter note
  // META_TEXT and META_LYRICS: index of the text in Song::texts, else NO_TEXT.
  // Texts live apart so that an event stays 32 bytes: a large song holds
  // hundreds of thousands of events, and their memory is most of a load's cost.
  int32_t text = NO_TEXT;
};
static_assert(sizeof(Event) == 32);

// Track and song lists are arrays: "next" and "previous" are the neighbouring
// indices, and a cursor equal to the list's size designates no event.
struct Track {
  int32_t number = 0;  // 1 for the first track chunk
  std::optional<std::string> name;
  std::optional<std::string> instrument_name;
  uint8_t first_program = 0;  // first non-zero program change; 0 = none yet
  std::vector<Event> events;  // in file order
  size_t cursor = 0;          // playback position (player)
  int32_t polyphony = 0;      // melody analysis result (song model)
};

struct Song {
  int32_t division = 0;  // ticks per quarter note; 0 for SMPTE timing
  // SMPTE timing: frames per second times ticks per frame (29 frames stands
  // for 29.97 and is taken as 30); 0 with a division.
  int32_t smpte_ticks_per_second = 0;
  int32_t track_count = 0;  // as announced by the header
  std::vector<Track> tracks;
  std::vector<Event> tempo_list;      // META_TEMPO, song-wide, in tick order
  std::vector<Event> signature_list;  // META_TIME_SIGNATURE, song-wide
  std::vector<std::string> texts;     // of the text and lyric events, raw bytes

  // The text of a text or lyric event ("" for any other event).
  const std::string& Text(const Event& ev) const {
    static const std::string none;
    return ev.text >= 0 && static_cast<size_t>(ev.text) < texts.size()
               ? texts[static_cast<size_t>(ev.text)]
               : none;
  }
  // The same text to change in place (lyrics cleaning); nullptr when the event
  // has none, so that no caller can write into the shared empty text.
  std::string* Text_to_edit(const Event& ev) {
    return ev.text >= 0 && static_cast<size_t>(ev.text) < texts.size()
               ? &texts[static_cast<size_t>(ev.text)]
               : nullptr;
  }
};

// How strictly the bytes are read. STRICT refuses a meta event of a type the
// reader does not know; LENIENT skips it by its length, as it skips every other
// event it does not keep, so that only bytes that do not parse refuse a file.
enum class Reading : uint8_t { STRICT, LENIENT };

// Reads a file. Throws File_not_found, Not_midi_file or Invalid_midi; the file is
// closed on every way out and the caller owns the song.
std::unique_ptr<Song> Read_midi_file(const std::string& name, Reading reading = Reading::STRICT);

// The same reader over bytes already in memory (fuzzing, tests). Throws
// Not_midi_file or Invalid_midi.
std::unique_ptr<Song> Read_midi_bytes(std::span<const uint8_t> bytes,
                                      Reading reading = Reading::STRICT);

// Releases a song (its tracks, events and texts). nullptr is ignored.
void Free_song(std::unique_ptr<Song>& song);

}  // namespace midifile_pkg
