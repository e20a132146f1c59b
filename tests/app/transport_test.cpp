// The song's transport and the view's buttons through the main window: pause
// holds the song and its counter, stop goes back to the start, Delete forgets
// what was sung, and the horizontal zooms change the seconds a pixel shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app_harness.h"
#include "app_layout.h"
#include "testlib/corpus.h"

namespace {

using namespace common_types;

const std::string LYRICS = std::string(VOKAR_CORPUS_DIR) + "/abc2midi-new-york-girls.kar";
constexpr uint32_t RED = app::Rgb(218, 34, 70);
constexpr int CURSOR_FROM_RIGHT = 130;

using app::Box;
using app::State_word_differs;

void Click(app::Program& program, Object_id id) {
  ASSERT_TRUE(app::Click_object(program, id));
}

bool Region_differs(const app::Image& a, const app::Image& b, Object_id id) {
  return app::Region_differs(a, b, Box(id));
}

uint32_t Score_pixel(const app::Image& image, int x, int y) {
  return image.At(Box(SCORE_ID).Content_x(x), Box(SCORE_ID).Content_y(y));
}

// Red pixels of the score's content in the columns [x0, x1).
int Red_in(const app::Image& image, int x0, int x1) {
  int red = 0;
  for (int x = std::max(x0, 0); x < x1; ++x) {
    for (int y = 0; y < Box(SCORE_ID).Content_height(); ++y) {
      red += Score_pixel(image, x, y) == RED;
    }
  }
  return red;
}

TEST(App_transport, pause_holds_the_song_and_stop_goes_back_to_the_start) {
  if (!testlib::Corpus_has(LYRICS)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  app::Program program;
  program.Drive_clock();
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  program.Command("answer " + LYRICS);
  Click(program, LOAD_ID);
  const app::Image stopped = app::Snapshot(program, "stopped.png");  // "Stop", 00:00.0

  Click(program, PLAY_ID);
  ASSERT_TRUE(program.Advance(1500));
  const app::Image playing = app::Snapshot(program, "playing.png");
  Click(program, PAUSE_ID);
  const app::Image paused = app::Snapshot(program, "paused.png");
  EXPECT_TRUE(Region_differs(stopped, paused, COMPTEUR_ID)) << "the counter ran";
  // Three states, three words.
  EXPECT_TRUE(State_word_differs(stopped, playing));
  EXPECT_TRUE(State_word_differs(playing, paused));
  EXPECT_TRUE(State_word_differs(stopped, paused));
  ASSERT_TRUE(program.Advance(1000));
  const app::Image still = app::Snapshot(program, "still.png");
  EXPECT_FALSE(Region_differs(paused, still, COMPTEUR_ID)) << "a paused song stands still";
  const size_t notes_at_pause = program.Midi_journal().size();

  Click(program, PAUSE_ID);  // resumes
  ASSERT_TRUE(program.Advance(1000));
  const app::Image resumed = app::Snapshot(program, "resumed.png");
  EXPECT_TRUE(Region_differs(still, resumed, COMPTEUR_ID)) << "the counter runs again";
  EXPECT_GT(program.Midi_journal().size(), notes_at_pause) << "the song plays again";

  EXPECT_FALSE(State_word_differs(playing, resumed)) << "playing again";
  Click(program, STOP_ID);
  const app::Image back = app::Snapshot(program, "back.png");
  EXPECT_FALSE(Region_differs(stopped, back, COMPTEUR_ID)) << "stop shows Stop and 00:00.0";
  ASSERT_TRUE(program.Advance(1000));
  EXPECT_FALSE(Region_differs(back, app::Snapshot(program, "later.png"), COMPTEUR_ID));
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

TEST(App_view, delete_forgets_the_sung_curve) {
  app::Program program;
  program.Drive_clock();
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  ASSERT_TRUE(program.Advance(4000));  // the file microphone sings
  const int cursor = Box(SCORE_ID).Content_width() - CURSOR_FROM_RIGHT;
  const app::Image sung = app::Snapshot(program, "sung.png");
  ASSERT_GT(Red_in(sung, 0, cursor - 150), 0);
  Click(program, CLEAR_ID);
  const app::Image cleared = app::Snapshot(program, "cleared.png");
  // What was sung since the click (well under 150 pixels' worth) may show.
  EXPECT_EQ(Red_in(cleared, 0, cursor - 150), 0);
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

// Freeze turned off puts the history lift back as the live view shows it at
// start, wherever browsing left it.
TEST(App_view, freeze_off_puts_the_history_lift_back_at_rest) {
  app::Program program;
  program.Drive_clock();
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  ASSERT_TRUE(program.Advance(3000));  // some sung history to browse
  const app::Image start = app::Snapshot(program, "start.png");
  Click(program, FREEZE_ID);
  const auto& lift = Box(ASCENSEUR_H_ID);
  const std::string grab =
      std::to_string(lift.x + lift.cursor_x) + " " + std::to_string(lift.y + lift.cursor_y);
  const std::string middle =
      std::to_string(lift.Centre_x()) + " " + std::to_string(lift.y + lift.cursor_y);
  for (const std::string& command :
       {"move " + grab, "down " + grab, "move " + middle, "up " + middle}) {
    program.Command(command);
    ASSERT_TRUE(program.Sync());
  }
  const app::Image browsed = app::Snapshot(program, "browsed.png");
  ASSERT_TRUE(Region_differs(start, browsed, ASCENSEUR_H_ID)) << "the lift was browsed";
  Click(program, FREEZE_ID);
  const app::Image live = app::Snapshot(program, "live.png");
  EXPECT_FALSE(Region_differs(start, live, ASCENSEUR_H_ID));
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

// The distance between the starts of the red runs on the row of A4: the file
// microphone sings A4, C5, E5, half a second each, over and over, so the runs
// start 1.5 s apart.
int A4_period(const app::Image& image) {
  const auto& layout = app::Program_layout();
  const int h = Box(SCORE_ID).Content_height();
  const int row = h / 2 + (layout.centre_note * 100 - 6900) * layout.semitone_height / 100;
  std::vector<int> starts;
  bool was_red = false;
  for (int x = 0; x < Box(SCORE_ID).Content_width(); ++x) {
    bool red = false;
    for (int y = row - 2; y <= row + 2; ++y) {
      red = red || Score_pixel(image, x, y) == RED;
    }
    if (red && !was_red) {
      starts.push_back(x);
    }
    was_red = red;
  }
  std::vector<int> gaps;
  for (size_t i = 1; i < starts.size(); ++i) {
    gaps.push_back(starts[i] - starts[i - 1]);
  }
  if (gaps.empty()) {
    return 0;
  }
  std::sort(gaps.begin(), gaps.end());
  return gaps[gaps.size() / 2];
}

TEST(App_view, horizontal_zooms_change_the_pixels_per_second) {
  app::Program program;
  program.Drive_clock();
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  ASSERT_TRUE(program.Advance(8000));
  Click(program, FREEZE_ID);  // a still picture, redrawn at once by each zoom
  // 65 pixels per second at start, 5 more or less per click, never below 30.
  struct Step {
    Object_id button;
    int clicks;
    int pixels_per_second;
  };
  const Step steps[] = {
      {NULL_ID, 0, 65}, {HORIZ_PLUS_ID, 3, 80}, {HORIZ_MOINS_ID, 5, 55}, {HORIZ_MOINS_ID, 6, 30}};
  for (const Step& step : steps) {
    for (int i = 0; i < step.clicks; ++i) {
      Click(program, step.button);
    }
    const app::Image image = app::Snapshot(program, "zoom.png");
    EXPECT_NEAR(A4_period(image), step.pixels_per_second * 3 / 2, 3) << step.pixels_per_second;
  }
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace
