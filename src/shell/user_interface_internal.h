// Shared state and helpers of the main window's source files (not a public
// interface). UI thread only.
#pragma once

#include <cstdint>

#include "core/common_types.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace user_interface::detail {

// A data file (help page, icon) of the current directory, else the installed one.
std::string Data_file(const std::string& name);

using common_types::Object_id;

struct State {
  window::Window* main_window = nullptr;
  gdi::Dc* window_dc = nullptr;  // the main window's own DC
  gdi::Dc* memory_dc = nullptr;  // holds the background image (nullptr without one)
  bool started = false;
  bool recording = false;
  bool frozen = false;
  bool play_enabled_at_freeze = false;
  bool playing_at_freeze = false;
  // The measure strip: the song time of the bar pressed and of the bar last
  // clicked (a passage's first bar); -1 when none.
  int32_t bar_pressed = -1;
  int32_t bar_clicked = -1;
  // The passage whose passes are being summed up (song ms) and the player's
  // origin in the pass now playing; passage_seen false when none is.
  bool passage_seen = false;
  int32_t passage_start = 0, passage_end = 0;
  int32_t pass_origin = 0;
};
State& Get_state();

// The skinned objects, by id (thin calls into the objects module).
void Enable(Object_id id);
void Disable(Object_id id);
void Set_enabled(Object_id id, bool enabled);
bool Is_enabled(Object_id id);
void Set_value(Object_id id, int32_t value);
int32_t Get_value(Object_id id);
void Set_range(Object_id id, int32_t minimum, int32_t maximum);
void Set_text(Object_id id, const std::string& text);
// The counter display's off-screen surface and its background brush.
struct Surface {
  gdi::Dc* dc = nullptr;
  gdi::Brush* background = nullptr;
};
Surface Display_surface(Object_id id);
void Refresh(Object_id id);

// Commands (user_interface_commands.cpp).
void Command(Object_id id);
void Freeze();
void Unfreeze();
// The history lift as the live view shows it: disabled, at its start place.
void Rest_history_lift();
// The measure strip: a press at x, and the release at x. A release over the
// bar pressed, without Shift, jumps there and ends the passage played over
// and over; a release over another bar (a drag), or with Shift over any bar,
// plays the passage from the bar pressed or clicked before to this one.
void Measure_press(int32_t x);
// LAB_TEMPO_ID := the song's pace ("100%").
void Show_tempo();
void Measure_click(int32_t x, bool shift);
// Logs and reports the failure of the help or home page opener (id AIDE_ID or
// GOTO_SITE_ID) with the opener's result code.
void Opener_failed(Object_id id, intptr_t result);

// Keyboard (user_interface_keys.cpp): a WM_KEYDOWN or WM_CHAR of the main
// window works its shortcut when no dialog runs and the object is enabled.
// True when it did.
bool Press_shortcut(window::Window* main, uint32_t msg, uint32_t key, intptr_t flags);

}  // namespace user_interface::detail
