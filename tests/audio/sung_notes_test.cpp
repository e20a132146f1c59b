#include "audio/sung_notes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "testlib/counting_allocator.h"

namespace {

using sung_notes::Melody_note;
using sung_notes::Note_result;
using sung_notes::Point;
using sung_notes::Scorer;

// A stretch of voice: pitch (cents, 0 = unvoiced) over [from, to) ms.
struct Sung {
  int32_t from = 0;
  int32_t to = 0;
  int32_t pitch = 0;
};

// Points as the analysis makes them, alternately 7 and 8 ms apart from time 0
// to end, voiced where a stretch says so.
std::vector<Point> Points(const std::vector<Sung>& voice, int32_t end) {
  std::vector<Point> points;
  for (int32_t t = 0, k = 0; t < end; t += (k++ % 2 == 0) ? 7 : 8) {
    Point p{t, 0};
    for (const Sung& s : voice) {
      if (t >= s.from && t < s.to) {
        p.pitch = s.pitch;
      }
    }
    points.push_back(p);
  }
  return points;
}

struct Pass {
  std::vector<Note_result> results;
  sung_notes::Summary summary;
};

Pass Score_pass(const std::vector<Melody_note>& notes, const std::vector<Sung>& voice, int32_t from,
                int32_t to, int32_t end) {
  Pass pass;
  pass.results.resize(notes.size());
  Scorer scorer;
  scorer.Start(notes, pass.results, from, to);
  for (const Point& p : Points(voice, end)) {
    scorer.Add_point(p);
  }
  scorer.Finish();
  pass.summary = scorer.Get_summary();
  return pass;
}

struct Note_case {
  const char* name;
  Melody_note note;  // the one note of the pass [0, 5000)
  std::vector<Sung> voice;
  bool judged;
  bool sung;
  int32_t deviation;  // when sung
  int32_t octaves;    // when sung
};

// Middle C held one second from 1000 ms, sung as each row says.
const Note_case NOTE_CASES[] = {
    {"exactly on pitch", {1000, 1000, 60}, {{1000, 2000, 6000}}, true, true, 0, 0},
    {"twelve cents sharp", {1000, 1000, 60}, {{1000, 2000, 6012}}, true, true, 12, 0},
    {"thirty cents flat", {1000, 1000, 60}, {{1000, 2000, 5970}}, true, true, -30, 0},
    {"an octave low, thirty sharp", {1000, 1000, 60}, {{1000, 2000, 4830}}, true, true, 30, -1},
    {"two octaves high, ten flat", {1000, 1000, 60}, {{1000, 2000, 8390}}, true, true, -10, 2},
    {"just over half sung", {1000, 1000, 60}, {{1000, 1520, 6005}}, true, true, 5, 0},
    {"under half sung", {1000, 1000, 60}, {{1000, 1450, 6005}}, true, false, 0, 0},
    {"half sung in two pieces",
     {1000, 1000, 60},
     {{1000, 1300, 6020}, {1700, 2000, 6020}},
     true,
     true,
     20,
     0},
    {"silence", {1000, 1000, 60}, {}, true, false, 0, 0},
    {"sung before and after the note only",
     {1000, 1000, 60},
     {{0, 1000, 6000}, {2000, 3000, 6000}},
     true,
     false,
     0,
     0},
    {"a note of 300 ms is not judged", {1000, 300, 60}, {{1000, 1300, 6000}}, false, false, 0, 0},
    {"a note of 301 ms is", {1000, 301, 60}, {{1000, 1301, 6000}}, true, true, 0, 0},
    {"a short slide into the note leaves the median",
     {1000, 1000, 60},
     {{1000, 1100, 5800}, {1100, 2000, 6015}},
     true,
     true,
     15,
     0},
    {"a note starting before the pass is not judged",
     {-200, 1000, 60},
     {{0, 800, 6000}},
     false,
     false,
     0,
     0},
};

void PrintTo(const Note_case& c, std::ostream* os) {
  *os << c.name;
}

class NoteCases : public ::testing::TestWithParam<Note_case> {};

TEST_P(NoteCases, ResultOfTheNote) {
  const Note_case& c = GetParam();
  const Pass pass = Score_pass({c.note}, c.voice, 0, 5000, 5000);
  const Note_result& r = pass.results[0];
  EXPECT_EQ(r.judged, c.judged);
  EXPECT_EQ(r.sung, c.sung);
  if (c.sung) {
    EXPECT_EQ(r.deviation, c.deviation);
    EXPECT_EQ(r.octaves, c.octaves);
    EXPECT_EQ(r.Octave_error(), c.octaves != 0);
  }
  EXPECT_EQ(pass.summary.notes, c.judged ? 1 : 0);
  EXPECT_EQ(pass.summary.sung, c.sung ? 1 : 0);
  EXPECT_EQ(pass.summary.octave_errors, c.sung && c.octaves != 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, NoteCases, ::testing::ValuesIn(NOTE_CASES),
                         [](const ::testing::TestParamInfo<Note_case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// (pitch, note) -> (cents, octaves): the pitch class, never -1200.
TEST(SungNotes, DeviationIsTakenOnThePitchClass) {
  struct Row {
    int32_t pitch, note, cents, octaves;
  };
  const Row rows[] = {
      {6000, 60, 0, 0},    {6012, 60, 12, 0},  {5970, 60, -30, 0}, {4830, 60, 30, -1},
      {4800, 60, 0, -1},   {7170, 60, -30, 1}, {6599, 60, 599, 0}, {6600, 60, -600, 1},
      {5400, 60, -600, 0}, {2400, 60, 0, -3},  {6940, 69, 40, 0},
  };
  for (const Row& r : rows) {
    const sung_notes::Deviation d = sung_notes::Deviation_of(r.pitch, r.note);
    EXPECT_EQ(d.cents, r.cents) << r.pitch << " against " << r.note;
    EXPECT_EQ(d.octaves, r.octaves) << r.pitch << " against " << r.note;
  }
}

// Notes that end inside the pass are judged on their own length; the note cut
// by the end of the pass on its part inside it.
TEST(SungNotes, PassBoundsAndClippedLastNote) {
  const std::vector<Melody_note> notes = {
      {0, 500, 62}, {500, 500, 64}, {1000, 1000, 65}, {2000, 400, 67}};
  // The pass [0, 1300) holds 300 ms of the third note, of which 200 ms are
  // sung: more than half of its part in the pass, though not of its length.
  const Pass pass = Score_pass(notes, {{0, 1000, 6200}, {1000, 1200, 6500}}, 0, 1300, 3000);
  EXPECT_TRUE(pass.results[2].judged);
  EXPECT_TRUE(pass.results[2].sung) << pass.results[2].voiced_ms;
  EXPECT_FALSE(pass.results[3].judged) << "starts after the pass";
  EXPECT_EQ(pass.summary.notes, 3);
  // The first stretch is on pitch for the first note and two semitones flat for
  // the second.
  EXPECT_TRUE(pass.results[0].sung);
  EXPECT_EQ(pass.results[0].deviation, 0);
  EXPECT_TRUE(pass.results[1].sung);
  EXPECT_EQ(pass.results[1].deviation, -200);
}

TEST(SungNotes, SummaryOfAPass) {
  const std::vector<Melody_note> notes = {
      {0, 1000, 60}, {1000, 1000, 62}, {2000, 1000, 64}, {3000, 100, 65}};
  // On pitch +20, then +80 (out of tune), then nothing; the short note is left out.
  const Pass pass =
      Score_pass(notes, {{0, 1000, 6020}, {1000, 2000, 6280}, {3000, 3100, 6500}}, 0, 4000, 4000);
  const sung_notes::Summary& s = pass.summary;
  EXPECT_EQ(s.notes, 3);
  EXPECT_EQ(s.sung, 2);
  EXPECT_NEAR(s.voiced_ms, 2000, 30);
  EXPECT_NEAR(s.In_tune_percent(), 50, 1);
  // As many points at +20 as at +80: the mean of the two middle ones.
  EXPECT_NEAR(s.median, 50, 30);
  EXPECT_EQ(sung_notes::Summary_text(s), "Within 50 cents: " + std::to_string(s.In_tune_percent()) +
                                             " % of the sung time, median deviation +" +
                                             std::to_string(s.median) +
                                             " cents, notes sung: 2 / 3");
}

TEST(SungNotes, SummaryTexts) {
  struct Row {
    sung_notes::Summary summary;
    const char* text;
  };
  const Row rows[] = {
      {{4, 0, 0, 0, 0, 0}, "Nothing sung on the melody, notes sung: 0 / 4"},
      {{11, 9, 0, 1000, 870, 12},
       "Within 50 cents: 87 % of the sung time, median deviation +12 cents, notes sung: 9 / 11"},
      {{5, 5, 0, 1000, 1000, 0},
       "Within 50 cents: 100 % of the sung time, median deviation 0 cents, notes sung: 5 / 5"},
      {{5, 3, 2, 1000, 10, -64},
       "Within 50 cents: 1 % of the sung time, median deviation -64 cents, notes sung: 3 / 5, "
       "octave errors: 2"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sung_notes::Summary_text(r.summary), r.text);
  }
}

TEST(SungNotes, Labels) {
  struct Row {
    Note_result result;
    const char* text;
  };
  const Row rows[] = {
      {{true, true, 12, 0, 600}, "+12"},      {{true, true, -30, 0, 600}, "-30"},
      {{true, true, 0, 0, 600}, "0"},         {{true, true, 30, -1, 600}, "+30 oct-1"},
      {{true, true, -5, 2, 600}, "-5 oct+2"}, {{true, true, -600, -10, 600}, "-600 oct-10"},
  };
  for (const Row& r : rows) {
    char out[16];
    const size_t n = sung_notes::Label(r.result, out);
    EXPECT_EQ(std::string(out, n), r.text);
    EXPECT_EQ(out[n], '\0');
  }
}

TEST(SungNotes, Leaning) {
  struct Row {
    Note_result result;
    sung_notes::Leaning leaning;
  };
  using sung_notes::Leaning;
  const Row rows[] = {
      {{true, true, 25, 0, 600}, Leaning::IN_TUNE}, {{true, true, -25, 0, 600}, Leaning::IN_TUNE},
      {{true, true, 26, 0, 600}, Leaning::SHARP},   {{true, true, -26, 0, 600}, Leaning::FLAT},
      {{true, true, 0, -1, 600}, Leaning::IN_TUNE}, {{true, false, 90, 0, 100}, Leaning::IN_TUNE},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sung_notes::Leaning_of(r.result), r.leaning) << r.result.deviation;
  }
}

// The live score feeds points as they come: a note's result is final as soon as
// a point at its end arrives, and nothing is allocated on the way.
TEST(SungNotes, IncrementalWithoutAllocation) {
  const std::vector<Melody_note> notes = {{0, 400, 60}, {400, 200, 62}, {600, 400, 64}};
  std::vector<Note_result> results(notes.size());
  const std::vector<Point> points = Points({{0, 1000, 6010}}, 1200);
  Scorer scorer;
  const long before = testlib::Allocation_count();
  scorer.Start(notes, results, 0, 1000);
  size_t finished_at_400 = 0, finished_at_1000 = 0;
  for (const Point& p : points) {
    scorer.Add_point(p);
    if (p.time < 400) {
      EXPECT_EQ(scorer.Finished(), 0u) << p.time;
    } else if (p.time < 1000) {
      finished_at_400 = scorer.Finished();
    } else if (finished_at_1000 == 0) {
      finished_at_1000 = scorer.Finished();
    }
  }
  EXPECT_EQ(testlib::Allocation_count(), before);
  // The short middle note has no result to wait for.
  EXPECT_EQ(finished_at_400, 2u);
  EXPECT_EQ(finished_at_1000, 3u);
  EXPECT_TRUE(results[0].sung);
  EXPECT_EQ(results[0].deviation, 10);
  EXPECT_TRUE(results[2].sung);
  EXPECT_EQ(results[2].deviation, -390);
}

// Points that go back in time (never from the analysis) are ignored instead of
// counting time twice; a gap in the points is not sung time.
TEST(SungNotes, BackwardPointsAndGaps) {
  const std::vector<Melody_note> notes = {{0, 1000, 60}};
  std::vector<Note_result> results(1);
  Scorer scorer;
  scorer.Start(notes, results, 0, 1000);
  scorer.Add_point({0, 6000});
  scorer.Add_point({400, 6000});  // 400 ms with no point: covers 30 ms only
  scorer.Add_point({100, 6000});
  scorer.Add_point({1000, 0});
  scorer.Finish();
  EXPECT_EQ(results[0].voiced_ms, 2 * sung_notes::POINT_SPAN_MS);
  EXPECT_FALSE(results[0].sung);
}

}  // namespace
