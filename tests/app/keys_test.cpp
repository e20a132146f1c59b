// The main window's keyboard shortcuts on the running program: each key does
// what its button does, nothing while that button is disabled, and nothing at
// all while a dialog is open.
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

// Long enough for the clock's next 100 ms redraw of the score to be painted.
constexpr int REDRAW_MS = 500;

using app::Wait_ms;

using app::Box;
using app::State_word_differs;

void Click(app::Program& program, Object_id id) {
  ASSERT_TRUE(app::Click_object(program, id));
}

void Press(app::Program& program, const std::string& key) {
  program.Command(key);
  ASSERT_TRUE(program.Sync());
}

int Count(const app::Program& program, const std::string& kind) {
  const auto journal = program.Journal();
  return static_cast<int>(std::count_if(journal.begin(), journal.end(),
                                        [&](const auto& line) { return line.kind == kind; }));
}

// What the view's keys change: the score, both lifts and the transposition.
constexpr Object_id VIEW[] = {SCORE_ID, ASCENSEUR_V_ID, ASCENSEUR_H_ID, LAB_TRANS_ID};

std::string View_differences(const app::Image& a, const app::Image& b) {
  std::string names;
  for (Object_id id : VIEW) {
    if (app::Region_differs(a, b, Box(id))) {
      names += " " + std::to_string(id);
    }
  }
  return names;
}

app::Program* Start_with_song(app::Program& program) {
  program.Write_device_settings();
  program.Start();
  EXPECT_TRUE(program.Sync());
  program.Command("answer " + LYRICS);
  Click(program, LOAD_ID);
  return &program;
}

// A key and its button, each pressed from the same picture: the button's
// opposite undoes the key first. The view is frozen, so the picture only
// changes through them.
struct View_case {
  const char* key;
  Object_id button;
  Object_id opposite;
};
const View_case VIEW_CASES[] = {
    {"char +", ZOOM_PLUS_ID, ZOOM_MOINS_ID},     {"char -", ZOOM_MOINS_ID, ZOOM_PLUS_ID},
    {"key 38", SCROLL_PLUS_ID, SCROLL_MOINS_ID}, {"key 40", SCROLL_MOINS_ID, SCROLL_PLUS_ID},
    {"key 33", TRANS_PLUS_ID, TRANS_MOINS_ID},   {"key 34", TRANS_MOINS_ID, TRANS_PLUS_ID},
};
// Buttons pressed before the cases so that each button and its opposite undo
// each other exactly: the start scale is the window's own (the first zoom
// changes how many notes show), the least zoom cannot zoom out, and the
// transposition label first shows the number the buttons write.
constexpr Object_id PRIMING[] = {ZOOM_PLUS_ID, ZOOM_PLUS_ID, ZOOM_MOINS_ID, TRANS_PLUS_ID,
                                 TRANS_MOINS_ID};

TEST(App_keys, view_keys_do_what_their_buttons_do) {
  if (!testlib::Corpus_has(LYRICS)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  app::Program program;
  Start_with_song(program);
  Wait_ms(3000);             // some sung history for the lift to browse
  Press(program, "key 70");  // F freezes
  Wait_ms(REDRAW_MS);
  for (Object_id id : PRIMING) {
    Click(program, id);
  }
  int step = 0;
  for (const View_case& c : VIEW_CASES) {
    const std::string name = std::to_string(step++);
    const app::Image before = app::Snapshot(program, name + "-before.png");
    Press(program, c.key);
    const app::Image by_key = app::Snapshot(program, name + "-key.png");
    Click(program, c.opposite);
    const app::Image undone = app::Snapshot(program, name + "-undone.png");
    Click(program, c.button);
    const app::Image by_button = app::Snapshot(program, name + "-button.png");
    EXPECT_NE(View_differences(before, by_key), "") << c.key << " changed nothing";
    EXPECT_EQ(View_differences(before, undone), "") << c.key;
    EXPECT_EQ(View_differences(by_key, by_button), "") << c.key << " differs from its button";
  }

  // Left and Right drag the history lift as the mouse does: back in time,
  // then forward to where it stood.
  const app::Image before = app::Snapshot(program, "lift-before.png");
  Press(program, "key 37");
  const app::Image back = app::Snapshot(program, "lift-back.png");
  EXPECT_TRUE(app::Region_differs(before, back, Box(ASCENSEUR_H_ID)));
  EXPECT_TRUE(app::Region_differs(before, back, Box(SCORE_ID))) << "an older part is drawn";
  Press(program, "key 39");
  const app::Image forth = app::Snapshot(program, "lift-forth.png");
  EXPECT_FALSE(app::Region_differs(before, forth, Box(ASCENSEUR_H_ID)));

  Press(program, "key 70");  // F again: live, the lift at rest and disabled
  const app::Image live = app::Snapshot(program, "live.png");
  Press(program, "key 37");
  EXPECT_FALSE(
      app::Region_differs(live, app::Snapshot(program, "live-left.png"), Box(ASCENSEUR_H_ID)));
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

TEST(App_keys, transport_and_dialog_keys_do_what_their_buttons_do) {
  if (!testlib::Corpus_has(LYRICS)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  app::Program program;
  Start_with_song(program);
  const app::Image stopped = app::Snapshot(program, "stopped.png");
  Click(program, PLAY_ID);
  const app::Image played = app::Snapshot(program, "played.png");
  Click(program, STOP_ID);
  const size_t midi_lines = program.Midi_journal().size();

  Press(program, "key 32");  // Space plays
  const app::Image playing = app::Snapshot(program, "playing.png");
  EXPECT_FALSE(State_word_differs(playing, played));
  EXPECT_TRUE(State_word_differs(playing, stopped));
  Wait_ms(1000);
  ASSERT_TRUE(program.Sync());
  EXPECT_GT(program.Midi_journal().size(), midi_lines) << "the song sounds";
  Press(program, "key 32 repeat");  // a held Space does not pause
  EXPECT_FALSE(State_word_differs(playing, app::Snapshot(program, "held.png")));
  Press(program, "key 32");  // pauses
  const app::Image paused = app::Snapshot(program, "paused.png");
  EXPECT_TRUE(State_word_differs(paused, playing));
  EXPECT_TRUE(State_word_differs(paused, stopped));
  Press(program, "key 32");  // resumes
  EXPECT_FALSE(State_word_differs(playing, app::Snapshot(program, "resumed.png")));
  Press(program, "key 27");  // Escape stops: "Stop" and 00:00.0
  EXPECT_FALSE(
      app::Region_differs(stopped, app::Snapshot(program, "escaped.png"), Box(COMPTEUR_ID)));

  // Ctrl+O and R open the choosers of the load and record buttons (nobody
  // answers: cancelled); O alone is no shortcut.
  Press(program, "key 79");
  EXPECT_EQ(Count(program, "open-file"), 1) << "the song's own load";
  Press(program, "key 79 ctrl");
  EXPECT_EQ(Count(program, "open-file"), 2);
  Press(program, "key 82");
  EXPECT_EQ(Count(program, "save-file"), 1);
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

// Keys whose button is disabled do nothing: no song yet, then a frozen view,
// then any key while the open chooser runs.
TEST(App_keys, nothing_happens_where_the_button_is_disabled_or_a_dialog_is_open) {
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  const app::Image start = app::Snapshot(program, "start.png");
  const size_t midi_lines = program.Midi_journal().size();
  for (const char* key : {"key 32", "key 27", "key 33", "key 34", "key 37", "key 39"}) {
    Press(program, key);
    const app::Image after = app::Snapshot(program, "after.png");
    EXPECT_FALSE(State_word_differs(start, after)) << key;
    for (Object_id id : {LAB_TRANS_ID, ASCENSEUR_H_ID}) {
      EXPECT_FALSE(app::Region_differs(start, after, Box(id))) << key << " object " << int(id);
    }
  }
  EXPECT_EQ(program.Midi_journal().size(), midi_lines) << "nothing played";

  if (std::filesystem::exists(LYRICS)) {
    program.Command("answer " + LYRICS);
    Click(program, LOAD_ID);
  }
  Press(program, "key 70");  // frozen: load, record, play, pause and stop are off
  const int opened = Count(program, "open-file");
  const size_t midi_loaded = program.Midi_journal().size();
  const app::Image frozen = app::Snapshot(program, "frozen.png");
  for (const char* key : {"key 32", "key 27", "key 79 ctrl", "key 82"}) {
    Press(program, key);
    EXPECT_FALSE(State_word_differs(frozen, app::Snapshot(program, "frozen-after.png"))) << key;
  }
  EXPECT_EQ(Count(program, "open-file"), opened);
  EXPECT_EQ(Count(program, "save-file"), 0);
  EXPECT_EQ(program.Midi_journal().size(), midi_loaded) << "nothing played";
  Press(program, "key 70");  // live again

  // The chooser takes Space, Page Up, R, F, + and Escape as its own keys: the
  // main window sees none of them.
  const app::Image live = app::Snapshot(program, "live.png");
  for (const char* key : {"key 32", "key 33", "key 82", "key 70", "char +", "key 27"}) {
    program.Command(std::string("answer ") + key);
  }
  Press(program, "key 79 ctrl");
  EXPECT_EQ(Count(program, "open-file"), opened + 1);
  const app::Image after_chooser = app::Snapshot(program, "after-chooser.png");
  EXPECT_FALSE(State_word_differs(live, after_chooser));
  for (Object_id id : {LAB_TRANS_ID, ASCENSEUR_H_ID, ASCENSEUR_V_ID}) {
    EXPECT_FALSE(app::Region_differs(live, after_chooser, Box(id))) << int(id);
  }
  EXPECT_EQ(Count(program, "save-file"), 0);
  EXPECT_EQ(program.Midi_journal().size(), midi_loaded) << "nothing played";
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace
