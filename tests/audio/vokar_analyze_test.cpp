// vokar-analyze as a user runs it: the sung-pitch track of a known melody, the
// JSON form, and the refusals with status 2.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "melody.h"
#include "testlib/child_process.h"
#include "testlib/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Result = testlib::Command_output;

Result Run_tool(const std::string& arguments, const fs::path& folder) {
  return testlib::Run_command(std::string(VOKAR_BINARY_DIR) + "/bin/vokar-analyze " + arguments,
                              folder.string());
}

class VokarAnalyze : public ::testing::Test {
 protected:
  testlib::Temp_dir dir_{false};
  const fs::path folder_ = dir_.Path();
};

// Points come every 7 or 8 ms, and the voiced frames follow the melody: the
// share within 50 cents of the sung note (with its vibrato) is high at every rate.
TEST_F(VokarAnalyze, FollowsAKnownMelody) {
  const melody::Signal s = melody::Make(44100, 8.0, 21);
  const fs::path file = folder_ / "melody.wav";
  ASSERT_TRUE(melody::Write_wav(file.string(), s.samples, 44100));
  for (int32_t rate : {44100, 22050, 11025}) {
    const Result r = Run_tool("--rate " + std::to_string(rate) + " " + file.string(), folder_);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "time_ms,pitch_cents,level");
    int32_t previous = -1;
    int voiced = 0, right = 0, points = 0;
    while (std::getline(lines, line)) {
      int32_t t = 0, cents = 0, level = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d", &t, &cents, &level), 3) << line;
      if (previous >= 0) {
        ASSERT_TRUE(t - previous == 7 || t - previous == 8) << previous << " " << t;
      }
      previous = t;
      ++points;
      // The median's output trails the window by six windows (about 45 ms).
      const double truth = s.Truth_cents(t / 1000.0 - 0.045, 0.05);
      if (truth > 0) {
        ++voiced;
        right += cents > 0 && std::fabs(cents - truth) <= 50 ? 1 : 0;
      }
    }
    EXPECT_GT(points, 8 * 130);
    ASSERT_GT(voiced, 500);
    EXPECT_GT(static_cast<double>(right) / voiced, 0.95) << rate << ": " << right << "/" << voiced;
    EXPECT_NE(r.err.find("x real time"), std::string::npos);
  }
}

TEST_F(VokarAnalyze, JsonCarriesPointsAndPerBufferBands) {
  const fs::path file = folder_ / "tone.wav";
  ASSERT_TRUE(melody::Write_wav(file.string(), melody::Tone(22050, 1.0, 440, 8000), 22050));
  const Result r = Run_tool("--format json --rate 22050 " + file.string(), folder_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"file\": ", 0), 0u);
  EXPECT_NE(r.out.find("\"rate\": 22050"), std::string::npos);
  EXPECT_NE(r.out.find("\"points\": ["), std::string::npos);
  EXPECT_NE(r.out.find("{\"band\": 19, \"mean_frequency\": 44"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 3), "]}\n");
}

// Peak memory (kB) of a run of the tool, its output thrown away.
long Peak_kb(const std::string& arguments) {
  const std::string command =
      std::string(VOKAR_BINARY_DIR) + "/bin/vokar-analyze " + arguments + " >/dev/null 2>/dev/null";
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

// The whole file used to be decoded, mixed and resampled in memory (about 295
// MB for ten minutes to resample): it is read and resampled in blocks and the
// output written as it comes, so eight times the audio takes no more memory.
TEST_F(VokarAnalyze, MemoryStaysFlatWhateverTheLength) {
  const std::vector<int16_t> tone = melody::Tone(22050, 10.0, 330, 8000);
  std::vector<int16_t> long_tone;
  for (int i = 0; i < 8; ++i) {
    long_tone.insert(long_tone.end(), tone.begin(), tone.end());
  }
  const fs::path short_file = folder_ / "short.wav", long_file = folder_ / "long.wav";
  ASSERT_TRUE(melody::Write_wav(short_file.string(), tone, 22050));
  ASSERT_TRUE(melody::Write_wav(long_file.string(), long_tone, 22050));
  for (const char* format : {"csv", "json"}) {
    const std::string options = std::string("--rate 44100 --format ") + format + " ";
    const long short_kb = Peak_kb(options + short_file.string());
    const long long_kb = Peak_kb(options + long_file.string());
    ASSERT_GT(short_kb, 0) << format;
    ASSERT_GT(long_kb, 0) << format;
    // 70 s more of audio is 3.1 MB in the file and 6.2 MB as 16-bit samples at
    // 44100 Hz; read whole (four copies on the way) it took about 31 MB more.
    EXPECT_LT(long_kb - short_kb, 6 * 1024)
        << format << ": " << short_kb << " kB, then " << long_kb << " kB";
  }
}

TEST_F(VokarAnalyze, RefusalsExitWithStatus2) {
  const fs::path text = folder_ / "notes.txt";
  std::ofstream(text) << "not audio\n";
  const fs::path wav = folder_ / "ok.wav";
  ASSERT_TRUE(melody::Write_wav(wav.string(), melody::Tone(44100, 0.1, 440, 8000), 44100));
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {(folder_ / "missing.wav").string(), "cannot read"},
      {text.string(), "cannot read"},
      {"--rate 48000 " + wav.string(), "unsupported rate '48000'"},
      {"--rate " + wav.string(), "unsupported rate"},
      {"--format xml " + wav.string(), "unknown format 'xml'"},
      {"--verbose " + wav.string(), "unknown option '--verbose'"},
      {"", "no file given"},
      {wav.string() + " " + wav.string(), "more than one file"},
      {wav.string() + " --rate", "'--rate' needs a value"},
  };
  for (const Case& c : cases) {
    const Result r = Run_tool(c.arguments, folder_);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.arguments;
  }
}

}  // namespace
