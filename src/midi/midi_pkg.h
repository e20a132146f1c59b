// The song that the user sings and the player that sends it to the MIDI output.
//
// Song half (UI thread): Load_song reads a file, gives every event a time in song
// milliseconds, measures each track's polyphony, lets the user choose the melody
// among the one-voice tracks, and builds the melody notes, the lyrics track and
// the bar grid. Song time is milliseconds from the tick-0 instant of the song.
//
// Player half: song time = analysis-clock time (process_pkg::Analysis_time, read
// through Set_time_source) - Origin. Tick runs on the clock's timer thread every
// 10 ms; every other operation runs on the UI thread. The player's state, origin,
// transposition, forced instrument and cursors are shared under one mutex, held
// for the few statements that read or move them and for the MIDI messages they
// decide (which wait for no other thread); the end-of-song STOP is posted to the
// main window, never sent, so the timer thread never waits on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/common_types.h"
#include "midi/midifile_pkg.h"
#include "platform/window/messages.h"

namespace window {
struct Window;
}

namespace midi_pkg {

using midifile_pkg::Event;
using midifile_pkg::Song;
using midifile_pkg::Track;

// ---- Song model ---------------------------------------------------------------------

inline constexpr int32_t DEFAULT_TEMPO = 500'000;   // microseconds per quarter note
inline constexpr int32_t NOTE_THRESHOLD_MS = 200;   // longer notes count for polyphony
inline constexpr int32_t MAX_NESTED_NOTES = 128;    // per track, else the file is invalid
inline constexpr int32_t LYRICS_MIN_TEXTS = 50;     // a lyrics track has more texts than this
inline constexpr int32_t SNAP_DISTANCE_MS = 99;     // bar lines snap to notes this close
inline constexpr int32_t OPEN_END = INT32_MAX;      // end of a note still sounding
inline constexpr int32_t NO_TEXT_TIME = INT32_MAX;  // Next_text_event past the last text
// More bars than any real song has (9 hours of 1 s bars); also the limit of the
// 16-bit bar number. A longer grid makes the file invalid instead of exhausting
// memory.
inline constexpr int32_t MAX_MEASURES = 32'767;
inline constexpr int32_t NONE = -1;  // no note, bar or track

struct Melody_note {
  int32_t start = 0;       // song ms
  int32_t end = OPEN_END;  // song ms
  int16_t note = 0;        // MIDI note number as in the file (untransposed)
};

struct Measure {
  int32_t start = 0;   // song ms
  int32_t end = 0;     // song ms
  int16_t number = 0;  // 1 for the first bar
};

// The rules a song is read by, chosen by the user and passed to every step that
// depends on them; the default is the strict reading. Lenient reading opens
// every well-formed song that has notes outside the drum channel: the reader
// skips meta events of unknown types; a note struck again before its note-off
// ends the earlier one (no nesting limit); every track with such notes is a
// melody candidate, likeliest first (Rank_candidates), sung on its top line
// (Build_melody); lyric events, then a karaoke text track, are the lyrics
// whatever their number; cleaning never splits a UTF-8 character; the texts
// are made UTF-8 (charset) before anything reads them; and SMPTE timing gives
// times from its frame rate.
struct Song_rules {
  bool lenient = false;
};

// The rules Load_song and Load_song_file pass (the strict ones until set);
// a new value takes effect at the next load. UI thread.
void Set_song_rules(const Song_rules& rules);
Song_rules Song_rules_in_force();

// The dialogs Load_song asks, filled by the main window's dialog module (tests
// answer them). open_midi_file returns the full path or "" when cancelled;
// select_track returns the chosen track number or -1 when cancelled.
struct Song_dialogs {
  std::function<std::string()> open_midi_file;
  std::function<int32_t(const Song&)> select_track;
};
void Set_song_dialogs(Song_dialogs dialogs);

// The LOAD command: asks for a file, loads it and makes it the current song.
// Every failure is reported to the user here; true on success.
bool Load_song();
// The same load for a path known already (command line, a dropped file): what
// Load_song does once its chooser returned, boxes and melody-track dialog included.
bool Load_song_file(const std::string& path);

// A song read and prepared as Load_song does, before it becomes current.
struct Prepared_song {
  std::unique_ptr<Song> song;
  // Numbers of the tracks of polyphony 1, in track order; with lenient rules
  // those of every track with notes outside the drum channel, likeliest first.
  std::vector<int32_t> candidates;
  int32_t melody_track = 0;
  int32_t lyrics_track = NONE;  // index in song->tracks
  std::vector<Melody_note> melody_notes;
  std::vector<Measure> measures;
  int32_t song_length = 0;  // largest event time, ms
};
enum class Prepare_result {
  READY,
  CANCELLED,  // the melody-track dialog was cancelled
  UNUSABLE,   // no melody candidate: "This midi file can not be used in this application."
  INVALID,    // "This file is not a valid MIDI file "
  NOT_FOUND,  // "File not found ": the file cannot be opened
  FAILED,     // any other failure while loading, named in the description
};
// Everything a load does between the file dialog and making the song current:
// read, polyphony, times, the melody choice (select_track is asked only when
// two or more tracks qualify; a number that is not a candidate cancels),
// melody notes, lyrics and bars. No box, no device and no module state: loads
// on different threads do not meet (the debug trace, when on, goes to the log).
// description receives the reason of a failure (vokar-song prints it).
Prepare_result Prepare_song(const std::string& path,
                            const std::function<int32_t(const Song&)>& select_track,
                            Prepared_song& out, std::string* description = nullptr,
                            const Song_rules& rules = {});

// The text a user sees for a refused load ("" for READY and CANCELLED); the
// invalid, missing and failed texts end with the path. Given the description
// Prepare_song gave, an unusable or failed load's text names it on a second
// line.
std::string Refusal_text(Prepare_result result, const std::string& path,
                         const std::string& description = "");

// The steps, usable on their own. Each throws midifile_pkg::Invalid_midi when
// the song cannot be used (overflow, too deep nesting, bad bar length).
// Lenient polyphony pairs each note-off with the note of its channel and number,
// and a note struck again ends the earlier one, so nothing nests too deep.
void Analyse_tracks(Song& song, const Song_rules& rules = {});
// Returns the song length in ms. Lenient rules time SMPTE songs by their frame
// rate (the strict rules find no division and refuse them).
int32_t Compute_times(Song& song, const Song_rules& rules = {});
void Ticks_to_ms(const Song& song, std::vector<Event>& events, int32_t& song_length);
// Lenient rules sing the track's top line, drum channel left out: at each
// moment the highest note sounding; a note that starts under a higher one still
// sounding is not sung (of notes starting together the highest is), and each
// note ends at its own end or where the next sung note starts.
std::vector<Melody_note> Build_melody(const Track& track, const Song_rules& rules = {});
// Index or NONE; cleans the texts in place. Lenient rules take the track with
// the most lyric events; without any, in a karaoke song (a text starting with
// '@'), the track with the most text events; else the strict choice.
int32_t Find_lyrics_track(Song& song, const Song_rules& rules = {});
// Lenient rules: the '@' rule blanks the whole UTF-8 character after it.
void Clean_lyric(std::string& text, const Song_rules& rules = {});
// The lenient melody candidates: the numbers of the tracks with a note outside
// the drum channel, the likeliest melody first (Melody_score; ties in track
// order). Needs Analyse_tracks.
std::vector<int32_t> Rank_candidates(const Song& song);
// How much a track looks like the song's melody: points from a table of clues
// (a name like melody, vocal, voice, lead or sing; a voice or lead program; few
// chords; notes around C4..C5).
int32_t Melody_score(const Track& track);
std::vector<Measure> Build_measures(const Song& song, const std::vector<Melody_note>& notes,
                                    int32_t song_length);

// The current song and what was built from it. UI thread; the lists do not
// change while the player runs (Load_song stops it first).
const Song* Current_song();
bool Song_loaded();
int32_t Melody_track();
int32_t Lyrics_track();  // index in Current_song()->tracks, or NONE
const std::vector<Melody_note>& Melody_notes();
const std::vector<Measure>& Measures();
int32_t Song_length();
int32_t Melody_cursor();   // index of the next melody note the player reports, or NONE
int32_t Measure_cursor();  // index of the next bar the player reports, or NONE

// The melody notes to draw for the analysis-clock window [t1, t2]: first is the
// first note whose end >= t1 - offset, last moves on from first while its
// successor starts before t2 - offset; offset is the player's Origin.
struct Notes_in {
  int32_t first = NONE;
  int32_t last = NONE;
  int32_t offset = 0;
};
Notes_in Melody_notes_in(int32_t t1, int32_t t2);

// The next text or lyric event of the lyrics track: its song ms and cleaned text;
// NO_TEXT_TIME and "" past the last one or without a lyrics track.
struct Text_event {
  int32_t time = NO_TEXT_TIME;
  std::string text;
};
Text_event Next_text_event();

// The loaded file's name without its folder ("" before the first load).
std::string Song_file_name();
// The loaded file's path as the load was given it ("" before the first load).
std::string Song_path();

// ---- Player -------------------------------------------------------------------------

enum Player_state : uint8_t { STOPPED, PLAYING, PAUSED };

// The analysis clock, in ms (process_pkg::Analysis_time); tests drive their own.
using Time_source = int32_t (*)();
void Set_time_source(Time_source source);
// The window that receives the end-of-song STOP (common_types::UI_BUTTON_CLICKED
// with STOP_ID) and WM_MIDI_DEVICE_LOST.
void Set_main_window(window::Window* main);

void Open_midi_device();   // device Settings.Midi_out_device; fatal when it fails
void Close_midi_device();  // result ignored
// Posted to the main window (no parameters) when the step found the output
// device gone (its sequencer port removed); the window tells the user.
using common_types::WM_MIDI_DEVICE_LOST;
// UI thread, often (the device watch's heartbeat): notices that the built-in
// synthesizer's sound output was lost and opens it again when an output is
// back; each is logged and posted to the main window (WM_MIDI_OUTPUT_LOST,
// WM_MIDI_OUTPUT_BACK).
void Watch_output();

void Play();
void Pause();
void Stop();
void Seek(int32_t t);  // song ms; nothing unless a song loaded (Play refuses too)
void Tick();           // timer thread, every 10 ms

// A passage played over and over: from the start of bar first to the end of
// bar last (indices in Measures()), song ms [start, end). At the end of each
// pass every note the song sounds is released, the programs, controllers and
// bends the passage starts with are sent again, and the song goes on from
// start at once; each pass records its bars and notes in the histories. No end
// of song while a passage is set. Stop keeps it (Play starts at its start); a
// new song clears it.
struct Loop {
  int32_t first = NONE;
  int32_t last = NONE;
  int32_t start = 0;
  int32_t end = 0;
  bool Active() const { return first != NONE; }
};
// UI thread. Sets the passage of bars first..last (either order; false and
// nothing when no song is playable or a bar does not exist) and plays from its
// start, as Seek does.
bool Set_loop(int32_t first, int32_t last);
void Clear_loop();
Loop Current_loop();
// The index in Measures() of the bar starting at song ms t, or NONE.
int32_t Measure_index_at(int32_t t);
// The analysis-clock time of song time 0 (the player's origin).
int32_t Origin();

int32_t Transpose_down();  // returns the new transposition, -11..+11
int32_t Transpose_up();
int32_t Transposition();

// The instrument forced on the melody (options dialog). Change_instrument and
// Melody_instrument are single words read by the step.
void Set_change_instrument(bool change);
bool Change_instrument();
void Set_melody_instrument_number(uint8_t program);  // 0..127
uint8_t Melody_instrument();
void Set_melody_instrument();  // sends the forced program on the melody channel

void Play_note(int32_t n);  // reference note n (1..128), transposed like the song
void Stop_note();

bool Is_playing();
Player_state Get_player_state();
int32_t Get_song_time();
int32_t Melody_channel();

// Tests only: forget the song, the player's state and the installed hooks.
void Reset_for_tests();

}  // namespace midi_pkg
