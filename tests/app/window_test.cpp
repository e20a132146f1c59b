// The main window's size rules and its labels: it snaps back to its minimum,
// stretches the score when enlarged, and the counter shows the recording lamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app_harness.h"
#include "app_layout.h"

namespace {

using namespace common_types;

// The pixel value that Cursor_rows counts as part of the cursor line.
constexpr uint32_t OCTAVE = app::Rgb(136, 136, 136);

// Counts the rows of the score's content area whose pixel at content column x has exactly the
// OCTAVE value. A line running the full height gives Content_height(), so the tests only ask for
// more than half, which allows for rows drawn over it.
int Cursor_rows(const app::Image& image, int x) {
  const auto& score = app::Program_layout()[SCORE_ID];
  int rows = 0;
  for (int y = 0; y < score.Content_height(); ++y) {
    rows += image.At(score.Content_x(x), score.Content_y(y)) == OCTAVE;
  }
  return rows;
}

TEST(App_window, snaps_back_to_its_minimum_and_stretches_the_score) {
  const auto& layout = app::Program_layout();
  const auto& score = layout[SCORE_ID];
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first redraws
  app::Image start = app::Snapshot(program, "start.png");
  EXPECT_EQ(start.width, layout.client_width);
  EXPECT_EQ(start.height, layout.client_height);
  // The cursor column is 130 pixels left of the content's right edge. Cursor_rows checks it there
  // before and after the resize.
  const int cursor = score.Content_width() - 130;
  EXPECT_GT(Cursor_rows(start, cursor), score.Content_height() / 2);

  // The requested size is smaller than the layout's client area. The snapshot must still show the
  // layout size, so the window returns to its minimum rather than shrinking.
  program.Command("resize 400 300");
  ASSERT_TRUE(program.Sync());
  app::Image small = app::Snapshot(program, "small.png");
  EXPECT_EQ(small.width, layout.client_width);
  EXPECT_EQ(small.height, layout.client_height);

  // The window grows by 250 by 120 pixels. The cursor is then looked for at cursor + 250, so the
  // score must have widened by exactly the extra width.
  const int wider = 250, taller = 120;
  program.Command("resize " + std::to_string(layout.client_width + wider) + " " +
                  std::to_string(layout.client_height + taller));
  ASSERT_TRUE(program.Sync());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  app::Image large = app::Snapshot(program, "large.png");
  // ASSERT rather than EXPECT, so the test stops before reading a column that only an enlarged
  // image has.
  ASSERT_EQ(large.width, layout.client_width + wider);
  ASSERT_EQ(large.height, layout.client_height + taller);
  // The cursor line keeps its 130 pixels from the score's right edge.
  EXPECT_GT(Cursor_rows(large, cursor + wider), score.Content_height() / 2);
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

TEST(App_window, a_click_on_the_score_sounds_the_note_of_its_row) {
  // Note 63 is drawn in the middle and 50 semitones fill the score's height; the
  // rows within half a semitone of the middle still belong to 63, whatever frame
  // the score has.
  const auto& score = app::Program_layout()[SCORE_ID];
  // For a content height of 500: 500 / 50 = 10 rows per semitone, half = (10 - 1) / 2 = 4, and the
  // clicks land at dy -4, 0 and 4. Below 50 rows, std::max gives 1 and half is 0, so all three
  // clicks hit the middle.
  const int middle = score.Content_height() / 2;
  const int half = (std::max(score.Content_height() / 50, 1) - 1) / 2;
  for (int dy : {-half, 0, half}) {
    // A fresh program for each click, so each MIDI journal holds that one click only.
    app::Program program;
    program.Write_device_settings();
    program.Start();
    ASSERT_TRUE(program.Sync());
    program.Click(score.Content_x(50), score.Content_y(middle + dy));
    ASSERT_TRUE(program.Sync());
    program.Command("close");
    EXPECT_EQ(program.Wait_exit(), 0);
    std::vector<int> notes;
    for (const auto& line : program.Midi_journal()) {
      // Counts note-on messages only, those with status high nibble 0x90 and a nonzero velocity.
      // By MIDI convention a velocity of 0 is a note-off.
      if ((line.status & 0xF0) == 0x90 && line.data2 > 0) {
        notes.push_back(line.data1);
      }
    }
    ASSERT_EQ(notes.size(), 1u) << dy;
    EXPECT_EQ(notes[0], 63) << dy;
  }
}

TEST(App_window, recording_lights_the_lamp_beside_the_play_state) {
  const auto& layout = app::Program_layout();
  const auto& counter = layout[COMPTEUR_ID];
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  app::Image before = app::Snapshot(program, "before.png");
  // Given before the click, so it is already in place when the record button is handled.
  program.Command("answer " + program.Path("take.wav"));
  program.Click(layout[REC_ID].Centre_x(), layout[REC_ID].Centre_y());
  ASSERT_TRUE(program.Sync());
  app::Image recording = app::Snapshot(program, "recording.png");
  // Counts the pixels that differ in the 10 by 10 patch at content columns 67 to 76 and rows 10 to
  // 19 of the counter. More than 10 of those 100 must change while recording.
  int changed = 0;
  for (int y = 10; y < 20; ++y) {
    for (int x = 67; x < 77; ++x) {
      changed += before.At(counter.Content_x(x), counter.Content_y(y)) !=
                 recording.At(counter.Content_x(x), counter.Content_y(y));
    }
  }
  EXPECT_GT(changed, 10);
  // The second click on the same button must bring back every pixel of the patch as it was before.
  program.Click(layout[REC_ID].Centre_x(), layout[REC_ID].Centre_y());
  ASSERT_TRUE(program.Sync());
  app::Image after = app::Snapshot(program, "after.png");
  for (int y = 10; y < 20; ++y) {
    for (int x = 67; x < 77; ++x) {
      EXPECT_EQ(before.At(counter.Content_x(x), counter.Content_y(y)),
                after.At(counter.Content_x(x), counter.Content_y(y)));
    }
  }
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace
