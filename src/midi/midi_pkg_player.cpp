// Player half of midi_pkg: sends the current song to the MIDI output on the
// analysis clock, records the notes and bars it reaches, transposes, forces the
// melody instrument and sounds reference notes.
#include <algorithm>

#include "core/common_types.h"
#include "core/utils_pkg.h"
#include "history/data_pkg.h"
#include "midi/midi_pkg.h"
#include "midi/midi_pkg_state.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "support/log.h"

namespace midi_pkg {

namespace {

// The log's lines for the built-in synthesizer's sound output.
constexpr const char* OUTPUT_LOST =
    "The synthesizer's sound output is lost; it opens again when an output is back";
constexpr const char* OUTPUT_RESTORED = "The synthesizer's sound output is open again";

}  // namespace

using namespace midifile_pkg;  // event kinds

namespace detail {

State& S() {
  static State state;
  return state;
}

int32_t Now(const State& s) {
  return s.time_source ? s.time_source() : 0;
}

int32_t Melody_channel_locked(const State& s) {
  if (!s.current_song) {
    return 0;
  }
  const Track& track = s.current_song->tracks[static_cast<size_t>(s.melody_track - 1)];
  for (const Event& ev : track.events) {
    if (ev.event_class == CHANNEL_EVENT) {
      return ev.channel;
    }
  }
  return 0;
}

void Rewind_locked(State& s) {
  if (s.current_song) {
    for (Track& track : s.current_song->tracks) {
      track.cursor = 0;
    }
  }
  s.lyrics_cursor = 0;
  s.sounding = {};
  s.song_time = 0;
  s.melody_cursor = s.melody_notes.empty() ? NONE : 0;
  s.measure_cursor = s.measures.empty() ? NONE : 0;
}

namespace {

// How a channel kind's data bytes are formed, in the order of STATUS_CODES.
struct Data_form {
  bool note;         // the first byte is a note: transposed, dropped outside 0..127
  bool second_byte;  // the kind carries a second data byte
  bool bend;         // the two bytes are the 14-bit bend, low 7 bits first
};
constexpr std::array<Data_form, STATUS_CODES.size()> DATA_FORMS = {{
    {true, true, false},    // NOTE_ON
    {true, true, false},    // NOTE_OFF
    {true, true, false},    // NOTE_AFTERTOUCH
    {false, true, false},   // CONTROLLER
    {false, false, false},  // PROGRAM_CHANGE
    {false, false, false},  // CHANNEL_AFTERTOUCH
    {false, true, true},    // PITCH_BEND
}};

// A note-on or note-off of the song as it went out: the count of note-ons
// not yet released moves (a note-on of velocity 0 is a note-off).
void Count_sounding(State& s, const Event& ev, int32_t note) {
  uint8_t& count = s.sounding[ev.channel & 0x0F][static_cast<size_t>(note)];
  if (ev.kind == NOTE_ON && ev.data2 > 0) {
    count = static_cast<uint8_t>(std::min(count + 1, 255));
  } else if ((ev.kind == NOTE_ON || ev.kind == NOTE_OFF) && count > 0) {
    --count;
  }
}

// One channel event as a short message: status lowest, then the data bytes.
// A message that cannot be built (a transposed note outside 0..127) is dropped.
// The device's result is given back for the step to notice a device that went
// away; every other failure is ignored. The song's own notes (song) are
// counted while they sound.
uint32_t Send_event(State& s, const Event& ev, bool song = false) {
  if (!Is_channel_kind(ev.kind)) {
    return midi_out::MMSYSERR_NOERROR;
  }
  const Data_form& form = DATA_FORMS[ev.kind];
  const uint32_t status = STATUS_CODES[ev.kind] * 16u + (ev.channel & 0x0F);
  int32_t first = ev.data1;
  uint32_t second = form.second_byte ? ev.data2 : 0;
  if (form.bend) {
    first = ev.bend & 0x7F;
    second = static_cast<uint32_t>(ev.bend / 128) & 0x7F;
  } else if (form.note) {
    if (ev.channel != 9) {  // the percussion channel is never transposed
      first += s.transposition;
    }
    if (first < 0 || first > 127) {
      return midi_out::MMSYSERR_NOERROR;
    }
    if (song) {
      Count_sounding(s, ev, first);
    }
  }
  return midi_out::Short_msg(s.midi_out,
                             status | (static_cast<uint32_t>(first) << 8) | (second << 16));
}

// now + (end - start), saturated: the last note of a track without an end of
// track never ends (its end is OPEN_END) and must not overflow.
int32_t End_after(int32_t now, int32_t start, int32_t end) {
  int64_t value = static_cast<int64_t>(now) + end - start;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void All_sound_off_locked(State& s) {
  for (uint32_t c = 0; c < 16; ++c) {
    midi_out::Short_msg(s.midi_out, (0xB0 + c) | (0x78 << 8));
  }
  s.sounding = {};
}

namespace {

// Every track's cursor to its first event at or after song ms t, and the
// melody, lyrics and bar cursors likewise.
void Cursors_to_locked(State& s, int32_t t) {
  for (Track& track : s.current_song->tracks) {
    auto first = std::find_if(track.events.begin(), track.events.end(),
                              [t](const Event& ev) { return ev.ms >= t; });
    track.cursor = static_cast<size_t>(first - track.events.begin());
  }
  auto note = std::find_if(s.melody_notes.begin(), s.melody_notes.end(),
                           [t](const Melody_note& n) { return n.start >= t; });
  s.melody_cursor =
      note == s.melody_notes.end() ? NONE : static_cast<int32_t>(note - s.melody_notes.begin());
  if (s.lyrics_track != NONE) {
    const auto& events = s.current_song->tracks[static_cast<size_t>(s.lyrics_track)].events;
    auto text =
        std::find_if(events.begin(), events.end(), [t](const Event& ev) { return ev.ms >= t; });
    s.lyrics_cursor = static_cast<size_t>(text - events.begin());
  }
  auto bar = std::find_if(s.measures.begin(), s.measures.end(),
                          [t](const Measure& m) { return m.start >= t; });
  s.measure_cursor =
      bar == s.measures.end() ? NONE : static_cast<int32_t>(bar - s.measures.begin());
}

// The end of a pass: a note-off for every note the song left sounding.
void Release_sounding_locked(State& s) {
  for (uint32_t c = 0; c < 16; ++c) {
    for (uint32_t n = 0; n < 128; ++n) {
      for (uint8_t k = s.sounding[c][n]; k > 0; --k) {
        midi_out::Short_msg(s.midi_out, (0x80 + c) | (n << 8));
      }
    }
  }
  s.sounding = {};
}

// The events of the played tracks due by song ms t go out, and the melody
// notes they start are recorded at now. Returns how many events the played
// tracks still had (the song ended when none); device_lost is set when the
// output went away (the remaining tracks are left alone).
int32_t Send_due_locked(State& s, int32_t t, int32_t now, bool& device_lost) {
  int32_t pending = 0;
  for (Track& track : s.current_song->tracks) {
    const bool melody = track.number == s.melody_track;
    // Drums-only tracks and tracks of short notes are never played; the
    // melody always is (a top line may be all short notes).
    if (track.polyphony < 1 && !melody) {
      continue;
    }
    while (track.cursor < track.events.size()) {
      const Event& ev = track.events[track.cursor];
      ++pending;
      if (ev.event_class != CHANNEL_EVENT) {
        ++track.cursor;
        continue;
      }
      if (ev.ms > t) {
        break;
      }
      if (!(s.change_instrument && melody && ev.kind == PROGRAM_CHANGE) &&
          Send_event(s, ev, true) == midi_out::MMSYSERR_NODRIVER) {
        device_lost = true;
        break;
      }
      ++track.cursor;
    }
    if (device_lost) {
      break;  // the other tracks would only fail the same way
    }
  }
  // Each melody note is recorded when the song reaches its start: one per
  // note-on of a one-voice track, fewer for a top line (a chord's lower
  // notes, a note under a held one start no melody note).
  while (!device_lost && s.melody_cursor != NONE &&
         s.melody_notes[static_cast<size_t>(s.melody_cursor)].start <= t) {
    const Melody_note& note = s.melody_notes[static_cast<size_t>(s.melody_cursor)];
    data_pkg::Add_played_note(now, End_after(now, note.start, note.end),
                              static_cast<int16_t>(note.note * 100));
    ++s.melody_cursor;
    if (static_cast<size_t>(s.melody_cursor) == s.melody_notes.size()) {
      s.melody_cursor = NONE;
    }
  }
  return pending;
}

}  // namespace

void Send_chase_locked(State& s) {
  for (const State::Chase_event& c : s.chase) {
    if (!(s.change_instrument && c.melody && c.ev.kind == PROGRAM_CHANGE)) {
      Send_event(s, c.ev);
    }
  }
}

}  // namespace detail

using detail::End_after;
using detail::S;
using detail::State;

void Set_time_source(Time_source source) {
  S().time_source = source;
}

void Set_main_window(window::Window* main) {
  S().main_window = main;
}

void Open_midi_device() {
  State& s = S();
  midi_out::Handle handle = 0;
  uint32_t result = midi_out::Open(&handle, common_types::Settings.Midi_out_device);
  {
    std::lock_guard lock(s.mutex);
    s.midi_out = handle;
  }
  utils_pkg::Check_mm_result(result, "Open_Midi_device: midiOutOpen", midi_out::Error_text);
}

void Close_midi_device() {
  State& s = S();
  midi_out::Handle handle = 0;
  {
    std::lock_guard lock(s.mutex);
    handle = s.midi_out;
    s.midi_out = 0;
  }
  midi_out::Close(handle);
}

void Set_melody_instrument() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.program_change.channel = static_cast<uint8_t>(detail::Melody_channel_locked(s));
  s.program_change.data1 = s.melody_instrument;
  detail::Send_event(s, s.program_change);
}

void Play() {
  State& s = S();
  bool force = false;
  {
    std::lock_guard lock(s.mutex);
    if (!s.song_loaded || s.player_state != STOPPED) {
      return;
    }
    force = s.change_instrument;
  }
  if (force) {
    Set_melody_instrument();
  }
  std::lock_guard lock(s.mutex);
  s.origin = detail::Now(s);
  if (s.loop.Active()) {
    detail::Cursors_to_locked(s, s.loop.start);
    s.origin -= s.loop.start;
    detail::Send_chase_locked(s);
  }
  s.end_posted = false;
  s.player_state = PLAYING;
}

void Pause() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.player_state == PLAYING) {
    detail::All_sound_off_locked(s);
    s.paused_at = detail::Now(s);
    s.player_state = PAUSED;
  } else if (s.player_state == PAUSED) {
    // The song goes on where it stopped; notes cut by the pause stay cut.
    s.origin = detail::Now(s) + s.origin - s.paused_at;
    s.player_state = PLAYING;
  }
}

void Stop() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.player_state == STOPPED) {
    return;
  }
  s.player_state = STOPPED;
  detail::All_sound_off_locked(s);
  detail::Rewind_locked(s);
}

void detail::Seek_locked(State& s, int32_t t) {
  if (s.player_state == PLAYING) {
    detail::All_sound_off_locked(s);
  }
  s.player_state = PAUSED;
  const int32_t now = detail::Now(s);
  data_pkg::Cut_at(now);
  detail::Cursors_to_locked(s, t);
  s.origin = now - t - 30;  // the song resumes 30 ms after t
  s.end_posted = false;
  s.player_state = PLAYING;
}

void Seek(int32_t t) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // A song that did not load leaves the previous one current but unplayable:
  // seeking into it would start it, which Play refuses.
  if (!s.current_song || !s.song_loaded) {
    return;
  }
  detail::Seek_locked(s, t);
}

int32_t Origin() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.origin;
}

void Tick() {
  State& s = S();
  bool post_stop = false;
  bool device_lost = false;
  {
    std::lock_guard lock(s.mutex);
    if (s.player_state != PLAYING || !s.current_song) {
      return;
    }
    const int32_t now = detail::Now(s);
    if (now - s.origin < 0) {
      // The analysis clock went back: it starts again near 0 with every start
      // of capture (the parameters dialog), and a song started just before the
      // first window of the new capture keeps its origin on the old count. That
      // is no failure to end the program for, and waiting for the new count to
      // catch up would silence the song for as long as the old count had run:
      // the song goes on from where it stood.
      s.origin = now - s.song_time;
    }
    int32_t t = now - s.origin;
    int32_t pending = 0;
    if (s.loop.Active() && t >= s.loop.end) {
      // The pass ends: what falls before the passage's end goes out, every
      // note still sounding is released, and the next pass starts where the
      // clock stands in it (no gap, and every note-on of it is sent).
      detail::Send_due_locked(s, s.loop.end - 1, now, device_lost);
      if (!device_lost) {
        detail::Release_sounding_locked(s);
        const int32_t length = std::max(s.loop.end - s.loop.start, 1);
        s.origin += (t - s.loop.start) / length * length;
        t = now - s.origin;
        detail::Cursors_to_locked(s, s.loop.start);
        detail::Send_chase_locked(s);
      }
    }
    s.song_time = t;

    if (s.measure_cursor != NONE && !device_lost) {
      const Measure& bar = s.measures[static_cast<size_t>(s.measure_cursor)];
      if (t >= bar.start) {
        data_pkg::Add_played_measure(now, End_after(now, bar.start, bar.end), bar.start,
                                     bar.number);
        ++s.measure_cursor;
        if (static_cast<size_t>(s.measure_cursor) == s.measures.size()) {
          s.measure_cursor = NONE;
        }
      }
    }

    if (!device_lost) {
      pending = detail::Send_due_locked(s, t, now, device_lost);
    }
    if (device_lost) {
      // The port was removed (or its program ended): the song stops here,
      // rewound, and the main window says why.
      s.player_state = STOPPED;
      detail::Rewind_locked(s);
    } else if (pending == 0 && !s.end_posted && !s.loop.Active()) {
      s.end_posted = true;
      post_stop = true;
    }
  }
  if (device_lost) {
    window::Post_message(s.main_window, WM_MIDI_DEVICE_LOST, 0, 0);
  } else if (post_stop) {
    window::Post_message(s.main_window, common_types::UI_BUTTON_CLICKED, common_types::STOP_ID, 0);
  }
}

void Watch_output() {
  State& s = S();
  midi_out::Handle handle = 0;
  {
    std::lock_guard lock(s.mutex);
    handle = s.midi_out;
  }
  switch (midi_out::Watch_output(handle)) {
    case midi_out::Output_change::LOST:
      logfile::Log_line(OUTPUT_LOST);
      window::Post_message(s.main_window, common_types::WM_MIDI_OUTPUT_LOST, 0, 0);
      break;
    case midi_out::Output_change::RESTORED:
      logfile::Log_line(OUTPUT_RESTORED);
      window::Post_message(s.main_window, common_types::WM_MIDI_OUTPUT_BACK, 0, 0);
      break;
    case midi_out::Output_change::NONE:
      break;
  }
}

int32_t Transpose_down() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.transposition > -11) {
    detail::All_sound_off_locked(s);
    --s.transposition;
  }
  return s.transposition;
}

int32_t Transpose_up() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.transposition < 11) {
    detail::All_sound_off_locked(s);
    ++s.transposition;
  }
  return s.transposition;
}

int32_t Transposition() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.transposition;
}

void Set_change_instrument(bool change) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.change_instrument = change;
}
bool Change_instrument() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.change_instrument;
}
void Set_melody_instrument_number(uint8_t program) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.melody_instrument = program & 0x7F;
}
uint8_t Melody_instrument() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.melody_instrument;
}

void Stop_note() {
  if (common_types::Settings.No_midi_device) {
    return;
  }
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.note_sounding) {
    detail::Send_event(s, s.note_off);
  }
  s.note_sounding = false;
}

void Play_note(int32_t n) {
  if (common_types::Settings.No_midi_device || n < 1 || n > 128) {
    return;
  }
  Stop_note();
  State& s = S();
  std::lock_guard lock(s.mutex);
  const auto channel = static_cast<uint8_t>(detail::Melody_channel_locked(s));
  // Note 128 is sent only when a downward transposition brings it into range.
  s.note_on.channel = s.note_off.channel = channel;
  s.note_on.data1 = s.note_off.data1 = static_cast<uint8_t>(n);
  detail::Send_event(s, s.note_on);
  s.note_sounding = true;
}

bool Is_playing() {
  return Get_player_state() == PLAYING;
}

Player_state Get_player_state() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.player_state;
}

int32_t Get_song_time() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.song_time;
}

int32_t Melody_channel() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return detail::Melody_channel_locked(s);
}

void Reset_for_tests() {
  State& s = S();
  midi_out::Handle handle = 0;
  {
    std::lock_guard lock(s.mutex);
    handle = s.midi_out;
    static_cast<detail::Fields&>(s) = detail::Fields{};
  }
  if (handle) {
    midi_out::Close(handle);
  }
}

}  // namespace midi_pkg
