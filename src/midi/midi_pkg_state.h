// The state the song and player halves of midi_pkg share. Private to src/midi.
#pragma once

#include <array>
#include <mutex>

#include "midi/midi_pkg.h"
#include "platform/midi_out/midi_out.h"

namespace midi_pkg::detail {

// The channel messages built once; channel and data are filled in when used.
inline Event Prepared(midifile_pkg::Event_Kind kind, uint8_t data2) {
  Event ev;
  ev.event_class = midifile_pkg::CHANNEL_EVENT;
  ev.kind = kind;
  ev.data2 = data2;
  return ev;
}

// Everything the module keeps, with the values of a fresh start: a reset is
// the assignment of a fresh one, so a field added here is reset with the rest.
struct Fields {
  // Song.
  std::unique_ptr<Song> current_song;
  bool song_loaded = false;
  int32_t melody_track = 0;
  int32_t lyrics_track = NONE;
  // Next event of the lyrics track that Next_text_event looks at. The lyrics
  // have a cursor of their own so that reading them ahead never moves the
  // player's cursor when the words are in a played track. It stands before the
  // event it will look at, so a rewind (0) or a seek (the first event at or
  // after t) makes the next text the first one at or after the position, the
  // track's first event included: a cursor standing on an event and moving past
  // it before looking could never return that first text, and karaoke files
  // often start their words track with one.
  size_t lyrics_cursor = 0;
  std::vector<Melody_note> melody_notes;
  int32_t melody_cursor = NONE;
  std::vector<Measure> measures;
  int32_t measure_cursor = NONE;
  int32_t song_length = 0;
  std::string song_file_name;
  std::string song_path;  // as the load was given it

  // Player.
  Player_state player_state = STOPPED;
  int32_t origin = 0;
  int32_t song_time = 0;
  int32_t paused_at = 0;
  int32_t transposition = 0;
  bool change_instrument = false;
  uint8_t melody_instrument = 0;
  bool note_sounding = false;
  Event note_on = Prepared(midifile_pkg::NOTE_ON, 100);              // the reference note
  Event note_off = Prepared(midifile_pkg::NOTE_OFF, 0);              // its note-off
  Event program_change = Prepared(midifile_pkg::PROGRAM_CHANGE, 0);  // forced instrument
  bool end_posted = false;  // the STOP of this run of the song is on its way
  // The passage played over and over; inactive while first is NONE.
  Loop loop;
  // What a pass starts with: the programs, controllers and bends the played
  // tracks have set before the passage's start. Built on the UI thread when
  // the passage is set, so a pass allocates nothing.
  struct Chase_event {
    Event ev;
    bool melody = false;  // from the melody track (a forced instrument wins)
  };
  std::vector<Chase_event> chase;
  // Note-ons sent by the step and not yet released, per channel and sent
  // (transposed) note, so that a pass ends with a note-off for each.
  std::array<std::array<uint8_t, 128>, 16> sounding{};
  midi_out::Handle midi_out = 0;

  // Installed once on the UI thread before the clock starts.
  Song_dialogs dialogs;
  Song_rules rules;  // the next load's (UI thread)
  Time_source time_source = nullptr;
  window::Window* main_window = nullptr;
};

struct State : Fields {
  // Guards the fields except the dialogs and hooks, which are installed at
  // start-up on the UI thread. Held for a few statements, and while the
  // messages those statements decide go to the MIDI output: a Stop or a
  // transposition must not come between a cursor's move and its message (a
  // note-on sent after the all-sound-off would sound on). midi_out::Short_msg
  // waits for nothing but other senders, never for the UI thread. Never held
  // while posting to the main window.
  std::mutex mutex;
};

State& S();

// With the mutex held.
void Rewind_locked(State& s);
void All_sound_off_locked(State& s);
int32_t Melody_channel_locked(const State& s);
int32_t Now(const State& s);
// Plays on from song ms t (the song is current and playable).
void Seek_locked(State& s, int32_t t);
// The start of a pass: the programs, controllers and bends of the passage's start.
void Send_chase_locked(State& s);

}  // namespace midi_pkg::detail
