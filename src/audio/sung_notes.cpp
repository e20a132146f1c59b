/*
 * Scores one pass of sung points against a melody. Start marks the judged notes and clears the
 * histograms. Each Add_point first lets the previous voiced point cover time on the notes it
 * overlaps, then finishes every note that has ended by the new point's time, then adds the new
 * point's deviation to the histograms of the note at next_ and of the whole pass. Finishing a note
 * takes its medians from those histograms and clears the note's own; the pass histogram keeps
 * growing, so the summary median is renewed after each note.
 */
#include "audio/sung_notes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/intl_en.h"

namespace sung_notes {

namespace {

constexpr int32_t HALF_OCTAVE = OCTAVE_CENTS / 2;

// The value at 0-based rank k of a histogram whose bin i holds the value i + low.
template <class Histogram>
int32_t Value_at_rank(const Histogram& bins, uint64_t k, int32_t low) {
  // Cumulative count: the first bin that takes it past k holds rank k, e.g. bins {2,3} with k = 2
  // give bin 1.
  uint64_t seen = 0;
  for (size_t i = 0; i < bins.size(); ++i) {
    seen += bins[i];
    if (seen > k) {
      return static_cast<int32_t>(i) + low;
    }
  }
  // Reached only when k is not below the total count: the highest bin's value.
  return static_cast<int32_t>(bins.size()) - 1 + low;
}

// The median of count values: the mean of the two middle ones for an even
// count, nearest with halves away from zero.
template <class Histogram>
int32_t Median(const Histogram& bins, uint64_t count, int32_t low) {
  // Count 3 takes rank 1 twice; count 4 takes ranks 1 and 2. With a = -3 and b = -2 the mean -2.5
  // rounds to -3.
  const int32_t a = Value_at_rank(bins, (count - 1) / 2, low);
  const int32_t b = Value_at_rank(bins, count / 2, low);
  return static_cast<int32_t>(std::lround((a + b) / 2.0));
}

}  // namespace

int32_t Summary::In_tune_percent() const {
  if (voiced_ms <= 0) {
    return 0;
  }
  return static_cast<int32_t>(std::lround(100.0 * in_tune_ms / voiced_ms));
}

Leaning Leaning_of(const Note_result& result) {
  if (!result.sung || std::abs(result.deviation) <= NEUTRAL_CENTS) {
    return Leaning::IN_TUNE;
  }
  return result.deviation > 0 ? Leaning::SHARP : Leaning::FLAT;
}

Deviation Deviation_of(int32_t pitch, int32_t note) {
  const int32_t raw = pitch - note * 100;
  // Floor modulo, so that -1170 gives +30 one octave down, not -1170.
  int32_t cents = (raw + HALF_OCTAVE) % OCTAVE_CENTS;
  if (cents < 0) {
    cents += OCTAVE_CENTS;
  }
  cents -= HALF_OCTAVE;
  return {cents, (raw - cents) / OCTAVE_CENTS};
}

void Scorer::Start(std::span<const Melody_note> notes, std::span<Note_result> results, int32_t from,
                   int32_t to) {
  // Notes without a result slot are dropped; result slots past the last note are cleared but never
  // judged.
  notes_ = notes.first(std::min(notes.size(), results.size()));
  results_ = results;
  to_ = to;
  summary_ = Summary{};
  for (size_t i = 0; i < results_.size(); ++i) {
    results_[i] = Note_result{};
    if (i < notes_.size()) {
      const Melody_note& n = notes_[i];
      results_[i].judged = n.length > JUDGED_NOTE_MS && n.start >= from && n.start < to;
      summary_.notes += results_[i].judged ? 1 : 0;
    }
  }
  // With no judged note, next_ is notes_.size() and nothing is ever counted or finished.
  next_ = Next_judged(0);
  has_previous_ = false;
  previous_ = Point{};
  note_cents_.fill(0);
  note_octaves_.fill(0);
  note_points_ = 0;
  pass_cents_.fill(0);
  pass_points_ = 0;
}

size_t Scorer::Next_judged(size_t index) const {
  while (index < notes_.size() && !results_[index].judged) {
    ++index;
  }
  return index;
}

void Scorer::Add_point(Point point) {
  if (has_previous_ && point.time < previous_.time) {
    return;
  }
  if (has_previous_ && previous_.pitch > 0) {
    // The previous point's time must be covered before Finish_until, so that a note ending at this
    // point still receives it; the span is capped at POINT_SPAN_MS past the previous point so that
    // a gap in the points is not counted as sung.
    Cover(previous_.time, std::min(point.time, previous_.time + POINT_SPAN_MS), previous_.pitch);
  }
  Finish_until(point.time);
  // Counted after finishing, so the point joins the note that is now next_.
  Count(point);
  previous_ = point;
  has_previous_ = true;
}

void Scorer::Finish() {
  Finish_until(INT32_MAX);
}

// The voiced time [from, to) goes to every judged note it overlaps, and to the
// summary's sung and in-tune time.
void Scorer::Cover(int32_t from, int32_t to, int32_t pitch) {
  // Notes start in order, so the loop stops at the first note starting at or after `to`.
  for (size_t i = next_; i < notes_.size() && notes_[i].start < to; ++i) {
    if (!results_[i].judged) {
      continue;
    }
    const int32_t overlap =
        std::min(to, std::min(notes_[i].End(), to_)) - std::max(from, notes_[i].start);
    if (overlap <= 0) {
      continue;
    }
    results_[i].voiced_ms += overlap;
    summary_.voiced_ms += overlap;
    if (std::abs(Deviation_of(pitch, notes_[i].note).cents) <= IN_TUNE_CENTS) {
      summary_.in_tune_ms += overlap;
    }
  }
}

// A voiced point inside the note being sung joins its deviations.
void Scorer::Count(Point point) {
  if (point.pitch <= 0 || next_ >= notes_.size() || point.time < notes_[next_].start) {
    return;
  }
  const Deviation d = Deviation_of(point.pitch, notes_[next_].note);
  // cents lies in -600..599, so the bin lies in 0..1199, within the 1200 bins.
  const auto bin = static_cast<size_t>(d.cents + HALF_OCTAVE);
  ++note_cents_[bin];
  ++pass_cents_[bin];
  // Octaves beyond ten either way fall into the end bins.
  const int32_t octave = std::clamp(d.octaves, -OCTAVE_BINS / 2, OCTAVE_BINS / 2);
  ++note_octaves_[static_cast<size_t>(octave + OCTAVE_BINS / 2)];
  ++note_points_;
  ++pass_points_;
}

// Every judged note that ends (within the pass) at or before time is finished.
void Scorer::Finish_until(int32_t time) {
  while (next_ < notes_.size() && std::min(notes_[next_].End(), to_) <= time) {
    Finish_note(next_);
    next_ = Next_judged(next_ + 1);
  }
}

void Scorer::Finish_note(size_t index) {
  Note_result& r = results_[index];
  const int32_t judged_length = std::min(notes_[index].End(), to_) - notes_[index].start;
  // Judged length 400 ms with 200 ms voiced is sung; 199 ms is not.
  r.sung = note_points_ > 0 && 2 * r.voiced_ms >= judged_length;
  if (r.sung) {
    r.deviation = Median(note_cents_, note_points_, -HALF_OCTAVE);
    r.octaves = Median(note_octaves_, note_points_, -(OCTAVE_BINS / 2));
    ++summary_.sung;
    summary_.octave_errors += r.octaves != 0 ? 1 : 0;
  }
  if (pass_points_ > 0) {
    summary_.median = Median(pass_cents_, pass_points_, -HALF_OCTAVE);
  }
  note_cents_.fill(0);
  note_octaves_.fill(0);
  note_points_ = 0;
}

size_t Label(const Note_result& result, std::span<char, 16> out) {
  int n = 0;
  if (result.deviation == 0) {
    n = std::snprintf(out.data(), out.size(), "0");
  } else {
    n = std::snprintf(out.data(), out.size(), "%+d", result.deviation);
  }
  // snprintf returns the length it would have written; the check keeps a failed first write from
  // moving the offset.
  if (result.Octave_error() && n > 0) {
    n += std::snprintf(out.data() + n, out.size() - static_cast<size_t>(n), "%s%+d",
                       intl_en::OCTAVE_ERROR_MARK, result.octaves);
  }
  // A truncated label reports at most the 15 characters actually held.
  return static_cast<size_t>(std::clamp(n, 0, static_cast<int>(out.size()) - 1));
}

std::string Summary_text(const Summary& summary) {
  char line[192];
  if (summary.voiced_ms <= 0) {
    std::snprintf(line, sizeof line, intl_en::PASS_SUMMARY_SILENT, summary.sung, summary.notes);
    return line;
  }
  char median[16];
  std::snprintf(median, sizeof median, summary.median == 0 ? "%d" : "%+d", summary.median);
  int n = std::snprintf(line, sizeof line, intl_en::PASS_SUMMARY, IN_TUNE_CENTS,
                        summary.In_tune_percent(), median, summary.sung, summary.notes);
  // The octave errors are appended only when the first part fit into the line.
  if (summary.octave_errors > 0 && n > 0 && static_cast<size_t>(n) < sizeof line) {
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), intl_en::PASS_OCTAVE_ERRORS,
                  summary.octave_errors);
  }
  return line;
}

}  // namespace sung_notes
