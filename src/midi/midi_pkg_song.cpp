// Song half of midi_pkg: Load_song and the current song that the player, the
// score and the lyrics panel read.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "core/common_types.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "history/data_pkg.h"
#include "midi/midi_pkg.h"
#include "midi/midi_pkg_lenient.h"
#include "midi/midi_pkg_state.h"
#include "support/conversions.h"
#include "support/log.h"

namespace midi_pkg {

using midifile_pkg::Invalid_midi;
using namespace midifile_pkg;  // event kinds

namespace {

// Refusal messages; Refusal_text appends either the file path or the description's line to them,
// depending on the result.
constexpr const char* UNUSABLE_TEXT = "This midi file can not be used in this application.";
constexpr const char* INVALID_TEXT = "This file is not a valid MIDI file ";
constexpr const char* NOT_FOUND_TEXT = "File not found ";
constexpr const char* FAILED_TEXT = "The file could not be loaded ";

}  // namespace

namespace {

// The melody candidates: the tracks of polyphony 1 in track order, or with
// lenient rules every track with melodic notes, likeliest first.
std::vector<int32_t> Candidates(const Song& song, const Song_rules& rules) {
  if (rules.lenient) {
    return Rank_candidates(song);
  }
  std::vector<int32_t> candidates;
  for (const Track& track : song.tracks) {
    // Strict rules accept only tracks that play one note at a time. The list keeps file order, so
    // the first such track becomes the default melody.
    if (track.polyphony == 1) {
      candidates.push_back(track.number);
    }
  }
  return candidates;
}

}  // namespace

// On every return other than READY, out.song is null. The catch paths reset all of out, not just
// the song. The description is written only when the caller passes one.
Prepare_result Prepare_song(const std::string& path,
                            const std::function<int32_t(const Song&)>& select_track,
                            Prepared_song& out, std::string* description, const Song_rules& rules) {
  out = Prepared_song{};
  try {
    out.song = midifile_pkg::Read_midi_file(
        path, rules.lenient ? midifile_pkg::Reading::LENIENT : midifile_pkg::Reading::STRICT);
    Song& song = *out.song;
    // Throwing here, rather than returning, sends an empty header to the Invalid_midi handler, so
    // the result is INVALID.
    if (song.track_count == 0) {
      throw Invalid_midi("midi_pkg.Load_song: no track");
    }
    if (rules.lenient) {
      lenient::Decode_texts(song);  // before cleaning, and before a text names a track
    }
    Analyse_tracks(song, rules);
    out.candidates = Candidates(song, rules);
    // Under lenient rules, no candidate means no melodic track at all. Under strict rules, the
    // polyphony report below explains the refusal instead.
    if (out.candidates.empty() && rules.lenient) {
      if (description) {
        *description = "No track plays a note outside the drum channel (channel 10)";
      }
      out.song.reset();
      return Prepare_result::UNUSABLE;
    }
    if (out.candidates.empty()) {
      if (description) {
        *description = "No track plays one note at a time; polyphony by track:";
        // One polyphony figure per track, in file order, so the user can see why every track was
        // refused.
        for (const Track& track : song.tracks) {
          *description += conversions::Image(track.polyphony);
        }
        // A division of zero is how the song marks SMPTE timing, where ticks carry no beat length.
        if (song.division == 0) {
          *description += " (SMPTE timing: note lengths are unknown)";
        }
      }
      out.song.reset();
      return Prepare_result::UNUSABLE;
    }
    // With a single candidate no dialog is shown and this track is kept.
    out.melody_track = out.candidates.front();
    out.song_length = Compute_times(song, rules);
    if (out.candidates.size() >= 2) {
      // A missing select_track gives -1, which matches no candidate. So does any answer outside
      // the list. Both end as CANCELLED with no song.
      int32_t chosen = select_track ? select_track(song) : -1;
      auto valid = std::find(out.candidates.begin(), out.candidates.end(), chosen);
      if (valid == out.candidates.end()) {
        out.song.reset();
        return Prepare_result::CANCELLED;
      }
      out.melody_track = chosen;
    }
    // Track numbers start at 1: melody track 3 is tracks[2].
    out.melody_notes = Build_melody(song.tracks[static_cast<size_t>(out.melody_track - 1)], rules);
    out.lyrics_track = Find_lyrics_track(song, rules);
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
  } catch (const midifile_pkg::File_not_found& error) {
    if (description) {
      *description = named_error::Describe(error);
    }
    out = Prepared_song{};
    return Prepare_result::NOT_FOUND;
  } catch (const std::exception& error) {
    // Not the file's fault (the melody-track dialog could not be built, memory
    // ran out): said as it is, never as a missing file.
    if (description) {
      *description = named_error::Describe(error);
    }
    out = Prepared_song{};
    return Prepare_result::FAILED;
  }
}

std::string Refusal_text(Prepare_result result, const std::string& path,
                         const std::string& description) {
  // The line break comes only with a non-empty description, so an empty one adds nothing.
  const std::string reason = description.empty() ? "" : intl_en::LINE_BREAK + description;
  switch (result) {
    case Prepare_result::UNUSABLE:
      return UNUSABLE_TEXT + reason;
    case Prepare_result::INVALID:
      // INVALID and NOT_FOUND show just the path. Any description is dropped.
      return INVALID_TEXT + path;
    case Prepare_result::NOT_FOUND:
      return NOT_FOUND_TEXT + path;
    case Prepare_result::FAILED:
      return FAILED_TEXT + path + reason;
    // READY and CANCELLED have no message.
    default:
      return "";
  }
}

// ---- Module state ------------------------------------------------------------------------

void Set_song_dialogs(Song_dialogs dialogs) {
  // Installed without the mutex; the state's rules allow this only on the UI thread at start-up.
  detail::S().dialogs = std::move(dialogs);
}

void Set_song_rules(const Song_rules& rules) {
  // Takes effect at the next Prepare_song. A loaded song keeps the rules it was built with.
  detail::S().rules = rules;
}

Song_rules Song_rules_in_force() {
  return detail::S().rules;
}

namespace {

// Without a MIDI device nothing could play a song: the user is told instead.
bool Refuse_without_device() {
  if (common_types::Settings.No_midi_device) {
    utils_pkg::Message_box(intl_en::CAPTION_MIDI, intl_en::NO_MIDI_DEVICE);
    return true;
  }
  return false;
}

}  // namespace

// Stops the player before the file dialog opens. A missing open dialog or an empty path returns
// false with nothing changed.
bool Load_song() {
  detail::State& s = detail::S();
  if (Refuse_without_device()) {
    return false;
  }
  if (Get_player_state() != STOPPED) {
    Stop();
  }
  std::string path = s.dialogs.open_midi_file ? s.dialogs.open_midi_file() : std::string();
  if (path.empty()) {
    return false;
  }
  return Load_song_file(path);
}

bool Load_song_file(const std::string& path) {
  detail::State& s = detail::S();
  if (Refuse_without_device()) {
    return false;
  }
  // The old song stays installed through the whole preparation. The state is written only once the
  // result is READY.
  if (Get_player_state() != STOPPED) {
    Stop();
  }
  Prepared_song prepared;
  std::string description;
  const Prepare_result result =
      Prepare_song(path, s.dialogs.select_track, prepared, &description, s.rules);
  switch (result) {
    case Prepare_result::READY:
      break;
    case Prepare_result::CANCELLED:
      return false;
    case Prepare_result::UNUSABLE:
    case Prepare_result::FAILED:
      // The previous song stays: nothing in it was touched.
      utils_pkg::Message_box(intl_en::CAPTION_ERROR, Refusal_text(result, path, description));
      return false;
    case Prepare_result::INVALID:
    // These results mark the song as not loaded and drop the loop, but leave current_song and its
    // data in place.
    case Prepare_result::NOT_FOUND: {
      {
        std::lock_guard lock(s.mutex);
        s.song_loaded = false;
        s.loop = Loop{};
      }
      utils_pkg::Message_box(intl_en::CAPTION_ERROR, Refusal_text(result, path));
      return false;
    }
  }

  // Read under the same lock as the swap, so the device restart below matches the song actually
  // replaced.
  bool replacing = false;
  {
    std::lock_guard lock(s.mutex);
    replacing = s.current_song != nullptr;
    // Moving into the unique_ptr frees the previous song.
    s.current_song = std::move(prepared.song);
    s.melody_track = prepared.melody_track;
    s.lyrics_track = prepared.lyrics_track;
    s.melody_notes = std::move(prepared.melody_notes);
    s.measures = std::move(prepared.measures);
    s.song_length = prepared.song_length;
    s.loop = Loop{};  // a passage belongs to its song
    // The rewind runs inside the lock, so the cursors are reset before song_loaded reads true.
    detail::Rewind_locked(s);
    s.song_loaded = true;
    // Keeps what follows the last slash or backslash: "songs\a.mid" gives "a.mid", and "a.mid"
    // stays as is.
    size_t cut = path.find_last_of("/\\");
    s.song_file_name = cut == std::string::npos ? path : path.substr(cut + 1);
    s.song_path = path;
  }
  // Done after the lock is released. Clearing the history and reopening the device happen only
  // when a song was already there.
  if (replacing) {
    // The old song's bars leave the history, and the device starts afresh.
    data_pkg::Clear_measures();
    Close_midi_device();
    Open_midi_device();
  }
  return true;
}

// These getters read without the mutex and return pointers or references into the shared state.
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

// t1 and t2 are clock times; subtracting origin turns them into song times. Example: origin 1000,
// t1 1500, t2 2500 give from 500 and to 1500. With notes 0–400, 450–900, 1200–1600 and 1500–2000,
// first is 1 (end 900 ≥ 500). last grows to 2 (start 1200 < 1500) and stops at note 3 (start
// 1500).
Notes_in Melody_notes_in(int32_t t1, int32_t t2) {
  detail::State& s = detail::S();
  Notes_in result;
  {
    std::lock_guard lock(s.mutex);
    result.offset = s.origin;
  }
  const auto& notes = s.melody_notes;
  // 64-bit arithmetic, so a large t minus a negative origin cannot overflow.
  int64_t from = static_cast<int64_t>(t1) - result.offset;
  int64_t to = static_cast<int64_t>(t2) - result.offset;
  auto first = std::find_if(notes.begin(), notes.end(),
                            [from](const Melody_note& n) { return n.end >= from; });
  // No note ends at or after from, so the result keeps its default first and last.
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
  // Events that are not text are consumed on the way. Once the cursor passes the track's end,
  // every call returns an empty event until a rewind or seek moves it back.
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
  // Returned as a copy made under the lock, since a load on another thread may rewrite the name.
  std::lock_guard lock(s.mutex);
  return s.song_file_name;
}

std::string Song_path() {
  detail::State& s = detail::S();
  std::lock_guard lock(s.mutex);
  return s.song_path;
}

}  // namespace midi_pkg
