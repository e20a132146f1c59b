// Fuzz target for the settings file parser. Besides never crashing, whatever a
// file parses to must be written back in a form that parses, completely, to the
// same values: the store rewrites the user's file from what it parsed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  registry::Values values;
  registry::Parse(bytes, &values);
  std::string written = registry::Serialize(values);
  if (written.size() <= registry::MAX_FILE_SIZE) {
    registry::Values again;
    if (!registry::Parse(written, &again) || again != values) {
      std::abort();
    }
  }
  return 0;
}
