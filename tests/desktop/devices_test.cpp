// A stored microphone that is still listed but no longer opens: the user gets
// the parameters dialog back instead of a program that cannot start.
#include <filesystem>

#include "core/intl_en.h"
#include "desktop_fixture.h"

namespace desktop {
namespace {

using Desktop_devices = Desktop;

// The boxes the shell may show on the way (their captions).
const char* const BOXES[] = {intl_en::CAPTION_ERROR, intl_en::CAPTION_INIT, intl_en::CAPTION_MIDI};

// What a start of the program comes to: the parameters dialog, a box (its
// title), or its end.
std::string Next_stop(X_session& x, Program& program) {
  std::string stop;
  const testing::AssertionResult came = program.Wait_until(
      [&] {
        if (program.Window(PARAMETERS_TITLE)) {
          stop = PARAMETERS_TITLE;
        }
        for (const char* box : BOXES) {
          if (stop.empty() && x.Find(box)) {
            stop = box;
          }
        }
        if (stop.empty() && !program.Running()) {
          stop = "end";
        }
        return !stop.empty();
      },
      "the parameters dialog, a box or the end");
  if (!came) {
    ADD_FAILURE() << came.message();
  }
  return stop;
}

TEST_F(Desktop_devices, a_listed_microphone_that_cannot_open_brings_the_dialog_back) {
  // The file microphone is listed whenever VOKAR_MIC_FILE names a file, and
  // reads the file only when opened: stored, then its file removed, it is
  // listed under its stored name but cannot open.
  Program program(*x_);
  program.Write_device_settings();
  program.Write_debug("init\n");
  std::filesystem::remove(program.Mic_file());
  Screen screen(*x_, program);
  bool shown = false;
  // This start may end after telling why; then the next one must ask.
  for (int start = 0; start < 2 && !shown; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    program.Start();
    for (int boxes = 0; boxes < 4; ++boxes) {
      const std::string stop = Next_stop(*x_, program);
      if (stop == PARAMETERS_TITLE) {
        shown = true;
        break;
      }
      if (stop == "end" || stop.empty()) {
        break;
      }
      ASSERT_TRUE(screen.Dismiss_box(stop));
    }
    if (!shown) {
      std::string report;
      program.Wait_exit(&report);
    }
  }
  ASSERT_TRUE(shown) << program.State_report();
  // The user picks a microphone that works: the file is back.
  app::Write_melody_wav(program.Mic_file(), app::Default_melody());
  Top_window dialog;
  ASSERT_TRUE(screen.Dialog(PARAMETERS_TITLE, parameters_dialog::OK, &dialog));
  screen.Click(dialog, parameters_dialog::OK);
  ASSERT_TRUE(program.Wait_log("Start_appli: OK"));
  Top_window main;
  ASSERT_TRUE(screen.Main_window(&main));
  End(program, main);
}

}  // namespace
}  // namespace desktop
