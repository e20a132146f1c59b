// The song access of the running program: the song model and player of midi_pkg.
#include <algorithm>

#include "display/affichage_pkg.h"
#include "midi/midi_pkg.h"

namespace affichage_pkg {

namespace {

int32_t Saturated(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A load refused as missing or invalid leaves the previous song's structures in
// place but no song the player will start: the display then shows none of it.

void Melody_notes_in(int32_t t1, int32_t t2, Melody_visitor visit, void* context) {
  if (!midi_pkg::Song_loaded()) {
    return;
  }
  const midi_pkg::Notes_in range = midi_pkg::Melody_notes_in(t1, t2);
  if (range.first == midi_pkg::NONE) {
    return;
  }
  const std::vector<midi_pkg::Melody_note>& notes = midi_pkg::Melody_notes();
  const int32_t last = std::min<int32_t>(range.last, static_cast<int32_t>(notes.size()) - 1);
  for (int32_t i = range.first; i <= last; ++i) {
    const midi_pkg::Melody_note& n = notes[static_cast<size_t>(i)];
    // A note still sounding at the end of the song ends "never": saturate.
    visit(context, {Saturated(int64_t{n.start} + range.offset),
                    Saturated(int64_t{n.end} + range.offset), n.note});
  }
}

// The text of the last event handed out; the panel copies it before the next
// call replaces it.
midi_pkg::Text_event last_event;

Text_event Next_text_event() {
  if (!midi_pkg::Song_loaded()) {
    return {};
  }
  last_event = midi_pkg::Next_text_event();
  if (last_event.time == midi_pkg::NO_TEXT_TIME) {
    return {};
  }
  return {last_event.time, true, last_event.text};
}

std::string file_name;

std::string_view File_name() {
  file_name = midi_pkg::Song_loaded() ? midi_pkg::Song_file_name() : std::string();
  return file_name;
}

Passage_span Passage() {
  const midi_pkg::Loop loop = midi_pkg::Current_loop();
  if (!loop.Active()) {
    return {};
  }
  return {true, midi_pkg::Is_playing(), loop.start, loop.end, midi_pkg::Origin()};
}

}  // namespace

void Use_song_model() {
  Set_song_access({midi_pkg::Is_playing, Melody_notes_in, Next_text_event, midi_pkg::Get_song_time,
                   File_name, Passage});
}

}  // namespace affichage_pkg
