#include "history/data_pkg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "history/stat_pkg.h"

namespace {

using namespace data_pkg;

class DataPkg : public ::testing::Test {
 protected:
  void SetUp() override {
    Init();
    stat_pkg::Reset_for_tests();
  }

  // Stores a point whose pitch has been through the median step.
  static void Add_steady(int32_t time, int16_t pitch, int16_t level) {
    Add_sung_point(time, pitch, level);
  }

  static std::vector<int32_t> Sung_times(Range range) {
    std::vector<int32_t> times;
    if (range.Empty()) {
      return times;
    }
    for (int32_t i = range.first;; i = Next_sung(i)) {
      times.push_back(Sung_at(i).time);
      if (i == range.last) {
        break;
      }
    }
    return times;
  }
};

TEST_F(DataPkg, EmptyRingsAnswerNothingAndZeroTimes) {
  EXPECT_TRUE(Sung_range(0, 1000).Empty());
  EXPECT_TRUE(Note_range(0, 1000).Empty());
  EXPECT_TRUE(Measure_range(0, 1000).Empty());
  EXPECT_EQ(First_sung_time(), 0);
  EXPECT_EQ(Last_sung_time(), 0);
  EXPECT_FALSE(Measure_at(5).has_value());
}

// The store only stores: the median is a step of the analysis before it
// (pitch_median), and a clear or a fresh median changes nothing here.
TEST_F(DataPkg, AddSungPointStoresThePointAsGiven) {
  const Sung_point stored = Add_sung_point(10, 6900, 2000);
  EXPECT_EQ(stored.pitch, 6900);
  EXPECT_EQ(Sung_at(Sung_range(10, 10).first).pitch, 6900);
  EXPECT_EQ(Sung_at(Sung_range(10, 10).first).level, 2000);
}

TEST_F(DataPkg, SungRangeRules) {
  // Points at 100, 200, ..., 1000; the ones at 500 and 1000 are unvoiced.
  for (int32_t t = 100; t <= 1000; t += 100) {
    Add_steady(t, (t == 500 || t == 1000) ? 0 : 6000, 2000);
  }
  struct Case {
    int32_t from, to;
    std::vector<int32_t> times;
  };
  const Case cases[] = {
      {0, 50, {}},                              // entirely before the oldest point
      {2000, 3000, {1000}},                     // entirely after the newest: the newest alone
      {250, 450, {200, 300, 400, 500}},         // one before; voiced 400 extended to 500
      {250, 550, {200, 300, 400, 500}},         // 500 is unvoiced: no extension
      {50, 320, {100, 200, 300, 400}},          // nothing before: starts at the oldest
      {650, 1000, {600, 700, 800, 900, 1000}},  // ends at the newest (unvoiced)
      {300, 300, {300, 400}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sung_times(Sung_range(c.from, c.to)), c.times) << c.from << ".." << c.to;
  }
}

TEST_F(DataPkg, VoicedNewestPointIsTheLastWithoutExtension) {
  Add_steady(100, 6000, 2000);
  Add_steady(200, 6000, 2000);
  Range range = Sung_range(150, 500);
  EXPECT_EQ(Sung_times(range), (std::vector<int32_t>{100, 200}));
}

TEST_F(DataPkg, SungRingWrapsAfterItsCapacity) {
  const int32_t usable = SUNG_RING_SIZE - 1;
  for (int32_t i = 1; i <= usable; ++i) {
    Add_sung_point(i, 0, 0);
  }
  EXPECT_EQ(Sung_count(), usable);
  EXPECT_EQ(First_sung_time(), 1);
  EXPECT_EQ(Last_sung_time(), usable);
  Add_sung_point(usable + 1, 0, 0);
  EXPECT_EQ(Sung_count(), usable);
  EXPECT_EQ(First_sung_time(), 2);
  EXPECT_EQ(Last_sung_time(), usable + 1);
  // The range query still works across the wrap point.
  EXPECT_EQ(Sung_times(Sung_range(usable - 1, usable + 5)),
            (std::vector<int32_t>{usable - 1, usable, usable + 1}));
}

TEST_F(DataPkg, NoteRangeRules) {
  // A melody, one note at a time: [0,100] [100,300] [300,400] [500,900] [900,950]
  Add_played_note(0, 100, 6000);
  Add_played_note(100, 300, 6100);
  Add_played_note(300, 400, 6200);
  Add_played_note(500, 900, 6300);
  Add_played_note(900, 950, 6400);
  auto pitches = [](Range range) {
    std::vector<int16_t> result;
    if (range.Empty()) {
      return result;
    }
    for (int32_t i = range.first;; i = Next_note(i)) {
      result.push_back(Note_at(i).pitch);
      if (i == range.last) {
        break;
      }
    }
    return result;
  };
  struct Case {
    int32_t from, to;
    std::vector<int16_t> pitches;
  };
  const Case cases[] = {
      // The note that ended at or before from is the single one before the window.
      {300, 450, {6100, 6200}},
      // [500,900] is still sounding at 800: it is included.
      {800, 1000, {6200, 6300, 6400}},
      {0, 50, {6000}},
      {-100, -50, {}},  // before everything (tail starts after to)
      {960, 2000, {6400}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pitches(Note_range(c.from, c.to)), c.pitches) << c.from << ".." << c.to;
  }
}

TEST_F(DataPkg, MeasureRangeAndMeasureAt) {
  Add_played_measure(0, 2000, 0, 1);
  Add_played_measure(2000, 4000, 2000, 2);
  Add_played_measure(4000, 6000, 4000, 3);
  std::vector<int16_t> numbers;
  For_each_measure(2500, 4500, [&](const Played_measure& m) { numbers.push_back(m.number); });
  EXPECT_EQ(numbers, (std::vector<int16_t>{1, 2, 3}));

  ASSERT_TRUE(Measure_at(3000).has_value());
  EXPECT_EQ(Measure_at(3000)->number, 2);
  EXPECT_EQ(Measure_at(4000)->number, 3);  // both contain 4000; the newest wins
  EXPECT_EQ(Measure_at(3000)->song_time, 2000);
  EXPECT_FALSE(Measure_at(6001).has_value());
  EXPECT_FALSE(Measure_at(-1).has_value());
}

TEST_F(DataPkg, CutAtShortensOnlyWhatRunsPastT) {
  Add_played_note(0, 500, 6000);     // finished
  Add_played_note(800, 1500, 6100);  // running at 1000
  Add_played_measure(0, 800, 0, 1);
  Add_played_measure(800, 1600, 800, 2);
  Cut_at(1000);
  Range notes = Note_range(-1, 5000);
  EXPECT_EQ(Note_at(notes.first).end, 500);
  EXPECT_EQ(Note_at(notes.last).end, 1000);
  EXPECT_EQ(Measure_at(500)->end, 800);
  EXPECT_EQ(Measure_at(900)->end, 1000);
  EXPECT_FALSE(Measure_at(1200).has_value());
}

TEST_F(DataPkg, NoteRingKeepsTheNewestWhenFull) {
  for (int32_t i = 0; i < NOTE_RING_SIZE + 5; ++i) {
    Add_played_note(i * 10, i * 10 + 5, static_cast<int16_t>(i % 128 * 100));
  }
  EXPECT_EQ(Note_count(), NOTE_RING_SIZE - 1);
  Range all = Note_range(-10, (NOTE_RING_SIZE + 5) * 10);
  EXPECT_EQ(Note_at(all.first).start, 6 * 10);
  EXPECT_EQ(Note_at(all.last).start, (NOTE_RING_SIZE + 4) * 10);
}

TEST_F(DataPkg, ClearsEmptyTheirRings) {
  Add_sung_point(100, 0, 0);
  Add_played_note(0, 10, 6000);
  Add_played_measure(0, 10, 0, 1);
  Clear_measures();
  EXPECT_EQ(Measure_count(), 0);
  EXPECT_EQ(Note_count(), 1);
  Clear_all();
  EXPECT_EQ(Sung_count(), 0);
  EXPECT_EQ(Note_count(), 0);
  EXPECT_TRUE(Sung_range(0, 1000).Empty());
  EXPECT_EQ(First_sung_time(), 0);
  EXPECT_EQ(Last_sung_time(), 0);
  // Appending after a clear works from where head stood.
  Add_sung_point(200, 0, 0);
  EXPECT_EQ(First_sung_time(), 200);
  EXPECT_EQ(Last_sung_time(), 200);
}

// The player appends notes and measures on its own thread while the UI thread
// queries, cuts and clears: under ThreadSanitizer this shows the locking holds,
// and every walked record is whole (end = start + 5 by construction).
TEST_F(DataPkg, PlayerThreadAndUiThreadShareTheRings) {
  std::atomic<bool> stop{false};
  std::thread player([&] {
    int32_t t = 0;
    while (!stop.load()) {
      Add_played_note(t, t + 5, 6000);
      Add_played_measure(t, t + 5, t, 1);
      ++t;
    }
  });
  int broken = 0;
  for (int round = 0; round < 2000; ++round) {
    For_each_note(0, 1 << 30, [&](const Played_note& n) {
      if (n.end != n.start + 5) {
        ++broken;
      }
    });
    (void)Measure_at(round);
    if (round % 100 == 0) {
      Clear_all();
    }
  }
  stop = true;
  player.join();
  EXPECT_EQ(broken, 0);
}

}  // namespace
