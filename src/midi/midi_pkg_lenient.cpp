// The lenient reading's own steps: the top line of a track with chords, the
// candidates ranked by how much each looks like the melody, the lyrics found
// wherever they are, cleaning by whole UTF-8 characters, SMPTE times.
#include "midi/midi_pkg_lenient.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <numeric>
#include <optional>
#include <string_view>

#include "platform/charset/charset.h"

namespace midi_pkg {

using midifile_pkg::Invalid_midi;
using namespace midifile_pkg;  // event kinds

namespace lenient {

namespace {

// Every note of a track outside the drum channel, paired by channel and number:
// a note-off ends the note of its own key, a note struck again ends the earlier
// one, and a note still sounding at the end of the track ends there (OPEN_END
// without an end of track).
std::vector<Melody_note> Paired_notes(const Track& track) {
  std::vector<Melody_note> notes;
  std::array<int32_t, 16 * 128> sounding;  // index in notes per channel and number
  sounding.fill(NONE);
  int32_t track_end = OPEN_END;
  for (const Event& ev : track.events) {
    if (ev.kind == META_END_OF_TRACK) {
      track_end = ev.ms;
      continue;
    }
    if ((ev.kind != NOTE_ON && ev.kind != NOTE_OFF) || ev.channel == DRUM_CHANNEL) {
      continue;
    }
    int32_t& open = sounding[static_cast<size_t>((ev.channel & 0x0F) * 128 + (ev.data1 & 0x7F))];
    if (open != NONE) {
      notes[static_cast<size_t>(open)].end = ev.ms;
      open = NONE;
    }
    if (ev.kind == NOTE_ON) {
      open = static_cast<int32_t>(notes.size());
      notes.push_back(Melody_note{ev.ms, OPEN_END, static_cast<int16_t>(ev.data1 & 0x7F)});
    }
  }
  for (Melody_note& note : notes) {
    note.end = std::min(note.end, std::max(track_end, note.start));
  }
  return notes;
}

}  // namespace

std::vector<Melody_note> Top_line(const Track& track) {
  std::vector<Melody_note> notes = Paired_notes(track);
  // By start, the highest first among notes that start together.
  std::stable_sort(notes.begin(), notes.end(), [](const Melody_note& a, const Melody_note& b) {
    return a.start != b.start ? a.start < b.start : a.note > b.note;
  });
  std::vector<Melody_note> line;
  std::vector<const Melody_note*> sounding;  // notes seen that may still sound
  for (const Melody_note& note : notes) {
    std::erase_if(sounding, [&note](const Melody_note* n) { return n->end <= note.start; });
    // A higher note sounding, or one as high that started at the same time.
    const bool under = std::any_of(sounding.begin(), sounding.end(), [&note](const Melody_note* n) {
      return n->note > note.note || (n->note == note.note && n->start == note.start);
    });
    sounding.push_back(&note);
    if (under) {
      continue;
    }
    if (!line.empty() && line.back().end > note.start) {
      line.back().end = note.start;  // one voice: the next sung note cuts the last
    }
    line.push_back(note);
  }
  return line;
}

void Decode_texts(Song& song) {
  // The names live in the tracks, not among the texts: they join them for the
  // one detection and go back to their tracks after.
  std::vector<std::string> texts = std::move(song.texts);
  const size_t text_count = texts.size();
  for (const Track& track : song.tracks) {
    for (const auto& name : {track.name, track.instrument_name}) {
      if (name) {
        texts.push_back(*name);
      }
    }
  }
  charset::Decode_to_utf8(texts);
  size_t next = text_count;
  for (Track& track : song.tracks) {
    for (std::optional<std::string>* name : {&track.name, &track.instrument_name}) {
      if (*name) {
        **name = std::move(texts[next++]);
      }
    }
  }
  texts.resize(text_count);
  song.texts = std::move(texts);
}

int32_t Compute_smpte_times(Song& song) {
  if (song.smpte_ticks_per_second <= 0) {
    throw Invalid_midi("midi_pkg.Compute_times: SMPTE timing without a frame rate");
  }
  int32_t song_length = 0;
  auto timed = [&song, &song_length](std::vector<Event>& events) {
    for (Event& ev : events) {
      const int64_t ms = int64_t{ev.tick} * 1000 / song.smpte_ticks_per_second;
      if (ms > INT32_MAX) {
        throw Invalid_midi("midi_pkg.Compute_times: overflow");
      }
      ev.ms = static_cast<int32_t>(ms);
      song_length = std::max(song_length, ev.ms);
    }
  };
  timed(song.tempo_list);  // the tempo only sets the bar lengths here
  for (Track& track : song.tracks) {
    timed(track.events);
  }
  timed(song.signature_list);
  return song_length;
}

namespace {

// The first track with the most events of that kind, or NONE without one.
int32_t Most_events(const Song& song, Event_Kind kind) {
  int32_t chosen = NONE;
  ptrdiff_t most = 0;
  for (size_t i = 0; i < song.tracks.size(); ++i) {
    const auto& events = song.tracks[i].events;
    const ptrdiff_t count = std::count_if(events.begin(), events.end(),
                                          [kind](const Event& ev) { return ev.kind == kind; });
    if (count > most) {
      most = count;
      chosen = static_cast<int32_t>(i);
    }
  }
  return chosen;
}

// A karaoke song announces itself by its '@' lines (@KMIDI KARAOKE FILE, @T
// title, @L language...), which are text events.
bool Is_karaoke(const Song& song) {
  for (const Track& track : song.tracks) {
    for (const Event& ev : track.events) {
      if (ev.kind == META_TEXT && song.Text(ev).starts_with('@')) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

size_t Character_length(const std::string& text, size_t i) {
  const auto byte = [&text](size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
  };
  const unsigned char lead = byte(i);
  // The second byte's range depends on the lead (no overlong form, no
  // surrogate, nothing past U+10FFFF); the others are 0x80..0xBF.
  struct Form {
    unsigned char first, last;  // lead bytes
    unsigned char low, high;    // second byte
    size_t length;
  };
  static constexpr Form FORMS[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  for (const Form& form : FORMS) {
    if (lead < form.first || lead > form.last) {
      continue;
    }
    if (byte(i + 1) < form.low || byte(i + 1) > form.high) {
      return 1;
    }
    for (size_t k = 2; k < form.length; ++k) {
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
        return 1;
      }
    }
    return form.length;
  }
  return 1;
}

int32_t Lyrics_track(const Song& song) {
  const int32_t lyrics = Most_events(song, META_LYRICS);
  return lyrics == NONE && Is_karaoke(song) ? Most_events(song, META_TEXT) : lyrics;
}

}  // namespace lenient

// ---- Candidates ----------------------------------------------------------------------

namespace {

// What the clues look at in a track, measured once.
struct Track_profile {
  std::string name;  // track or instrument name, lower case
  int32_t program = 0;
  int32_t polyphony = 0;
  double mean_note = 0;  // of its notes outside the drum channel; 0 without any
};

Track_profile Profile(const Track& track) {
  Track_profile p;
  for (const auto& name : {track.name, track.instrument_name}) {
    if (name) {
      for (char c : *name) {
        p.name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      p.name += ' ';
    }
  }
  p.program = track.first_program;
  p.polyphony = track.polyphony;
  int64_t sum = 0;
  int64_t count = 0;
  for (const Event& ev : track.events) {
    if (ev.kind == NOTE_ON && ev.channel != lenient::DRUM_CHANNEL) {
      sum += ev.data1;
      ++count;
    }
  }
  p.mean_note = count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
  return p;
}

bool Named_like_melody(const Track_profile& p) {
  static constexpr std::string_view WORDS[] = {"melody", "vocal", "voice", "lead", "sing"};
  return std::any_of(std::begin(WORDS), std::end(WORDS),
                     [&p](std::string_view w) { return p.name.find(w) != std::string::npos; });
}
// General MIDI programs (0-based): Choir Aahs, Voice Oohs, Synth Voice; Lead 1..8.
bool Voice_or_lead_program(const Track_profile& p) {
  return (p.program >= 52 && p.program <= 54) || (p.program >= 80 && p.program <= 87);
}
bool One_voice(const Track_profile& p) {
  return p.polyphony <= 1;
}
bool Few_chords(const Track_profile& p) {
  return p.polyphony == 2;
}
// C4 is note 60, C5 note 72.
bool Singing_register(const Track_profile& p) {
  return p.mean_note >= 60 && p.mean_note <= 72;
}
bool Near_singing_register(const Track_profile& p) {
  return p.mean_note >= 52 && p.mean_note <= 79;
}

struct Clue {
  bool (*holds)(const Track_profile&);
  int32_t points;
};
constexpr Clue CLUES[] = {
    {Named_like_melody, 8}, {Voice_or_lead_program, 4}, {One_voice, 3},
    {Few_chords, 1},        {Singing_register, 3},      {Near_singing_register, 1},
};

bool Has_melodic_notes(const Track& track) {
  return std::any_of(track.events.begin(), track.events.end(), [](const Event& ev) {
    return ev.kind == NOTE_ON && ev.channel != lenient::DRUM_CHANNEL;
  });
}

}  // namespace

int32_t Melody_score(const Track& track) {
  const Track_profile p = Profile(track);
  int32_t score = 0;
  for (const Clue& clue : CLUES) {
    score += clue.holds(p) ? clue.points : 0;
  }
  return score;
}

std::vector<int32_t> Rank_candidates(const Song& song) {
  struct Ranked {
    int32_t track;
    int32_t score;
  };
  std::vector<Ranked> ranked;
  for (const Track& track : song.tracks) {
    if (Has_melodic_notes(track)) {
      ranked.push_back({track.number, Melody_score(track)});
    }
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
  std::vector<int32_t> numbers;
  for (const Ranked& r : ranked) {
    numbers.push_back(r.track);
  }
  return numbers;
}

}  // namespace midi_pkg
