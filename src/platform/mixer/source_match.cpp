/*
 * Rebuilds the names that SDL's PulseAudio driver gives the server's sources, and finds the source
 * that a capture device's name designates. Sdl_names numbers repeated descriptions in list order
 * and leaves monitors unnamed. Find first compares those SDL names, skipping monitors, and then
 * the sources' own server names; both comparisons go through Designates, which also accepts a name
 * cut to 31 bytes.
 */
#include "platform/mixer/source_match.h"

#include <map>

namespace source_match {

namespace {

// Capture device names are cut to this many bytes.
constexpr size_t NAME_BYTES = 31;

// A 31-byte device name matches any longer listed name that begins with it; a shorter device name
// matches only itself.
bool Designates(const std::string& listed, const std::string& device_name) {
  if (listed == device_name) {
    return true;
  }
  return device_name.size() == NAME_BYTES && listed.size() > NAME_BYTES &&
         listed.compare(0, NAME_BYTES, device_name) == 0;
}

}  // namespace

// For example, the descriptions "Mic", a monitor, and "Mic" give "Mic", "", "Mic (2)": monitors do
// not count toward the numbering.
std::vector<std::string> Sdl_names(const std::vector<Listed>& sources) {
  std::vector<std::string> names;
  names.reserve(sources.size());
  std::map<std::string, int32_t> seen;  // description -> times listed so far
  for (const Listed& source : sources) {
    if (source.monitor) {
      names.emplace_back();
      continue;
    }
    const int32_t count = ++seen[source.description];
    names.push_back(count == 1 ? source.description
                               : source.description + " (" + std::to_string(count) + ")");
  }
  return names;
}

int32_t Find(const std::vector<Listed>& sources, const std::string& device_name) {
  // An empty name designates nothing, not even the "" entries of the monitors.
  if (device_name.empty()) {
    return -1;
  }
  const std::vector<std::string> names = Sdl_names(sources);
  for (size_t i = 0; i < names.size(); ++i) {
    if (!sources[i].monitor && Designates(names[i], device_name)) {
      return static_cast<int32_t>(i);
    }
  }
  // Monitors are included in this pass; in either pass, the earliest match wins.
  for (size_t i = 0; i < sources.size(); ++i) {
    if (Designates(sources[i].name, device_name)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

}  // namespace source_match
