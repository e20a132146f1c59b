/*
 * Tests the MIDI file reader: byte images built with the smf builder are read from memory through
 * Read, or written to a temporary folder and read with Read_midi_file, and the resulting Song's
 * tracks, events, tempo and signature lists, names and errors are checked. Outcome turns a read
 * into the full name of the named error it throws, or "" on success, so error cases can be listed
 * in a table. Other tests check that descriptors are closed after every failure, that the trace
 * log holds the expected lines in order, and that reads on several threads at once stay apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "midi/midifile_pkg.h"
#include "smf_builder.h"
#include "support/debug_pkg.h"
#include "support/log.h"

namespace {

using namespace midifile_pkg;
using smf::Bytes;

std::unique_ptr<Song> Read(const Bytes& bytes) {
  return Read_midi_bytes(bytes);
}

// Which named error a read ends with; "" when it succeeds.
std::string Outcome(const Bytes& bytes) {
  // The song is discarded; only named errors are caught, so any other exception leaves Outcome and
  // fails the test.
  try {
    Read(bytes);
    return "";
  } catch (const named_error::Named_error& error) {
    return error.Full_name();
  }
}

TEST(Midifile, FormatZeroAndOneGiveOneTrackPerChunk) {
  smf::Track all;
  all.Tempo(0, 400000).On(0, 0, 60).On(0, 9, 36).Off(480, 0, 60).Off(0, 9, 36).End();
  smf::Track tempo, melody, drums;
  tempo.Tempo(0, 400000).End();
  melody.On(0, 0, 60).Off(480, 0, 60).End();
  drums.On(0, 9, 36).Off(480, 9, 36).End();

  auto zero = Read(smf::File({all}, 480, 0));
  auto one = Read(smf::File({tempo, melody, drums}, 480, 1));
  ASSERT_EQ(zero->tracks.size(), 1u);
  ASSERT_EQ(one->tracks.size(), 3u);
  EXPECT_EQ(zero->track_count, 1);
  EXPECT_EQ(one->track_count, 3);
  for (const Song* song : {zero.get(), one.get()}) {
    EXPECT_EQ(song->division, 480);
    ASSERT_EQ(song->tempo_list.size(), 1u);
    EXPECT_EQ(song->tempo_list[0].tempo, 400000);
    for (size_t i = 0; i < song->tracks.size(); ++i) {
      EXPECT_EQ(song->tracks[i].number, static_cast<int32_t>(i + 1));
    }
  }
  const auto& events = zero->tracks[0].events;
  // Six events were written, but the tempo goes to tempo_list, leaving five: on 60, on 36, off 60,
  // off 36 and end of track.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2].kind, NOTE_OFF);
  EXPECT_EQ(events[2].tick, 480);
  EXPECT_EQ(events[3].channel, 9);
  EXPECT_EQ(events[4].kind, META_END_OF_TRACK);
}

TEST(Midifile, SmpteDivisionLoadsWithDivisionZero) {
  smf::Track track;
  track.Note(0, 0, 60, 40).End();
  Bytes bytes = smf::File({track}, 0xE728);  // -25 fps, 40 ticks per frame
  auto song = Read(bytes);
  // With a negative high byte the reader keeps the events (note on, note off, end of track = 3)
  // but gives division 0.
  EXPECT_EQ(song->division, 0);
  EXPECT_EQ(song->tracks[0].events.size(), 3u);
}

TEST(Midifile, HeaderLongerThanSixBytesIsInvalid) {
  smf::Track track;
  track.End();
  // The header announces more than six bytes and the two zero bytes fill that length, so the track
  // chunk still follows where the header says; the length alone must make the file invalid.
  Bytes bytes = smf::Header(1, 1, 480, 8);
  bytes.push_back(0);
  bytes.push_back(0);
  smf::Append_chunk(bytes, track.Data());
  EXPECT_EQ(Outcome(bytes), "MIDIFILE_PKG.INVALID_MIDI");
}

TEST(Midifile, ErrorsTable) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  // Builds a one-track file whose only event, besides end of track, is the given raw bytes at
  // delta 0.
  auto file_with = [](std::initializer_list<uint8_t> event) {
    smf::Track track;
    track.Raw(0, event).End();
    return smf::File({track});
  };
  Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'};
  Bytes alien = smf::Header(1, 1, 480);
  // A second chunk typed MTxx, with a well-formed end of track inside, must still be refused.
  smf::Append_chunk(alien, {0x00, 0xFF, 0x2F, 0x00}, "MTxx");
  Bytes overrun = smf::Header(0, 1, 480);
  smf::Append_chunk(overrun, {0x00, 0x90, 0x3C});  // the velocity lies outside the chunk
  // The velocity byte lies in the file, just past the length the chunk declares.
  overrun.push_back(0x40);
  // The header announces two tracks but only one chunk follows.
  Bytes truncated = smf::Header(0, 2, 480);
  smf::Append_chunk(truncated, {0x00, 0xFF, 0x2F, 0x00});
  Bytes long_chunk = smf::Header(0, 1, 480);
  smf::Append_chunk(long_chunk, {0x00, 0x90, 0x3C, 0x40});
  // With a 14-byte header, bytes 18 to 21 hold the chunk length big-endian, so byte 21 is its low
  // byte and the length goes from 4 to 64.
  long_chunk[21] = 0x40;  // the chunk claims far more bytes than the file holds
  smf::Track late;
  // 2^28 - 1 = 268435455 is the largest four-byte delta; eight of them sum to 2147483640, still
  // below 2^31 - 1, and the ninth brings the tick to 2415919095.
  for (int i = 0; i < 9; ++i) {  // 9 x (2^28 - 1) ticks pass 2^31
    late.Raw(0x0FFFFFFF, {0x90, 60, 1});
  }

  const Case cases[] = {
      {"empty file", {}, "MIDIFILE_PKG.NOT_MIDI_FILE"},
      {"RIFF file", riff, "MIDIFILE_PKG.NOT_MIDI_FILE"},
      {"meta 0x08 program name", file_with({0xFF, 0x08, 0x01, 'a'}), "MIDIFILE_PKG.INVALID_MIDI"},
      {"meta 0x09 device name", file_with({0xFF, 0x09, 0x01, 'a'}), "MIDIFILE_PKG.INVALID_MIDI"},
      {"meta type above 0x7F", file_with({0xFF, 0x80, 0x00}), "MIDIFILE_PKG.INVALID_MIDI"},
      {"tempo of 2 bytes", file_with({0xFF, 0x51, 0x02, 1, 2}), "MIDIFILE_PKG.INVALID_MIDI"},
      {"signature of 3 bytes", file_with({0xFF, 0x58, 0x03, 4, 2, 24}),
       "MIDIFILE_PKG.INVALID_MIDI"},
      {"data byte with no running status", file_with({0x3C, 0x40}), "MIDIFILE_PKG.INVALID_MIDI"},
      {"chunk other than MTrk", alien, "MIDIFILE_PKG.INVALID_MIDI"},
      {"event past its chunk", overrun, "MIDIFILE_PKG.INVALID_MIDI"},
      {"fewer chunks than announced", truncated, "MIDIFILE_PKG.INVALID_MIDI"},
      {"chunk past the end of file", long_chunk, "MIDIFILE_PKG.INVALID_MIDI"},
      {"tick beyond 31 bits", smf::File({late}), "MIDIFILE_PKG.INVALID_MIDI"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(c.bytes), c.error) << c.what;
  }

  Bytes huge_delta = smf::Header(0, 1, 480);
  // Five bytes with continuation bits, 0x08 followed by four groups of zero, give 8 x 2^28 = 2^31,
  // beyond the four bytes a delta may take.
  smf::Append_chunk(huge_delta, {0x88, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00});
  EXPECT_EQ(Outcome(huge_delta), "MIDIFILE_PKG.INVALID_MIDI") << "delta of 32 bits";
}

TEST(Midifile, MissingFileIsFileNotFound) {
  EXPECT_THROW(Read_midi_file("/nonexistent/song.mid"), File_not_found);
  // A directory is refused with the same error as a missing path.
  EXPECT_THROW(Read_midi_file("/"), File_not_found);
}

// Counts the entries of /proc/self/fd; the directory iterator itself holds a descriptor while
// counting, which is the same in both counts and cancels out.
size_t Open_descriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

TEST(Midifile, EveryFailureClosesTheFile) {
  smf::Temp_folder folder;
  smf::Track track;
  track.Note(0, 0, 60, 10).End();
  Bytes good = smf::File({track});
  // The chunk length still counts the three bytes cut off, so the chunk runs past the end of the
  // file.
  Bytes truncated(good.begin(), good.end() - 3);
  Bytes bad_meta = smf::File({smf::Track().Raw(0, {0xFF, 0x09, 0x00})});
  smf::Write(folder.File("truncated.mid"), truncated);
  smf::Write(folder.File("meta.mid"), bad_meta);
  smf::Write(folder.File("riff.mid"), {'R', 'I', 'F', 'F'});
  smf::Write(folder.File("good.mid"), good);
  // Counted after all files are written, so only descriptors opened by the reads can change the
  // total; good.mid checks the success path too.
  const size_t before = Open_descriptors();
  for (const char* name : {"truncated.mid", "meta.mid", "riff.mid", "good.mid"}) {
    try {
      Read_midi_file(folder.File(name));
    } catch (const named_error::Named_error&) {
    }
  }
  EXPECT_EQ(Open_descriptors(), before);
}

TEST(Midifile, EveryTruncationEndsInANamedError) {
  smf::Track track;
  track.Tempo(0, 500000).Text(0, "words").Program(0, 0, 5).Note(0, 0, 60, 100).End();
  Bytes whole = smf::File({track, track});
  // Every strict prefix, from the empty file up to one byte short of the whole.
  for (size_t size = 0; size < whole.size(); ++size) {
    Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    std::string outcome = Outcome(part);
    EXPECT_TRUE(outcome == "MIDIFILE_PKG.INVALID_MIDI" || outcome == "MIDIFILE_PKG.NOT_MIDI_FILE")
        << size << " bytes: " << outcome;
  }
  // The whole file reads cleanly, so every failure above comes from the truncation alone.
  EXPECT_EQ(Outcome(whole), "");
}

TEST(Midifile, ChannelEventsAreDecoded) {
  smf::Track track;
  track
      .Raw(0, {0x91, 60, 0})       // velocity 0: a note-off
      .Raw(0, {0xA2, 61, 33})      // note aftertouch
      .Raw(0, {0xB3, 7, 100})      // controller
      .Raw(0, {0xD4, 55})          // channel aftertouch
      .Raw(0, {0xE5, 0x00, 0x40})  // pitch bend, centre
      .Raw(0, {0xE5, 0x7F, 0x7F})  // pitch bend, top
      .Raw(0, {0x85, 62, 70})      // note-off with a velocity
      .End();
  auto song = Read(smf::File({track}));
  const auto& ev = song->tracks[0].events;
  // Seven raw events plus end of track.
  ASSERT_EQ(ev.size(), 8u);
  EXPECT_EQ(ev[0].kind, NOTE_OFF);
  EXPECT_EQ(ev[0].data1, 60);
  EXPECT_EQ(ev[0].data2, 0);
  EXPECT_EQ(ev[0].channel, 1);
  EXPECT_EQ(ev[1].kind, NOTE_AFTERTOUCH);
  EXPECT_EQ(ev[1].data2, 33);
  EXPECT_EQ(ev[2].kind, CONTROLLER);
  EXPECT_EQ(ev[2].data1, 7);
  EXPECT_EQ(ev[3].kind, CHANNEL_AFTERTOUCH);
  EXPECT_EQ(ev[3].data1, 55);
  EXPECT_EQ(ev[4].kind, PITCH_BEND);
  // The 14-bit value is data1 + data2 x 128: 0x00 + 0x40 x 128 = 8192, and 0x7F + 0x7F x 128 =
  // 16383.
  EXPECT_EQ(ev[4].bend, 8192);
  EXPECT_EQ(ev[5].bend, 16383);
  EXPECT_EQ(ev[6].kind, NOTE_OFF);
  EXPECT_EQ(ev[6].data2, 70);
  for (const Event& e : ev) {
    EXPECT_EQ(e.event_class, e.kind == META_END_OF_TRACK ? META_EVENT : CHANNEL_EVENT);
  }
}

TEST(Midifile, RunningStatusCarriesAcrossTracksAndPastMetaAndSysex) {
  smf::Track first, second;
  // The sysex at delta 10 is not kept but leaves the running status 0x93 in force, so the bare 61
  // 91 is a note-on at tick 10; the second track opens with bare data bytes and takes 0x93 from
  // the first track.
  first.Raw(0, {0x93, 60, 90}).Raw(10, {0xF0, 0x02, 0x01, 0xF7}).Raw(0, {61, 91}).End();
  second.Raw(5, {62, 92}).End();
  auto song = Read(smf::File({first, second}));
  const auto& a = song->tracks[0].events;
  const auto& b = song->tracks[1].events;
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1].kind, NOTE_ON);
  EXPECT_EQ(a[1].data1, 61);
  EXPECT_EQ(a[1].tick, 10);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].kind, NOTE_ON);
  EXPECT_EQ(b[0].channel, 3);
  EXPECT_EQ(b[0].data1, 62);
  EXPECT_EQ(b[0].tick, 5);
}

TEST(Midifile, BytesAfterEndOfTrackAreSkippedAndEndOfTrackIsOptional) {
  smf::Track first, second;
  // Everything after the end of track, even the meta 0x09 that would otherwise make the file
  // invalid, is skipped.
  first.On(0, 0, 60).End(10).Raw(0, {0x90, 1, 1}).Raw(0, {0xFF, 0x09, 0x00});
  second.On(3, 0, 64);  // no end of track
  auto song = Read(smf::File({first, second}));
  ASSERT_EQ(song->tracks[0].events.size(), 2u);
  EXPECT_EQ(song->tracks[0].events[1].kind, META_END_OF_TRACK);
  EXPECT_EQ(song->tracks[0].events[1].tick, 10);
  ASSERT_EQ(song->tracks[1].events.size(), 1u);
  EXPECT_EQ(song->tracks[1].events[0].tick, 3);
}

TEST(Midifile, SongWideTempoAndSignatureLists) {
  smf::Track first, second;
  first.Tempo(0, 500000).Tempo(0, 600000).Tempo(100, 700000).Signature(0, 3, 3).End();
  second.Signature(20, 6, 3).Tempo(30, 800000).Tempo(100, 900000).End();
  auto song = Read(smf::File({first, second}));
  // 0: 500000 overwritten by 600000 at the same tick; 100: 700000; then the
  // second track's 800000 at tick 50 overwrites the entry at 100, and 900000 at
  // 150 is appended.
  ASSERT_EQ(song->tempo_list.size(), 3u);
  EXPECT_EQ(song->tempo_list[0].tick, 0);
  EXPECT_EQ(song->tempo_list[0].tempo, 600000);
  EXPECT_EQ(song->tempo_list[1].tick, 50);
  EXPECT_EQ(song->tempo_list[1].tempo, 800000);
  EXPECT_EQ(song->tempo_list[2].tick, 150);
  EXPECT_EQ(song->tempo_list[2].tempo, 900000);
  // An entry whose tick is not after the last entry's replaces it, for signatures as for tempi.
  ASSERT_EQ(song->signature_list.size(), 1u);  // tick 20 is not after tick 100
  EXPECT_EQ(song->signature_list[0].tick, 20);
  EXPECT_EQ(song->signature_list[0].numerator, 6);
  EXPECT_EQ(song->signature_list[0].denominator_exponent, 3);
  EXPECT_EQ(song->signature_list[0].clocks_per_click, 24);
  EXPECT_EQ(song->signature_list[0].notes_32_per_quarter, 8);
  // Tempo and signature metas live only in the song-wide lists, never among a track's events.
  for (const Track& track : song->tracks) {
    for (const Event& ev : track.events) {
      EXPECT_NE(ev.kind, META_TEMPO);
      EXPECT_NE(ev.kind, META_TIME_SIGNATURE);
    }
  }
}

TEST(Midifile, NamesTextsAndFirstProgram) {
  smf::Track track;
  track.Name(0, "first")
      .Name(0, "Melody")
      .Meta(0, 0x04, "Flute")
      .Meta(0, 0x02, "(c) nobody")
      .Meta(0, 0x06, "marker")
      .Text(0, "hello")
      .Lyric(5, "la")
      .Program(0, 0, 0)
      .Program(0, 0, 5)
      .Program(0, 0, 7)
      .End();
  auto song = Read(smf::File({track}));
  const Track& t = song->tracks[0];
  // The last track name wins; first_program is 5, so the program 0 before it does not count, and a
  // track with no program keeps 0.
  EXPECT_EQ(t.name, "Melody");
  EXPECT_EQ(t.instrument_name, "Flute");
  EXPECT_EQ(t.first_program, 5);
  // Names, the 0x02 and 0x06 metas do not remain as events; the text and the lyric come first.
  ASSERT_EQ(t.events.size(), 6u);
  EXPECT_EQ(t.events[0].kind, META_TEXT);
  // The text is looked up through the song, not stored in the event.
  EXPECT_EQ(song->Text(t.events[0]), "hello");
  EXPECT_EQ(t.events[1].kind, META_LYRICS);
  EXPECT_EQ(song->Text(t.events[1]), "la");
  EXPECT_EQ(t.events[1].tick, 5);

  smf::Track plain;
  plain.End();
  auto unnamed = Read(smf::File({plain}));
  EXPECT_FALSE(unnamed->tracks[0].name.has_value());
  EXPECT_FALSE(unnamed->tracks[0].instrument_name.has_value());
  EXPECT_EQ(unnamed->tracks[0].first_program, 0);
}

// Drops the lines the log writes on opening and closing, leaving only what the reads traced.
std::vector<std::string> Trace_lines(const std::string& log) {
  // Trace lines carry no time stamp; keep them whole.
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Log started", 0) != 0 && line.rfind("Log closed", 0) != 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(Midifile, TraceLinesInOrder) {
  smf::Temp_folder folder;
  // A debug.txt holding the line "midifile" turns that trace category on when the categories are
  // loaded.
  smf::Write(folder.File("debug.txt"), {'m', 'i', 'd', 'i', 'f', 'i', 'l', 'e', '\n'});
  debug_pkg::Load_debug_categories();
  logfile::Reset_for_tests();
  logfile::Open_log();

  smf::Track track;
  track.Tempo(0, 500000)
      .Name(0, "Tune")
      .Text(0, "Hi")
      .Raw(0, {0xF0, 0x01, 0xF7})
      .Meta(0, 0x7F, "x")
      .On(10, 1, 60, 90)
      .Raw(0, {0xC1, 5})
      .Raw(0, {0xE1, 0x00, 0x40})
      .End(5);
  Bytes file = smf::File({track}, 96);
  smf::Write(folder.File("song.mid"), file);
  Read_midi_file(folder.File("song.mid"));
  smf::Write(folder.File("bad.mid"), {'R', 'I', 'F', 'F'});
  EXPECT_THROW(Read_midi_file(folder.File("bad.mid")), Not_midi_file);
  logfile::Close_log();

  // Ticks in brackets are cumulative: the note-on's delta 10 carries to the two events after it,
  // and End(5) lands at 15; the sysex and the meta 0x7F are traced as ignored, and the RIFF file
  // ends the log with the invalid-file line.
  std::vector<std::string> expected = {
      "File header , nbr_tacks = 1, ticks/beat= 96\t",
      "Track header, size= " + std::to_string(track.Data().size()) + "\t",
      "-- Starting track data --\t",
      "[ 0 ]\tMETA_TEMPO\t",
      "[ 0 ]\tTrack name: \"Tune\"\t",
      "[ 0 ]\tMETA_TEXT\t  \"Hi\"\t",
      "[ 0 ]\tSYSEX, Ignored\t",
      "[ 0 ]\tMETA, Ignored, code= 127\t",
      "[ 10 ]\tNOTE_ON\t Channel= 1\tNote= 60\tValue= 90\t",
      "[ 10 ]\tPROGRAM_CHANGE\t Channel= 1\tNbr= 5\t",
      "[ 10 ]\tPITCH_BEND\t Channel= 1\tValue= 8192\t",
      "[ 15 ]\tMETA_END_OF_TRACK\t",
      "*** End of file ***\t",
      "Invalide midi file !\t",
  };
  EXPECT_EQ(Trace_lines(smf::Read_text_file("log.txt")), expected);
  // Resets the log and debug categories so later tests do not trace.
  logfile::Reset_for_tests();
  std::remove("debug.txt");
  debug_pkg::Reset_for_tests();
}

TEST(Midifile, FileReadAndMemoryReadAgree) {
  smf::Temp_folder folder;
  smf::Track track;
  track.Tempo(0, 450000).Text(0, "x").Note(0, 2, 70, 30).End();
  Bytes bytes = smf::File({track, track});
  smf::Write(folder.File("a.mid"), bytes);
  auto from_file = Read_midi_file(folder.File("a.mid"));
  auto from_memory = Read(bytes);
  ASSERT_EQ(from_file->tracks.size(), from_memory->tracks.size());
  for (size_t i = 0; i < from_file->tracks.size(); ++i) {
    ASSERT_EQ(from_file->tracks[i].events.size(), from_memory->tracks[i].events.size());
  }
  // Free_song takes the pointer by reference and leaves it null.
  Free_song(from_file);
  EXPECT_EQ(from_file, nullptr);
}

// What a read found, event by event, for comparing two reads of the same bytes.
std::vector<std::tuple<int32_t, int, int, int, int, int32_t>> Events_of(const Song& song) {
  std::vector<std::tuple<int32_t, int, int, int, int, int32_t>> out;
  for (const Track& track : song.tracks) {
    for (const Event& ev : track.events) {
      out.emplace_back(track.number, ev.kind, ev.channel, ev.data1, ev.data2, ev.tick);
    }
  }
  return out;
}

// A reader that kept its cursor, tick or running status at module level would
// mix up two reads running at once: each thread would see ticks, channels or
// chunk ends of the other's file.
TEST(Midifile, ReadsOnSeveralThreadsEachGiveTheirOwnSong) {
  std::vector<Bytes> files;
  for (uint8_t channel : {0, 5, 9}) {
    smf::Track first, second;
    // The channel shifts deltas, notes and (below) the division, so the three files differ in
    // every field a shared cursor could mix up.
    for (uint32_t i = 0; i < 400; ++i) {
      first.Note(i % 7 + channel, channel, static_cast<uint8_t>(40 + (i + channel) % 40),
                 3 + i % 5);
      second.Program(1 + channel, static_cast<uint8_t>(channel + 1), static_cast<uint8_t>(i % 128));
    }
    first.End();
    second.End();
    files.push_back(smf::File({first, second}, static_cast<uint16_t>(96 + channel)));
  }
  std::vector<std::vector<std::tuple<int32_t, int, int, int, int, int32_t>>> expected;
  for (const Bytes& bytes : files) {
    // The expected events are read once on a single thread before any concurrent read starts.
    expected.push_back(Events_of(*Read(bytes)));
  }
  std::vector<int> mismatches(files.size(), 0);
  std::vector<std::thread> threads;
  for (size_t f = 0; f < files.size(); ++f) {
    // f is captured by value and each thread writes only mismatches[f], so the counters need no
    // lock.
    threads.emplace_back([&, f] {
      for (int round = 0; round < 30; ++round) {
        try {
          if (Events_of(*Read(files[f])) != expected[f]) {
            ++mismatches[f];
          }
        } catch (const std::exception&) {
          ++mismatches[f];
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (size_t f = 0; f < files.size(); ++f) {
    EXPECT_EQ(mismatches[f], 0) << "file " << f;
  }
}

}  // namespace
