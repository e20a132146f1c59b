// The positions of the main window's objects at the program's start size, for
// clicks and pixel checks in whole-program tests.
#pragma once

#include <array>

#include "core/common_types.h"
#include "platform/window/window.h"

namespace app {

struct Object_box {
  int x = 0, y = 0, width = 0, height = 0;  // in the main window's client area
  int frame_left = 0, frame_top = 0;        // the content starts this far in
  // A fader's cursor at its minimum value: its centre inside the window.
  int cursor_x = 0, cursor_y = 0;
  int Centre_x() const { return x + width / 2; }
  int Centre_y() const { return y + height / 2; }
  int Content_x(int cx) const { return x + frame_left + cx; }
  int Content_y(int cy) const { return y + frame_top + cy; }
  int Content_width() const { return width - 2 * frame_left; }
  int Content_height() const { return height - 2 * frame_top; }
};

struct Layout {
  std::array<Object_box, common_types::OBJECT_ID_COUNT> boxes{};
  int client_width = 0, client_height = 0;
  window::Rect version;
  // The score's scale at start: centre note and pixels per semitone.
  int centre_note = 0, semitone_height = 0;
  const Object_box& operator[](common_types::Object_id id) const { return boxes[id]; }
};

// Computed once per test process (it runs the real layout in the headless
// backend, so call it before a test starts its own window system).
const Layout& Program_layout();

}  // namespace app
