// The sound server's sources as SDL's capture list shows them, and the stable
// name of each listed capture device.
//
// SDL names a capture device by its source's description, and a description
// met again by "DESCRIPTION (2)", " (3)"... in the order the sources arrived:
// two microphones of one model swap names when one is plugged in again or
// the program starts afresh. The server's own source name
// ("alsa_input.usb-...") stays with the device; it is found here by position,
// as SDL's PulseAudio driver lists every source that is not a sink's monitor
// in the server's index order, and checked against the descriptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sources {

struct Listed {
  uint32_t index = 0;       // the server's source index
  std::string name;         // the source's own name ("alsa_input.usb-...")
  std::string description;  // what SDL shows
  bool monitor = false;     // the monitor of a sink: SDL does not list it
};

// The server's sources in index order, waiting at most timeout_ms for its
// answer (the caller's thread waits: never the UI thread's business);
// nothing when no server answered in time, or without libpulse.
std::optional<std::vector<Listed>> Read(int32_t timeout_ms);

// The stable name of each of SDL's capture devices, given SDL's names in its
// order and the server's sources: one entry per SDL name, or none at all when
// the two lists do not line up (a list read while a device came or went).
std::vector<std::string> Stable_names(const std::vector<std::string>& sdl_names,
                                      const std::vector<Listed>& listed);

// What a chooser shows for each device: its SDL name, and for a device whose
// description another listed device shares, its stable name too, which tells
// the two apart. stable may be empty (unknown): the SDL names as they are.
std::vector<std::string> Labels(const std::vector<std::string>& sdl_names,
                                const std::vector<std::string>& stable);

}  // namespace sources
