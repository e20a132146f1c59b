// Skin file reader: any text either reads to its end or stops at a line the
// reader can name; every picture it asks for is a valid identifier and a file
// inside the skin folder once "." and ".." are resolved; every number it hands
// over is a non-negative 32-bit value.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "skinning/skins_pkg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string folder = "/skins/fuzz/";
  skins_pkg::Skin_sink sink;
  sink.picture = [&](const std::string& path, uint8_t id) {
    // Resolving "." and ".." must leave the path inside the folder.
    const std::string resolved = std::filesystem::path(path).lexically_normal().string();
    if (id < 1 || id > resources_pkg::LAST_PICTURE_ID || path.rfind(folder, 0) != 0 ||
        path.size() == folder.size() || resolved.rfind(folder, 0) != 0) {
      std::abort();
    }
    // Some pictures fail to load, as a missing file would.
    if (path.back() == '!') {
      throw skins_pkg::Syntax_error("fuzz");
    }
  };
  sink.numbers = [](skins_pkg::Pair_slot, int32_t a, int32_t b) {
    if (a < 0 || b < 0) {
      std::abort();
    }
  };
  sink.font = [](skins_pkg::Font_slot, const std::string& face, int32_t height, int32_t weight,
                 gdi::Color) {
    if (face.empty() || height < 0 || weight < 100 || weight > 900) {
      std::abort();
    }
  };
  skins_pkg::Parse_result result = skins_pkg::Parse_skin(text, folder, sink);
  if (result.line.size() > 256 || result.line_number < 0) {
    std::abort();
  }
  return 0;
}
