// Window message numbers. They keep the standard values of the original platform
// because the log names them and the program's private messages are counted from
// WM_USER. The first list is the one the log can name; the second holds the other
// numbers the program and this layer use.
#pragma once

#include <cstdint>
#include <string_view>

namespace messages {

// clang-format off
#define VOKAR_NAMED_MESSAGES(X) \
  X(WM_NULL, 0x0000) \
  X(WM_CREATE, 0x0001) \
  X(WM_DESTROY, 0x0002) \
  X(WM_MOVE, 0x0003) \
  X(WM_SIZE, 0x0005) \
  X(WM_ACTIVATE, 0x0006) \
  X(WM_SETFOCUS, 0x0007) \
  X(WM_KILLFOCUS, 0x0008) \
  X(WM_ENABLE, 0x000A) \
  X(WM_SETREDRAW, 0x000B) \
  X(WM_SETTEXT, 0x000C) \
  X(WM_GETTEXT, 0x000D) \
  X(WM_GETTEXTLENGTH, 0x000E) \
  X(WM_PAINT, 0x000F) \
  X(WM_CLOSE, 0x0010) \
  X(WM_QUERYENDSESSION, 0x0011) \
  X(WM_QUIT, 0x0012) \
  X(WM_QUERYOPEN, 0x0013) \
  X(WM_ERASEBKGND, 0x0014) \
  X(WM_SYSCOLORCHANGE, 0x0015) \
  X(WM_ENDSESSION, 0x0016) \
  X(WM_SHOWWINDOW, 0x0018) \
  X(WM_WININICHANGE, 0x001A) \
  X(WM_DEVMODECHANGE, 0x001B) \
  X(WM_ACTIVATEAPP, 0x001C) \
  X(WM_FONTCHANGE, 0x001D) \
  X(WM_TIMECHANGE, 0x001E) \
  X(WM_CANCELMODE, 0x001F) \
  X(WM_SETCURSOR, 0x0020) \
  X(WM_MOUSEACTIVATE, 0x0021) \
  X(WM_CHILDACTIVATE, 0x0022) \
  X(WM_QUEUESYNC, 0x0023) \
  X(WM_GETMINMAXINFO, 0x0024) \
  X(WM_PAINTICON, 0x0026) \
  X(WM_ICONERASEBKGND, 0x0027) \
  X(WM_NEXTDLGCTL, 0x0028) \
  X(WM_SPOOLERSTATUS, 0x002A) \
  X(WM_DRAWITEM, 0x002B) \
  X(WM_MEASUREITEM, 0x002C) \
  X(WM_DELETEITEM, 0x002D) \
  X(WM_VKEYTOITEM, 0x002E) \
  X(WM_CHARTOITEM, 0x002F) \
  X(WM_SETFONT, 0x0030) \
  X(WM_GETFONT, 0x0031) \
  X(WM_SETHOTKEY, 0x0032) \
  X(WM_GETHOTKEY, 0x0033) \
  X(WM_QUERYDRAGICON, 0x0037) \
  X(WM_COMPAREITEM, 0x0039) \
  X(WM_COMPACTING, 0x0041) \
  X(WM_COMMNOTIFY, 0x0044) \
  X(WM_WINDOWPOSCHANGING, 0x0046) \
  X(WM_WINDOWPOSCHANGED, 0x0047) \
  X(WM_POWER, 0x0048) \
  X(WM_COPYDATA, 0x004A) \
  X(WM_CANCELJOURNAL, 0x004B) \
  X(WM_NCCREATE, 0x0081) \
  X(WM_NCDESTROY, 0x0082) \
  X(WM_NCCALCSIZE, 0x0083) \
  X(WM_NCHITTEST, 0x0084) \
  X(WM_NCPAINT, 0x0085) \
  X(WM_NCACTIVATE, 0x0086) \
  X(WM_GETDLGCODE, 0x0087) \
  X(WM_NCMOUSEMOVE, 0x00A0) \
  X(WM_NCLBUTTONDOWN, 0x00A1) \
  X(WM_NCLBUTTONUP, 0x00A2) \
  X(WM_NCLBUTTONDBLCLK, 0x00A3) \
  X(WM_NCRBUTTONDOWN, 0x00A4) \
  X(WM_NCRBUTTONUP, 0x00A5) \
  X(WM_NCRBUTTONDBLCLK, 0x00A6) \
  X(WM_NCMBUTTONDOWN, 0x00A7) \
  X(WM_NCMBUTTONUP, 0x00A8) \
  X(WM_NCMBUTTONDBLCLK, 0x00A9) \
  X(WM_KEYDOWN, 0x0100) \
  X(WM_KEYUP, 0x0101) \
  X(WM_CHAR, 0x0102) \
  X(WM_DEADCHAR, 0x0103) \
  X(WM_SYSKEYDOWN, 0x0104) \
  X(WM_SYSKEYUP, 0x0105) \
  X(WM_SYSCHAR, 0x0106) \
  X(WM_SYSDEADCHAR, 0x0107) \
  X(WM_KEYLAST, 0x0108) \
  X(WM_INITDIALOG, 0x0110) \
  X(WM_COMMAND, 0x0111) \
  X(WM_SYSCOMMAND, 0x0112) \
  X(WM_TIMER, 0x0113) \
  X(WM_HSCROLL, 0x0114) \
  X(WM_VSCROLL, 0x0115) \
  X(WM_INITMENU, 0x0116) \
  X(WM_INITMENUPOPUP, 0x0117) \
  X(WM_MENUSELECT, 0x011F) \
  X(WM_MENUCHAR, 0x0120) \
  X(WM_ENTERIDLE, 0x0121) \
  X(WM_CTLCOLORMSGBOX, 0x0132) \
  X(WM_CTLCOLOREDIT, 0x0133) \
  X(WM_CTLCOLORLISTBOX, 0x0134) \
  X(WM_CTLCOLORBTN, 0x0135) \
  X(WM_CTLCOLORDLG, 0x0136) \
  X(WM_CTLCOLORSCROLLBAR, 0x0137) \
  X(WM_CTLCOLORSTATIC, 0x0138) \
  X(WM_MOUSEMOVE, 0x0200) \
  X(WM_LBUTTONDOWN, 0x0201) \
  X(WM_LBUTTONUP, 0x0202) \
  X(WM_LBUTTONDBLCLK, 0x0203) \
  X(WM_RBUTTONDOWN, 0x0204) \
  X(WM_RBUTTONUP, 0x0205) \
  X(WM_RBUTTONDBLCLK, 0x0206) \
  X(WM_MBUTTONDOWN, 0x0207) \
  X(WM_MBUTTONUP, 0x0208) \
  X(WM_MBUTTONDBLCLK, 0x0209) \
  X(WM_PARENTNOTIFY, 0x0210) \
  X(WM_ENTERMENULOOP, 0x0211) \
  X(WM_EXITMENULOOP, 0x0212) \
  X(WM_CAPTURECHANGED, 0x0215) \
  X(WM_MDICREATE, 0x0220) \
  X(WM_MDIDESTROY, 0x0221) \
  X(WM_MDIACTIVATE, 0x0222) \
  X(WM_MDIRESTORE, 0x0223) \
  X(WM_MDINEXT, 0x0224) \
  X(WM_MDIMAXIMIZE, 0x0225) \
  X(WM_MDITILE, 0x0226) \
  X(WM_MDICASCADE, 0x0227) \
  X(WM_MDIICONARRANGE, 0x0228) \
  X(WM_MDIGETACTIVE, 0x0229) \
  X(WM_MDISETMENU, 0x0230) \
  X(WM_DROPFILES, 0x0233) \
  X(WM_CUT, 0x0300) \
  X(WM_COPY, 0x0301) \
  X(WM_PASTE, 0x0302) \
  X(WM_CLEAR, 0x0303) \
  X(WM_UNDO, 0x0304) \
  X(WM_RENDERFORMAT, 0x0305) \
  X(WM_RENDERALLFORMATS, 0x0306) \
  X(WM_DESTROYCLIPBOARD, 0x0307) \
  X(WM_DRAWCLIPBOARD, 0x0308) \
  X(WM_PAINTCLIPBOARD, 0x0309) \
  X(WM_VSCROLLCLIPBOARD, 0x030A) \
  X(WM_SIZECLIPBOARD, 0x030B) \
  X(WM_ASKCBFORMATNAME, 0x030C) \
  X(WM_CHANGECBCHAIN, 0x030D) \
  X(WM_HSCROLLCLIPBOARD, 0x030E) \
  X(WM_QUERYNEWPALETTE, 0x030F) \
  X(WM_PALETTEISCHANGING, 0x0310) \
  X(WM_PALETTECHANGED, 0x0311) \
  X(WM_HOTKEY, 0x0312) \
  X(WM_PENWINFIRST, 0x0380) \
  X(WM_PENWINLAST, 0x038F) \
  X(WM_USER, 0x0400)
// clang-format on

#define VOKAR_DECLARE_MESSAGE(name, value) inline constexpr uint32_t name = value;
VOKAR_NAMED_MESSAGES(VOKAR_DECLARE_MESSAGE)
#undef VOKAR_DECLARE_MESSAGE

struct Message_name {
  uint32_t value;
  std::string_view name;
};

#define VOKAR_MESSAGE_ENTRY(name, value) Message_name{value, #name},
inline constexpr Message_name Named_messages[] = {VOKAR_NAMED_MESSAGES(VOKAR_MESSAGE_ENTRY)};
#undef VOKAR_MESSAGE_ENTRY

// Numbers the log does not name.
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t MM_WIM_OPEN = 0x03BE;
inline constexpr uint32_t MM_WIM_CLOSE = 0x03BF;
inline constexpr uint32_t MM_WIM_DATA = 0x03C0;
inline constexpr uint32_t MM_MIXM_LINE_CHANGE = 0x03D0;
inline constexpr uint32_t MM_MIXM_CONTROL_CHANGE = 0x03D1;
inline constexpr uint32_t WM_APP = 0x8000;

// Mouse key flags carried in the first parameter of mouse messages.
inline constexpr uintptr_t MK_LBUTTON = 0x0001;
inline constexpr uintptr_t MK_RBUTTON = 0x0002;
inline constexpr uintptr_t MK_SHIFT = 0x0004;
inline constexpr uintptr_t MK_CONTROL = 0x0008;

// Client coordinates packed into the second parameter of mouse messages, as
// signed 16-bit halves (x low, y high).
constexpr intptr_t Make_point(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                               static_cast<uint16_t>(x));
}
constexpr int Point_x(intptr_t q) {
  return static_cast<int16_t>(q & 0xFFFF);
}
constexpr int Point_y(intptr_t q) {
  return static_cast<int16_t>((q >> 16) & 0xFFFF);
}
constexpr uint32_t Low_word(uintptr_t p) {
  return static_cast<uint32_t>(p & 0xFFFF);
}
constexpr uint32_t High_word(uintptr_t p) {
  return static_cast<uint32_t>((p >> 16) & 0xFFFF);
}

// Virtual key codes delivered with WM_KEYDOWN / WM_KEYUP. Letters and digits
// are their upper-case ASCII codes.
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;  // Alt
inline constexpr uint32_t VK_PAUSE = 0x13;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_PRIOR = 0x21;  // Page Up
inline constexpr uint32_t VK_NEXT = 0x22;   // Page Down
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_INSERT = 0x2D;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_ADD = 0x6B;       // keypad +
inline constexpr uint32_t VK_SUBTRACT = 0x6D;  // keypad -
// F1 to F12 follow each other: VK_F1 + n is F(n + 1).
inline constexpr uint32_t VK_F1 = 0x70;

// Flags in the second parameter of WM_KEYDOWN, WM_KEYUP and WM_CHAR: the
// modifier keys held when the key went down, and whether the press is the
// keyboard's auto-repeat of a key held down (the previous-state bit).
inline constexpr intptr_t KEY_SHIFT = 0x0004;
inline constexpr intptr_t KEY_CONTROL = 0x0008;
inline constexpr intptr_t KEY_ALT = 0x0020;
inline constexpr intptr_t KEY_REPEAT = 0x40000000;

}  // namespace messages
