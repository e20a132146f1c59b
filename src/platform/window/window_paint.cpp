// Invalidation and painting: which windows wait for WM_PAINT and what each
// paints into (its top level's surface, clipped by its ancestors, siblings and
// children).
#include <algorithm>
#include <vector>

#include "platform/window/window_internal.h"

namespace window {

using namespace internal;

// Disjoint or touching rects give the empty Rect{} rather than an inverted one. {0,0,10,10} with
// {5,5,20,20} gives {5,5,10,10}.
Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.Empty() ? Rect{} : r;
}

// An empty side is ignored. A cleared invalid area joined with new damage yields just that damage,
// not a box stretched to the origin.
Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) {
    return b;
  }
  if (b.Empty()) {
    return a;
  }
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

namespace {

// The search is depth first, parent before children, children bottom first. An invisible window
// hides its whole subtree.
Window* Find_invalid(Window* w) {
  if (!w->visible) {
    return nullptr;
  }
  if (!w->invalid.Empty()) {
    return w;
  }
  for (Window* child : w->children) {
    if (Window* found = Find_invalid(child)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

// Only live top levels are searched, in creation order.
Window* internal::Next_invalid() {
  for (auto& w : state.windows) {
    if (Is_top(w.get()) && w->alive) {
      if (Window* found = Find_invalid(w.get())) {
        return found;
      }
    }
  }
  return nullptr;
}

// The area is clipped to the client; an empty result neither marks nor wakes. Without
// WS_CLIPCHILDREN, each child gets the overlapping part moved into its own coordinates,
// recursively. Wake lets a waiting loop notice pending paints.
void Invalidate(Window* w, const Rect* rect, bool children) {
  if (!Is_window(w)) {
    return;
  }
  Rect client{0, 0, w->client_width, w->client_height};
  Rect area = rect ? Intersect(*rect, client) : client;
  if (area.Empty()) {
    return;
  }
  w->invalid = Union(w->invalid, area);
  if (children && !(w->style & WS_CLIPCHILDREN)) {
    for (Window* child : w->children) {
      Rect in_child = Intersect(area, child->rect);
      if (!in_child.Empty()) {
        in_child = Rect{in_child.left - child->rect.left, in_child.top - child->rect.top,
                        in_child.right - child->rect.left, in_child.bottom - child->rect.top};
        Invalidate(child, &in_child, true);
      }
    }
  }
  if (state.backend) {
    state.backend->Wake();
  }
}

void Update_window(Window* w) {
  if (!Is_window(w) || !Really_visible(w)) {
    return;
  }
  if (!w->invalid.Empty()) {
    Dispatch_message(Message{w, messages::WM_PAINT, 0, 0});
  }
  // The loop walks a copy because a paint handler may create or destroy children.
  for (Window* child : std::vector<Window*>(w->children)) {
    Update_window(child);
  }
}

bool Is_invalid(Window* w) {
  return Is_window(w) && !w->invalid.Empty();
}

// The clip starts as w's client area in surface coordinates. It narrows by every ancestor's client
// area and finally by the surface. At each level flagged WS_CLIPSIBLINGS, visible siblings above
// are excluded; with WS_CLIPCHILDREN on w, its visible children are too.
Paint_target Get_paint_target(Window* w) {
  Paint_target target;
  if (!Is_window(w)) {
    return target;
  }
  Window* top = Top_of(w);
  target.surface = top->surface.get();
  Origin_in_top(w, target.origin_x, target.origin_y);
  Rect clip{target.origin_x, target.origin_y, target.origin_x + w->client_width,
            target.origin_y + w->client_height};
  for (const Window* a = w; a && !Is_top(a); a = a->parent) {
    const Window* parent = a->parent;
    int32_t px = 0, py = 0;
    Origin_in_top(parent, px, py);
    clip = Intersect(clip, Rect{px, py, px + parent->client_width, py + parent->client_height});
    if (a->style & WS_CLIPSIBLINGS) {
      auto& siblings = parent->children;
      auto self = std::find(siblings.begin(), siblings.end(), a);
      // Siblings after this one in the list lie above it in z-order.
      for (auto it = self + 1; it < siblings.end(); ++it) {
        if ((*it)->visible) {
          const Rect& r = (*it)->rect;
          target.excluded.push_back(Rect{px + r.left, py + r.top, px + r.right, py + r.bottom});
        }
      }
    }
  }
  if (w->style & WS_CLIPCHILDREN) {
    for (const Window* child : w->children) {
      if (child->visible) {
        const Rect& r = child->rect;
        target.excluded.push_back(Rect{target.origin_x + r.left, target.origin_y + r.top,
                                       target.origin_x + r.right, target.origin_y + r.bottom});
      }
    }
  }
  target.clip = Intersect(clip, Rect{0, 0, target.surface->width, target.surface->height});
  target.invalid = Rect{0, 0, w->client_width, w->client_height};
  return target;
}

// The invalid area is taken and cleared before painting, so invalidations made while painting stay
// for the next pass. With nothing invalid, the whole client is reported.
Paint_target Begin_paint(Window* w) {
  Paint_target target = Get_paint_target(w);
  if (Is_window(w)) {
    if (!w->invalid.Empty()) {
      target.invalid = w->invalid;
    }
    w->invalid = Rect{};
  }
  return target;
}

void End_paint(Window* w, const Paint_target& target) {
  // Only the clipped region is presented, and only when the window has a surface.
  if (Is_window(w) && target.surface) {
    state.backend->Present(Top_of(w), target.clip);
  }
}

void Present(Window* w, const Rect& surface_rect) {
  if (Is_window(w) && state.backend) {
    state.backend->Present(Top_of(w), surface_rect);
  }
}

}  // namespace window
