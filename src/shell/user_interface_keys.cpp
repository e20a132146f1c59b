// The main window's keyboard shortcuts. A key works a button through the
// button's own click message, and only while that button is enabled, so a key
// can never do what the mouse could not; the history lift's arrows drag it as
// the mouse does. Keys reach the main window only when no dialog runs.
#include "controls/objects_pkg.h"
#include "midi/midi_pkg.h"
#include "shell/user_interface.h"
#include "shell/user_interface_internal.h"

namespace user_interface {

namespace {

using namespace common_types;
using messages::KEY_ALT;
using messages::KEY_CONTROL;
using messages::KEY_REPEAT;
using messages::WM_CHAR;
using messages::WM_KEYDOWN;

// Pixels the history lift's cursor moves per arrow key: about forty presses
// from one end of a full-width lift to the other.
constexpr int32_t LIFT_STEP = 10;

struct Entry {
  uint32_t msg;  // WM_KEYDOWN: key is a virtual key; WM_CHAR: a typed character
  uint32_t key;
  intptr_t modifiers;  // keys: Control and Alt exactly as held (Shift is free)
  Object_id object;
  Object_id while_started;  // the object instead while a song plays or is paused
  bool repeats;             // a key held down presses again with the auto-repeat
  int32_t drag;             // pixels along the lift; 0: the button is clicked
};

// Zoom answers the typed character, so "+" and "-" work on every keyboard
// layout and on the keypad. Toggles ignore the auto-repeat: holding Space must
// not play and pause in turn.
constexpr Entry SHORTCUTS[] = {
    {WM_KEYDOWN, messages::VK_SPACE, 0, PLAY_ID, PAUSE_ID, false, 0},
    {WM_KEYDOWN, messages::VK_ESCAPE, 0, STOP_ID, STOP_ID, false, 0},
    {WM_KEYDOWN, 'F', 0, FREEZE_ID, FREEZE_ID, false, 0},
    {WM_KEYDOWN, 'O', KEY_CONTROL, LOAD_ID, LOAD_ID, false, 0},
    {WM_KEYDOWN, 'R', 0, REC_ID, REC_ID, false, 0},
    {WM_CHAR, '+', 0, ZOOM_PLUS_ID, ZOOM_PLUS_ID, true, 0},
    {WM_CHAR, '-', 0, ZOOM_MOINS_ID, ZOOM_MOINS_ID, true, 0},
    {WM_KEYDOWN, messages::VK_PRIOR, 0, TRANS_PLUS_ID, TRANS_PLUS_ID, true, 0},
    {WM_KEYDOWN, messages::VK_NEXT, 0, TRANS_MOINS_ID, TRANS_MOINS_ID, true, 0},
    // The song's pace: slower and faster, as media players have them.
    {WM_CHAR, '[', 0, TEMPO_MOINS_ID, TEMPO_MOINS_ID, true, 0},
    {WM_CHAR, ']', 0, TEMPO_PLUS_ID, TEMPO_PLUS_ID, true, 0},
    // The buttons with the up and down arrows.
    {WM_KEYDOWN, messages::VK_UP, 0, SCROLL_PLUS_ID, SCROLL_PLUS_ID, true, 0},
    {WM_KEYDOWN, messages::VK_DOWN, 0, SCROLL_MOINS_ID, SCROLL_MOINS_ID, true, 0},
    {WM_KEYDOWN, messages::VK_LEFT, 0, ASCENSEUR_H_ID, ASCENSEUR_H_ID, true, -LIFT_STEP},
    {WM_KEYDOWN, messages::VK_RIGHT, 0, ASCENSEUR_H_ID, ASCENSEUR_H_ID, true, LIFT_STEP},
};

bool Matches(const Entry& e, uint32_t msg, uint32_t key, intptr_t flags) {
  if (e.msg != msg || e.key != key) {
    return false;
  }
  return msg == WM_CHAR || (flags & (KEY_CONTROL | KEY_ALT)) == e.modifiers;
}

}  // namespace

Shortcut Shortcut_for(uint32_t msg, uint32_t key, intptr_t flags, bool song_started) {
  for (const Entry& e : SHORTCUTS) {
    if (Matches(e, msg, key, flags)) {
      if ((flags & KEY_REPEAT) && !e.repeats) {
        return {};
      }
      return {song_started ? e.while_started : e.object, e.drag};
    }
  }
  return {};
}

namespace detail {

bool Press_shortcut(window::Window* main, uint32_t msg, uint32_t key, intptr_t flags) {
  if (window::Modal_active()) {
    return false;
  }
  const Shortcut s =
      Shortcut_for(msg, key, flags, midi_pkg::Get_player_state() != midi_pkg::STOPPED);
  if (s.object == NULL_ID) {
    return false;
  }
  if (s.drag != 0) {
    return objects_pkg::Drag_fader(s.object, s.drag);
  }
  if (!Is_enabled(s.object)) {
    return false;
  }
  window::Send_message(main, UI_BUTTON_CLICKED, s.object, 0);
  return true;
}

}  // namespace detail

}  // namespace user_interface
