// The song model's steps: times in milliseconds, polyphony, melody notes, lyrics
// and bars. Pure functions of the song; they depend on nothing but the reader.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <optional>

#include "midi/midi_pkg.h"
#include "midi/midi_pkg_lenient.h"

namespace midi_pkg {

using midifile_pkg::Invalid_midi;
using namespace midifile_pkg;  // event kinds

namespace {

int32_t Checked_mul(int64_t a, int64_t b, const char* place) {
  int64_t r = a * b;  // operands are 32-bit: the 64-bit product is exact
  if (r > INT32_MAX || r < INT32_MIN) {
    throw Invalid_midi(place);
  }
  return static_cast<int32_t>(r);
}

int32_t Checked_add(int32_t a, int32_t b, const char* place) {
  int32_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    throw Invalid_midi(place);
  }
  return r;
}

// a * b div division in 32-bit arithmetic, each step checked.
int32_t Scaled(int32_t ms_per_quarter, int32_t ticks, int32_t division, const char* place) {
  if (division == 0) {
    throw Invalid_midi(place);
  }
  return Checked_mul(ms_per_quarter, ticks, place) / division;
}

// The tempo entry in force at a tick: the last entry, in list order, whose
// tick <= that tick. The reader's replacing rule can leave an entry after one
// with a later tick (a later track's tempo at an earlier tick overwrites the
// last entry), so list order is not always tick order, and the events of a
// track are asked for in their own order. The entries are indexed by tick once,
// with the latest list position among all entries up to each tick, so every
// answer is a binary search whatever the order.
class Tempo_in_force {
 public:
  explicit Tempo_in_force(const std::vector<Event>& list) : list_(list) {
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&list](size_t a, size_t b) { return list[a].tick < list[b].tick; });
    ticks_.reserve(order.size());
    latest_.reserve(order.size());
    for (size_t i : order) {
      ticks_.push_back(list[i].tick);
      latest_.push_back(latest_.empty() ? i : std::max(latest_.back(), i));
    }
  }

  // The entry, or nullptr when none applies.
  const Event* At(int32_t tick) const {
    const auto qualifying = std::upper_bound(ticks_.begin(), ticks_.end(), tick) - ticks_.begin();
    return qualifying == 0 ? nullptr : &list_[latest_[static_cast<size_t>(qualifying) - 1]];
  }

 private:
  const std::vector<Event>& list_;
  std::vector<int32_t> ticks_;  // the entries' ticks, ascending
  std::vector<size_t> latest_;  // latest list position among the first k + 1 of them
};

// A track with no name of its own is named by its text event when it has
// exactly one.
void Name_by_its_only_text(const Song& song, Track& track) {
  if (track.name || track.instrument_name) {
    return;
  }
  const Event* only = nullptr;
  for (const Event& ev : track.events) {
    if (ev.kind == META_TEXT) {
      if (only) {
        return;
      }
      only = &ev;
    }
  }
  if (only) {
    track.name = song.Text(*only);
  }
}

// A note's length in ms from its ticks, by the tempo in force at its end (the
// division's) or the SMPTE frame rate; nullopt when unknown or too long.
std::optional<int32_t> Note_ms(const Song& song, const Tempo_in_force& tempo_at, int32_t from,
                               int32_t to) {
  const int64_t ticks = std::abs(static_cast<int64_t>(from) - to);
  if (song.division == 0) {
    if (song.smpte_ticks_per_second <= 0 || ticks > INT32_MAX / 1000) {
      return std::nullopt;
    }
    return static_cast<int32_t>(ticks * 1000 / song.smpte_ticks_per_second);
  }
  const Event* entry = tempo_at.At(to);
  const int64_t product = ticks * ((entry ? entry->tempo : DEFAULT_TEMPO) / 1000);
  if (product > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<int32_t>(product) / song.division;
}

// The lenient polyphony: each note-off ends the note of its channel and number,
// a note struck again ends the earlier one first; the polyphony is the most
// notes sounding together when one longer than NOTE_THRESHOLD_MS ends.
void Analyse_tracks_lenient(Song& song) {
  const Tempo_in_force tempo_at(song.tempo_list);
  for (Track& track : song.tracks) {
    track.polyphony = 0;
    std::array<int32_t, 16 * 128> started;  // tick of the sounding note of each key
    started.fill(NONE);
    int32_t sounding = 0;
    for (const Event& ev : track.events) {
      if ((ev.kind == NOTE_ON || ev.kind == NOTE_OFF) && ev.channel != lenient::DRUM_CHANNEL) {
        int32_t& start =
            started[static_cast<size_t>((ev.channel & 0x0F) * 128 + (ev.data1 & 0x7F))];
        if (start != NONE) {
          const std::optional<int32_t> ms = Note_ms(song, tempo_at, start, ev.tick);
          if (ms && *ms > NOTE_THRESHOLD_MS) {
            track.polyphony = std::max(track.polyphony, sounding);
          }
          --sounding;
          start = NONE;
        }
        if (ev.kind == NOTE_ON) {
          start = ev.tick;
          ++sounding;
        }
      }
    }
    Name_by_its_only_text(song, track);
  }
}

}  // namespace

// ---- The steps -------------------------------------------------------------------------

void Analyse_tracks(Song& song, const Song_rules& rules) {
  if (rules.lenient) {
    Analyse_tracks_lenient(song);
    return;
  }
  for (Track& track : song.tracks) {
    track.polyphony = 0;
    int32_t depth = 0;
    std::array<int32_t, MAX_NESTED_NOTES + 1> stack{};  // stack[1..depth]
    Tempo_in_force tempo_at(song.tempo_list);
    for (const Event& ev : track.events) {
      if (ev.kind == NOTE_ON && ev.channel != 9) {
        if (depth == MAX_NESTED_NOTES) {
          throw Invalid_midi("midi_pkg.Analyse_tracks: more than 128 nested notes");
        }
        stack[++depth] = ev.tick;
      } else if (ev.kind == NOTE_OFF && ev.channel != 9) {
        // A note-off with nothing sounding is a stray one: real files have them.
        if (depth == 0) {
          continue;
        }
        const Event* entry = tempo_at.At(ev.tick);
        int32_t tempo = entry ? entry->tempo : DEFAULT_TEMPO;
        int64_t ticks = std::abs(static_cast<int64_t>(stack[depth]) - ev.tick);
        int64_t product = ticks * (tempo / 1000);
        // Without a division (SMPTE timing) or when the length does not fit, the
        // note does not count.
        if (song.division != 0 && product <= INT32_MAX) {
          int32_t duration = static_cast<int32_t>(product) / song.division;
          if (duration > NOTE_THRESHOLD_MS && depth > track.polyphony) {
            track.polyphony = depth;
          }
        }
        --depth;
      }
    }
    Name_by_its_only_text(song, track);
  }
}

void Ticks_to_ms(const Song& song, std::vector<Event>& events, int32_t& song_length) {
  Tempo_in_force tempo_at(song.tempo_list);
  for (Event& ev : events) {
    if (const Event* entry = tempo_at.At(ev.tick)) {
      const Event& e = *entry;
      ev.ms = Checked_add(
          e.ms,
          Scaled(e.tempo / 1000, ev.tick - e.tick, song.division, "midi_pkg.Ticks_to_ms: overflow"),
          "midi_pkg.Ticks_to_ms: overflow");
    } else {
      ev.ms =
          Scaled(DEFAULT_TEMPO / 1000, ev.tick, song.division, "midi_pkg.Ticks_to_ms: overflow");
    }
    song_length = std::max(song_length, ev.ms);
  }
}

int32_t Compute_times(Song& song, const Song_rules& rules) {
  if (rules.lenient && song.division == 0) {
    return lenient::Compute_smpte_times(song);
  }
  int32_t song_length = 0;
  int32_t previous_tick = 0;
  int32_t previous_ms = 0;
  int32_t previous_tempo = DEFAULT_TEMPO;
  for (Event& entry : song.tempo_list) {
    entry.ms = Checked_add(previous_ms,
                           Scaled(previous_tempo / 1000, entry.tick - previous_tick, song.division,
                                  "midi_pkg.Compute_times: overflow"),
                           "midi_pkg.Compute_times: overflow");
    previous_tick = entry.tick;
    previous_ms = entry.ms;
    previous_tempo = entry.tempo;
  }
  for (Track& track : song.tracks) {
    Ticks_to_ms(song, track.events, song_length);
  }
  Ticks_to_ms(song, song.signature_list, song_length);
  return song_length;
}

std::vector<Melody_note> Build_melody(const Track& track, const Song_rules& rules) {
  if (rules.lenient) {
    return lenient::Top_line(track);
  }
  std::vector<Melody_note> notes;
  // The most recent note of each number, so a note-off finds its note at once.
  std::array<int32_t, 128> last_of_number;
  last_of_number.fill(NONE);
  for (const Event& ev : track.events) {
    if (ev.kind == NOTE_ON) {
      if (!notes.empty() && notes.back().end > ev.ms) {
        notes.back().end = ev.ms;  // the melody has one voice: a new note cuts the last
      }
      last_of_number[ev.data1 & 0x7F] = static_cast<int32_t>(notes.size());
      notes.push_back(Melody_note{ev.ms, OPEN_END, static_cast<int16_t>(ev.data1)});
    } else if (ev.kind == NOTE_OFF) {
      int32_t i = last_of_number[ev.data1 & 0x7F];
      if (i != NONE) {
        Melody_note& note = notes[static_cast<size_t>(i)];
        note.end = ev.ms;
        if (static_cast<size_t>(i) + 1 < notes.size() && notes[i + 1].start < note.end) {
          note.end = notes[i + 1].start;
        }
      }
    } else if (ev.kind == META_END_OF_TRACK) {
      if (!notes.empty() && notes.back().end > ev.ms) {
        notes.back().end = ev.ms;
      }
    }
  }
  for (size_t i = 0; i + 1 < notes.size(); ++i) {
    if (notes[i].end == OPEN_END) {
      notes[i].end = notes[i + 1].start;
    }
  }
  return notes;
}

void Clean_lyric(std::string& text, const Song_rules& rules) {
  for (size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    if (c == '/' || c == '\\' || (c >= '0' && c <= '9')) {
      c = ' ';
    } else if (c == '@') {
      c = ' ';
      if (i + 1 < text.size()) {
        // The next character goes: by the lenient rules the whole of it
        // (texts are UTF-8 there), by the strict ones its byte.
        text.replace(i + 1, rules.lenient ? lenient::Character_length(text, i + 1) : 1, " ");
        ++i;
      }
    }
  }
}

namespace {

// The strict choice: the first track of polyphony 0, else of polyphony 1,
// with more than LYRICS_MIN_TEXTS texts and lyrics.
int32_t Strict_lyrics_track(const Song& song) {
  auto texts = [](const Track& track) {
    return std::count_if(track.events.begin(), track.events.end(), [](const Event& ev) {
      return ev.kind == META_TEXT || ev.kind == META_LYRICS;
    });
  };
  int32_t chosen = NONE;
  for (int32_t polyphony : {0, 1}) {
    for (size_t i = 0; i < song.tracks.size() && chosen == NONE; ++i) {
      if (song.tracks[i].polyphony == polyphony && texts(song.tracks[i]) > LYRICS_MIN_TEXTS) {
        chosen = static_cast<int32_t>(i);
      }
    }
  }
  return chosen;
}

}  // namespace

int32_t Find_lyrics_track(Song& song, const Song_rules& rules) {
  int32_t chosen = rules.lenient ? lenient::Lyrics_track(song) : NONE;
  if (chosen == NONE) {
    chosen = Strict_lyrics_track(song);
  }
  if (chosen != NONE) {
    for (Event& ev : song.tracks[static_cast<size_t>(chosen)].events) {
      std::string* text = song.Text_to_edit(ev);
      if (text && (ev.kind == META_TEXT || ev.kind == META_LYRICS)) {
        Clean_lyric(*text, rules);
      }
    }
  }
  return chosen;
}

namespace {

// The entry of a song-wide list in force at each bar start, for bar starts that
// only grow: the last entry, in list order, whose ms <= s, or nullptr. A change
// written on a bar line starts that bar (read as ms < s, it took effect a bar
// late and every later line stood off by the difference of the two lengths);
// one written inside a bar starts the next. Where none qualifies, a first
// entry that comes no later than the song's first note counts too: it is the
// song's opening value, only written a little after tick 0. (One common
// converter writes the tempo and signature at tick 1; read strictly, bar 1
// then took the default tempo and every later bar line stood hundreds of ms
// off the music.)
//
// List order is not always time order (see Tempo_in_force), so the entries are
// put in time order once and a cursor walks them as the bars advance: an entry
// qualifies for good once its ms is at or below a bar start, and the answer is
// the latest list position among those that qualify. The whole walk costs one
// sort and one pass, however many bars and entries there are.
class In_force_walk {
 public:
  In_force_walk(const std::vector<Event>& list, int32_t first_note) : list_(list) {
    by_ms_.resize(list.size());
    std::iota(by_ms_.begin(), by_ms_.end(), size_t{0});
    std::stable_sort(by_ms_.begin(), by_ms_.end(),
                     [&list](size_t a, size_t b) { return list[a].ms < list[b].ms; });
    if (!list.empty() && list.front().ms <= first_note) {
      opening_ = &list.front();
    }
  }

  // s must not be less than at the previous call.
  const Event* At(int32_t s) {
    while (next_ < by_ms_.size() && list_[by_ms_[next_]].ms <= s) {
      latest_ = latest_ == NONE_YET ? by_ms_[next_] : std::max(latest_, by_ms_[next_]);
      ++next_;
    }
    return latest_ == NONE_YET ? opening_ : &list_[latest_];
  }

 private:
  static constexpr size_t NONE_YET = SIZE_MAX;
  const std::vector<Event>& list_;
  std::vector<size_t> by_ms_;  // list positions in ms order
  size_t next_ = 0;            // first of by_ms_ not yet at or below a bar start
  size_t latest_ = NONE_YET;   // latest list position that qualifies
  const Event* opening_ = nullptr;
};

// The time of the song's first NOTE_ON in any track, or 0 without one.
int32_t First_note_time(const Song& song) {
  int32_t first = INT32_MAX;
  for (const Track& track : song.tracks) {
    for (const Event& ev : track.events) {
      if (ev.kind == NOTE_ON) {
        first = std::min(first, ev.ms);
        break;
      }
    }
  }
  return first == INT32_MAX ? 0 : first;
}

// The length of the bar starting at s, from the tempo and signature in force.
int32_t Bar_length(In_force_walk& tempo_at, In_force_walk& signature_at, int32_t s) {
  const char* place = "midi_pkg.Build_measures: bar length";
  const Event* tempo_entry = tempo_at.At(s);
  const Event* signature = signature_at.At(s);
  int32_t tempo = tempo_entry ? tempo_entry->tempo : DEFAULT_TEMPO;
  int32_t numerator = signature ? signature->numerator : 4;
  int32_t exponent = signature ? signature->denominator_exponent : 2;
  if (exponent > 30) {
    throw Invalid_midi(place);
  }
  int32_t denominator = 1 << exponent;
  int32_t length = Checked_mul(Checked_mul(tempo, 4, place), numerator, place) / denominator / 1000;
  // A bar of no length would never reach the end of the song.
  if (length <= 0) {
    throw Invalid_midi("midi_pkg.Build_measures: bar of no length");
  }
  return length;
}

}  // namespace

std::vector<Measure> Build_measures(const Song& song, const std::vector<Melody_note>& notes,
                                    int32_t song_length) {
  const char* place = "midi_pkg.Build_measures: overflow";
  std::vector<Measure> bars;
  const int32_t first_note = First_note_time(song);
  In_force_walk tempo_at(song.tempo_list, first_note);
  In_force_walk signature_at(song.signature_list, first_note);
  int32_t length = Bar_length(tempo_at, signature_at, 0);
  bars.push_back(Measure{0, length, 1});
  while (bars.back().end < song_length) {
    if (static_cast<int32_t>(bars.size()) == MAX_MEASURES) {
      throw Invalid_midi("midi_pkg.Build_measures: too many bars");
    }
    int32_t s = bars.back().end;
    bars.push_back(Measure{s, Checked_add(s, Bar_length(tempo_at, signature_at, s), place),
                           static_cast<int16_t>(bars.size() + 1)});
  }
  if (notes.empty()) {
    return bars;
  }

  // Bar 1 starts with the first note when that note falls inside a bar.
  int32_t n = notes.front().start;
  auto first = std::find_if(bars.begin(), bars.end(), [n](const Measure& m) { return m.end >= n; });
  if (first != bars.end()) {
    int32_t d = n - first->start;
    if (d > 0) {
      for (Measure& m : bars) {
        m.start = Checked_add(m.start, d, place);
        m.end = Checked_add(m.end, d, place);
      }
      // A bar pushed wholly past the end of the song would end before it
      // starts once cut at the end: it is dropped.
      while (bars.size() > 1 && bars.back().start >= song_length) {
        bars.pop_back();
      }
      if (bars.back().end > song_length) {
        bars.back().end = song_length;
      }
    }
  }

  // Bar lines move onto a note boundary within the snapping distance.
  auto near = [](int32_t a, int32_t b) {
    return std::abs(static_cast<int64_t>(a) - b) <= SNAP_DISTANCE_MS;
  };
  size_t p = 0;
  for (Measure& bar : bars) {
    while (p < notes.size() && notes[p].end < bar.start) {
      ++p;
    }
    if (p == notes.size()) {
      break;
    }
    const Melody_note& note = notes[p];
    int32_t snapped = bar.start;
    if (near(note.start, bar.start)) {
      snapped = note.start;
    } else if (near(note.end, bar.start)) {
      snapped = note.end;
    } else if (p > 0 && near(notes[p - 1].end, bar.start)) {
      snapped = notes[p - 1].end;
    }
    // Ends stay; a bar shorter than the snapping distance keeps its start
    // rather than start after its own end.
    if (snapped < bar.end) {
      bar.start = snapped;
    }
  }
  return bars;
}

}  // namespace midi_pkg
