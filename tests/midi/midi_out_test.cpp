#include "platform/midi_out/midi_out.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "smf_builder.h"

namespace {

using namespace midi_out;

class MidiOut : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_ = folder_.File("journal.txt");
    setenv("VOKAR_MIDI_JOURNAL", journal_.c_str(), 1);
  }
  void TearDown() override { unsetenv("VOKAR_MIDI_JOURNAL"); }
  smf::Temp_folder folder_;
  std::string journal_;
};

TEST_F(MidiOut, JournalDeviceIsLastAndWritesOneLinePerMessage) {
  uint32_t count = Get_num_devs();
  ASSERT_GE(count, 1u);
  Caps caps;
  ASSERT_EQ(Get_dev_caps(count - 1, &caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.technology, Technology::JOURNAL);
  for (uint32_t d = 0; d < count; ++d) {
    ASSERT_EQ(Get_dev_caps(d, &caps), MMSYSERR_NOERROR);
    EXPECT_LT(caps.name.size(), NAME_CAPACITY);
    EXPECT_FALSE(caps.name.empty());
  }
  Handle handle = 0;
  ASSERT_EQ(Open(&handle, count - 1), MMSYSERR_NOERROR);
  Handle second = 0;
  EXPECT_EQ(Open(&second, count - 1), MMSYSERR_ALLOCATED);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(Short_msg(handle, 0x00643C90), MMSYSERR_NOERROR);
  EXPECT_EQ(Short_msg(handle, 0x000005C2), MMSYSERR_NOERROR);
  EXPECT_EQ(Short_msg(handle, 0x00000012), MMSYSERR_INVALPARAM);  // not a status byte
  EXPECT_EQ(Close(handle), MMSYSERR_NOERROR);

  std::string text = smf::Read_text_file(journal_);
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_GE(std::atoi(line.substr(0, tab).c_str()), 0);
    messages.push_back(line.substr(tab + 1));
    start = end + 1;
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"90 3C 64", "C2 05 00"}));
  // Closed, it can be opened again.
  ASSERT_EQ(Open(&handle, count - 1), MMSYSERR_NOERROR);
  Close(handle);
}

// A device that goes away says so on every later message, and closes cleanly.
TEST_F(MidiOut, AJournalWhoseFileIsDeletedIsAVanishedDevice) {
  Handle handle = 0;
  ASSERT_EQ(Open(&handle, Get_num_devs() - 1), MMSYSERR_NOERROR);
  EXPECT_EQ(Short_msg(handle, 0x00643C90), MMSYSERR_NOERROR);
  ASSERT_EQ(std::remove(journal_.c_str()), 0);
  EXPECT_EQ(Short_msg(handle, 0x00003C80), MMSYSERR_NODRIVER);
  EXPECT_EQ(Short_msg(handle, 0x00643E90), MMSYSERR_NODRIVER);
  EXPECT_EQ(Watch_output(handle), Output_change::NONE);  // not the synthesizer
  EXPECT_EQ(Close(handle), MMSYSERR_NOERROR);
}

// Which sequencer ports have nothing behind them (ALSA's port type bits).
// A handle outlives its device in the hands of a sender that has not heard of
// the close yet: it must then be refused, never reach freed memory or a device
// opened later in its place.
TEST_F(MidiOut, AClosedHandleIsRefusedAndNeverReused) {
  const uint32_t journal = Get_num_devs() - 1;
  Handle first = 0;
  ASSERT_EQ(Open(&first, journal), MMSYSERR_NOERROR);
  EXPECT_NE(first, 0u);
  ASSERT_EQ(Close(first), MMSYSERR_NOERROR);
  Handle second = 0;
  ASSERT_EQ(Open(&second, journal), MMSYSERR_NOERROR);
  EXPECT_NE(second, first);
  EXPECT_EQ(Short_msg(first, 0x00643C90), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(Close(first), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(Short_msg(second, 0x00643C90), MMSYSERR_NOERROR);
  EXPECT_EQ(Close(second), MMSYSERR_NOERROR);
  // Only the one message sent through the live handle reached the device.
  EXPECT_EQ(smf::Read_text_file(journal_).find("90 3C 64"),
            smf::Read_text_file(journal_).rfind("90 3C 64"));
}

// The player's clock thread sends while the UI thread closes the device.
TEST_F(MidiOut, CloseWhileAnotherThreadSendsIsSafe) {
  const uint32_t journal = Get_num_devs() - 1;
  for (int round = 0; round < 20; ++round) {
    Handle handle = 0;
    ASSERT_EQ(Open(&handle, journal), MMSYSERR_NOERROR);
    std::atomic<bool> started{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
      while (Short_msg(handle, 0x00403C90) == MMSYSERR_NOERROR) {
        ++sent;
        started = true;
      }
    });
    while (!started) {
      std::this_thread::yield();
    }
    EXPECT_EQ(Close(handle), MMSYSERR_NOERROR);
    sender.join();
    EXPECT_GT(sent.load(), 0);
  }
}

TEST(SequencerPort, NothingBehindAThroughPortThatNobodyReads) {
  constexpr uint32_t MIDI_GENERIC = 1u << 1, MIDI_GM = 1u << 2, SYNTH = 1u << 10,
                     HARDWARE = 1u << 16, SOFTWARE = 1u << 17, SYNTHESIZER = 1u << 18,
                     PORT = 1u << 19, APPLICATION = 1u << 20;
  struct Case {
    const char* what;
    uint32_t type;
    int32_t readers;
    bool silent;
  };
  const Case cases[] = {
      {"kernel through port", MIDI_GENERIC | SOFTWARE | PORT, 0, true},
      {"through port read by a synthesizer", MIDI_GENERIC | SOFTWARE | PORT, 1, false},
      {"USB MIDI cable", MIDI_GENERIC | HARDWARE | PORT, 0, false},
      {"software synthesizer", MIDI_GM | SYNTHESIZER | APPLICATION, 0, false},
      {"wavetable on a sound card", MIDI_GENERIC | SYNTH | HARDWARE, 0, false},
      {"another program's input", MIDI_GENERIC | APPLICATION, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Nothing_behind(c.type, c.readers), c.silent) << c.what;
  }
}

TEST_F(MidiOut, ResultCodes) {
  Handle handle = 0;
  EXPECT_EQ(Open(&handle, Get_num_devs()), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(Open(nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(Get_dev_caps(Get_num_devs(), nullptr), MMSYSERR_INVALPARAM);
  Caps caps;
  EXPECT_EQ(Get_dev_caps(Get_num_devs(), &caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(Short_msg(0, 0x90), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(Close(0), MMSYSERR_INVALHANDLE);
  for (uint32_t code :
       {MMSYSERR_ERROR, MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, MMSYSERR_INVALHANDLE,
        MMSYSERR_NODRIVER, MMSYSERR_NOMEM, MMSYSERR_INVALPARAM, 999u}) {
    EXPECT_FALSE(Error_text(code).empty()) << code;
  }
  EXPECT_NE(Error_text(MMSYSERR_BADDEVICEID), Error_text(MMSYSERR_ALLOCATED));
}

TEST_F(MidiOut, ChosenSoundFontMustBeReadable) {
  setenv("VOKAR_SOUNDFONT", folder_.File("missing.sf2").c_str(), 1);
  std::string found = Find_soundfont();
  unsetenv("VOKAR_SOUNDFONT");
  EXPECT_NE(found, folder_.File("missing.sf2"));
}

// Without any audio output the synthesizer still opens, takes messages and
// renders into nothing.
TEST(BuiltInSynth, OpensWithoutAudioOutput) {
  if (Find_soundfont().empty()) {
    GTEST_SKIP() << "no General MIDI SoundFont installed";
  }
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Handle synth = 0;
  ASSERT_EQ(Open(&synth, 0), MMSYSERR_NOERROR) << Last_failure();
  EXPECT_EQ(Synth_stream_format(synth).rate, 0);
  EXPECT_EQ(Short_msg(synth, 0x00643C90), MMSYSERR_NOERROR);
  EXPECT_EQ(Close(synth), MMSYSERR_NOERROR);
  unsetenv("SDL_AUDIODRIVER");
}

// Frequency of the strongest period of a mono signal, from its normalised
// autocorrelation: the first lag whose correlation comes within 10 % of the
// best one (so an octave below never wins), refined by a parabola.
double Autocorrelation_pitch(const std::vector<float>& x, int rate) {
  const int min_lag = rate / 2000;
  const int max_lag = rate / 50;
  const int n = static_cast<int>(x.size()) - max_lag - 1;
  std::vector<double> r(static_cast<size_t>(max_lag + 2), 0.0);
  double energy = 0;
  for (int i = 0; i < n; ++i) {
    energy += static_cast<double>(x[i]) * x[i];
  }
  for (int lag = min_lag; lag <= max_lag + 1; ++lag) {
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      sum += static_cast<double>(x[i]) * x[i + lag];
    }
    r[static_cast<size_t>(lag)] = sum / energy;
  }
  double best = 0;
  for (int lag = min_lag; lag <= max_lag; ++lag) {
    best = std::max(best, r[static_cast<size_t>(lag)]);
  }
  for (int lag = min_lag + 1; lag <= max_lag; ++lag) {
    double a = r[lag - 1], b = r[lag], c = r[lag + 1];
    if (b >= 0.9 * best && b >= a && b >= c) {
      double shift = 0.5 * (a - c) / (a - 2 * b + c);
      return rate / (lag + shift);
    }
  }
  return 0;
}

// The built-in synthesizer really sounds: notes go through device 0 into SDL's
// disk audio driver, and the file holds a tone at each note's pitch.
TEST(BuiltInSynth, PlaysNotesAtTheirPitch) {
  if (Find_soundfont().empty()) {
    GTEST_SKIP() << "no General MIDI SoundFont installed";
  }
  smf::Temp_folder folder;
  const std::string raw = folder.File("synth.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  unsetenv("VOKAR_MIDI_JOURNAL");
  Caps caps;
  ASSERT_EQ(Get_dev_caps(0, &caps), MMSYSERR_NOERROR);
  ASSERT_EQ(caps.technology, Technology::SYNTH);

  struct Case {
    uint8_t note;
    double hz;
  };
  const Case cases[] = {{57, 220.0}, {69, 440.0}, {76, 659.255}};
  for (const Case& c : cases) {
    Handle synth = 0;
    ASSERT_EQ(Open(&synth, 0), MMSYSERR_NOERROR) << Last_failure();
    Stream_format format = Synth_stream_format(synth);
    ASSERT_GT(format.rate, 0);
    // About 10 ms of buffering.
    EXPECT_LE(format.frames * 1000 / format.rate, 12);
    Short_msg(synth, 0x0049C0);  // program 73, flute: a steady tone
    Short_msg(synth, 0x007F0090 | (c.note << 8));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Short_msg(synth, 0x00000080 | (c.note << 8));
    Close(synth);

    std::string bytes = smf::Read_text_file(raw);
    const size_t frames = bytes.size() / (2 * sizeof(float));
    const auto* stereo = reinterpret_cast<const float*>(bytes.data());
    // The stream runs silent while the device opens and the program's samples
    // load; 100 ms after the tone starts, past its attack, take 4096 frames of
    // the left channel.
    size_t onset = 0;
    while (onset < frames && std::fabs(stereo[2 * onset]) < 0.01f) {
      ++onset;
    }
    const size_t from = onset + static_cast<size_t>(format.rate) / 10;
    ASSERT_GT(frames, from + 4096) << "no tone for note " << int{c.note};
    std::vector<float> mono(4096);
    double peak = 0;
    for (size_t i = 0; i < mono.size(); ++i) {
      mono[i] = stereo[2 * (from + i)];
      peak = std::max(peak, std::fabs(static_cast<double>(mono[i])));
    }
    EXPECT_GT(peak, 0.01) << "silence for note " << int{c.note};
    double hz = Autocorrelation_pitch(mono, format.rate);
    double cents = 1200.0 * std::log2(hz / c.hz);
    EXPECT_LT(std::fabs(cents), 30.0) << "note " << int{c.note} << " sounded at " << hz << " Hz";
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
