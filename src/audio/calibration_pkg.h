// Latency calibration, the computation: given the notes sent to the MIDI device
// and the pitch track that came back through the microphone and the analysis,
// the delay that best aligns the two, how much it varied from note to note, and
// whether the measurement can be trusted.
//
// Times are milliseconds on one clock (the analysis clock at which each note was
// sent, and the sung points' window centres on the same clock); pitches of the
// track are cents on the MIDI scale (note number x 100, 0 = unvoiced).
//
// Each sent note is found in the track by its onset: the first run of
// ONSET_POINTS voiced points, within MIN_DELAY_MS..MAX_DELAY_MS of the note's
// start, whose pitch class is the note's (within MATCH_CENTS). Comparing pitch
// classes makes an octave error of the analysis harmless; the notes of the
// sequence all have different pitch classes, so the search window of one note
// may overlap the sound of its neighbours without mistaking them for it. A note
// that is never found, or whose delay is more than OUTLIER_MS away from the
// middle one of the delays found (a delay that was found, never a mean between
// two), counts as not heard. The latency is the median of the
// heard notes' delays, the spread their standard deviation.
//
// Pure computation: no platform code, no state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/common_types.h"
#include "history/data_pkg.h"

namespace calibration_pkg {

inline constexpr int32_t SEQUENCE_NOTES = 8;
inline constexpr int32_t NOTE_MS = 400;
inline constexpr int32_t REST_MS = 300;
// The first note starts after capture has settled.
inline constexpr int32_t LEAD_MS = 500;
// The delays searched: a little below zero (a clock that runs slightly ahead),
// up to a second (a Bluetooth headset, a busy sound server).
inline constexpr int32_t MIN_DELAY_MS = -100;
inline constexpr int32_t MAX_DELAY_MS = 1000;
inline constexpr int32_t MATCH_CENTS = 60;
// About 30 ms of points (one every ~7.4 ms): a stray voiced point of the right
// class in noise does not make an onset.
inline constexpr int32_t ONSET_POINTS = 4;
inline constexpr int32_t OUTLIER_MS = 60;
// Accepted when at least 3 notes in 4 were heard and the spread is at most
// this: a sound server's loopback of 300 ms alone spreads the delays by up to
// 18 ms from note to note.
inline constexpr int32_t MAX_SPREAD_MS = 30;
// The range of a stored or typed latency.
inline constexpr int32_t MANUAL_MIN_MS = common_types::LATENCY_MIN_MS;
inline constexpr int32_t MANUAL_MAX_MS = common_types::LATENCY_MAX_MS;
// General MIDI program of the calibration notes (0-based: clarinet), a clear,
// steady tone with strong harmonics, and the channel it plays on.
inline constexpr int32_t PROGRAM = 71;
inline constexpr int32_t CHANNEL = 0;
inline constexpr int32_t VELOCITY = 127;
// The voicing peak of the analysis while it measures (erb_filters; 1000 while
// singing). The synthesizer's notes through a digital loopback at unity gain
// peak at 600..1000 in the band of their fundamental, most of them under the
// singing rule; a real acoustic path is 20..40 dB quieter still (6..100). 4 is
// 48 dB under the singing rule, still above a quiet room's noise in one band;
// noise that passes is unlikely to make a run of ONSET_POINTS points of the
// note's pitch class.
inline constexpr float VOICING_PEAK = 4.0f;

struct Sent_note {
  int32_t start = 0;  // ms
  int32_t end = 0;    // ms
  int32_t note = 0;   // MIDI note number
};

// The calibration sequence: SEQUENCE_NOTES notes of NOTE_MS with REST_MS
// between, from LEAD_MS, in the middle of the voice range, every pitch class
// different.
std::array<Sent_note, SEQUENCE_NOTES> Sequence();
// How long to listen: the last note's end plus the longest delay searched.
int32_t Listen_ms();

// MICROPHONE_LOST is the run's own verdict: capture went away before the
// listening time was over, whatever had been heard by then.
enum class Verdict { ACCEPTED, NO_SOUND, FEW_NOTES, SPREAD, MICROPHONE_LOST };

struct Result {
  Verdict verdict = Verdict::NO_SOUND;
  int32_t latency_ms = 0;  // meaningful when heard > 0
  int32_t spread_ms = 0;
  int32_t heard = 0;
  int32_t sent = 0;  // the notes planned
};

// sent: the notes sent, a leading part of the planned sequence of `planned`
// notes (all of it unless the run was cut short); the notes never sent count
// as not heard, so "enough notes" is judged against the whole sequence.
// track in time order.
Result Measure(std::span<const Sent_note> sent, int32_t planned,
               std::span<const data_pkg::Sung_point> track);

// The result line ("latency N ms (spread S ms, K of M notes heard)") when the
// result is accepted, otherwise the reason and what to do.
std::string Describe(const Result& result);

// A latency brought into MANUAL_MIN_MS..MANUAL_MAX_MS.
int32_t Clamp_latency(int32_t ms);

}  // namespace calibration_pkg
