// vokar-song [--lenient] FILE: loads a MIDI or karaoke file exactly as the program does (the
// first melody candidate stands in for the melody-track dialog) and prints what
// it found as JSON on stdout: the header, every track with its events, the tempo
// and time-signature lists, the melody candidates and notes, the lyrics with
// their cleaned texts, the bars and the song length.
//
// --lenient reads the file by the lenient rules (the program's "Open every
// song" option); the JSON has the same form.
//
// A file the program refuses prints the text the user would see on stderr, then
// the reason, and exits with status 2; so do usage errors, with the usage.
#include <cstdio>
#include <optional>
#include <string>

#include "midi/gm_names.h"
#include "midi/midi_pkg.h"
#include "platform/gdi/text_codec.h"
#include "support/command_line.h"

namespace {

using namespace midifile_pkg;

// A JSON string of an 8-bit text, read as the program reads it (well-formed
// UTF-8 as UTF-8, every other byte as Windows-1252), so always valid UTF-8;
// quotes, backslashes and control characters escaped.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  char escape[8];
  for (char c : gdi::To_utf8(text)) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Optional_text(const std::optional<std::string>& text) {
  return text ? Quoted(*text) : "null";
}

std::string Event_json(const Song& song, const Event& ev) {
  std::string out = "{\"tick\":" + std::to_string(ev.tick) + ",\"ms\":" + std::to_string(ev.ms) +
                    ",\"kind\":\"" + std::string(EVENT_KIND_NAMES[ev.kind]) + "\"";
  if (ev.event_class == CHANNEL_EVENT) {
    out += ",\"channel\":" + std::to_string(ev.channel);
    if (ev.kind == PITCH_BEND) {
      out += ",\"bend\":" + std::to_string(ev.bend);
    } else {
      out += ",\"data1\":" + std::to_string(ev.data1);
      if (ev.kind != PROGRAM_CHANGE && ev.kind != CHANNEL_AFTERTOUCH) {
        out += ",\"data2\":" + std::to_string(ev.data2);
      }
    }
  } else if (ev.kind == META_TEXT || ev.kind == META_LYRICS) {
    out += ",\"text\":" + Quoted(song.Text(ev));
  } else if (ev.kind == META_TEMPO) {
    out += ",\"tempo\":" + std::to_string(ev.tempo);
  } else if (ev.kind == META_TIME_SIGNATURE) {
    out += ",\"numerator\":" + std::to_string(ev.numerator) +
           ",\"denominator_exponent\":" + std::to_string(ev.denominator_exponent) +
           ",\"clocks_per_click\":" + std::to_string(ev.clocks_per_click) +
           ",\"notes_32_per_quarter\":" + std::to_string(ev.notes_32_per_quarter);
  }
  return out + "}";
}

template <class List, class Fn>
void Print_list(const char* name, const List& list, Fn&& image, bool last = false) {
  std::printf("\"%s\":[", name);
  for (size_t i = 0; i < list.size(); ++i) {
    std::printf("%s\n%s", i == 0 ? "" : ",", image(list[i]).c_str());
  }
  std::printf("%s]%s\n", list.empty() ? "" : "\n", last ? "" : ",");
}

void Print(const std::string& path, const midi_pkg::Prepared_song& p) {
  const Song& song = *p.song;
  std::printf("{\n\"file\":%s,\n", Quoted(path).c_str());
  std::printf("\"header\":{\"track_count\":%d,\"division\":%d},\n", song.track_count,
              song.division);
  std::printf("\"tracks\":[");
  for (size_t t = 0; t < song.tracks.size(); ++t) {
    const Track& track = song.tracks[t];
    std::printf(
        "%s\n{\"number\":%d,\"name\":%s,\"instrument_name\":%s,\"first_program\":%d,"
        "\"program_name\":%s,\"polyphony\":%d,\n",
        t == 0 ? "" : ",", track.number, Optional_text(track.name).c_str(),
        Optional_text(track.instrument_name).c_str(), track.first_program,
        Quoted(std::string(gm_names::Program_name(track.first_program))).c_str(), track.polyphony);
    Print_list(
        "events", track.events, [&song](const Event& ev) { return Event_json(song, ev); }, true);
    std::printf("}");
  }
  std::printf("\n],\n");
  auto event_json = [&song](const Event& ev) { return Event_json(song, ev); };
  Print_list("tempo_list", song.tempo_list, event_json);
  Print_list("signature_list", song.signature_list, event_json);
  Print_list("melody_candidates", p.candidates, [](int32_t n) { return std::to_string(n); });
  std::printf("\"melody_track\":%d,\n", p.melody_track);
  Print_list("melody_notes", p.melody_notes, [](const midi_pkg::Melody_note& n) {
    return "{\"start\":" + std::to_string(n.start) + ",\"end\":" + std::to_string(n.end) +
           ",\"note\":" + std::to_string(n.note) + "}";
  });
  std::vector<const Event*> texts;
  if (p.lyrics_track != midi_pkg::NONE) {
    for (const Event& ev : song.tracks[static_cast<size_t>(p.lyrics_track)].events) {
      if (ev.kind == META_TEXT || ev.kind == META_LYRICS) {
        texts.push_back(&ev);
      }
    }
    std::printf("\"lyrics_track\":%d,\n", song.tracks[static_cast<size_t>(p.lyrics_track)].number);
  } else {
    std::printf("\"lyrics_track\":null,\n");
  }
  Print_list("lyrics", texts, [&song](const Event* ev) {
    return "{\"ms\":" + std::to_string(ev->ms) + ",\"text\":" + Quoted(song.Text(*ev)) + "}";
  });
  Print_list("bars", p.measures, [](const midi_pkg::Measure& m) {
    return "{\"number\":" + std::to_string(m.number) + ",\"start\":" + std::to_string(m.start) +
           ",\"end\":" + std::to_string(m.end) + "}";
  });
  std::printf("\"song_length\":%d\n}\n", p.song_length);
}

constexpr command_line::Option LENIENT = {
    "lenient", 0, command_line::Value::NONE, "",
    "open every song: sing the top line of a track with chords"};

}  // namespace

int main(int argc, char** argv) {
  constexpr command_line::Option OPTIONS[] = {LENIENT, command_line::HELP, command_line::VERSION};
  command_line::Parsed parsed = command_line::Parse(argc, argv, OPTIONS);
  command_line::Check_operands(parsed, 1, 1, "file");
  const std::string usage = command_line::Usage(
      "vokar-song", "FILE.mid|FILE.kar",
      "Load a MIDI or karaoke file as Vokar does and print what it found as JSON:\n"
      "tracks, melody, lyrics and bars; or, on stderr, why Vokar refuses it.",
      OPTIONS);
  if (std::optional<int> status = command_line::Standard_answer(parsed, "vokar-song", usage)) {
    return *status;
  }
  const std::string path = parsed.operands.front();
  midi_pkg::Prepared_song prepared;
  std::string reason;
  // The first candidate stands in for the user's choice.
  auto first_candidate = [&prepared](const Song&) { return prepared.candidates.front(); };
  const midi_pkg::Song_rules rules{.lenient = parsed.Has(LENIENT.name)};
  midi_pkg::Prepare_result result =
      midi_pkg::Prepare_song(path, first_candidate, prepared, &reason, rules);
  if (result != midi_pkg::Prepare_result::READY) {
    std::fprintf(stderr, "%s\n", midi_pkg::Refusal_text(result, path).c_str());
    if (!reason.empty()) {
      std::fprintf(stderr, "%s\n", reason.c_str());
    }
    return 2;
  }
  Print(path, prepared);
  return 0;
}
