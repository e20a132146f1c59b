// vokar-analyze --song without --offset: where the recording sits on the song's
// time line, found from what was sung.
//
// The sung points and the melody are both sampled every STEP_MS as a pitch
// class (the nearest semitone, modulo the octave, so that a voice an octave
// below the melody still matches). Every offset from -SEARCH_MS to +SEARCH_MS
// in steps of STEP_MS is scored by the sung time whose pitch class is the one of
// the melody note sounding then, that is within 50 cents of it on the pitch
// class; the best score wins. Ties go to the smallest |offset|, then to the
// earlier one, so the answer depends on nothing but the input.
//
// Cost: one byte comparison per sung step and offset tried (2001 offsets), about
// 50 million for a four-minute recording; memory is one byte per step.
#pragma once

#include <cstdint>
#include <span>

#include "audio/sung_notes.h"

namespace song_align {

inline constexpr int32_t SEARCH_MS = 10'000;  // offsets tried: -SEARCH_MS..+SEARCH_MS
inline constexpr int32_t STEP_MS = 10;
// No alignment is claimed on less sung time than this, or when the best offset
// puts less than MIN_MATCH_PERCENT of the sung time on the melody's notes:
// silence, noise or another song.
inline constexpr int32_t MIN_SUNG_MS = 1'000;
inline constexpr int32_t MIN_MATCH_PERCENT = 30;

struct Alignment {
  bool found = false;
  int32_t offset_ms = 0;   // the recording starts this much after base (0 when not found)
  int32_t sung_ms = 0;     // voiced time of the recording, at STEP_MS resolution
  int32_t matched_ms = 0;  // of which on the melody's pitch class at offset_ms
};

// notes: the melody (song ms, transposed, in start order); points: the sung
// points in time order, times in ms from the recording's first sample, pitch in
// cents (0 = none); base: the song ms that offset 0 puts the first sample at;
// recording_ms: the recording's length.
Alignment Find(std::span<const sung_notes::Melody_note> notes,
               std::span<const sung_notes::Point> points, int32_t base, int64_t recording_ms);

}  // namespace song_align
