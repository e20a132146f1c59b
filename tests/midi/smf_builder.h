// Builds Standard MIDI files byte by byte for the MIDI tests, and gives each test
// a fresh temporary working folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "testlib/temp_dir.h"

namespace smf {

using Bytes = std::vector<uint8_t>;

inline void Put_var_length(Bytes& out, uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = value & 0x7F;
    value >>= 7;
  } while (value != 0);
  while (count > 1) {
    out.push_back(groups[--count] | 0x80);
  }
  out.push_back(groups[0]);
}

inline void Put_32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// The events of one track chunk. Each call takes the delta time in ticks.
class Track {
 public:
  Track& Raw(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    Put_var_length(data_, delta);
    data_.insert(data_.end(), bytes);
    return *this;
  }
  Track& On(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity = 100) {
    return Raw(delta, {static_cast<uint8_t>(0x90 | channel), note, velocity});
  }
  Track& Off(uint32_t delta, uint8_t channel, uint8_t note) {
    return Raw(delta, {static_cast<uint8_t>(0x80 | channel), note, 0});
  }
  Track& Program(uint32_t delta, uint8_t channel, uint8_t program) {
    return Raw(delta, {static_cast<uint8_t>(0xC0 | channel), program});
  }
  Track& Tempo(uint32_t delta, uint32_t us) {
    return Raw(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16),
                       static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
  }
  Track& Signature(uint32_t delta, uint8_t numerator, uint8_t exponent) {
    return Raw(delta, {0xFF, 0x58, 0x04, numerator, exponent, 24, 8});
  }
  Track& Meta(uint32_t delta, uint8_t type, const std::string& text) {
    Put_var_length(data_, delta);
    data_.push_back(0xFF);
    data_.push_back(type);
    Put_var_length(data_, static_cast<uint32_t>(text.size()));
    data_.insert(data_.end(), text.begin(), text.end());
    return *this;
  }
  Track& Text(uint32_t delta, const std::string& text) { return Meta(delta, 0x01, text); }
  Track& Lyric(uint32_t delta, const std::string& text) { return Meta(delta, 0x05, text); }
  Track& Name(uint32_t delta, const std::string& text) { return Meta(delta, 0x03, text); }
  Track& End(uint32_t delta = 0) { return Raw(delta, {0xFF, 0x2F, 0x00}); }
  // A melody note: on at delta, off after length ticks.
  Track& Note(uint32_t delta, uint8_t channel, uint8_t note, uint32_t length) {
    return On(delta, channel, note).Off(length, channel, note);
  }
  const Bytes& Data() const { return data_; }

 private:
  Bytes data_;
};

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division, uint32_t length = 6) {
  Bytes out = {'M', 'T', 'h', 'd'};
  Put_32(out, length);
  out.push_back(static_cast<uint8_t>(format >> 8));
  out.push_back(static_cast<uint8_t>(format));
  out.push_back(static_cast<uint8_t>(tracks >> 8));
  out.push_back(static_cast<uint8_t>(tracks));
  out.push_back(static_cast<uint8_t>(division >> 8));
  out.push_back(static_cast<uint8_t>(division));
  return out;
}

inline void Append_chunk(Bytes& out, const Bytes& events, const char* type = "MTrk") {
  out.insert(out.end(), type, type + 4);
  Put_32(out, static_cast<uint32_t>(events.size()));
  out.insert(out.end(), events.begin(), events.end());
}

// A whole file: header for the tracks' count, then one MTrk chunk per track.
inline Bytes File(const std::vector<Track>& tracks, uint16_t division = 480, uint16_t format = 1) {
  Bytes out = Header(format, static_cast<uint16_t>(tracks.size()), division);
  for (const Track& track : tracks) {
    Append_chunk(out, track.Data());
  }
  return out;
}

inline void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline std::string Read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder that is the working directory for the object's lifetime (the
// log and "debug.txt" live in the working directory).
using Temp_folder = testlib::Temp_dir;

}  // namespace smf
