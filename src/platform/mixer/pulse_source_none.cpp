// Without libpulse every mixer uses the software gain.
#include "platform/mixer/pulse_source.h"

namespace pulse_source {

std::unique_ptr<Source> Source::Watch(const std::string&, window::Window*, uint32_t) {
  return nullptr;
}

}  // namespace pulse_source
