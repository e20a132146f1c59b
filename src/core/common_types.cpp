#include "core/common_types.h"

namespace common_types {
Settings_t Settings;
}  // namespace common_types
