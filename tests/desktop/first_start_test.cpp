// The first start under a real window manager: the parameters dialog comes up
// over the main window with the keyboard, and OK stores the devices picked in it
// so that the next start goes straight to work.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "desktop_fixture.h"

namespace desktop {
namespace {

using namespace common_types;

int Index_of(const std::vector<Xid>& list, Xid w) {
  auto it = std::find(list.begin(), list.end(), w);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}
int Frame_index(const std::vector<Top_window>& list, Xid frame) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].frame == frame) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// What a user sees of the dialog over the main window, each part on its own.
struct Dialog_state {
  bool above_in_wm_order = false;  // _NET_CLIENT_LIST_STACKING
  bool above_in_x_order = false;   // the frames under the root
  bool active = false;             // _NET_ACTIVE_WINDOW
  bool has_keyboard = false;       // XGetInputFocus
  double face_share = 0;           // of its client area showing the dialog's face
  bool All() const {
    return above_in_wm_order && above_in_x_order && active && has_keyboard && face_share > 0.5;
  }
  std::string Describe() const {
    std::ostringstream out;
    out << "above in _NET_CLIENT_LIST_STACKING: " << above_in_wm_order
        << ", above in the X stacking order: " << above_in_x_order
        << ", _NET_ACTIVE_WINDOW: " << active << ", keyboard focus: " << has_keyboard
        << ", share of its area showing the dialog: " << face_share;
    return out.str();
  }
};

Dialog_state Look(X_session& x, const Top_window& main, const Top_window& dialog) {
  Dialog_state s;
  const std::vector<Xid> stacking = x.Client_stacking();
  s.above_in_wm_order = Index_of(stacking, dialog.client) > Index_of(stacking, main.client) &&
                        Index_of(stacking, main.client) >= 0;
  const std::vector<Top_window> windows = x.Windows();
  s.above_in_x_order = Frame_index(windows, dialog.frame) > Frame_index(windows, main.frame) &&
                       Frame_index(windows, main.frame) >= 0;
  s.active = x.Active_window() == dialog.client;
  s.has_keyboard = x.Is_inside(x.Input_focus(), dialog.client);
  s.face_share = Share_of(x.Grab(dialog.area), [](uint32_t p) { return p == DIALOG_FACE; });
  return s;
}

using Desktop_first_start = Desktop;

TEST_F(Desktop_first_start, the_parameters_dialog_is_over_the_main_window_with_the_keyboard) {
  Program program(*x_);
  program.Start();
  Top_window main, dialog;
  ASSERT_TRUE(program.Wait_window(MAIN_TITLE, &main));
  ASSERT_TRUE(program.Wait_window(PARAMETERS_TITLE, &dialog));
  // Whatever comes first, the window manager's or the program's last word must
  // leave the dialog on top.
  Dialog_state seen;
  const bool reached = Eventually(
      [&] {
        seen = Look(*x_, main, dialog);
        return seen.All();
      },
      10000);
  EXPECT_TRUE(reached) << seen.Describe();
  // And it stays so once the main window has drawn itself (a window shown or
  // mapped again on its first frame would come on top then).
  Screen screen(*x_, program);
  ASSERT_TRUE(screen.Main_window(&main));
  seen = Look(*x_, main, dialog);
  EXPECT_TRUE(seen.All()) << seen.Describe();
  const Area ok = On_screen(dialog, parameters_dialog::OK);
  const app::Image button = x_->Grab({ok.x + 3, ok.y + 3, 1, 1});
  ASSERT_FALSE(button.pixels.empty());
  EXPECT_EQ(button.At(0, 0), ACCENT) << "the OK button is not where the template puts it";
}

TEST_F(Desktop_first_start, ok_stores_the_devices_picked_and_the_next_start_asks_nothing) {
  const int file_microphone = app::File_microphone_device();
  const int journal = app::Journal_midi_device();
  constexpr int RATE_22050 = 1;  // the rates are listed 44100, 22050, 11025
  Program program(*x_);
  program.Write_debug("init\n");
  program.Start();
  Screen screen(*x_, program);
  Top_window dialog;
  ASSERT_TRUE(program.Wait_window(PARAMETERS_TITLE, &dialog));
  // Brought forward as a task bar would: where it opens is the other case's
  // business; here the user answers it.
  x_->Activate(dialog.client);
  ASSERT_TRUE(screen.Dialog(PARAMETERS_TITLE, parameters_dialog::OK, &dialog));
  if (const char* folder = std::getenv("VOKAR_DESKTOP_SNAPSHOTS"); folder && *folder) {
    // The main window with its frame and the dialog over it.
    if (auto main = program.Window(MAIN_TITLE)) {
      const std::vector<long> f = x_->Frame_extents(main->client);
      const int l = f.size() == 4 ? static_cast<int>(f[0]) : 0;
      const int t = f.size() == 4 ? static_cast<int>(f[2]) : 0;
      const int r = f.size() == 4 ? static_cast<int>(f[1]) : 0;
      const int b = f.size() == 4 ? static_cast<int>(f[3]) : 0;
      x_->Save_png(
          {main->area.x - l, main->area.y - t, main->area.width + l + r, main->area.height + t + b},
          std::string(folder) + "/first-start.png");
    }
  }
  ASSERT_TRUE(screen.Pick(dialog, parameters_dialog::MICROPHONE, file_microphone));
  ASSERT_TRUE(screen.Pick(dialog, parameters_dialog::FREQUENCY, RATE_22050));
  ASSERT_TRUE(screen.Pick(dialog, parameters_dialog::MIDI, journal));
  screen.Click(dialog, parameters_dialog::OK);
  ASSERT_TRUE(program.Wait_gone(PARAMETERS_TITLE));
  ASSERT_TRUE(program.Wait_log("Store_config: OK"));
  std::map<std::string, std::string> stored = program.Settings();
  EXPECT_EQ(stored["MicroStr"], "File microphone");
  EXPECT_EQ(stored["MicroNum"], std::to_string(file_microphone));
  EXPECT_EQ(stored["MidiStr"], "MIDI journal");
  EXPECT_EQ(stored["MidiNum"], std::to_string(journal));
  EXPECT_EQ(stored["Freq"], "22050");
  ASSERT_TRUE(program.Wait_log("Start_appli: OK"));
  Top_window main;
  ASSERT_TRUE(screen.Main_window(&main));
  End(program, main);

  program.Start();
  ASSERT_TRUE(program.Wait_log("Start_appli: OK"));
  const std::vector<std::string> lines = app::Log_texts(program.Log());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Read+Check_Config: OK"), lines.end())
      << program.Log();
  EXPECT_FALSE(program.Window(PARAMETERS_TITLE));
  ASSERT_TRUE(screen.Main_window(&main));
  End(program, main);
}

}  // namespace
}  // namespace desktop
