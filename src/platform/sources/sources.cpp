/*
 * Pairs SDL's capture names with the sound server's sources by position and builds the labels a
 * chooser shows. Stable_names walks the non-monitor sources alongside SDL's names, each of which
 * must be the source's description, bare or with a " (N)" suffix; any mismatch, or names left over
 * on either side, gives an empty list. Labels counts how many SDL names share each description and
 * adds the stable name only where a description repeats and the stable list lines up one to one.
 */
#include "platform/sources/sources.h"

#include <map>

namespace sources {

namespace {

// SDL's name without its " (N)" number, when it has one.
std::string Description_of(const std::string& sdl_name) {
  const size_t open = sdl_name.rfind(" (");
  // Needs at least one character between " (" and ")": "Mic (2)" has open 3 and size 7, so it goes
  // on to the digit check and gives "Mic", while "Mic ()" (6 >= 6) is returned unchanged.
  if (open == std::string::npos || sdl_name.back() != ')' || open + 3 >= sdl_name.size()) {
    return sdl_name;
  }
  for (size_t i = open + 2; i + 1 < sdl_name.size(); ++i) {
    if (sdl_name[i] < '0' || sdl_name[i] > '9') {
      return sdl_name;
    }
  }
  return sdl_name.substr(0, open);
}

// Whether SDL's name for a device is its description, bare or numbered.
bool Sdl_name_of(const std::string& sdl_name, const std::string& description) {
  return sdl_name == description || Description_of(sdl_name) == description;
}

}  // namespace

std::vector<std::string> Stable_names(const std::vector<std::string>& sdl_names,
                                      const std::vector<Listed>& listed) {
  std::vector<std::string> stable;
  stable.reserve(sdl_names.size());
  size_t next = 0;
  for (const Listed& source : listed) {
    if (source.monitor) {
      continue;
    }
    // SDL's list ran out, or its name at this position does not belong to this source: the lists
    // do not line up.
    if (next == sdl_names.size() || !Sdl_name_of(sdl_names[next], source.description)) {
      return {};
    }
    stable.push_back(source.name);
    ++next;
  }
  // SDL names left unmatched after the last source also mean the lists disagree.
  return next == sdl_names.size() ? stable : std::vector<std::string>{};
}

std::vector<std::string> Labels(const std::vector<std::string>& sdl_names,
                                const std::vector<std::string>& stable) {
  std::map<std::string, int32_t> count;  // description -> devices listed with it
  for (const std::string& name : sdl_names) {
    ++count[Description_of(name)];
  }
  std::vector<std::string> labels = sdl_names;
  // Counts are taken first, but without one stable name per SDL name no label gets a suffix.
  if (stable.size() != sdl_names.size()) {
    return labels;
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    if (count[Description_of(sdl_names[i])] > 1 && !stable[i].empty()) {
      labels[i] += " - " + stable[i];
    }
  }
  return labels;
}

}  // namespace sources
