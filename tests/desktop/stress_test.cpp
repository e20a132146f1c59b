// Dialogs opened and answered again and again by real input while the file
// microphone keeps the capture running: no X error, no hang, every dialog
// answered, the choices stored, and a clean end.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "desktop_fixture.h"

namespace desktop {
namespace {

using namespace common_types;
using Clock = std::chrono::steady_clock;

// VOKAR_DESKTOP_CYCLES sets the length of every loop (e.g. 1000 for a soak).
int Cycles(int normal) {
  const char* wanted = std::getenv("VOKAR_DESKTOP_CYCLES");
  return wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : normal;
}

void Report(const char* what, int cycles, Clock::time_point start) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("[ STRESS   ] %s: %d cycles in %.1f s (%.0f ms per cycle)\n", what, cycles, seconds,
              1000 * seconds / cycles);
  ::testing::Test::RecordProperty(std::string(what) + " cycles", cycles);
  ::testing::Test::RecordProperty(std::string(what) + " ms", static_cast<int>(1000 * seconds));
}

using Desktop_stress = Desktop;

TEST_F(Desktop_stress, parameters_dialog_with_its_three_lists_while_capturing) {
  const int microphone = app::File_microphone_device();
  const int journal = app::Journal_midi_device();
  constexpr int RATES[] = {44100, 22050, 11025};  // in the order the list shows them
  Program program(*x_);
  Top_window main;
  ASSERT_NO_FATAL_FAILURE(Start_ready(program, &main));
  Screen screen(*x_, program);
  const int cycles = Cycles(200);
  const auto start = Clock::now();
  for (int i = 0; i < cycles; ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i));
    screen.Click(main, PARAM_ID);
    Top_window dialog;
    ASSERT_TRUE(screen.Dialog(PARAMETERS_TITLE, parameters_dialog::OK, &dialog));
    ASSERT_TRUE(screen.Pick(dialog, parameters_dialog::MICROPHONE, microphone));
    ASSERT_TRUE(screen.Pick(dialog, parameters_dialog::FREQUENCY, i % 3));
    ASSERT_TRUE(screen.Pick(dialog, parameters_dialog::MIDI, journal));
    screen.Click(dialog, parameters_dialog::OK);
    ASSERT_TRUE(program.Wait_gone(PARAMETERS_TITLE));
  }
  Report("parameters dialog", cycles, start);
  // The last rate picked is the one stored: every pick reached the dialog.
  ASSERT_TRUE(program.Wait_until(
      [&] { return program.Settings()["Freq"] == std::to_string(RATES[(cycles - 1) % 3]); },
      "the last rate in the settings"));
  End(program, main);
}

// One way through a dialog and out of it again.
struct Dialog_round {
  const char* name;
  Object_id button;  // on the main window
  const char* title;
  Item default_button;
  Item answer;  // pressed to end it
};

TEST_F(Desktop_stress, file_chooser_and_options_dialog_while_capturing) {
  const Dialog_round rounds[] = {
      {"file chooser", LOAD_ID, OPEN_SONG_TITLE, file_chooser::OPEN, file_chooser::CANCEL},
      {"options cancelled", OPTIONS_ID, OPTIONS_TITLE, options_dialog::OK, options_dialog::CANCEL},
      {"options accepted", OPTIONS_ID, OPTIONS_TITLE, options_dialog::OK, options_dialog::OK},
  };
  Program program(*x_);
  Top_window main;
  ASSERT_NO_FATAL_FAILURE(Start_ready(program, &main));
  Screen screen(*x_, program);
  for (const Dialog_round& round : rounds) {
    const int cycles = Cycles(50);
    const auto start = Clock::now();
    for (int i = 0; i < cycles; ++i) {
      SCOPED_TRACE(std::string(round.name) + ", cycle " + std::to_string(i));
      screen.Click(main, round.button);
      Top_window dialog;
      ASSERT_TRUE(screen.Dialog(round.title, round.default_button, &dialog));
      if (round.button == OPTIONS_ID) {
        ASSERT_TRUE(screen.Pick(dialog, options_dialog::AUTO_VOLUME, i % 2));
      }
      screen.Click(dialog, round.answer);
      ASSERT_TRUE(program.Wait_gone(round.title));
    }
    Report(round.name, cycles, start);
  }
  End(program, main);
}

}  // namespace
}  // namespace desktop
