#include "audio/calibration_pkg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/intl_en.h"

namespace calibration_pkg {

namespace {

// C4, E4, G4, D4, F4, A4, C#4, F#4: a singer's middle range, leaps of at least
// a minor third between neighbours.
constexpr std::array<int32_t, SEQUENCE_NOTES> NOTES = {60, 64, 67, 62, 65, 69, 61, 66};

constexpr int32_t OCTAVE_CENTS = 1200;

// The distance of a sung pitch from a note on the pitch class, -600..599 cents.
int32_t Class_distance(int32_t cents, int32_t note) {
  int32_t d = (cents - note * 100) % OCTAVE_CENTS;
  if (d < -OCTAVE_CENTS / 2) {
    d += OCTAVE_CENTS;
  } else if (d >= OCTAVE_CENTS / 2) {
    d -= OCTAVE_CENTS;
  }
  return d;
}

bool Matches(const data_pkg::Sung_point& point, int32_t note) {
  return point.pitch > 0 && std::abs(Class_distance(point.pitch, note)) <= MATCH_CENTS;
}

// The delay of one note: its onset in the track minus its start, or nothing.
std::optional<int32_t> Note_delay(const Sent_note& note,
                                  std::span<const data_pkg::Sung_point> track) {
  const int32_t from = note.start + MIN_DELAY_MS;
  const int32_t to = note.start + MAX_DELAY_MS;
  int32_t run = 0;
  for (size_t i = 0; i < track.size() && track[i].time <= to; ++i) {
    if (track[i].time < from || !Matches(track[i], note.note)) {
      run = 0;
      continue;
    }
    if (++run == ONSET_POINTS) {
      return track[i + 1 - ONSET_POINTS].time - note.start;
    }
  }
  return std::nullopt;
}

// The delay in the middle of a non-empty list: for an even count the lower of
// the middle two.
int32_t Middle(std::vector<int32_t> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>((values.size() - 1) / 2),
                   values.end());
  return values[(values.size() - 1) / 2];
}

// Median of a non-empty list (the mean of the middle two for an even count),
// nearest whole ms.
int32_t Median(std::vector<int32_t> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double m = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
  return static_cast<int32_t>(std::lround(m));
}

int32_t Standard_deviation(const std::vector<int32_t>& values) {
  double mean = 0;
  for (int32_t v : values) {
    mean += v;
  }
  mean /= static_cast<double>(values.size());
  double sum = 0;
  for (int32_t v : values) {
    sum += (v - mean) * (v - mean);
  }
  return static_cast<int32_t>(std::lround(std::sqrt(sum / static_cast<double>(values.size()))));
}

std::string Format(const char* format, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

}  // namespace

std::array<Sent_note, SEQUENCE_NOTES> Sequence() {
  std::array<Sent_note, SEQUENCE_NOTES> sequence;
  for (int32_t i = 0; i < SEQUENCE_NOTES; ++i) {
    const int32_t start = LEAD_MS + i * (NOTE_MS + REST_MS);
    sequence[static_cast<size_t>(i)] = {start, start + NOTE_MS, NOTES[static_cast<size_t>(i)]};
  }
  return sequence;
}

int32_t Listen_ms() {
  return Sequence().back().end + MAX_DELAY_MS;
}

Result Measure(std::span<const Sent_note> sent, int32_t planned,
               std::span<const data_pkg::Sung_point> track) {
  Result result;
  result.sent = std::max(planned, static_cast<int32_t>(sent.size()));
  std::vector<int32_t> delays;
  for (const Sent_note& note : sent) {
    if (std::optional<int32_t> delay = Note_delay(note, track)) {
      delays.push_back(*delay);
    }
  }
  if (delays.empty()) {
    return result;
  }
  // The outliers are judged from the middle note's own delay (the lower one of
  // the middle two for an even count), not from a mean between two notes that
  // may both lie far from it: that note always stays, so the list the latency
  // and the spread are taken from is never empty.
  const int32_t centre = Middle(delays);
  std::erase_if(delays, [centre](int32_t d) { return std::abs(d - centre) > OUTLIER_MS; });
  result.heard = static_cast<int32_t>(delays.size());
  result.latency_ms = Median(delays);
  result.spread_ms = Standard_deviation(delays);
  if (result.heard * 4 < result.sent * 3) {
    result.verdict = Verdict::FEW_NOTES;
  } else if (result.spread_ms > MAX_SPREAD_MS) {
    result.verdict = Verdict::SPREAD;
  } else {
    result.verdict = Verdict::ACCEPTED;
  }
  return result;
}

std::string Describe(const Result& r) {
  switch (r.verdict) {
    case Verdict::ACCEPTED:
      return Format(intl_en::LATENCY_RESULT, r.latency_ms, r.spread_ms, r.heard, r.sent);
    case Verdict::NO_SOUND:
      return intl_en::LATENCY_NO_SOUND;
    case Verdict::FEW_NOTES:
      return Format(intl_en::LATENCY_FEW_NOTES, r.heard, r.sent);
    case Verdict::SPREAD:
      return Format(intl_en::LATENCY_SPREAD, r.spread_ms);
    case Verdict::MICROPHONE_LOST:
      return intl_en::LATENCY_MICROPHONE_LOST;
  }
  return intl_en::LATENCY_NO_SOUND;
}

int32_t Clamp_latency(int32_t ms) {
  return std::clamp(ms, MANUAL_MIN_MS, MANUAL_MAX_MS);
}

}  // namespace calibration_pkg
