// Which sound-server source a capture device reads, from SDL's name for it.
//
// SDL's PulseAudio driver lists every source that is not the monitor of a sink,
// in the server's order, named by its description; a description met again is
// named "DESCRIPTION (2)", then " (3)" and so on. Capture device names are also
// cut to 31 bytes by the wave-input layer, so a name of exactly that length
// matches any listed name it begins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sources/sources.h"

namespace source_match {

using sources::Listed;

// SDL's names for the sources, one per entry ("" for monitors).
std::vector<std::string> Sdl_names(const std::vector<Listed>& sources);

// Position in sources of the source that device_name designates: the one
// whose SDL name is device_name, else the one whose own name is; -1 when none
// does. A cut name (31 bytes) that fits several sources designates the first.
int32_t Find(const std::vector<Listed>& sources, const std::string& device_name);

}  // namespace source_match
