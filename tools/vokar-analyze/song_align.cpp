#include "song_align.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace song_align {

namespace {

// Distinct step values for "no pitch" and "no note", so that two silences never
// count as a match.
constexpr uint8_t NO_PITCH = 0xFF;
constexpr uint8_t NO_NOTE = 0xFE;
constexpr int32_t OFFSETS = 2 * SEARCH_MS / STEP_MS + 1;

// The class of the nearest semitone: 0 (C) to 11 (B).
uint8_t Pitch_class(int32_t cents) {
  return static_cast<uint8_t>((cents + 50) / 100 % 12);
}

uint8_t Note_class(int32_t note) {
  return static_cast<uint8_t>((note % 12 + 12) % 12);
}

// The first step whose centre (origin + STEP_MS * j + STEP_MS / 2) is at or
// after time, for times on either side of origin.
int64_t First_step_at(int64_t time, int64_t origin) {
  const int64_t from_first_centre = time - origin - STEP_MS / 2;
  return from_first_centre <= 0 ? 0 : (from_first_centre + STEP_MS - 1) / STEP_MS;
}

// The sung pitch class at the centre of each step: the last point at or before
// it, when it has a pitch and is recent enough to still stand for the voice.
std::vector<uint8_t> Sung_steps(std::span<const sung_notes::Point> points, int64_t recording_ms) {
  std::vector<uint8_t> steps(static_cast<size_t>(std::max<int64_t>(recording_ms, 0) / STEP_MS),
                             NO_PITCH);
  size_t next = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const int64_t centre = static_cast<int64_t>(i) * STEP_MS + STEP_MS / 2;
    while (next < points.size() && points[next].time <= centre) {
      ++next;
    }
    if (next > 0) {
      const sung_notes::Point& p = points[next - 1];
      if (p.pitch > 0 && centre - p.time < sung_notes::POINT_SPAN_MS) {
        steps[i] = Pitch_class(p.pitch);
      }
    }
  }
  return steps;
}

// The melody's pitch class at the centre of each step from origin on; where
// notes overlap, the later one is the one heard.
std::vector<uint8_t> Melody_steps(std::span<const sung_notes::Melody_note> notes, int64_t origin,
                                  size_t count) {
  std::vector<uint8_t> steps(count, NO_NOTE);
  for (const sung_notes::Melody_note& n : notes) {
    const auto first =
        static_cast<size_t>(std::min<int64_t>(First_step_at(n.start, origin), count));
    const auto last = static_cast<size_t>(std::min<int64_t>(First_step_at(n.End(), origin), count));
    std::fill(steps.begin() + static_cast<std::ptrdiff_t>(first),
              steps.begin() + static_cast<std::ptrdiff_t>(std::max(first, last)),
              Note_class(n.note));
  }
  return steps;
}

bool Better(int32_t score, int32_t offset, int32_t best_score, int32_t best_offset) {
  if (score != best_score) {
    return score > best_score;
  }
  if (std::abs(offset) != std::abs(best_offset)) {
    return std::abs(offset) < std::abs(best_offset);
  }
  return offset < best_offset;
}

}  // namespace

Alignment Find(std::span<const sung_notes::Melody_note> notes,
               std::span<const sung_notes::Point> points, int32_t base, int64_t recording_ms) {
  const std::vector<uint8_t> sung = Sung_steps(points, recording_ms);
  // Only the stretch from the first to the last voiced step can match.
  const auto voiced = [](uint8_t s) { return s != NO_PITCH; };
  const auto first = std::find_if(sung.begin(), sung.end(), voiced);
  Alignment a;
  if (first == sung.end()) {
    return a;
  }
  const auto last = std::find_if(sung.rbegin(), sung.rend(), voiced).base();
  a.sung_ms = static_cast<int32_t>(std::count_if(first, last, voiced)) * STEP_MS;
  if (a.sung_ms < MIN_SUNG_MS) {
    return a;
  }
  const auto skip = static_cast<size_t>(first - sung.begin());
  const auto length = static_cast<size_t>(last - first);
  // Step j of the melody is song time origin + STEP_MS * j (+ half a step), and
  // offset index k puts sung step i on melody step i + k.
  const int64_t origin = int64_t{base} - SEARCH_MS;
  const std::vector<uint8_t> melody = Melody_steps(notes, origin, sung.size() + OFFSETS - 1);
  const uint8_t* s = sung.data() + skip;
  int32_t best = -1;
  for (int32_t k = 0; k < OFFSETS; ++k) {
    const uint8_t* m = melody.data() + skip + static_cast<size_t>(k);
    int32_t score = 0;
    for (size_t i = 0; i < length; ++i) {
      score += s[i] == m[i] ? 1 : 0;
    }
    const int32_t offset = -SEARCH_MS + k * STEP_MS;
    if (best < 0 || Better(score, offset, best, a.offset_ms)) {
      best = score;
      a.offset_ms = offset;
    }
  }
  a.matched_ms = best * STEP_MS;
  a.found = int64_t{a.matched_ms} * 100 >= int64_t{MIN_MATCH_PERCENT} * a.sung_ms;
  if (!a.found) {
    a.offset_ms = 0;
  }
  return a;
}

}  // namespace song_align
