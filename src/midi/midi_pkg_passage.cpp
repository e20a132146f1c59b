// The passage of midi_pkg: a stretch of bars played over and over, with what
// each pass sends again at its start (the chase: programs, controllers and
// bends the passage starts with). The player's Tick ends each pass; this file
// sets the passage and builds its chase.
#include <algorithm>

#include "midi/midi_pkg.h"
#include "midi/midi_pkg_state.h"

namespace midi_pkg {

using namespace midifile_pkg;  // event kinds
using detail::S;
using detail::State;

namespace {

// Controllers a pass does not send again: data entry and the parameter numbers
// it writes to (sent out of their order they would change another parameter),
// and the channel mode messages.
bool Chased_controller(int32_t c) {
  return c != 6 && c != 38 && !(c >= 96 && c <= 101) && c < 120;
}

// The value a controller is at when the song has not set it yet, for those a
// passage may move without having set them before it.
int16_t Controller_default(int32_t c) {
  struct Row {
    int32_t controller;
    int16_t value;
  };
  constexpr Row DEFAULTS[] = {{7, 100}, {10, 64}, {11, 127}, {91, 40}};
  for (const Row& r : DEFAULTS) {
    if (r.controller == c) {
      return r.value;
    }
  }
  return 0;
}

// Per channel: what the played tracks set before the passage's start (-1:
// nothing), and what they set inside it.
struct Channel_chase {
  int32_t program = -1;
  bool program_melody = false;
  int32_t bend = -1;
  bool bend_in_passage = false;
  std::array<int16_t, 128> controller;
  std::array<bool, 128> in_passage{};
  Channel_chase() { controller.fill(-1); }
};

void Build_chase_locked(State& s, int32_t start, int32_t end) {
  std::array<Channel_chase, 16> channels;
  for (const Track& track : s.current_song->tracks) {
    const bool melody = track.number == s.melody_track;
    if (track.polyphony < 1 && !melody) {
      continue;  // not played (Send_due_locked)
    }
    for (const Event& ev : track.events) {
      if (ev.event_class != CHANNEL_EVENT || ev.ms >= end) {
        continue;
      }
      Channel_chase& c = channels[ev.channel & 0x0F];
      const bool before = ev.ms < start;
      if (ev.kind == PROGRAM_CHANGE && before) {
        c.program = ev.data1;
        c.program_melody = melody;
      } else if (ev.kind == PITCH_BEND) {
        if (before) {
          c.bend = ev.bend;
        } else {
          c.bend_in_passage = true;
        }
      } else if (ev.kind == CONTROLLER && Chased_controller(ev.data1)) {
        if (before) {
          c.controller[ev.data1] = ev.data2;
        } else {
          c.in_passage[ev.data1] = true;
        }
      }
    }
  }
  s.chase.clear();
  auto add = [&s](Event_Kind kind, uint8_t channel, int32_t data1, int32_t data2, bool melody) {
    Event ev;
    ev.event_class = CHANNEL_EVENT;
    ev.kind = kind;
    ev.channel = channel;
    ev.data1 = static_cast<uint8_t>(data1);
    ev.data2 = static_cast<uint8_t>(data2);
    ev.bend = static_cast<decltype(ev.bend)>(data1);
    s.chase.push_back({ev, melody});
  };
  for (uint8_t ch = 0; ch < 16; ++ch) {
    const Channel_chase& c = channels[ch];
    // Bank selects before the program they choose from.
    for (int32_t k : {0, 32}) {
      if (c.controller[k] >= 0) {
        add(CONTROLLER, ch, k, c.controller[k], false);
      }
    }
    if (c.program >= 0) {
      add(PROGRAM_CHANGE, ch, c.program, 0, c.program_melody);
    }
    for (int32_t k = 1; k < 128; ++k) {
      if (k == 32 || !Chased_controller(k)) {
        continue;
      }
      if (c.controller[k] >= 0) {
        add(CONTROLLER, ch, k, c.controller[k], false);
      } else if (c.in_passage[k]) {
        add(CONTROLLER, ch, k, Controller_default(k), false);
      }
    }
    if (c.bend >= 0 || c.bend_in_passage) {
      add(PITCH_BEND, ch, c.bend >= 0 ? c.bend : 8192, 0, false);
    }
  }
}

}  // namespace

bool Set_loop(int32_t first, int32_t last) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const auto bars = static_cast<int32_t>(s.measures.size());
  if (!s.current_song || !s.song_loaded || first < 0 || last < 0 || first >= bars || last >= bars) {
    return false;
  }
  if (last < first) {
    std::swap(first, last);
  }
  const Measure& from = s.measures[static_cast<size_t>(first)];
  const Measure& to = s.measures[static_cast<size_t>(last)];
  if (to.end <= from.start) {
    return false;
  }
  Build_chase_locked(s, from.start, to.end);
  s.loop = Loop{first, last, from.start, to.end};
  detail::Seek_locked(s, from.start);
  detail::Send_chase_locked(s);
  return true;
}

void Clear_loop() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.loop = Loop{};
  s.chase.clear();
}

Loop Current_loop() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.loop;
}

int32_t Measure_index_at(int32_t t) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto bar = std::find_if(s.measures.begin(), s.measures.end(),
                          [t](const Measure& m) { return m.start == t; });
  return bar == s.measures.end() ? NONE : static_cast<int32_t>(bar - s.measures.begin());
}

}  // namespace midi_pkg
