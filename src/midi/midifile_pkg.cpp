#include "midi/midifile_pkg.h"

#include <algorithm>
#include <stdexcept>

#include "support/byte_io.h"
#include "support/conversions.h"
#include "support/debug_pkg.h"
#include "support/log.h"

namespace midifile_pkg {

namespace {

using conversions::Image;

// Where the bytes come from: a byte file or a block of memory. Both throw
// byte_io::File_error at their end.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint8_t Next() = 0;
  // Bytes the source holds in all; bounds what a chunk's length may claim.
  virtual int64_t Size() const = 0;
};

class File_source final : public Source {
 public:
  explicit File_source(byte_io::File* file) : file_(file) {}
  uint8_t Next() override { return byte_io::Read_file_byte(file_); }
  int64_t Size() const override { return byte_io::Size(file_); }

 private:
  byte_io::File* file_;
};

class Memory_source final : public Source {
 public:
  explicit Memory_source(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t Next() override {
    if (next_ == bytes_.size()) {
      throw byte_io::File_error("midifile_pkg: end of data");
    }
    return bytes_[next_++];
  }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
  size_t next_ = 0;
};

void Trace_line(std::string_view text) {
  logfile::Put_text(text);
  logfile::End_line();
}

bool Is_chunk_type(uint32_t value, const char (&type)[5]) {
  uint32_t expected = 0;
  for (int i = 0; i < 4; ++i) {
    expected = (expected << 8) | static_cast<uint8_t>(type[i]);
  }
  return value == expected;
}

// One reading of one source: the state lives here, not in the module, so that
// reading bytes is a pure function (two reads never share a cursor). Running
// status is one for the whole file: it carries over from one track to the next.
class Reader {
 public:
  Reader(Source& source, Reading reading)
      : source_(&source), reading_(reading), trace_(debug_pkg::Debug_active("midifile")) {}

  // The whole song, or one of this module's errors.
  std::unique_ptr<Song> Read();

 private:
  Source* source_;
  Reading reading_;
  Song* song_ = nullptr;
  Track* track_ = nullptr;
  uint8_t running_status_ = 0;
  int64_t bytes_left_ = 0;  // in the current chunk
  int32_t tick_ = 0;        // of the current track
  int32_t last_delta_ = 0;
  int64_t consumed_ = 0;  // bytes of the source read so far
  bool trace_;

  // ---- Trace --------------------------------------------------------------------

  void Trace_tick() {
    // Built piece by piece: GCC 12 warns wrongly (-Wrestrict) on "[" + text + " ]".
    std::string piece = "[";
    piece += Image(tick_);
    piece += " ]";
    logfile::Put_text(piece);
  }

  void Trace_channel_event(const Event& ev) {
    Trace_tick();
    logfile::Put_text(EVENT_KIND_NAMES[ev.kind]);
    logfile::Put_text(" Channel=" + Image(ev.channel));
    switch (ev.kind) {
      case NOTE_ON:
      case NOTE_OFF:
      case NOTE_AFTERTOUCH:
        logfile::Put_text("Note=" + Image(ev.data1));
        logfile::Put_text("Value=" + Image(ev.data2));
        break;
      case CONTROLLER:
        logfile::Put_text("Nbr=" + Image(ev.data1));
        logfile::Put_text("Value=" + Image(ev.data2));
        break;
      case PROGRAM_CHANGE:
        logfile::Put_text("Nbr=" + Image(ev.data1));
        break;
      case CHANNEL_AFTERTOUCH:
        logfile::Put_text("Value=" + Image(ev.data1));
        break;
      case PITCH_BEND:
        logfile::Put_text("Value=" + Image(ev.bend));
        break;
      default:
        break;
    }
    logfile::End_line();
  }

  void Trace_meta_event(const Event& ev) {
    Trace_tick();
    logfile::Put_text(EVENT_KIND_NAMES[ev.kind]);
    if (ev.kind == META_TEXT || ev.kind == META_LYRICS) {
      logfile::Put_text("  \"" + song_->Text(ev) + "\"");
    }
    logfile::End_line();
  }

  // ---- Bytes ----------------------------------------------------------------------

  // Bytes outside every chunk: the chunk types and lengths.
  uint8_t Read_raw_byte() {
    ++consumed_;
    return source_->Next();
  }

  uint32_t Read_raw_32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = (value << 8) | Read_raw_byte();
    }
    return value;
  }

  uint8_t Read_byte() {
    if (bytes_left_ <= 0) {
      throw std::out_of_range("midifile_pkg.Read_byte: event runs past the end of its chunk");
    }
    --bytes_left_;
    ++consumed_;
    return source_->Next();
  }

  int32_t Read_var_length() {
    int32_t value = 0;
    uint8_t byte = 0;
    do {
      byte = Read_byte();
      if (value > (INT32_MAX >> 7)) {
        throw std::overflow_error("midifile_pkg.Read_var_length: value beyond 31 bits");
      }
      value = value * 128 + (byte & 0x7F);
    } while (byte & 0x80);
    return value;
  }

  std::string Read_text(int32_t length) {
    // The length is checked against the chunk first, so a damaged length field
    // cannot ask for a huge allocation.
    if (length > bytes_left_) {
      throw std::out_of_range("midifile_pkg.Read_text: text runs past the end of its chunk");
    }
    std::string text(static_cast<size_t>(length), '\0');
    for (char& c : text) {
      c = static_cast<char>(Read_byte());
    }
    return text;
  }

  void Skip(int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
      Read_byte();
    }
  }

  // ---- Events ---------------------------------------------------------------------

  Event& Append_event(Event_Class event_class, Event_Kind kind) {
    Event& ev = track_->events.emplace_back();
    ev.event_class = event_class;
    ev.kind = kind;
    ev.tick = tick_;
    return ev;
  }

  // Song-wide lists: a new entry when the current tick is later than the last
  // entry's, otherwise the last entry is overwritten.
  Event& Song_list_entry(std::vector<Event>& list, Event_Kind kind) {
    if (list.empty() || list.back().tick < tick_) {
      list.emplace_back();
    }
    Event& entry = list.back();
    entry = Event{};
    entry.event_class = META_EVENT;
    entry.kind = kind;
    entry.tick = tick_;
    return entry;
  }

  void Read_meta_event() {
    uint8_t type = Read_byte();
    int32_t length = Read_var_length();
    switch (type) {
      case 0x01:
      case 0x05: {
        std::string text = Read_text(length);
        Event& ev = Append_event(META_EVENT, type == 0x01 ? META_TEXT : META_LYRICS);
        ev.text = static_cast<int32_t>(song_->texts.size());
        song_->texts.push_back(std::move(text));
        if (trace_) {
          Trace_meta_event(ev);
        }
        break;
      }
      case 0x03:
      case 0x04: {
        std::string text = Read_text(length);
        if (trace_) {
          Trace_tick();
          logfile::Put_text((type == 0x03 ? "Track name: \"" : "Instrument name: \"") + text +
                            "\"");
          logfile::End_line();
        }
        (type == 0x03 ? track_->name : track_->instrument_name) = std::move(text);
        break;
      }
      case 0x2F: {
        Event& ev = Append_event(META_EVENT, META_END_OF_TRACK);
        if (trace_) {
          Trace_meta_event(ev);
        }
        // Whatever follows the end of track inside the chunk is not part of it.
        Skip(static_cast<int32_t>(std::min<int64_t>(bytes_left_, INT32_MAX)));
        break;
      }
      case 0x51: {
        if (length != 3) {
          throw Invalid_midi("midifile_pkg.Read_event: tempo length");
        }
        int32_t tempo = 0;
        for (int i = 0; i < 3; ++i) {
          tempo = tempo * 256 + Read_byte();
        }
        Event& entry = Song_list_entry(song_->tempo_list, META_TEMPO);
        entry.tempo = tempo;
        if (trace_) {
          Trace_meta_event(entry);
        }
        break;
      }
      case 0x58: {
        if (length != 4) {
          throw Invalid_midi("midifile_pkg.Read_event: time signature length");
        }
        uint8_t bytes[4];
        for (uint8_t& b : bytes) {
          b = Read_byte();
        }
        Event& entry = Song_list_entry(song_->signature_list, META_TIME_SIGNATURE);
        entry.numerator = bytes[0];
        entry.denominator_exponent = bytes[1];
        entry.clocks_per_click = bytes[2];
        entry.notes_32_per_quarter = bytes[3];
        if (trace_) {
          Trace_meta_event(entry);
        }
        break;
      }
      case 0x00:
      case 0x02:
      case 0x06:
      case 0x07:
      case 0x20:
      case 0x21:
      case 0x54:
      case 0x59:
      case 0x7F:
        if (trace_) {
          Trace_tick();
          logfile::Put_text("META, Ignored, code=" + Image(type));
          logfile::End_line();
        }
        Skip(length);
        break;
      default:
        if (reading_ == Reading::STRICT) {
          throw Invalid_midi("midifile_pkg.Read_event: meta type" + Image(type));
        }
        if (trace_) {
          Trace_tick();
          logfile::Put_text("META, Unknown, skipped, code=" + Image(type));
          logfile::End_line();
        }
        Skip(length);
        break;
    }
  }

  void Read_channel_event(uint8_t status) {
    uint8_t data1 = 0;
    if ((status & 0x80) == 0) {
      data1 = status;
      status = running_status_;
    } else {
      running_status_ = status;
      data1 = Read_byte();
    }
    // The channel kinds are NOTE_ON .. PITCH_BEND in STATUS_CODES' order.
    const auto* code = std::find(STATUS_CODES.begin(), STATUS_CODES.end(), status >> 4);
    if (code == STATUS_CODES.end()) {
      throw Invalid_midi("midifile_pkg.Read_channel_event: status" + Image(status));
    }
    Event_Kind kind = static_cast<Event_Kind>(NOTE_ON + (code - STATUS_CODES.begin()));
    uint8_t data2 = 0;
    if (kind != PROGRAM_CHANGE && kind != CHANNEL_AFTERTOUCH) {
      data2 = Read_byte();
    }
    if (kind == NOTE_ON && data2 == 0) {
      kind = NOTE_OFF;
    }
    Event& ev = Append_event(CHANNEL_EVENT, kind);
    ev.channel = status & 0x0F;
    if (kind == PITCH_BEND) {
      ev.bend = data1 + 128 * data2;
    } else {
      ev.data1 = data1;
      ev.data2 = data2;
    }
    if (kind == PROGRAM_CHANGE && track_->first_program == 0) {
      track_->first_program = data1;
    }
    if (trace_) {
      Trace_channel_event(ev);
    }
  }

  void Read_event() {
    int32_t delta = Read_var_length();
    last_delta_ = delta;
    if (__builtin_add_overflow(tick_, delta, &tick_)) {
      throw std::overflow_error("midifile_pkg.Read_event: tick beyond 31 bits");
    }
    uint8_t status = Read_byte();
    if (status == 0xFF) {
      Read_meta_event();
    } else if (status >= 0xF0) {
      // System exclusive and other system messages: skipped. They leave the
      // running status alone.
      int32_t length = Read_var_length();
      if (trace_) {
        Trace_tick();
        Trace_line("SYSEX, Ignored");
      }
      Skip(length);
    } else {
      Read_channel_event(status);
    }
  }

  // ---- Chunks ---------------------------------------------------------------------

  void Read_header() {
    uint32_t type = 0;
    try {
      type = Read_raw_32();
    } catch (const byte_io::File_error&) {
      // Fewer than four bytes: not a MIDI file at all.
      throw Not_midi_file("midifile_pkg.Read_header: file too short");
    }
    if (!Is_chunk_type(type, "MThd")) {
      throw Not_midi_file("midifile_pkg.Read_header: no MThd");
    }
    Read_raw_32();  // the length: the header is always taken as 6 bytes
    bytes_left_ = 6;
    Read_byte();  // format: 0, 1 and 2 are read alike
    Read_byte();
    uint8_t high = Read_byte();
    uint8_t low = Read_byte();
    song_->track_count = high * 256 + low;
    high = Read_byte();
    low = Read_byte();
    song_->division = (high & 0x80) ? 0 : (high & 0x7F) * 256 + low;
    if (high & 0x80) {
      // The high byte is minus the frame rate: 24, 25, 29 (29.97) or 30.
      const int32_t frames = -static_cast<int8_t>(high);
      song_->smpte_ticks_per_second = (frames == 29 ? 30 : frames) * low;
    }
    if (trace_) {
      Trace_line("File header , nbr_tacks =" + Image(song_->track_count) +
                 ", ticks/beat=" + Image(song_->division));
    }
  }

  void Read_track(int32_t number) {
    Track& track = song_->tracks.emplace_back();
    track.number = number;
    track_ = &track;
    tick_ = 0;
    uint32_t type = Read_raw_32();
    if (!Is_chunk_type(type, "MTrk")) {
      throw Invalid_midi("midifile_pkg.Read_track: no MTrk");
    }
    uint32_t length = Read_raw_32();
    bytes_left_ = length;
    // An event takes at least two bytes (a delta and a running-status data
    // byte): room for that many saves growing the list event by event. A length
    // that claims more than the rest of the file asks for no more than that rest,
    // so all the tracks together never reserve more than the file can hold.
    const int64_t rest = source_->Size() - consumed_;
    track.events.reserve(static_cast<size_t>(
        std::clamp<int64_t>(std::min<int64_t>(length, rest), 0, INT32_MAX) / 2));
    if (trace_) {
      logfile::Put_text("Track header, size=" + Image(length));
      logfile::End_line();
      Trace_line("-- Starting track data --");
    }
    while (bytes_left_ > 0) {
      Read_event();
    }
  }
};

std::unique_ptr<Song> Reader::Read() {
  auto song = std::make_unique<Song>();
  song_ = song.get();
  try {
    Read_header();
    // Each track chunk takes at least 8 bytes: a header cannot reserve more
    // tracks than the file can hold.
    song->tracks.reserve(static_cast<size_t>(
        std::min<int64_t>(song->track_count, (source_->Size() - consumed_) / 8)));
    for (int32_t number = 1; number <= song->track_count; ++number) {
      Read_track(number);
    }
    if (trace_) {
      Trace_line("*** End of file ***");
    }
  } catch (const File_not_found&) {
    throw;
  } catch (const Not_midi_file&) {
    if (trace_) {
      Trace_line("Invalide midi file !");
    }
    throw;
  } catch (const Invalid_midi&) {
    if (trace_) {
      Trace_line("Invalide midi file !");
    }
    throw;
  } catch (const std::exception& error) {
    if (trace_) {
      logfile::Log_line(named_error::Describe(error));
      logfile::End_line();
    }
    throw Invalid_midi("midifile_pkg.Read_midi_file: " + std::string(error.what()));
  }
  return song;
}

std::unique_ptr<Song> Read(Source& source, Reading reading) {
  Reader reader(source, reading);
  return reader.Read();
}

}  // namespace

std::unique_ptr<Song> Read_midi_file(const std::string& name, Reading reading) {
  byte_io::File* file = nullptr;
  try {
    file = byte_io::Open_file(name);
  } catch (const byte_io::File_not_found&) {
    if (debug_pkg::Debug_active("midifile")) {
      Trace_line("Invalide midi file !");
    }
    throw File_not_found("midifile_pkg.Read_midi_file: " + name);
  }
  std::unique_ptr<byte_io::File, void (*)(byte_io::File*)> closer(file, byte_io::Close_file);
  File_source source(file);
  return Read(source, reading);
}

std::unique_ptr<Song> Read_midi_bytes(std::span<const uint8_t> bytes, Reading reading) {
  Memory_source source(bytes);
  return Read(source, reading);
}

void Free_song(std::unique_ptr<Song>& song) {
  song.reset();
}

}  // namespace midifile_pkg
