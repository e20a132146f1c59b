// The latency dialog: the value applied, typed or stepped, and its
// measurement.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "config/registre_pkg.h"
#include "core/utils_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "shell/dialog_pkg.h"
#include "shell/dialog_pkg_internal.h"

namespace dialog_pkg {

namespace {

using detail::Enable_item;
using detail::Show;
using template_pkg::Control_kind;

// Control identifiers of the latency dialog.
constexpr int32_t ID_LATENCY_DEVICES = 400;
constexpr int32_t ID_LATENCY_RESULT = 401;
constexpr int32_t ID_MEASURE = 402;
constexpr int32_t ID_LATENCY_VALUE = 403;
constexpr int32_t ID_LATENCY_LESS = 404;
constexpr int32_t ID_LATENCY_MORE = 405;
// The step of the latency's - and + buttons, ms.
constexpr int32_t LATENCY_STEP_MS = 5;

// What the dialog procedure works on, since it gets no context of its own: value starts as the
// caller's current latency and holds the result on OK, while devices and measure are handed in by
// Latency_dialog before the dialog is shown.
struct Latency_state {
  int32_t value = 0;
  std::string devices;
  Measure_fn measure = nullptr;
};
// Latency_dialog overwrites this whole state on each call.
Latency_state latency;

// Clamping before storing and showing keeps latency.value inside the stored range, so repeated -
// or + presses stop at the range's ends.
void Show_latency(window::Window* dialog, int32_t ms) {
  latency.value = std::clamp(ms, registre_pkg::LATENCY_MIN_MS, registre_pkg::LATENCY_MAX_MS);
  dialogs::Set_dlg_item_text(dialog, ID_LATENCY_VALUE, std::to_string(latency.value));
}

// The typed value when it is a whole number (clamped to the range); otherwise
// the value shown before.
int32_t Typed_latency(window::Window* dialog) {
  const std::string text = dialogs::Get_dlg_item_text(dialog, ID_LATENCY_VALUE);
  int32_t ms = 0;
  // A leading '+' is stepped over because from_chars takes only '-' as a sign: "+20" parses as 20.
  // A lone "+" is not stepped over, so it fails to parse.
  const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), ms);
  // Rejected when nothing parses, the number does not fit in int32, or anything follows it: "12ms"
  // leaves end at 'm', and an empty box fails too; both give the value shown before.
  if (error != std::errc() || end != text.data() + text.size()) {
    return latency.value;
  }
  return std::clamp(ms, registre_pkg::LATENCY_MIN_MS, registre_pkg::LATENCY_MAX_MS);
}

// The text from measure is shown whether it succeeds or not, but only an accepted measurement
// replaces the value; after a failure the box keeps whatever was in it.
void Measure_latency(window::Window* dialog) {
  // The measurement pumps messages: nothing in the dialog may act meanwhile.
  constexpr int32_t ITEMS[] = {ID_MEASURE,      ID_LATENCY_VALUE, ID_LATENCY_LESS,
                               ID_LATENCY_MORE, dialogs::IDOK,    dialogs::IDCANCEL};
  for (int32_t id : ITEMS) {
    Enable_item(dialog, id, false);
  }
  dialogs::Set_dlg_item_text(dialog, ID_LATENCY_RESULT, "Listening...");
  int32_t ms = 0;
  std::string text;
  if (latency.measure(&ms, &text)) {
    Show_latency(dialog, ms);
  }
  dialogs::Set_dlg_item_text(dialog, ID_LATENCY_RESULT, text);
  for (int32_t id : ITEMS) {
    Enable_item(dialog, id, true);
  }
  // The focus went with the disabled button: keys must reach the dialog again.
  window::Set_focus(dialogs::Get_dlg_item(dialog, ID_MEASURE));
}

// Every branch runs inside Fatal_guard; messages other than WM_INITDIALOG and WM_COMMAND, and
// commands it does not know, return 0.
intptr_t Latency_proc(window::Window* dialog, uint32_t msg, uintptr_t p, intptr_t) {
  return utils_pkg::Fatal_guard([&]() -> intptr_t {
    if (msg == messages::WM_INITDIALOG) {
      Centre_dialog(dialog);
      dialogs::Set_dlg_item_text(dialog, ID_LATENCY_DEVICES, latency.devices);
      Show_latency(dialog, latency.value);
      return 1;
    }
    if (msg != messages::WM_COMMAND) {
      return 0;
    }
    switch (static_cast<int32_t>(messages::Low_word(p))) {
      case dialogs::IDOK:
        // OK reads the box rather than latency.value, so a value typed with no button pressed
        // afterwards still counts.
        latency.value = Typed_latency(dialog);
        dialogs::End_dialog(dialog, dialogs::IDOK);
        return 1;
      case dialogs::IDCANCEL:
        dialogs::End_dialog(dialog, dialogs::IDCANCEL);
        return 1;
      case ID_MEASURE:
        Measure_latency(dialog);
        return 1;
      case ID_LATENCY_LESS:
        // Steps from the typed value, not the last one shown: typing 42 and pressing + shows 47,
        // then clamped.
        Show_latency(dialog, Typed_latency(dialog) - LATENCY_STEP_MS);
        return 1;
      case ID_LATENCY_MORE:
        Show_latency(dialog, Typed_latency(dialog) + LATENCY_STEP_MS);
        return 1;
      default:
        return 0;
    }
  });
}

}  // namespace

template_pkg::Template_ptr Latency_template() {
  // Wide enough for the longest reason on one line.
  template_pkg::Template_ptr dialog(template_pkg::New_template(330, 110, "Latency"));
  auto* t = dialog.get();
  template_pkg::Add_control(t, 10, 8, 310, 12, ID_LATENCY_DEVICES, "", Control_kind::STATIC);
  template_pkg::Add_control(t, 10, 24, 310, 12, ID_LATENCY_RESULT,
                            "Speakers on, microphone near them, a quiet room: then Measure.",
                            Control_kind::STATIC);
  template_pkg::Add_control(t, 10, 42, 60, 16, ID_MEASURE, "Measure", Control_kind::BUTTON);
  template_pkg::Add_control(t, 10, 68, 60, 12, 406, "Latency (ms)", Control_kind::STATIC);
  template_pkg::Add_control(t, 75, 66, 45, 14, ID_LATENCY_VALUE, "", Control_kind::EDIT);
  template_pkg::Add_control(t, 124, 66, 16, 14, ID_LATENCY_LESS, "-", Control_kind::BUTTON);
  template_pkg::Add_control(t, 142, 66, 16, 14, ID_LATENCY_MORE, "+", Control_kind::BUTTON);
  template_pkg::Add_control(t, 90, 88, 40, 16, dialogs::IDOK, "OK", Control_kind::BUTTON);
  template_pkg::Add_control(t, 200, 88, 40, 16, dialogs::IDCANCEL, "Cancel", Control_kind::BUTTON);
  return dialog;
}

std::optional<int32_t> Latency_dialog(int32_t current, const std::string& devices,
                                      Measure_fn measure) {
  // Reset before showing, so nothing from an earlier latency dialog carries over.
  latency = {current, devices, measure};
  const intptr_t result =
      Show(Latency_template(), Latency_proc, "Dialog_pkg.Latency_dialog: DialogBoxIndirect");
  // A failed Show (-1) and IDCANCEL both give nullopt.
  if (result != dialogs::IDOK) {
    return std::nullopt;
  }
  return latency.value;
}

}  // namespace dialog_pkg
