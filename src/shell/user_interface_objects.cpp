// The main window's access to its skinned objects, by id.
#include "controls/objects_pkg.h"
#include "shell/user_interface_internal.h"

namespace user_interface::detail {

void Enable(Object_id id) {
  objects_pkg::Enable(id);
}
void Disable(Object_id id) {
  objects_pkg::Disable(id);
}
// Routes to the objects module's Enable or Disable, so a caller holding a computed flag needs no
// branch of its own.
void Set_enabled(Object_id id, bool enabled) {
  if (enabled) {
    objects_pkg::Enable(id);
  } else {
    objects_pkg::Disable(id);
  }
}
bool Is_enabled(Object_id id) {
  return objects_pkg::Is_enabled(id);
}
void Set_value(Object_id id, int32_t value) {
  objects_pkg::Set_value(id, value);
}
int32_t Get_value(Object_id id) {
  return objects_pkg::Get_value(id);
}
void Set_range(Object_id id, int32_t minimum, int32_t maximum) {
  objects_pkg::Set_range(id, minimum, maximum);
}
void Set_text(Object_id id, const std::string& text) {
  objects_pkg::Set_text(id, text);
}
// Both pointers come straight from the object. When Get_object returns null, the Surface has a
// null dc and a null background, so a caller must check dc before drawing.
Surface Display_surface(Object_id id) {
  const objects_pkg::Ui_object* object = objects_pkg::Get_object(id);
  if (!object) {
    return {};
  }
  return {object->memory_dc, object->background};
}
// A null object is skipped, so refreshing an id that has no object does nothing.
void Refresh(Object_id id) {
  if (objects_pkg::Ui_object* object = objects_pkg::Get_object(id)) {
    objects_pkg::Refresh(object);
  }
}

}  // namespace user_interface::detail
