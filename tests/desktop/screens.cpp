#include "screens.h"

#include "app_layout.h"
#include "display/layout_pkg.h"

namespace desktop {

namespace {

// Pixels per 4 horizontal and 8 vertical dialog units of the template font,
// measured once.
const app::Dialog_units& Units() {
  static const app::Dialog_units units = app::Template_dialog_units();
  return units;
}

// A combo box is one text line high (the font's height and 8 pixels of
// padding); each entry of its list is the font's height and 4.
int Combo_height() {
  return Units().base_y + 8;
}
int List_entry_height() {
  return Units().base_y + 4;
}

// An unpainted X window shows black (Xvfb's root and SDL's window background);
// the skin and the dialogs are light almost everywhere.
bool Not_black(uint32_t pixel) {
  return pixel != 0;
}

}  // namespace

Area On_screen(const Top_window& dialog, const Item& item) {
  const app::Dialog_units& u = Units();
  const int left = u.X(item.x), top = u.Y(item.y);
  const int height = item.combo ? Combo_height() : u.Y(item.cy);
  return {dialog.area.x + left, dialog.area.y + top, u.X(item.cx), height};
}

Area On_screen(const Top_window& main, common_types::Object_id id) {
  // The objects' sizes from the program's own layout at its start size, placed
  // again for the client size the window actually has.
  const app::Layout& start = app::Program_layout();
  layout_pkg::Geometry boxes{};
  for (int i = common_types::FADER_ID; i < common_types::OBJECT_ID_COUNT; ++i) {
    boxes[i].width = start.boxes[i].width;
    boxes[i].height = start.boxes[i].height;
  }
  layout_pkg::Place_geometry(boxes, main.area.width, main.area.height);
  const layout_pkg::Box& b = boxes[id];
  return {main.area.x + b.x, main.area.y + b.y, b.width, b.height};
}

double Share_of(const app::Image& image, const std::function<bool(uint32_t)>& pred) {
  if (image.width <= 0 || image.height <= 0) {
    return 0;
  }
  constexpr int SIDE = 20;
  int matching = 0, total = 0;
  for (int i = 0; i < SIDE; ++i) {
    for (int j = 0; j < SIDE; ++j) {
      const int x = (2 * i + 1) * image.width / (2 * SIDE);
      const int y = (2 * j + 1) * image.height / (2 * SIDE);
      matching += pred(image.At(x, y));
      ++total;
    }
  }
  return static_cast<double>(matching) / total;
}

testing::AssertionResult Screen::Main_window(Top_window* main) {
  Top_window found;
  testing::AssertionResult mapped = program_.Wait_window(MAIN_TITLE, &found);
  if (!mapped) {
    return mapped;
  }
  testing::AssertionResult drawn = program_.Wait_until(
      [&] {
        auto now = x_.Describe(found.client);
        if (!now) {
          return false;
        }
        found = *now;
        return Share_of(x_.Grab(found.area), Not_black) > 0.75;
      },
      "drawing of the main window");
  if (drawn && main) {
    *main = found;
  }
  return drawn;
}

testing::AssertionResult Screen::Dialog(const std::string& title, const Item& default_button,
                                        Top_window* dialog) {
  Top_window found;
  testing::AssertionResult mapped = program_.Wait_window(title, &found);
  if (!mapped) {
    return mapped;
  }
  testing::AssertionResult drawn = program_.Wait_until(
      [&] {
        auto now = x_.Describe(found.client);
        if (!now) {
          return false;
        }
        found = *now;
        const Area button = On_screen(found, default_button);
        // Inside the border and the focus ring, off the caption.
        const app::Image face = x_.Grab({button.x + 3, button.y + 3, 1, 1});
        return !face.pixels.empty() && (face.At(0, 0) == ACCENT || face.At(0, 0) == ACCENT_PRESSED);
      },
      "drawing of \"" + title + "\"");
  if (drawn && dialog) {
    *dialog = found;
  }
  return drawn;
}

void Screen::Click(const Top_window& main, common_types::Object_id id) {
  const Area a = On_screen(main, id);
  x_.Click(a.Centre_x(), a.Centre_y());
}

void Screen::Click(const Top_window& dialog, const Item& item) {
  const Area a = On_screen(dialog, item);
  x_.Click(a.Centre_x(), a.Centre_y());
}

testing::AssertionResult Screen::Open_list(const Top_window& dialog, const Item& combo,
                                           Top_window* list) {
  Click(dialog, combo);
  return program_.Wait_until(
      [&] {
        std::vector<Top_window> popups = program_.Popups();
        if (popups.size() != 1) {
          return false;
        }
        // The list is framed in the accent colour once drawn.
        const app::Image corner = x_.Grab({popups[0].area.x, popups[0].area.y, 1, 1});
        if (corner.pixels.empty() || corner.At(0, 0) != ACCENT) {
          return false;
        }
        if (list) {
          *list = popups[0];
        }
        return true;
      },
      "drop-down list");
}

testing::AssertionResult Screen::List_closed() {
  return program_.Wait_until([&] { return program_.Popups().empty(); },
                             "end of the drop-down list");
}

testing::AssertionResult Screen::Pick(const Top_window& dialog, const Item& combo, int index) {
  Top_window list;
  testing::AssertionResult open = Open_list(dialog, combo, &list);
  if (!open) {
    return open;
  }
  const int h = List_entry_height();
  if ((index + 1) * h > list.area.height - 2) {
    return testing::AssertionFailure()
           << "entry " << index << " is outside a list " << list.area.height << " pixels high";
  }
  x_.Click(list.area.Centre_x(), list.area.y + 1 + index * h + h / 2);
  return List_closed();
}

testing::AssertionResult Screen::Dismiss_box(const std::string& title) {
  Top_window box;
  testing::AssertionResult shown = program_.Wait_window(title, &box, true);
  if (!shown) {
    return shown;
  }
  // The top left corner of the box holds text or margin, never a button.
  x_.Click(box.area.x + 8, box.area.y + 8);
  testing::AssertionResult focused = program_.Wait_until(
      [&] { return x_.Is_inside(x_.Input_focus(), box.client); }, "keyboard on \"" + title + "\"");
  if (!focused) {
    return focused;
  }
  x_.Key("Return");
  return program_.Wait_until([&] { return !x_.Describe(box.client); },
                             "end of the box \"" + title + "\"");
}

}  // namespace desktop
