// Practising a passage in the whole program: a drag across the measure strip
// plays the bars between over and over, shaded on the strip and the score; a
// plain click jumps and ends it; the pace buttons change the read-out and say
// so in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../midi/smf_builder.h"
#include "app_harness.h"
#include "app_layout.h"

namespace {

using namespace common_types;
using app::Box;

constexpr uint32_t PALE_GREEN = app::Rgb(204, 255, 204);
constexpr uint32_t PASSAGE = app::Rgb(255, 214, 140);
constexpr uint32_t PASSAGE_LIGHT = app::Rgb(255, 243, 222);

// Sixteen bars of one second (4/4 at 250 ms a quarter), bar k playing note
// 48 + k twice, so that the journal tells the bars apart.
smf::Bytes Bars_song() {
  smf::Track melody;
  melody.Tempo(0, 250'000);
  for (uint8_t k = 1; k <= 16; ++k) {
    melody.Note(0, 0, static_cast<uint8_t>(48 + k), 960)
        .Note(0, 0, static_cast<uint8_t>(48 + k), 960);
  }
  melody.End();
  return smf::File({melody});
}

// The content x of the middle of each whole measure span on the strip.
std::vector<int> Measure_middles(const app::Image& image) {
  const auto& strip = Box(MESURES_ID);
  const int y = strip.Content_height() / 2;
  std::vector<int> middles;
  int run = -1;
  for (int x = 0; x < strip.Content_width(); ++x) {
    const uint32_t p = image.At(strip.Content_x(x), strip.Content_y(y));
    const bool span = p == PALE_GREEN || p == PASSAGE;
    if (span && run < 0) {
      run = x;
    } else if (!span && run >= 0) {
      if (run > 0 && x - run > 20) {  // whole spans only, not one cut at the edge
        middles.push_back((run + x) / 2);
      }
      run = -1;
    }
  }
  return middles;
}

int Count_in(const app::Image& image, Object_id id, uint32_t colour) {
  const auto& box = Box(id);
  int count = 0;
  for (int y = 0; y < box.Content_height(); ++y) {
    for (int x = 0; x < box.Content_width(); ++x) {
      count += image.At(box.Content_x(x), box.Content_y(y)) == colour;
    }
  }
  return count;
}

int Note_ons(const app::Program& program, uint8_t note) {
  int count = 0;
  for (const auto& line : program.Midi_journal()) {
    count += line.status == 0x90 && line.data1 == note && line.data2 > 0;
  }
  return count;
}

TEST(App_practice, a_drag_across_the_strip_loops_and_a_click_ends_it) {
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  const std::string song = program.Path("bars.mid");
  smf::Write(song, Bars_song());
  program.Command("answer " + song);
  ASSERT_TRUE(app::Click_object(program, LOAD_ID));
  ASSERT_TRUE(app::Click_object(program, PLAY_ID));
  app::Wait_ms(4500);
  ASSERT_TRUE(program.Sync());
  const app::Image played = app::Snapshot(program, "played.png");
  const std::vector<int> middles = Measure_middles(played);
  ASSERT_GE(middles.size(), 2u);

  // Drag from the first whole bar to the next one.
  const auto& strip = Box(MESURES_ID);
  const std::string y = " " + std::to_string(strip.Centre_y());
  const std::string from = std::to_string(strip.Content_x(middles[0]));
  const std::string to = std::to_string(strip.Content_x(middles[1]));
  for (const std::string& command : {"move " + from, "down " + from, "move " + to, "up " + to}) {
    program.Command(command + y);
    ASSERT_TRUE(program.Sync());
  }
  ASSERT_TRUE(app::Log_has_prefix(program, "Player: passage of bars "));
  const std::string log = program.Log();
  const size_t at = log.find("Player: passage of bars ");
  const int first_bar = std::stoi(log.substr(at + std::string("Player: passage of bars ").size()));
  const auto first_note = static_cast<uint8_t>(48 + first_bar);
  const auto after_note = static_cast<uint8_t>(48 + first_bar + 2);
  const int after_before = Note_ons(program, after_note);

  // Two-second passes: after five seconds its first bar has been played at
  // least twice more, and the bar after the passage not once.
  const int first_before = Note_ons(program, first_note);
  app::Wait_ms(5000);
  ASSERT_TRUE(program.Sync());
  EXPECT_GE(Note_ons(program, first_note) - first_before, 2 * 2);
  EXPECT_EQ(Note_ons(program, after_note), after_before);
  const app::Image looping = app::Snapshot(program, "looping.png");
  EXPECT_GT(Count_in(looping, MESURES_ID, PASSAGE), 0);
  EXPECT_GT(Count_in(looping, SCORE_ID, PASSAGE_LIGHT), 0);
  EXPECT_EQ(Count_in(played, MESURES_ID, PASSAGE), 0);

  // A plain click jumps and ends the passage: the song goes on past it.
  const std::vector<int> now_middles = Measure_middles(looping);
  ASSERT_FALSE(now_middles.empty());
  program.Click(strip.Content_x(now_middles.back()), strip.Centre_y());
  ASSERT_TRUE(program.Sync());
  EXPECT_TRUE(app::Log_has_prefix(program, "Player: no passage"));
  app::Wait_ms(4500);
  ASSERT_TRUE(program.Sync());
  EXPECT_GT(Note_ons(program, after_note), after_before);

  // Shift and a click after that click: the passage from the bar clicked to
  // this one.
  const std::vector<int> later_middles = Measure_middles(app::Snapshot(program, "later.png"));
  ASSERT_FALSE(later_middles.empty());
  const std::string last = std::to_string(strip.Content_x(later_middles.back()));
  for (const std::string& command :
       {"move " + last + y, "down " + last + y + " shift", "up " + last + y + " shift"}) {
    program.Command(command);
    ASSERT_TRUE(program.Sync());
  }
  int passages = 0;
  for (const std::string& line : app::Log_texts(program.Log())) {
    passages += line.rfind("Player: passage of bars ", 0) == 0;
  }
  EXPECT_EQ(passages, 2);

  // The pace: two steps down, read-out and log.
  const app::Image before_pace = app::Snapshot(program, "before_pace.png");
  ASSERT_TRUE(app::Click_object(program, TEMPO_MOINS_ID));
  ASSERT_TRUE(app::Click_object(program, TEMPO_MOINS_ID));
  const app::Image slower = app::Snapshot(program, "slower.png");
  EXPECT_TRUE(app::Region_differs(before_pace, slower, Box(LAB_TEMPO_ID)));
  EXPECT_TRUE(app::Log_has_prefix(program, "Player: tempo 90 %"));
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace
