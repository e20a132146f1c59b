// The file microphone's audio file reader and the rate a file claims: a rate
// the converter can reach is read at the rate asked for; one it cannot (a
// damaged or hostile header claiming a few hertz) is refused with the reason
// before any buffer is sized by it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/melody.h"
#include "platform/wave_in/wave_in.h"
#include "testlib/temp_dir.h"

namespace {

constexpr uint32_t FS = 44100;

TEST(Audio_file_reader, a_claimed_rate_is_converted_or_refused_with_its_reason) {
  struct Case {
    int32_t file_rate;
    bool readable;
  };
  // The converter takes ratios up to 256: 44100 / 256 is about 172 Hz.
  const Case cases[] = {{1, false},  {2, false},   {100, false},  {172, false},
                        {173, true}, {8000, true}, {44100, true}, {96000, true}};
  testlib::Temp_dir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_rate);
    const std::string path = dir.File("claimed.wav");
    // 400 samples whatever the claimed rate: the output's length shows the
    // conversion.
    ASSERT_TRUE(melody::Write_wav(path, std::vector<int16_t>(2 * 200, 1000), c.file_rate));
    std::vector<int16_t> samples;
    std::string error;
    EXPECT_EQ(wave_in::Read_audio_file(path, FS, &samples, &error), c.readable) << error;
    if (c.readable) {
      const double expected = 400.0 * FS / c.file_rate;
      EXPECT_NEAR(static_cast<double>(samples.size()), expected, expected * 0.01 + 16);
    } else {
      EXPECT_NE(error.find(std::to_string(c.file_rate) + " Hz) cannot be converted"),
                std::string::npos)
          << error;
      EXPECT_TRUE(samples.empty());
    }
  }
}

}  // namespace
