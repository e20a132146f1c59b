// Placeholder until the SDL backend lands: reports that no display can be used.
#include "platform/window/backend.h"

namespace window {
std::unique_ptr<Backend> Make_sdl_backend(std::string* error) {
  if (error) {
    *error = "no display backend is built into this program; set VOKAR_BACKEND=headless";
  }
  return nullptr;
}
}  // namespace window
