/*
 * Looks up a built-in skin picture by name, whatever its letter case.
 */
#include "core/resources_pkg.h"

#include "support/conversions.h"

namespace resources_pkg {

Builtin_image Find_builtin_image(std::string_view name) {
  // Table names are stored lower case, so only the query needs lowering.
  const std::string lower = conversions::To_lower(name);
  for (const Builtin_image& image : Builtin_images()) {
    if (image.Name == lower) {
      return image;
    }
  }
  return Builtin_image{"", Make_header(0, 0), nullptr};
}

}  // namespace resources_pkg
