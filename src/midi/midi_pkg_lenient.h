// The lenient forms of the song model's steps (Song_rules::lenient), behind
// the steps of midi_pkg.h that take the rules. Pure functions of the song.
#pragma once

#include <string>
#include <vector>

#include "midi/midi_pkg.h"

namespace midi_pkg::lenient {

// The General MIDI drum channel (channel 10, index 9): its notes are no melody.
inline constexpr uint8_t DRUM_CHANNEL = 9;

// The song's times from its SMPTE frame rate (division 0).
int32_t Compute_smpte_times(Song& song);
std::vector<Melody_note> Top_line(const Track& track);
// The song's texts and its tracks' names made UTF-8 (charset), all in one
// detection, before anything reads them.
void Decode_texts(Song& song);
// The track with the most lyric events; without any, in a karaoke song, the
// track with the most text events; NONE otherwise (the strict choice then).
int32_t Lyrics_track(const Song& song);
// The length of the well-formed UTF-8 character at text[i], else 1.
size_t Character_length(const std::string& text, size_t i);

}  // namespace midi_pkg::lenient
