// The main window: its class, creation, window procedure and commands, and the
// two operations every (re)start of the audio side goes through.
// UI thread only.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace user_interface {

// Registers the main window class "Vokar", then the data window class, then the
// skinned objects' class. Throws Fatal_error "user_interface:890" on failure.
void Create_main_class();
// Creates and shows the main window. Throws Fatal_error "user_interface:810".
void Init_UI();
window::Window* Main_window();

intptr_t Main_window_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q);

// Starts the audio side: buffer size from the rate, first-buffer flag, analysis
// buffers, filter bank, mixer, volume fader, capture, playback clock, MIDI output.
void Start_appli();
// Undoes Start_appli in reverse and empties the histories. A second call while
// stopped does nothing.
void Stop_appli();
bool Appli_started();

}  // namespace user_interface
