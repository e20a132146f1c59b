// Without libpulse no server's list is read: devices are known by SDL's names.
#include "platform/sources/sources.h"

namespace sources {

std::optional<std::vector<Listed>> Read(int32_t) {
  return std::nullopt;
}

}  // namespace sources
