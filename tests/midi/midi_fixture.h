// A fixture for the song and player tests: a fresh working folder, the headless
// window system (message boxes go to its journal), the history rings, a test
// analysis clock and the journal MIDI device, whose file the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>

#include "core/common_types.h"
#include "history/data_pkg.h"
#include "midi/midi_pkg.h"
#include "platform/midi_out/midi_out.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "smf_builder.h"
#include "support/log.h"

namespace midi_test {

inline std::atomic<int32_t> clock_ms{0};
inline int32_t Test_clock() {
  return clock_ms.load();
}

// One short message as the journal device wrote it.
struct Message {
  uint8_t status, data1, data2;
  bool operator==(const Message&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << std::hex << int{m.status} << " " << int{m.data1} << " " << int{m.data2} << std::dec;
}

class Midi_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_path_ = folder_.File("midi-journal.txt");
    setenv("VOKAR_MIDI_JOURNAL", journal_path_.c_str(), 1);
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
    headless::Clear_journal();
    data_pkg::Init();
    midi_pkg::Reset_for_tests();
    clock_ms = 0;
    midi_pkg::Set_time_source(Test_clock);
    common_types::Settings.No_midi_device = false;
    common_types::Settings.Midi_out_device = midi_out::Get_num_devs() - 1;  // the journal
    midi_pkg::Open_midi_device();
  }
  void TearDown() override {
    midi_pkg::Reset_for_tests();
    window::Shutdown();
    unsetenv("VOKAR_MIDI_JOURNAL");
    logfile::Reset_for_tests();
  }

  // Writes a file into the working folder and answers the dialogs with it.
  std::string Song_file(const smf::Bytes& bytes, const std::string& name = "song.mid") {
    std::string path = folder_.File(name);
    smf::Write(path, bytes);
    return path;
  }
  void Answer_dialogs(const std::string& path, int32_t track = -1) {
    midi_pkg::Set_song_dialogs(midi_pkg::Song_dialogs{[path] { return path; },
                                                      [this, track](const midi_pkg::Song&) {
                                                        ++track_dialogs_;
                                                        return track;
                                                      }});
  }
  bool Load(const smf::Bytes& bytes, int32_t track = -1) {
    Answer_dialogs(Song_file(bytes), track);
    return midi_pkg::Load_song();
  }

  // Every message written so far, and those written since the last call.
  std::vector<Message> All_messages() {
    std::vector<Message> out;
    std::istringstream in(smf::Read_text_file(journal_path_));
    std::string line;
    while (std::getline(in, line)) {
      unsigned s = 0, a = 0, b = 0;
      auto tab = line.find('\t');
      std::sscanf(line.c_str() + tab + 1, "%x %x %x", &s, &a, &b);
      out.push_back(
          Message{static_cast<uint8_t>(s), static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
    }
    return out;
  }
  std::vector<Message> New_messages() {
    std::vector<Message> all = All_messages();
    std::vector<Message> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  // Warning boxes shown so far, as "caption|text".
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& entry : headless::Journal()) {
      if (entry.kind == "warning") {
        out.push_back(entry.caption + "|" + entry.text);
      }
    }
    return out;
  }

  smf::Temp_folder folder_;
  std::string journal_path_;
  size_t seen_ = 0;
  int track_dialogs_ = 0;
};

inline std::vector<Message> All_sound_off() {
  std::vector<Message> out;
  for (uint8_t c = 0; c < 16; ++c) {
    out.push_back(Message{static_cast<uint8_t>(0xB0 + c), 0x78, 0});
  }
  return out;
}

}  // namespace midi_test
