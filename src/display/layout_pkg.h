// The main window's layout: creates the 41 skinned objects with their fixed
// properties, places them from the client area's size (read-outs and command
// buttons along the top, transport, pace and labels along the bottom, the score and its
// measure strip stretched in between, a column of zoom and scroll buttons on the
// right), and keeps the main window at least 703 x 535 pixels.
//
// Sizes are pixels; positions are top-left corners in the main window's client
// area; widths and heights are objects' total sizes (frame included).
//
// UI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "core/common_types.h"
#include "platform/window/window.h"

namespace layout_pkg {

using common_types::Object_id;

// Smallest outer size of the main window, and the size it is created with.
inline constexpr int32_t MIN_LAYOUT_WIDTH = 703;
inline constexpr int32_t MIN_LAYOUT_HEIGHT = 535;

// Where and how big an object is (total size).
struct Box {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Box&) const = default;
};
// One box per object id (NULL_ID unused).
using Geometry = std::array<Box, common_types::OBJECT_ID_COUNT>;

// Creates the 41 objects in their fixed order (FADER_ID first, then PAUSE_ID
// and the pace's LAB_TEMPO_ID, TEMPO_PLUS_ID and TEMPO_MOINS_ID last)
// with the palette's fonts and brushes and the skin's bitmaps, fonts and offsets,
// installs the objects' access table of affichage_pkg, then Resize_window and
// affichage_pkg::Resize_score. The main window and the background image must
// exist. Once.
void Init_objects(window::Window* main_window);

// After a (non-minimising) resize of the main window: keeps the outer size at
// least 703 x 535 (moving the window back to it when smaller), places every
// object, rebuilds the background image and moves the objects' windows.
void Resize_window();

// Places every object for a client area of client_width x client_height (nothing
// when either is 0), and sets Version_rect.
void Place_objects(int32_t client_width, int32_t client_height);

// The placement itself, on a table of boxes whose widths and heights hold the
// objects' sizes: fills in positions, and the stretched widths and heights of
// the score, the measure strip, the file name and the two lifts. Sets
// Version_rect. Nothing when either side is 0.
void Place_geometry(Geometry& boxes, int32_t client_width, int32_t client_height);

// Outer size of the main window as last laid out (703 x 535 at start).
int32_t Layout_width();
int32_t Layout_height();

// Where the main window draws its version label: 120 x 24 pixels, 5 pixels
// below the note-name read-out.
window::Rect Version_rect();

}  // namespace layout_pkg
