// Which sound-server source a capture device designates: SDL names sources by
// their description, numbering repeats, and skips the monitors of sinks.
#include "platform/mixer/mixer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mixer/source_match.h"

namespace {

using source_match::Listed;

// Two microphones with one description, a monitor between them and a long
// description that the wave-input layer cuts to 31 bytes.
const std::vector<Listed> SOURCES = {
    {0, "speakers.monitor", "Monitor of Speakers", true},
    {1, "usb_mic", "USB Microphone", false},
    {2, "usb_mic.monitor_like", "USB Microphone", true},  // a monitor: never counted
    {3, "usb_mic_2", "USB Microphone", false},
    {7, "usb_mic_3", "USB Microphone", false},
    {8, "long_a", "A very long description of a microphone", false},
    {9, "long_b", "A very long description of a microphone", false},
};

TEST(SourceMatch, SdlNamesNumberRepeatsInServerOrderAndSkipMonitors) {
  EXPECT_EQ(
      source_match::Sdl_names(SOURCES),
      (std::vector<std::string>{"", "USB Microphone", "", "USB Microphone (2)",
                                "USB Microphone (3)", "A very long description of a microphone",
                                "A very long description of a microphone (2)"}));
}

TEST(SourceMatch, DeviceNamesDesignateTheirSource) {
  struct Case {
    std::string device;
    int32_t expected;  // position in SOURCES
  };
  const Case cases[] = {
      {"USB Microphone", 1},
      {"USB Microphone (2)", 3},
      {"USB Microphone (3)", 4},
      {"USB Microphone (4)", -1},
      {"usb_mic_2", 3},             // the source's own name
      {"Monitor of Speakers", -1},  // SDL does not list monitors
      {"A very long description of a microphone (2)", 6},
      {"A very long description of a mi", 5},  // cut to 31 bytes: the first that fits
      {"A very long description", -1},         // shorter than 31 bytes: no prefix match
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_match::Find(SOURCES, c.device), c.expected) << c.device;
  }
}

// SDL's list and the server's line up by position once the monitors are left
// out; the stable names follow SDL's numbering whatever order the duplicates
// were numbered in, and lists that do not line up give no names at all.
TEST(Sources, StableNamesFollowSdlsListOrNone) {
  const std::vector<std::string> none;
  struct Case {
    const char* what;
    std::vector<std::string> sdl;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"as SDL numbered them at its start",
       {"USB Microphone", "USB Microphone (2)", "USB Microphone (3)",
        "A very long description of a microphone", "A very long description of a microphone (2)"},
       {"usb_mic", "usb_mic_2", "usb_mic_3", "long_a", "long_b"}},
      {"after plugging in again, numbered by arrival",
       {"USB Microphone (2)", "USB Microphone (3)", "USB Microphone (4)",
        "A very long description of a microphone", "A very long description of a microphone (2)"},
       {"usb_mic", "usb_mic_2", "usb_mic_3", "long_a", "long_b"}},
      {"one device more in SDL's list",
       {"USB Microphone", "USB Microphone (2)", "USB Microphone (3)",
        "A very long description of a microphone", "A very long description of a microphone (2)",
        "Webcam"},
       none},
      {"one device fewer", {"USB Microphone", "USB Microphone (2)"}, none},
      {"another description in its place",
       {"USB Microphone", "Webcam", "USB Microphone (3)", "A very long description of a microphone",
        "A very long description of a microphone (2)"},
       none},
      {"a number that is not one",
       {"USB Microphone", "USB Microphone (x)", "USB Microphone (3)",
        "A very long description of a microphone", "A very long description of a microphone (2)"},
       none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sources::Stable_names(c.sdl, SOURCES), c.expected) << c.what;
  }
}

// Only devices that share a description get their stable name beside it.
TEST(Sources, LabelsTellDevicesOfOneDescriptionApart) {
  const std::vector<std::string> sdl = {"USB Microphone", "Webcam", "USB Microphone (2)"};
  EXPECT_EQ(
      sources::Labels(sdl, {"usb_a", "cam", "usb_b"}),
      (std::vector<std::string>{"USB Microphone - usb_a", "Webcam", "USB Microphone (2) - usb_b"}));
  EXPECT_EQ(sources::Labels(sdl, {}), sdl) << "stable names unknown";
  EXPECT_EQ(sources::Labels({"Webcam (2)"}, {"cam"}), (std::vector<std::string>{"Webcam (2)"}))
      << "one device, numbered by a twin that has gone";
}

// Every result the mixer gives has its own text; any other number is named.
TEST(MixerErrors, EachResultHasItsTextAndAnyOtherIsUnknown) {
  struct Case {
    uint32_t result;
    const char* text;
  };
  const Case cases[] = {
      {mixer::MMSYSERR_NOERROR, "The mixer call succeeded."},
      {mixer::MMSYSERR_BADDEVICEID, "There is no mixer for this audio input device."},
      {mixer::MIXERR_INVALLINE, "The mixer has no such line."},
      {mixer::MIXERR_INVALCONTROL, "The mixer line has no volume control."},
      {mixer::MMSYSERR_NOMEM, "Unknown mixer error 7."},
      {4000000000u, "Unknown mixer error 4000000000."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mixer::Error_text(c.result), c.text) << c.result;
  }
}

}  // namespace
