// Song half of midi_pkg: loading, millisecond times, melody analysis, lyrics and
// bars.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "audio/data_pkg.h"
#include "midi/midi_pkg.h"
#include "midi/midi_pkg_state.h"
#include "shell/common_types.h"
#include "shell/intl_en.h"
#include "shell/utils_pkg.h"
#include "support/conversions.h"
#include "support/log.h"

namespace midi_pkg {

using midifile_pkg::Invalid_midi;
using namespace midifile_pkg;  // event kinds

namespace {

constexpr const char* UNUSABLE_TEXT = "This midi file can not be used in this application.";
constexpr const char* INVALID_TEXT = "This file is not a valid MIDI file ";
constexpr const char* NOT_FOUND_TEXT = "File not found ";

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

// Index of the last entry of a tick-ordered list whose tick <= tick, moving on
// from a previous answer for a later or equal tick.
size_t Advance_to_tick(const std::vector<Event>& list, size_t from, int32_t tick) {
  while (from < list.size() && list[from].tick <= tick) {
    ++from;
  }
  return from;  // one past the entry in force; 0 when none applies
}

}  // namespace

// ---- The steps -------------------------------------------------------------------------

void Analyse_tracks(Song& song) {
  for (Track& track : song.tracks) {
    track.polyphony = 0;
    int32_t depth = 0;
    std::array<int32_t, MAX_NESTED_NOTES + 1> stack{};  // stack[1..depth]
    const Event* first_text = nullptr;
    bool several_texts = false;
    size_t tempo_next = 0;  // note-offs come in tick order within a track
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
        tempo_next = Advance_to_tick(song.tempo_list, tempo_next, ev.tick);
        int32_t tempo = tempo_next == 0 ? DEFAULT_TEMPO : song.tempo_list[tempo_next - 1].tempo;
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
      } else if (ev.kind == META_TEXT) {
        several_texts = first_text != nullptr;
        if (!first_text) {
          first_text = &ev;
        }
      }
    }
    if (first_text && !several_texts && !track.name && !track.instrument_name) {
      track.name = song.Text(*first_text);
    }
  }
}

void Ticks_to_ms(const Song& song, std::vector<Event>& events, int32_t& song_length) {
  const auto& tempos = song.tempo_list;
  size_t next = 0;
  int32_t previous_tick = INT32_MIN;
  for (Event& ev : events) {
    if (ev.tick < previous_tick) {
      next = 0;  // not in tick order: look again from the start
    }
    previous_tick = ev.tick;
    next = Advance_to_tick(tempos, next, ev.tick);
    if (next > 0) {
      const Event& e = tempos[next - 1];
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

int32_t Compute_times(Song& song) {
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

std::vector<Melody_note> Build_melody(const Track& track) {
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

void Clean_lyric(std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    if (c == '/' || c == '\\' || (c >= '0' && c <= '9')) {
      c = ' ';
    } else if (c == '@') {
      c = ' ';
      if (i + 1 < text.size()) {
        text[++i] = ' ';
      }
    }
  }
}

int32_t Find_lyrics_track(Song& song) {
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
  if (chosen != NONE) {
    for (Event& ev : song.tracks[static_cast<size_t>(chosen)].events) {
      if (ev.kind == META_TEXT || ev.kind == META_LYRICS) {
        Clean_lyric(song.Text(ev));
      }
    }
  }
  return chosen;
}

namespace {

// The value of the last entry whose ms < s or whose ms = 0, or nullptr.
const Event* In_force(const std::vector<Event>& list, int32_t s) {
  const Event* found = nullptr;
  for (const Event& entry : list) {
    if (entry.ms < s || entry.ms == 0) {
      found = &entry;
    }
  }
  return found;
}

int32_t Bar_length(const Song& song, int32_t s) {
  const char* place = "midi_pkg.Build_measures: bar length";
  const Event* tempo_entry = In_force(song.tempo_list, s);
  const Event* signature = In_force(song.signature_list, s);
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
  int32_t length = Bar_length(song, 0);
  bars.push_back(Measure{0, length, 1});
  while (bars.back().end < song_length) {
    if (static_cast<int32_t>(bars.size()) == MAX_MEASURES) {
      throw Invalid_midi("midi_pkg.Build_measures: too many bars");
    }
    int32_t s = bars.back().end;
    bars.push_back(Measure{s, Checked_add(s, Bar_length(song, s), place),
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
    if (near(note.start, bar.start)) {
      bar.start = note.start;
    } else if (near(note.end, bar.start)) {
      bar.start = note.end;
    } else if (p > 0 && near(notes[p - 1].end, bar.start)) {
      bar.start = notes[p - 1].end;
    }
  }
  return bars;
}

Prepare_result Prepare_song(const std::string& path,
                            const std::function<int32_t(const Song&)>& select_track,
                            Prepared_song& out, std::string* description) {
  out = Prepared_song{};
  try {
    out.song = midifile_pkg::Read_midi_file(path);
    Song& song = *out.song;
    if (song.track_count == 0) {
      throw Invalid_midi("midi_pkg.Load_song: no track");
    }
    Analyse_tracks(song);
    for (const Track& track : song.tracks) {
      if (track.polyphony == 1) {
        out.candidates.push_back(track.number);
      }
    }
    if (out.candidates.empty()) {
      if (description) {
        *description = "No track plays one note at a time; polyphony by track:";
        for (const Track& track : song.tracks) {
          *description += conversions::Image(track.polyphony);
        }
        if (song.division == 0) {
          *description += " (SMPTE timing: note lengths are unknown)";
        }
      }
      out.song.reset();
      return Prepare_result::UNUSABLE;
    }
    out.melody_track = out.candidates.front();
    out.song_length = Compute_times(song);
    if (out.candidates.size() >= 2) {
      int32_t chosen = select_track ? select_track(song) : -1;
      auto valid = std::find(out.candidates.begin(), out.candidates.end(), chosen);
      if (valid == out.candidates.end()) {
        out.song.reset();
        return Prepare_result::CANCELLED;
      }
      out.melody_track = chosen;
    }
    out.melody_notes = Build_melody(song.tracks[static_cast<size_t>(out.melody_track - 1)]);
    out.lyrics_track = Find_lyrics_track(song);
    out.measures = Build_measures(song, out.melody_notes, out.song_length);
    return Prepare_result::READY;
  } catch (const midifile_pkg::Invalid_midi& error) {
    if (description) {
      *description = named_error::Describe(error);
    }
    out = Prepared_song{};
    return Prepare_result::INVALID;
  } catch (const midifile_pkg::Not_midi_file& error) {
    if (description) {
      *description = named_error::Describe(error);
    }
    out = Prepared_song{};
    return Prepare_result::INVALID;
  } catch (const std::exception& error) {
    if (description) {
      *description = named_error::Describe(error);
    }
    out = Prepared_song{};
    return Prepare_result::NOT_FOUND;
  }
}

std::string Refusal_text(Prepare_result result, const std::string& path) {
  switch (result) {
    case Prepare_result::UNUSABLE:
      return UNUSABLE_TEXT;
    case Prepare_result::INVALID:
      return INVALID_TEXT + path;
    case Prepare_result::NOT_FOUND:
      return NOT_FOUND_TEXT + path;
    default:
      return "";
  }
}

// ---- Module state ------------------------------------------------------------------------

void Set_song_dialogs(Song_dialogs dialogs) {
  detail::S().dialogs = std::move(dialogs);
}

bool Load_song() {
  detail::State& s = detail::S();
  if (common_types::Settings.No_midi_device) {
    utils_pkg::Message_box(intl_en::CAPTION_MIDI, intl_en::NO_MIDI_DEVICE);
    return false;
  }
  if (Get_player_state() != STOPPED) {
    Stop();
  }
  std::string path = s.dialogs.open_midi_file ? s.dialogs.open_midi_file() : std::string();
  if (path.empty()) {
    return false;
  }
  Prepared_song prepared;
  std::string description;
  const Prepare_result result = Prepare_song(path, s.dialogs.select_track, prepared, &description);
  switch (result) {
    case Prepare_result::READY:
      break;
    case Prepare_result::CANCELLED:
      return false;
    case Prepare_result::UNUSABLE:
      utils_pkg::Message_box(intl_en::CAPTION_ERROR, Refusal_text(result, path));
      return false;
    case Prepare_result::INVALID:
    case Prepare_result::NOT_FOUND: {
      {
        std::lock_guard lock(s.mutex);
        s.song_loaded = false;
      }
      utils_pkg::Message_box(intl_en::CAPTION_ERROR, Refusal_text(result, path));
      return false;
    }
  }

  bool replacing = false;
  {
    std::lock_guard lock(s.mutex);
    replacing = s.current_song != nullptr;
    s.current_song = std::move(prepared.song);
    s.melody_track = prepared.melody_track;
    s.lyrics_track = prepared.lyrics_track;
    s.melody_notes = std::move(prepared.melody_notes);
    s.measures = std::move(prepared.measures);
    s.song_length = prepared.song_length;
    detail::Rewind_locked(s);
    s.song_loaded = true;
    size_t cut = path.find_last_of("/\\");
    s.song_file_name = cut == std::string::npos ? path : path.substr(cut + 1);
  }
  if (replacing) {
    // The old song's bars leave the history, and the device starts afresh.
    data_pkg::Clear_measures();
    Close_midi_device();
    Open_midi_device();
  }
  return true;
}

const Song* Current_song() {
  return detail::S().current_song.get();
}
bool Song_loaded() {
  detail::State& s = detail::S();
  std::lock_guard lock(s.mutex);
  return s.song_loaded;
}
int32_t Melody_track() {
  return detail::S().melody_track;
}
int32_t Lyrics_track() {
  return detail::S().lyrics_track;
}
const std::vector<Melody_note>& Melody_notes() {
  return detail::S().melody_notes;
}
const std::vector<Measure>& Measures() {
  return detail::S().measures;
}
int32_t Song_length() {
  return detail::S().song_length;
}
int32_t Melody_cursor() {
  detail::State& s = detail::S();
  std::lock_guard lock(s.mutex);
  return s.melody_cursor;
}
int32_t Measure_cursor() {
  detail::State& s = detail::S();
  std::lock_guard lock(s.mutex);
  return s.measure_cursor;
}

Notes_in Melody_notes_in(int32_t t1, int32_t t2) {
  detail::State& s = detail::S();
  Notes_in result;
  {
    std::lock_guard lock(s.mutex);
    result.offset = s.origin;
  }
  const auto& notes = s.melody_notes;
  int64_t from = static_cast<int64_t>(t1) - result.offset;
  int64_t to = static_cast<int64_t>(t2) - result.offset;
  auto first = std::find_if(notes.begin(), notes.end(),
                            [from](const Melody_note& n) { return n.end >= from; });
  if (first == notes.end()) {
    return result;
  }
  result.first = static_cast<int32_t>(first - notes.begin());
  result.last = result.first;
  while (static_cast<size_t>(result.last) + 1 < notes.size() && notes[result.last + 1].start < to) {
    ++result.last;
  }
  return result;
}

Text_event Next_text_event() {
  detail::State& s = detail::S();
  std::lock_guard lock(s.mutex);
  if (s.lyrics_track == NONE || !s.current_song) {
    return {};
  }
  const auto& events = s.current_song->tracks[static_cast<size_t>(s.lyrics_track)].events;
  while (s.lyrics_cursor < events.size()) {
    const Event& ev = events[s.lyrics_cursor++];
    if (ev.kind == META_TEXT || ev.kind == META_LYRICS) {
      return Text_event{ev.ms, s.current_song->Text(ev)};
    }
  }
  return {};
}

std::string Song_file_name() {
  detail::State& s = detail::S();
  std::lock_guard lock(s.mutex);
  return s.song_file_name;
}

}  // namespace midi_pkg
