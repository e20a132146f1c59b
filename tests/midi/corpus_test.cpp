// Reads every real file of the shared corpus and compares what the reader keeps
// with an independent parser's dump of the same file. Where our reader's own rules
// keep something different, the rule is applied to the dump (see Expected_song)
// rather than skipping the file.
#include "testlib/corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "json_lite.h"
#include "midi/midi_pkg.h"
#include "midi/midifile_pkg.h"
#include "smf_builder.h"

namespace {

using namespace midifile_pkg;

const std::string CORPUS = VOKAR_CORPUS_DIR;

// Files the other parser accepts and ours refuses, with the reason our rules give.
// Each reason is checked against the dump: the file must contain that event.
const std::map<std::string, std::string> REFUSED_BY_RULE = {
    // Meta type 0x09 (device name) is not one our reader knows: the file is invalid.
    {"freedoom1-D_VICTOR.mid", "device_name"},
};

struct Expected_track {
  std::vector<Event> events;
  std::optional<std::string> name;
  std::optional<std::string> instrument_name;
  uint8_t first_program = 0;
};

struct Expected_song {
  int32_t division = 0;
  std::vector<Expected_track> tracks;
  std::vector<Event> tempo_list;
  std::vector<Event> signature_list;
  std::vector<std::string> texts;
};

// The same rule as the reader's song-wide lists: a later tick appends, any other
// overwrites the last entry.
Event& List_entry(std::vector<Event>& list, int32_t tick) {
  if (list.empty() || list.back().tick < tick) {
    list.emplace_back();
  }
  list.back() = Event{};
  list.back().tick = tick;
  return list.back();
}

// What our reader should keep of the dump. The differences, each a rule of ours:
//  1. events after a track's end of track are not part of it;
//  2. a note-on of velocity 0 is stored as a note-off;
//  3. tempo and time-signature events go to song-wide lists (rule above);
//  4. track and instrument names become the track's (last) name, not events;
//  5. only channel events, text, lyric and end of track are stored in tracks:
//     sysex, copyright, marker, cue, key signature, SMPTE offset, channel prefix,
//     port, sequence number and sequencer-specific events are skipped;
//  6. an SMPTE division is kept as 0.
Expected_song Expected_from(const json_lite::Value& dump) {
  Expected_song out;
  const auto& header = dump["header"];
  out.division = header["smpte"].type == json_lite::Value::NUL
                     ? static_cast<int32_t>(header["ticks_per_beat"].Int())
                     : 0;
  for (const auto& track : dump["tracks"].array) {
    Expected_track& t = out.tracks.emplace_back();
    for (const auto& item : track.array) {
      auto tick = static_cast<int32_t>(item[0].Int());
      const std::string& type = item[1].string;
      auto channel_event = [&](Event_Kind kind) -> Event& {
        Event& ev = t.events.emplace_back();
        ev.event_class = CHANNEL_EVENT;
        ev.kind = kind;
        ev.tick = tick;
        ev.channel = static_cast<uint8_t>(item[2].Int());
        return ev;
      };
      if (type == "note_on" || type == "note_off" || type == "polytouch" ||
          type == "control_change") {
        Event_Kind kind = type == "note_on"     ? NOTE_ON
                          : type == "note_off"  ? NOTE_OFF
                          : type == "polytouch" ? NOTE_AFTERTOUCH
                                                : CONTROLLER;
        if (kind == NOTE_ON && item[4].Int() == 0) {
          kind = NOTE_OFF;
        }
        Event& ev = channel_event(kind);
        ev.data1 = static_cast<uint8_t>(item[3].Int());
        ev.data2 = static_cast<uint8_t>(item[4].Int());
      } else if (type == "program_change" || type == "aftertouch") {
        Event& ev = channel_event(type == "aftertouch" ? CHANNEL_AFTERTOUCH : PROGRAM_CHANGE);
        ev.data1 = static_cast<uint8_t>(item[3].Int());
        if (type == "program_change" && t.first_program == 0) {
          t.first_program = ev.data1;
        }
      } else if (type == "pitchwheel") {
        channel_event(PITCH_BEND).bend = static_cast<int32_t>(item[3].Int());
      } else if (type == "text" || type == "lyrics") {
        Event& ev = t.events.emplace_back();
        ev.event_class = META_EVENT;
        ev.kind = type == "text" ? META_TEXT : META_LYRICS;
        ev.tick = tick;
        ev.text = static_cast<int32_t>(out.texts.size());
        out.texts.push_back(item[2].Latin1_bytes());
      } else if (type == "track_name") {
        t.name = item[2].Latin1_bytes();
      } else if (type == "instrument_name") {
        t.instrument_name = item[2].Latin1_bytes();
      } else if (type == "set_tempo") {
        List_entry(out.tempo_list, tick).tempo = static_cast<int32_t>(item[2].Int());
      } else if (type == "time_signature") {
        Event& ev = List_entry(out.signature_list, tick);
        ev.numerator = static_cast<uint8_t>(item[2].Int());
        ev.denominator_exponent = static_cast<uint8_t>(item[3].Int());
        ev.clocks_per_click = static_cast<uint8_t>(item[4].Int());
        ev.notes_32_per_quarter = static_cast<uint8_t>(item[5].Int());
      } else if (type == "end_of_track") {
        Event& ev = t.events.emplace_back();
        ev.event_class = META_EVENT;
        ev.kind = META_END_OF_TRACK;
        ev.tick = tick;
        break;
      }
    }
  }
  return out;
}

std::string Image(const Event& ev, const std::string& text) {
  std::ostringstream out;
  out << ev.tick << " " << EVENT_KIND_NAMES[ev.kind];
  if (ev.event_class == CHANNEL_EVENT) {
    out << " ch" << int{ev.channel} << " " << int{ev.data1} << " " << int{ev.data2} << " bend "
        << ev.bend;
  } else {
    out << " \"" << text << "\"";
  }
  return out.str();
}

std::vector<std::string> Images(const std::vector<Event>& events,
                                const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const Event& ev : events) {
    out.push_back(Image(ev, ev.text == NO_TEXT ? "" : texts[static_cast<size_t>(ev.text)]));
  }
  return out;
}

std::vector<std::string> List_images(const std::vector<Event>& list) {
  std::vector<std::string> out;
  for (const Event& ev : list) {
    std::ostringstream s;
    s << ev.tick << " " << ev.tempo << " " << int{ev.numerator} << "/"
      << int{ev.denominator_exponent} << " " << int{ev.clocks_per_click} << " "
      << int{ev.notes_32_per_quarter};
    out.push_back(s.str());
  }
  return out;
}

std::vector<std::string> Corpus_files() {
  std::vector<std::string> files;
  std::ifstream manifest(CORPUS + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // column names
  while (std::getline(manifest, line)) {
    files.push_back(line.substr(0, line.find('\t')));
  }
  return files;
}

// What the reader's framing rules make of a file, from its bytes alone: the
// error they lead to, or "" when the chunks frame as the rules read them. "MThd"
// first, else not a MIDI file; the header is taken as 6 bytes whatever its
// length field says, so the first track chunk is looked for at offset 14 (a
// longer header makes that read land inside it); each announced track needs
// "MTrk" and a chunk that ends within the file, as the reader goes through
// every byte of it (the bytes after an end of track are skipped by reading).
std::string Framing_verdict(const std::string& bytes) {
  auto u32 = [&bytes](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
      v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return v;
  };
  if (bytes.size() < 4 || bytes.compare(0, 4, "MThd") != 0) {
    return "MIDIFILE_PKG.NOT_MIDI_FILE";
  }
  if (bytes.size() < 14) {
    return "MIDIFILE_PKG.INVALID_MIDI";
  }
  const uint32_t tracks = static_cast<uint8_t>(bytes[10]) << 8 | static_cast<uint8_t>(bytes[11]);
  uint64_t at = 14;
  for (uint32_t t = 0; t < tracks; ++t) {
    if (at + 8 > bytes.size() || bytes.compare(at, 4, "MTrk") != 0) {
      return "MIDIFILE_PKG.INVALID_MIDI";
    }
    at += 8 + uint64_t{u32(at + 4)};
    if (at > bytes.size()) {
      return "MIDIFILE_PKG.INVALID_MIDI";
    }
  }
  return "";
}

TEST(MidiCorpus, FramingVerdictFollowsTheRules) {
  smf::Track track;
  track.Note(0, 0, 60, 480).End();
  const smf::Bytes good = smf::File({track});
  EXPECT_EQ(Framing_verdict(std::string(good.begin(), good.end())), "");
  smf::Bytes longer = smf::Header(1, 1, 480, 8);  // two more header bytes
  longer.push_back(0);
  longer.push_back(0);
  longer.insert(longer.end(), good.begin() + 14, good.end());
  EXPECT_EQ(Framing_verdict(std::string(longer.begin(), longer.end())),
            "MIDIFILE_PKG.INVALID_MIDI");
  EXPECT_THROW(Read_midi_bytes(longer), Invalid_midi);
  smf::Bytes cut(good.begin(), good.end() - 1);
  EXPECT_EQ(Framing_verdict(std::string(cut.begin(), cut.end())), "MIDIFILE_PKG.INVALID_MIDI");
  EXPECT_EQ(Framing_verdict("RIFF"), "MIDIFILE_PKG.NOT_MIDI_FILE");
}

bool Dump_has(const json_lite::Value& dump, const std::string& type) {
  for (const auto& track : dump["tracks"].array) {
    for (const auto& item : track.array) {
      if (item[1].string == type) {
        return true;
      }
    }
  }
  return false;
}

TEST(MidiCorpus, EveryFileReadsAsTheDumpSaysOrEndsInANamedError) {
  if (!testlib::Corpus_has(CORPUS + "/MANIFEST.tsv")) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  std::vector<std::string> files = Corpus_files();
  ASSERT_FALSE(files.empty());
  int compared = 0;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = CORPUS + "/" + name;
    json_lite::Value dump = json_lite::Parse(smf::Read_text_file(path + ".json"));
    std::unique_ptr<Song> song;
    std::string error;
    try {
      song = Read_midi_file(path);
    } catch (const named_error::Named_error& e) {
      error = e.Full_name();
    }
    // Our rules, not the other parser's verdict, say whether a file is read:
    // the two refuse for different reasons (a longer header chunk is skipped by
    // one and read into by the other).
    const std::string framing = Framing_verdict(smf::Read_text_file(path));
    if (!framing.empty()) {
      EXPECT_EQ(error, framing) << "the framing rules refuse it";
      continue;
    }
    if (dump["rejected"].boolean) {
      // Refused by the other parser for what its chunks hold: nothing to
      // compare, and our rules may read it or end in a named error.
      EXPECT_TRUE(error.empty() || error == "MIDIFILE_PKG.INVALID_MIDI") << error;
      continue;
    }
    if (auto refused = REFUSED_BY_RULE.find(name); refused != REFUSED_BY_RULE.end()) {
      EXPECT_TRUE(Dump_has(dump, refused->second)) << refused->second;
      EXPECT_EQ(error, "MIDIFILE_PKG.INVALID_MIDI");
      continue;
    }
    ASSERT_EQ(error, "");
    Expected_song expected = Expected_from(dump);
    EXPECT_EQ(song->division, expected.division);
    EXPECT_EQ(song->track_count, dump["header"]["ntracks"].Int());
    ASSERT_EQ(song->tracks.size(), expected.tracks.size());
    for (size_t i = 0; i < expected.tracks.size(); ++i) {
      SCOPED_TRACE("track " + std::to_string(i + 1));
      const Track& ours = song->tracks[i];
      const Expected_track& theirs = expected.tracks[i];
      EXPECT_EQ(ours.name, theirs.name);
      EXPECT_EQ(ours.instrument_name, theirs.instrument_name);
      EXPECT_EQ(ours.first_program, theirs.first_program);
      EXPECT_EQ(Images(ours.events, song->texts), Images(theirs.events, expected.texts));
    }
    EXPECT_EQ(List_images(song->tempo_list), List_images(expected.tempo_list));
    EXPECT_EQ(List_images(song->signature_list), List_images(expected.signature_list));
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// Every file taken through a whole load (first candidate as melody): it is
// either refused with one of the user's texts or gives a song whose melody, bars
// and lyrics hold together.
TEST(MidiCorpus, EveryFileLoadsOrIsRefused) {
  if (!testlib::Corpus_has(CORPUS + "/MANIFEST.tsv")) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  int loaded = 0;
  for (const std::string& name : Corpus_files()) {
    SCOPED_TRACE(name);
    midi_pkg::Prepared_song p;
    auto result = midi_pkg::Prepare_song(
        CORPUS + "/" + name, [&p](const Song&) { return p.candidates.front(); }, p);
    ASSERT_NE(result, midi_pkg::Prepare_result::NOT_FOUND);
    ASSERT_NE(result, midi_pkg::Prepare_result::CANCELLED);
    if (result != midi_pkg::Prepare_result::READY) {
      EXPECT_FALSE(midi_pkg::Refusal_text(result, name).empty());
      continue;
    }
    ++loaded;
    EXPECT_EQ(p.song->tracks[static_cast<size_t>(p.melody_track - 1)].polyphony, 1);
    for (size_t i = 0; i < p.melody_notes.size(); ++i) {
      const auto& n = p.melody_notes[i];
      EXPECT_LE(n.start, n.end) << "note " << i;
      EXPECT_LE(n.start, p.song_length) << "note " << i;
      if (i > 0) {
        EXPECT_LE(p.melody_notes[i - 1].end, n.start) << "one voice at note " << i;
      }
    }
    ASSERT_FALSE(p.measures.empty());
    for (size_t i = 0; i < p.measures.size(); ++i) {
      EXPECT_EQ(p.measures[i].number, static_cast<int16_t>(i + 1));
      EXPECT_LT(p.measures[i].start, p.measures[i].end) << "bar " << i + 1;
    }
    EXPECT_GE(p.measures.back().end, p.song_length);  // the bars cover the song
    if (p.lyrics_track != midi_pkg::NONE) {
      for (const Event& ev : p.song->tracks[static_cast<size_t>(p.lyrics_track)].events) {
        const std::string& text = p.song->Text(ev);
        EXPECT_EQ(text.find_first_of("/\\0123456789@"), std::string::npos) << text;
      }
    }
  }
  EXPECT_GT(loaded, 0);
}

// With the lenient rules, every file the other parser reads that has a note
// outside the drum channel loads, with a melody that has one voice and bars
// that cover the song; its lyrics are cleaned like the strict ones.
bool Dump_has_melodic_note(const json_lite::Value& dump) {
  for (const auto& track : dump["tracks"].array) {
    for (const auto& item : track.array) {
      if (item[1].string == "note_on" && item[2].Int() != 9 && item[4].Int() > 0) {
        return true;
      }
    }
  }
  return false;
}

TEST(MidiCorpus, LenientRulesLoadEveryFileWithNotes) {
  if (!testlib::Corpus_has(CORPUS + "/MANIFEST.tsv")) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  int loaded = 0;
  for (const std::string& name : Corpus_files()) {
    SCOPED_TRACE(name);
    const std::string path = CORPUS + "/" + name;
    json_lite::Value dump = json_lite::Parse(smf::Read_text_file(path + ".json"));
    if (dump["rejected"].boolean || !Dump_has_melodic_note(dump)) {
      continue;
    }
    midi_pkg::Prepared_song p;
    std::string reason;
    auto result = midi_pkg::Prepare_song(
        path, [&p](const Song&) { return p.candidates.front(); }, p, &reason,
        midi_pkg::Song_rules{.lenient = true});
    ASSERT_EQ(result, midi_pkg::Prepare_result::READY) << reason;
    ++loaded;
    ASSERT_FALSE(p.candidates.empty());
    EXPECT_EQ(p.melody_track, p.candidates.front());
    for (size_t i = 0; i < p.melody_notes.size(); ++i) {
      const auto& n = p.melody_notes[i];
      EXPECT_LE(n.start, n.end) << "note " << i;
      if (i > 0) {
        EXPECT_LE(p.melody_notes[i - 1].end, n.start) << "one voice at note " << i;
      }
    }
    ASSERT_FALSE(p.measures.empty());
    EXPECT_GE(p.measures.back().end, p.song_length);
    if (p.lyrics_track != midi_pkg::NONE) {
      for (const Event& ev : p.song->tracks[static_cast<size_t>(p.lyrics_track)].events) {
        const std::string& text = p.song->Text(ev);
        EXPECT_EQ(text.find_first_of("/\\0123456789@"), std::string::npos) << text;
      }
    }
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
