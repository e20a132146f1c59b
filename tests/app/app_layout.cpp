// Where the program's objects stand: the real layout run once in the test
// process over the built-in skin, in the headless backend, at the start size.
#include "app_layout.h"

#include <stdexcept>

#include "controls/bitmap_pkg.h"
#include "controls/objects_pkg.h"
#include "display/affichage_pkg.h"
#include "display/layout_pkg.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
#include "skinning/skins_pkg.h"

namespace app {

namespace {

// Hands every message to the default procedure, so the probe window adds no behaviour of its own
// to what the layout measures.
intptr_t Plain_proc(window::Window* w, uint32_t msg, uintptr_t p, intptr_t q) {
  return window::Default_proc(w, msg, p, q);
}

Layout Compute() {
  std::string error;
  if (!window::Init(window::Backend_kind::HEADLESS, &error)) {
    throw std::runtime_error("headless window system: " + error);
  }
  skins_pkg::Load_default_skin();
  affichage_pkg::Create_palette();
  window::Register_class("Vokar_layout_probe", Plain_proc);
  objects_pkg::Create_objects_class();
  // The window gets the start size the program uses, so the objects placed in it stand where the
  // program's own objects do.
  window::Window* main = window::Create_window(
      "Vokar_layout_probe", "probe", window::WS_OVERLAPPEDWINDOW | window::WS_CLIPCHILDREN,
      window::USE_DEFAULT, window::USE_DEFAULT, layout_pkg::Layout_width(),
      layout_pkg::Layout_height(), nullptr);
  gdi::Dc* dc = gdi::Get_dc(main);
  // The background is built into this compatible DC, so it has to exist before Build_background
  // and Init_objects run.
  bitmap_pkg::Background_dc = gdi::Create_compatible_dc(dc);
  bitmap_pkg::Build_background(layout_pkg::Layout_width(), layout_pkg::Layout_height());
  layout_pkg::Init_objects(main);
  Layout layout;
  // Ids without an object keep an all-zero box.
  for (int id = common_types::FADER_ID; id < common_types::OBJECT_ID_COUNT; ++id) {
    if (const objects_pkg::Ui_object* o =
            objects_pkg::Get_object(static_cast<common_types::Object_id>(id))) {
      layout.boxes[id] = {o->x, o->y, o->width, o->height, o->frame_left, o->frame_top};
      if (o->kind == objects_pkg::FADER) {
        // The range 0 to 10 with value 0 puts the cursor at its minimum, which is what cursor_x
        // and cursor_y promise; e.g. cursor_x 12 and width 8 give a centre at 16.
        objects_pkg::Set_range(o->id, 0, 10);
        objects_pkg::Set_value(o->id, 0);
        layout.boxes[id].cursor_x = o->fader.cursor_x + o->fader.cursor_width / 2;
        layout.boxes[id].cursor_y = o->fader.cursor_y + o->fader.cursor_height / 2;
      }
    }
  }
  const window::Rect client = window::Get_client_rect(main);
  layout.client_width = client.Width();
  layout.client_height = client.Height();
  layout.version = layout_pkg::Version_rect();
  affichage_pkg::Init_display();
  affichage_pkg::Resize_score();
  // The score's scale is read only after Init_display and Resize_score have set it up for this
  // window.
  layout.centre_note = affichage_pkg::Get_centre();
  layout.semitone_height = affichage_pkg::Semitone_height();
  gdi::Release_dc(main, dc);
  // Shutting the window system down lets a test start its own afterwards.
  window::Shutdown();
  return layout;
}

}  // namespace

const Layout& Program_layout() {
  // The function-local static runs Compute once, on the first call; if Compute throws, the next
  // call tries again.
  static const Layout layout = Compute();
  return layout;
}

}  // namespace app
