/*
 * Turns a recording's sung points into a per-note verdict on a song's melody. Load prepares the
 * song and copies its melody as transposed notes with one empty result each; Add collects points
 * in recording ms. Write calls Place, which takes the given offset or searches for one with
 * song_align and then shifts every point onto song time; it then runs the scorer over [start_,
 * end_] and prints the CSV. Plot reads the same placed state, so it belongs after Write.
 */
#include "song_report.h"

#include <algorithm>
#include <climits>

#include "song_plot.h"

namespace song_report {

namespace {

// Indexed by Offset_source.
constexpr const char* SOURCE_NAMES[] = {"given", "found", "no alignment found"};

}  // namespace

bool Report::Load(const Request& request, std::string* error) {
  std::string reason;
  // The first candidate stands in for the user's choice, as in vokar-song.
  auto first_candidate = [this](const midifile_pkg::Song&) { return song_.candidates.front(); };
  const midi_pkg::Prepare_result result =
      midi_pkg::Prepare_song(request.song, first_candidate, song_, &reason,
                             midi_pkg::Song_rules{.lenient = request.lenient});
  if (result != midi_pkg::Prepare_result::READY) {
    *error = midi_pkg::Refusal_text(result, request.song);
    if (!reason.empty()) {
      *error += " (" + reason + ")";
    }
    return false;
  }
  const auto measures = static_cast<int32_t>(song_.measures.size());
  // start_measure is at least 1 from option parsing, so only the upper bound is checked here;
  // measure 3 reads measures[2].
  if (request.start_measure > measures) {
    *error = "the song has " + std::to_string(measures) + " measures: there is no measure " +
             std::to_string(request.start_measure);
    return false;
  }
  measure_start_ = song_.measures[static_cast<size_t>(request.start_measure - 1)].start;
  given_offset_ = request.offset_ms;
  notes_.reserve(song_.melody_notes.size());
  for (const midi_pkg::Melody_note& n : song_.melody_notes) {
    // The last note may still be open when no end of track closed it.
    const int32_t end = n.end == midi_pkg::OPEN_END ? std::max(song_.song_length, n.start) : n.end;
    notes_.push_back({n.start, end - n.start, n.note + request.transpose});
  }
  results_.resize(notes_.size());
  return true;
}

void Report::Add(const data_pkg::Sung_point& point) {
  points_.push_back({point.time, point.pitch});
}

void Report::Place(int64_t recording_ms) {
  // A given offset is used as it is, without any search; a failed search still yields offset 0 and
  // is labelled NOT_FOUND.
  if (given_offset_) {
    offset_ms_ = *given_offset_;
    source_ = Offset_source::GIVEN;
  } else {
    const song_align::Alignment found =
        song_align::Find(notes_, points_, measure_start_, recording_ms);
    offset_ms_ = found.offset_ms;
    source_ = found.found ? Offset_source::FOUND : Offset_source::NOT_FOUND;
  }
  start_ = measure_start_ + offset_ms_;
  // The sum is taken in 64 bits and capped: a start of 2'000'000'000 ms with a one-hour recording
  // ends at INT32_MAX.
  end_ = static_cast<int32_t>(std::min<int64_t>(start_ + recording_ms, INT32_MAX));
  // Points are shifted in place, so from here on points_ holds song ms.
  for (sung_notes::Point& p : points_) {
    p.time += start_;
  }
}

void Report::Write(std::FILE* out, int64_t recording_ms) {
  Place(recording_ms);
  sung_notes::Scorer scorer;
  scorer.Start(notes_, results_, start_, end_);
  for (const sung_notes::Point& p : points_) {
    scorer.Add_point(p);
  }
  scorer.Finish();
  std::fputs("start_ms,length_ms,note,deviation_cents,sung\n", out);
  for (size_t i = 0; i < notes_.size(); ++i) {
    const sung_notes::Note_result& r = results_[i];
    // Notes the scorer did not judge, such as short ones or those outside the recording, get no
    // row.
    if (!r.judged) {
      continue;
    }
    // A plain number, so that the column reads as one: an octave error shows
    // as its deviation on the pitch class and is counted in the summary line.
    char deviation[16] = "";
    if (r.sung) {
      std::snprintf(deviation, sizeof deviation, "%d", r.deviation);
    }
    std::fprintf(out, "%d,%d,%d,%s,%d\n", notes_[i].start, notes_[i].length, notes_[i].note,
                 deviation, r.sung ? 1 : 0);
  }
  // SOURCE_NAMES follows the enum's order: GIVEN, FOUND, NOT_FOUND.
  std::fprintf(out, "# %s; offset %d ms (%s)\n",
               sung_notes::Summary_text(scorer.Get_summary()).c_str(), offset_ms_,
               SOURCE_NAMES[static_cast<size_t>(source_)]);
}

bool Report::Plot(const std::string& path, std::string* error) const {
  song_plot::Input input;
  input.notes = notes_;
  input.results = results_;
  input.points = points_;
  input.measures = song_.measures;
  // start_ and end_ are set only by Place, so before Write they are both 0.
  input.from = start_;
  input.to = end_;
  return song_plot::Write(path, input, error);
}

}  // namespace song_report
