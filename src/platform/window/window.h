// The window system: window classes with their procedures, top-level, child and
// hidden windows, the UI thread's message queue, mouse capture, focus,
// invalidation and painting targets, and the input entry points that backends
// (SDL, headless) feed.
//
// Threads: everything here runs on the UI thread (the thread that called Init),
// except Post_message and Post_quit_message, which any thread may call.
//
// Windows are owned by this module; a Window* stays valid until its WM_DESTROY has
// been handled. Messages posted to a window that is gone are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/messages.h"
#include "platform/window/surface.h"

namespace window {

struct Window;

using Proc = intptr_t (*)(Window* window, uint32_t msg, uintptr_t p, intptr_t q);

struct Message {
  Window* window = nullptr;  // nullptr for thread messages (WM_QUIT)
  uint32_t msg = 0;
  uintptr_t p = 0;
  intptr_t q = 0;
};

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Contains(int32_t x, int32_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};
Rect Intersect(const Rect& a, const Rect& b);
Rect Union(const Rect& a, const Rect& b);

// Style bits.
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;     // a top-level window with a frame
inline constexpr uint32_t WS_THICKFRAME = 0x00040000;  // resizable
inline constexpr uint32_t WS_SYSMENU = 0x00080000;     // has a close box
inline constexpr uint32_t WS_POPUP = 0x80000000;  // top-level, no frame (dialogs draw their own)
inline constexpr uint32_t WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU;
inline constexpr int32_t USE_DEFAULT = INT32_MIN;  // let the system place the window

// Which backend runs: from VOKAR_BACKEND ("headless" or "sdl", default "sdl").
enum class Backend_kind { SDL, HEADLESS };

// Starts the window system on the calling thread with the backend chosen by the
// environment. False, with the reason in *error, when no display is available
// (the program then tells the user and exits with status 1).
bool Init(std::string* error);
// Starts it with an explicit backend (tests use HEADLESS).
bool Init(Backend_kind kind, std::string* error);
// Destroys every remaining window and stops the backend.
void Shutdown();
Backend_kind Current_backend();

// Registers a class; false when the name is taken (last error 1410) or empty.
bool Register_class(const std::string& name, Proc proc);
bool Is_class_registered(const std::string& name);

// Creates a window of a registered class. Top-level windows (no WS_CHILD) get
// their own surface and, in the SDL backend, an OS window; x, y, width and height
// are the outer rectangle on the screen (USE_DEFAULT centres it). Child windows
// are placed in their parent's client coordinates. WM_CREATE is sent with q =
// user data. Returns nullptr (last error set) when the class is unknown or
// WM_CREATE answers -1.
Window* Create_window(const std::string& class_name, const std::string& title, uint32_t style,
                      int32_t x, int32_t y, int32_t width, int32_t height, Window* parent,
                      intptr_t user_data = 0);
// Sends WM_DESTROY to the window, then to its children, then frees them all.
// Releases the capture and the focus they held.
bool Destroy_window(Window* window);
bool Is_window(Window* window);

intptr_t Send_message(Window* window, uint32_t msg, uintptr_t p = 0, intptr_t q = 0);
// Any thread. False when the window does not exist (the message is dropped).
bool Post_message(Window* window, uint32_t msg, uintptr_t p = 0, intptr_t q = 0);
// Any thread. Get_message returns 0 with WM_QUIT once the queue is empty.
void Post_quit_message(int32_t exit_code);
// Blocks until a message is available. Returns 0 for WM_QUIT, 1 otherwise.
// Posted messages come first, then input, then WM_PAINT for invalid windows.
int32_t Get_message(Message& message);
// Like Get_message without blocking: false when nothing is waiting.
bool Peek_message(Message& message);
intptr_t Dispatch_message(const Message& message);
// The default handling: WM_CLOSE destroys the window; everything else answers 0.
intptr_t Default_proc(Window* window, uint32_t msg, uintptr_t p, intptr_t q);

// Geometry. Client rectangles start at (0, 0). Window rectangles are in screen
// coordinates for top-level windows and in the parent's client coordinates for
// children. A top-level window's outer size is its client size plus the frame.
Rect Get_client_rect(Window* window);
Rect Get_window_rect(Window* window);
// Moves and sizes (outer rectangle for top-level windows). Sends WM_SIZE when the
// client size changes and invalidates when repaint is true.
bool Move_window(Window* window, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool repaint = true);
struct Frame {
  int32_t left, top, right, bottom;  // border widths; top includes the caption
};
Frame Frame_of(Window* window);
// The smallest outer size the window system lets the user give a top-level
// window (the program's own Move_window is not limited).
void Set_min_size(Window* top, int32_t width, int32_t height);
// The frame a top-level window of this style gets from the window manager.
Frame Frame_for_style(uint32_t style);
void Show_window(Window* window, bool visible);
bool Is_visible(Window* window);
// Enabling sends WM_ENABLE; a disabled window receives no mouse or key input.
void Enable_window(Window* window, bool enabled);
bool Is_window_enabled(Window* window);
Window* Get_parent(Window* window);
Window* Get_top_level(Window* window);
void Set_window_text(Window* window, const std::string& text);
// Gives a top-level window the largest picture of an icon file. False when the
// file cannot be read (the window keeps the desktop's default icon).
bool Set_icon(Window* top, const std::string& ico_path);
std::string Get_window_text(Window* window);
void Set_user_data(Window* window, intptr_t data);
intptr_t Get_user_data(Window* window);
uint32_t Get_style(Window* window);
const std::string& Class_name(Window* window);
// The integer identifier a child carries (dialog items, skinned objects).
void Set_id(Window* window, int32_t id);
int32_t Get_id(Window* window);
Window* Get_child_by_id(Window* parent, int32_t id);
// Called for every window being destroyed, after its WM_NCDESTROY (it no longer
// counts as a window): modules that keep per-window resources free them here.
// UI thread; listeners are never removed.
using Destroy_listener = void (*)(Window* window);
void Add_destroy_listener(Destroy_listener listener);
// Children in z-order, bottom first.
std::vector<Window*> Children(Window* window);
void Bring_to_top(Window* window);

// Mouse capture: mouse messages go to the capturing window wherever the pointer
// is. A window that loses the capture receives WM_CAPTURECHANGED.
Window* Set_capture(Window* window);
void Release_capture();
Window* Get_capture();

// Keyboard focus: WM_KEYDOWN, WM_KEYUP and WM_CHAR go to the focus window; with
// no focus, to the modal window on top, else to the newest visible top level.
// WM_KILLFOCUS and WM_SETFOCUS are sent on a change.
Window* Set_focus(Window* window);
Window* Get_focus();

// Modal loops (dialogs, message boxes) disable input to every top-level window
// except the one on top of the modal stack. A popup (a drop-down list) on top
// of the stack is closed (WM_CLOSE) by a button press anywhere else, which is
// used up.
void Push_modal(Window* top, bool popup = false);
void Pop_modal(Window* top);
// Whether a modal loop (a dialog, a message box of ours, an open drop-down) runs.
bool Modal_active();

// Invalidation and painting. An invalid visible window gets WM_PAINT when the
// queue has nothing else. Rectangles are client coordinates; nullptr = whole.
void Invalidate(Window* window, const Rect* rect = nullptr, bool children = true);
// Sends WM_PAINT at once to the window (and its children) if invalid.
void Update_window(Window* window);
bool Is_invalid(Window* window);

// What a window paints into: its top-level surface, the offset of its client
// origin in that surface, and the visible part of the client area in surface
// coordinates (clipped by ancestors, and by higher siblings when WS_CLIPSIBLINGS;
// by children when the window has WS_CLIPCHILDREN).
struct Paint_target {
  Surface* surface = nullptr;
  int32_t origin_x = 0, origin_y = 0;
  Rect clip;                   // in surface coordinates; may be empty
  Rect invalid;                // the part to repaint, in client coordinates
  std::vector<Rect> excluded;  // surface rectangles hidden by siblings or children
};
// Begins painting: returns the target and marks the window valid.
Paint_target Begin_paint(Window* window);
// Ends painting; the top level's changed area is presented by the backend.
void End_paint(Window* window, const Paint_target& target);
// A target for painting outside WM_PAINT (the whole client area).
Paint_target Get_paint_target(Window* window);
// Tells the backend that part of a top-level surface changed (presents it).
void Present(Window* window, const Rect& surface_rect);

// Input entry points for backends and tests. Coordinates are client coordinates
// of the top-level window; the message goes to the capture window or to the
// deepest visible enabled child under the point, with its own client coordinates.
// Disabled windows and windows outside the modal top take no input.
void Input_mouse(Window* top, uint32_t msg, int32_t x, int32_t y, uintptr_t keys);
// WM_KEYDOWN / WM_KEYUP / WM_CHAR to the focus; flags (messages::KEY_*) travel in
// the message's second parameter.
void Input_key(uint32_t msg, uint32_t key, intptr_t flags = 0);
// The user asked to close a top-level window (close box): posts WM_CLOSE.
void Input_close(Window* top);
// The user dropped files on a top-level window (drag and drop from a file
// manager): WM_DROPFILES is posted to it with p = a drop handle, unless the
// window takes no input (disabled, or a modal window above it). paths are
// absolute, in the order dropped.
void Input_drop(Window* top, std::vector<std::string> paths);
// The paths of a drop, once: the handle is released (an unknown or already
// taken handle gives none). The default procedure releases drops it is given.
std::vector<std::string> Take_drop(uintptr_t drop);
// The user resized a top-level window to this client size.
void Input_resize(Window* top, int32_t client_width, int32_t client_height);

// Hit-test: the deepest visible child under a point of the window's client area
// (the window itself when no child is there), and the point in its coordinates.
Window* Child_from_point(Window* window, int32_t x, int32_t y, int32_t* child_x = nullptr,
                         int32_t* child_y = nullptr);

// Handles everything waiting without blocking; then, if nothing is left, returns.
// Returns false if WM_QUIT came up (it is left pending for the caller).
bool Pump_until_idle();

// Every top-level window, oldest first.
std::vector<Window*> Top_level_windows();

// The screen's size (1920 x 1080 in the headless backend).
Rect Screen_rect();

}  // namespace window
