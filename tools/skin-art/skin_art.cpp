#include "skin_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "core/resources_pkg.h"

namespace skin_art {

namespace {

using resources_pkg::BITMAP_IDS;

// A colour with straight alpha, channels 0..1.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
};

constexpr Rgba Hex(uint32_t rgb, double a = 1.0) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}

Rgba Mix(const Rgba& p, const Rgba& q, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
          p.a + (q.a - p.a) * t};
}

Rgba With_alpha(Rgba c, double a) {
  c.a = a;
  return c;
}

// Premultiplied accumulation canvas. Pixel (x, y) covers [x, x+1) x [y, y+1),
// y growing downwards.
class Canvas {
 public:
  Canvas(int32_t w, int32_t h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}
  int32_t Width() const { return w_; }
  int32_t Height() const { return h_; }

  // Composites colour(x, y) over every pixel, weighted by the share of an 8 x 8
  // grid of sample points that inside() accepts.
  void Fill(const std::function<bool(double, double)>& inside,
            const std::function<Rgba(double, double)>& colour) {
    constexpr int N = 8;
    for (int32_t y = 0; y < h_; ++y) {
      for (int32_t x = 0; x < w_; ++x) {
        int hits = 0;
        for (int sy = 0; sy < N; ++sy) {
          for (int sx = 0; sx < N; ++sx) {
            if (inside(x + (sx + 0.5) / N, y + (sy + 0.5) / N)) {
              ++hits;
            }
          }
        }
        if (hits == 0) {
          continue;
        }
        Rgba c = colour(x + 0.5, y + 0.5);
        double a = c.a * hits / (N * N);
        Px& d = px_[static_cast<size_t>(y) * w_ + x];
        d.r = c.r * a + d.r * (1 - a);
        d.g = c.g * a + d.g * (1 - a);
        d.b = c.b * a + d.b * (1 - a);
        d.a = a + d.a * (1 - a);
      }
    }
  }

  void Fill(const std::function<bool(double, double)>& inside, const Rgba& c) {
    Fill(inside, [c](double, double) { return c; });
  }

  Image To_image(const std::string& name) const {
    Image image{name, w_, h_, {}};
    image.pixels.reserve(px_.size());
    for (const Px& p : px_) {
      uint32_t a = static_cast<uint32_t>(std::lround(std::clamp(p.a, 0.0, 1.0) * 255));
      uint32_t r = 0, g = 0, b = 0;
      if (a > 0) {
        auto channel = [&](double v) {
          return static_cast<uint32_t>(std::lround(std::clamp(v / p.a, 0.0, 1.0) * 255));
        };
        r = channel(p.r);
        g = channel(p.g);
        b = channel(p.b);
      }
      image.pixels.push_back((a << 24) | (r << 16) | (g << 8) | b);
    }
    return image;
  }

 private:
  struct Px {
    double r = 0, g = 0, b = 0, a = 0;
  };
  int32_t w_, h_;
  std::vector<Px> px_;
};

// Shapes as point predicates.
auto Round_rect(double x0, double y0, double x1, double y1, double radius) {
  return [=](double x, double y) {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) {
      return false;
    }
    double r = std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2});
    double cx = std::clamp(x, x0 + r, x1 - r);
    double cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
}

auto Rect(double x0, double y0, double x1, double y1) {
  return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

auto Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// Even-odd rule over a closed polygon.
auto Polygon(std::vector<std::pair<double, double>> points) {
  return [points = std::move(points)](double x, double y) {
    bool in = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      auto [xi, yi] = points[i];
      auto [xj, yj] = points[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
        in = !in;
      }
    }
    return in;
  };
}

template <class A, class B>
auto Minus(A a, B b) {
  return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

auto Vertical(Rgba top, Rgba bottom, double y0, double y1) {
  return [=](double, double y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// Colours of a theme.
struct Palette {
  Rgba background;
  // window frame: outer line, highlight, body, inner shadow
  Rgba main_edge, main_light, main_body, main_inner;
  // display frame (sunken): outer light, dark line
  Rgba disp_outer, disp_dark, disp_mid;
  Rgba thin_dark, thin_light;
  struct Face {
    Rgba top, bottom, border, gloss;
  };
  Face large[4], rec[4];  // OFF, ON, CLIC, INVAL
  Rgba glyph, glyph_shadow;
  Rgba groove, groove_edge, groove_light, tick;
  Rgba knob_top, knob_bottom, knob_border, knob_on_top, knob_on_bottom, knob_on_border;
  Rgba knob_inval_top, knob_inval_bottom, knob_inval_border;
  Rgba lamp, lamp_dark;
};

Palette Light() {
  Palette p;
  p.background = Hex(0xD6DCE4);
  p.main_edge = Hex(0x5F6B7B);
  p.main_light = Hex(0xF4F7FA);
  p.main_body = Hex(0xC3CBD6);
  p.main_inner = Hex(0x8D98A8);
  p.disp_outer = Hex(0xF5F7FA);
  p.disp_dark = Hex(0x4B5562);
  p.disp_mid = Hex(0x9AA4B2);
  p.thin_dark = Hex(0x6A7686);
  p.thin_light = Hex(0xF2F5F8);
  p.large[0] = {Hex(0xF1F4F8), Hex(0xB8C3D1), Hex(0x6B788A), Hex(0xFFFFFF, 0.75)};
  p.large[1] = {Hex(0xF8FBFF), Hex(0xC2D4EA), Hex(0x3F73B5), Hex(0xFFFFFF, 0.9)};
  p.large[2] = {Hex(0xA3B1C3), Hex(0xD3DBE5), Hex(0x3C5676), Hex(0xFFFFFF, 0.15)};
  p.large[3] = {Hex(0xE6E8EB), Hex(0xD5D9DE), Hex(0xADB4BD), Hex(0xFFFFFF, 0.4)};
  p.rec[0] = {Hex(0xF6DEDE), Hex(0xD79494), Hex(0x8F3A3A), Hex(0xFFFFFF, 0.7)};
  p.rec[1] = {Hex(0xFFE9E9), Hex(0xE7A3A3), Hex(0xC03434), Hex(0xFFFFFF, 0.85)};
  p.rec[2] = {Hex(0xC77C7C), Hex(0xE9BDBD), Hex(0x7A2727), Hex(0xFFFFFF, 0.15)};
  p.rec[3] = {Hex(0xEDE3E3), Hex(0xDDCFCF), Hex(0xBFAAAA), Hex(0xFFFFFF, 0.4)};
  p.glyph = Hex(0x26303C);
  p.glyph_shadow = Hex(0xFFFFFF, 0.55);
  p.groove = Hex(0x3E4753);
  p.groove_edge = Hex(0x7D8897);
  p.groove_light = Hex(0xF4F6F9);
  p.tick = Hex(0x7F8A99);
  p.knob_top = Hex(0xFAFBFC);
  p.knob_bottom = Hex(0xAEB8C5);
  p.knob_border = Hex(0x56626F);
  p.knob_on_top = Hex(0xE4F0FF);
  p.knob_on_bottom = Hex(0x7FA6D6);
  p.knob_on_border = Hex(0x2F5F9E);
  p.knob_inval_top = Hex(0xE8EAED);
  p.knob_inval_bottom = Hex(0xCDD2D8);
  p.knob_inval_border = Hex(0xA3ABB5);
  p.lamp = Hex(0xF03C3C);
  p.lamp_dark = Hex(0x8E1414);
  return p;
}

Palette Dark() {
  Palette p;
  p.background = Hex(0x252A31);
  p.main_edge = Hex(0x0E1014);
  p.main_light = Hex(0x4A525D);
  p.main_body = Hex(0x32383F);
  p.main_inner = Hex(0x171A1F);
  p.disp_outer = Hex(0x3C434D);
  p.disp_dark = Hex(0x0B0D10);
  p.disp_mid = Hex(0x1C2026);
  p.thin_dark = Hex(0x0F1215);
  p.thin_light = Hex(0x4B535E);
  p.large[0] = {Hex(0x4C5562), Hex(0x2C323B), Hex(0x14171C), Hex(0xFFFFFF, 0.22)};
  p.large[1] = {Hex(0x5A6677), Hex(0x34404F), Hex(0x4F8FD6), Hex(0xFFFFFF, 0.3)};
  p.large[2] = {Hex(0x1F242B), Hex(0x39424E), Hex(0x3A6FAE), Hex(0xFFFFFF, 0.05)};
  p.large[3] = {Hex(0x353A41), Hex(0x2D3137), Hex(0x23272C), Hex(0xFFFFFF, 0.08)};
  p.rec[0] = {Hex(0x7A3434), Hex(0x4A1D1D), Hex(0x1C0B0B), Hex(0xFFFFFF, 0.2)};
  p.rec[1] = {Hex(0x944040), Hex(0x5C2424), Hex(0xE05555), Hex(0xFFFFFF, 0.28)};
  p.rec[2] = {Hex(0x3D1616), Hex(0x6A2C2C), Hex(0xB94040), Hex(0xFFFFFF, 0.05)};
  p.rec[3] = {Hex(0x403436), Hex(0x342C2D), Hex(0x272022), Hex(0xFFFFFF, 0.08)};
  p.glyph = Hex(0xE8EDF3);
  p.glyph_shadow = Hex(0x000000, 0.5);
  p.groove = Hex(0x0C0E11);
  p.groove_edge = Hex(0x050607);
  p.groove_light = Hex(0x4C5560);
  p.tick = Hex(0x5C6673);
  p.knob_top = Hex(0x8D98A6);
  p.knob_bottom = Hex(0x4B5562);
  p.knob_border = Hex(0x14171B);
  p.knob_on_top = Hex(0x9CC6F5);
  p.knob_on_bottom = Hex(0x3D78BF);
  p.knob_on_border = Hex(0x122A47);
  p.knob_inval_top = Hex(0x4A5058);
  p.knob_inval_bottom = Hex(0x3A3F46);
  p.knob_inval_border = Hex(0x22262B);
  p.lamp = Hex(0xFF4A4A);
  p.lamp_dark = Hex(0x7A1010);
  return p;
}

// Copies the w x h rectangle at (x, y) of a canvas image into a picture.
Image Slice(const Image& from, const std::string& name, int32_t x, int32_t y, int32_t w,
            int32_t h) {
  Image out{name, w, h, {}};
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      out.pixels.push_back(from.pixels[static_cast<size_t>(y + r) * from.width + x + c]);
    }
  }
  return out;
}

// The eight pieces of a frame of thickness t cut from one painted frame: corners
// t x t, top and bottom edges ew x t, left and right edges t x eh.
void Frame_pieces(const Image& whole, int32_t t, int32_t ew, int32_t eh, const std::string& prefix,
                  std::map<std::string, Image>& out) {
  int32_t w = whole.width, h = whole.height;
  auto put = [&](const std::string& suffix, int32_t x, int32_t y, int32_t pw, int32_t ph) {
    out[prefix + suffix] = Slice(whole, prefix + suffix, x, y, pw, ph);
  };
  put("chg", 0, 0, t, t);
  put("bh", t, 0, ew, t);
  put("chd", w - t, 0, t, t);
  put("bd", w - t, t, t, eh);
  put("cbd", w - t, h - t, t, t);
  put("bb", t, h - t, ew, t);
  put("cbg", 0, h - t, t, t);
  put("bg", 0, t, t, eh);
}

Image Main_frame(const Palette& p) {
  // Painted large enough that the rounded corners are whole, then cut.
  constexpr int32_t T = 10, S = 2 * T + 1;
  Canvas c(S, S);
  c.Fill(Minus(Round_rect(0, 0, S, S, 8), Rect(T, T, S - T, S - T)),
         Vertical(p.main_light, p.main_body, 0, S));
  c.Fill(Minus(Round_rect(0, 0, S, S, 8), Round_rect(1, 1, S - 1, S - 1, 7)), p.main_edge);
  c.Fill(Minus(Round_rect(1, 1, S - 1, S - 1, 7), Round_rect(2, 2, S - 1, S - 1, 6)), p.main_light);
  c.Fill(Minus(Rect(T - 2, T - 2, S - T + 2, S - T + 2), Rect(T - 1, T - 1, S - T + 1, S - T + 1)),
         With_alpha(p.main_inner, 0.6));
  c.Fill(Minus(Rect(T - 1, T - 1, S - T + 1, S - T + 1), Rect(T, T, S - T, S - T)), p.main_inner);
  return c.To_image("main");
}

Image Display_frame(const Palette& p) {
  constexpr int32_t T = 4, S = 2 * T + 1;
  Canvas c(S, S);
  // A sunken well: the outer rim is lit at the bottom and right and shaded at the
  // top and left, then three rings darken towards the content.
  auto ring = [&](double inset, double radius) {
    return Minus(Round_rect(inset, inset, S - inset, S - inset, radius), Rect(T, T, S - T, S - T));
  };
  c.Fill(ring(0, 3.5), p.disp_outer);
  c.Fill(Minus(Round_rect(0, 0, S - 1, S - 1, 3), Rect(T, T, S - T, S - T)), p.disp_mid);
  c.Fill(ring(1, 2.5), Mix(p.disp_mid, p.disp_dark, 0.35));
  c.Fill(ring(2, 1.5), Mix(p.disp_mid, p.disp_dark, 0.7));
  c.Fill(ring(3, 0), p.disp_dark);
  return c.To_image("disp");
}

Image Thin_frame(const Palette& p) {
  constexpr int32_t T = 2, S = 2 * T + 2;
  Canvas c(S, S);
  c.Fill(Minus(Round_rect(0, 0, S, S, 1.6), Rect(T, T, S - T, S - T)), p.thin_dark);
  c.Fill(Minus(Rect(1, 1, S - 1, S - 1), Rect(T, T, S - T, S - T)), With_alpha(p.thin_light, 0.5));
  return c.To_image("fins");
}

// A button face: soft drop shadow, rounded body with a vertical gradient, border,
// glossy upper half; pressed faces get an inner shadow along the top.
Image Button(const Palette::Face& f, int32_t w, int32_t h, double radius, bool pressed,
             const std::string& name) {
  Canvas c(w, h);
  c.Fill(Round_rect(0.5, 1.5, w - 0.5, h, radius), Hex(0x000000, pressed ? 0.10 : 0.22));
  const double x0 = 0.5, y0 = 0.5, x1 = w - 0.5, y1 = h - 1.5;
  c.Fill(Round_rect(x0, y0, x1, y1, radius), f.border);
  c.Fill(Round_rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1), Vertical(f.top, f.bottom, y0, y1));
  if (pressed) {
    c.Fill(Minus(Round_rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1),
                 Round_rect(x0 + 1, y0 + 2.5, x1 - 1, y1 + 4, radius - 1)),
           Hex(0x000000, 0.25));
  } else {
    double mid = y0 + (y1 - y0) * 0.48;
    c.Fill(Round_rect(x0 + 1.5, y0 + 1.5, x1 - 1.5, mid, radius - 1.5),
           Vertical(f.gloss, With_alpha(f.gloss, f.gloss.a * 0.15), y0, mid));
  }
  return c.To_image(name);
}

// Icons: the glyph with a one-pixel soft shadow below it so it reads on any face.
Image Icon(const Palette& p, int32_t w, int32_t h, const std::function<bool(double, double)>& shape,
           const std::string& name) {
  Canvas c(w, h);
  c.Fill([&](double x, double y) { return shape(x, y - 0.8); }, p.glyph_shadow);
  c.Fill(shape, p.glyph);
  return c.To_image(name);
}

Image Lamp(const Palette& p) {
  Canvas c(14, 14);
  c.Fill(Circle(7, 7, 6.8), With_alpha(p.lamp_dark, 0.9));
  c.Fill(Circle(7, 7, 5.8), [&](double x, double y) {
    double d = std::hypot(x - 6, y - 5.5) / 7.0;
    return Mix(Mix(p.lamp, Hex(0xFFFFFF), 0.35), p.lamp_dark, d * 1.1);
  });
  c.Fill(Circle(5.4, 4.6, 1.8), Hex(0xFFFFFF, 0.7));
  return c.To_image("voyant_rec");
}

// A groove along the longer axis of a w x h picture, with end caps; sliced later.
Image Fader_track(const Palette& p, int32_t w, int32_t h) {
  Canvas c(w, h);
  const double cx = w / 2.0;
  c.Fill(Round_rect(cx - 4, 2, cx + 4, h - 2, 4), With_alpha(p.groove_light, 0.8));
  c.Fill(Round_rect(cx - 4, 1, cx + 4, h - 3, 4), p.groove_edge);
  c.Fill(Round_rect(cx - 3, 2, cx + 3, h - 4, 3),
         Vertical(p.groove, Mix(p.groove, p.groove_edge, 0.5), 0, h));
  // Scale ticks every 10 pixels on both sides of the middle part.
  for (int32_t y = 15; y < h - 14; y += 10) {
    c.Fill(Rect(1, y, 5, y + 1), p.tick);
    c.Fill(Rect(w - 5, y, w - 1, y + 1), p.tick);
  }
  return c.To_image("fader_track");
}

Image Knob(const Palette& p, int32_t w, int32_t h, bool on, bool inval, bool vertical_grip,
           const std::string& name) {
  Canvas c(w, h);
  Rgba top = on ? p.knob_on_top : inval ? p.knob_inval_top : p.knob_top;
  Rgba bottom = on ? p.knob_on_bottom : inval ? p.knob_inval_bottom : p.knob_bottom;
  Rgba border = on ? p.knob_on_border : inval ? p.knob_inval_border : p.knob_border;
  c.Fill(Round_rect(0.5, 1, w - 0.5, h, 3), Hex(0x000000, 0.25));
  c.Fill(Round_rect(0.5, 0.5, w - 0.5, h - 1, 3), border);
  c.Fill(Round_rect(1.5, 1.5, w - 1.5, h - 2, 2), Vertical(top, bottom, 0, h));
  if (!inval) {
    // Grip lines across the direction of travel.
    Rgba dark = With_alpha(border, 0.7), light = Hex(0xFFFFFF, 0.6);
    if (vertical_grip) {
      for (double x : {w / 2.0 - 3, w / 2.0, w / 2.0 + 3}) {
        c.Fill(Rect(x - 0.5, 3.5, x + 0.5, h - 4.5), dark);
        c.Fill(Rect(x + 0.5, 3.5, x + 1.3, h - 4.5), light);
      }
    } else {
      for (double y : {h / 2.0 - 3, h / 2.0, h / 2.0 + 3}) {
        c.Fill(Rect(3, y - 1, w - 3, y), dark);
        c.Fill(Rect(3, y, w - 3, y + 0.8), light);
      }
    }
  }
  return c.To_image(name);
}

// A lift channel across a w x h picture: a pill running along x.
Image Lift_track_h(const Palette& p, int32_t w, int32_t h) {
  Canvas c(w, h);
  c.Fill(Round_rect(0.5, 1.5, w - 0.5, h - 0.5, 7), With_alpha(p.groove_light, 0.7));
  c.Fill(Round_rect(0.5, 0.5, w - 0.5, h - 1.5, 7), p.groove_edge);
  c.Fill(
      Round_rect(1.5, 1.5, w - 1.5, h - 2.5, 6),
      Vertical(Mix(p.groove, p.groove_edge, 0.35), Mix(p.groove_edge, p.groove_light, 0.35), 0, h));
  return c.To_image("lift");
}

Image Transpose(const Image& in, const std::string& name) {
  Image out{name, in.height, in.width, std::vector<uint32_t>(in.pixels.size())};
  for (int32_t y = 0; y < in.height; ++y) {
    for (int32_t x = 0; x < in.width; ++x) {
      out.pixels[static_cast<size_t>(x) * out.width + y] =
          in.pixels[static_cast<size_t>(y) * in.width + x];
    }
  }
  return out;
}

Image Rename(Image image, const std::string& name) {
  image.name = name;
  return image;
}

std::map<std::string, Image> Paint_all(const Palette& p) {
  std::map<std::string, Image> out;
  {
    Canvas c(2, 2);
    c.Fill(Rect(0, 0, 2, 2), p.background);
    out["background"] = c.To_image("background");
  }
  Frame_pieces(Main_frame(p), 10, 1, 1, "main_", out);
  Frame_pieces(Display_frame(p), 4, 1, 1, "disp_", out);
  Frame_pieces(Thin_frame(p), 2, 2, 2, "fins_", out);

  const char* states[] = {"off", "on", "clic", "inval"};
  for (int s = 0; s < 4; ++s) {
    std::string st = states[s];
    bool pressed = s == 2;
    out["but_1_" + st] = Button(p.large[s], 60, 40, 7, pressed, "but_1_" + st);
    out["but_rec_" + st] = Button(p.rec[s], 60, 40, 7, pressed, "but_rec_" + st);
    out["but_2_" + st] = Button(p.large[s], 30, 30, 6, pressed, "but_2_" + st);
    out["but_3_" + st] = Button(p.large[s], 20, 20, 4.5, pressed, "but_3_" + st);
  }

  out["bitmap_play"] =
      Icon(p, 15, 11, Polygon({{3.5, 0.5}, {3.5, 10.5}, {12.5, 5.5}}), "bitmap_play");
  out["bitmap_pause"] = Icon(
      p, 11, 11,
      [](double x, double y) { return Rect(2, 1, 4.7, 10)(x, y) || Rect(6.3, 1, 9, 10)(x, y); },
      "bitmap_pause");
  out["bitmap_stop"] = Icon(p, 11, 11, Round_rect(1.5, 1.5, 9.5, 9.5, 1.2), "bitmap_stop");
  // A page with a folded corner and two text lines: "open a file".
  out["bitmap_open"] = Icon(
      p, 11, 15,
      [](double x, double y) {
        bool page = Polygon({{1, 1}, {7, 1}, {10, 4}, {10, 13.5}, {1, 13.5}})(x, y);
        bool hole =
            Polygon({{2.3, 2.3}, {6.2, 2.3}, {6.2, 5}, {8.7, 5}, {8.7, 12.2}, {2.3, 12.2}})(x, y);
        bool fold = Polygon({{6.8, 1.5}, {9.5, 4.2}, {6.8, 4.2}})(x, y);
        bool lines = Rect(3.3, 7, 7.7, 8)(x, y) || Rect(3.3, 9.5, 7.7, 10.5)(x, y);
        return (page && !hole) || fold || lines;
      },
      "bitmap_open");
  out["voyant_rec"] = Lamp(p);
  out["plus"] = Icon(
      p, 9, 9,
      [](double x, double y) {
        return Rect(0.8, 3.6, 8.2, 5.4)(x, y) || Rect(3.6, 0.8, 5.4, 8.2)(x, y);
      },
      "plus");
  out["moins"] = Icon(p, 9, 9, Rect(0.8, 3.6, 8.2, 5.4), "moins");
  out["tri_haut"] = Icon(p, 9, 9, Polygon({{4.5, 1.5}, {8.5, 7}, {0.5, 7}}), "tri_haut");
  out["tri_bas"] = Icon(p, 9, 9, Polygon({{0.5, 2}, {8.5, 2}, {4.5, 7.5}}), "tri_bas");
  out["tri_gauche"] = Icon(p, 9, 9, Polygon({{1.5, 4.5}, {7, 0.5}, {7, 8.5}}), "tri_gauche");
  out["tri_droite"] = Icon(p, 9, 9, Polygon({{2, 0.5}, {7.5, 4.5}, {2, 8.5}}), "tri_droite");

  // Volume fader: caps and middle cut from one painted 20 x 110 track.
  {
    Image track = Fader_track(p, 20, 110);
    out["fond_fader_1"] = Slice(track, "fond_fader_1", 0, 0, 20, 10);
    out["fond_fader_2"] = Slice(track, "fond_fader_2", 0, 10, 20, 90);
    out["fond_fader_3"] = Slice(track, "fond_fader_3", 0, 100, 20, 10);
  }
  out["fader_curseur_off"] = Knob(p, 12, 18, false, false, false, "fader_curseur_off");
  out["fader_curseur_on"] = Knob(p, 12, 18, true, false, false, "fader_curseur_on");

  // Lifts: one 9 x 18 channel cut into 4 + 1 + 4; the vertical lift is its transpose.
  {
    Image h = Lift_track_h(p, 9, 18);
    out["asc_h_g"] = Slice(h, "asc_h_g", 0, 0, 4, 18);
    out["asc_h_c"] = Slice(h, "asc_h_c", 4, 0, 1, 18);
    out["asc_h_d"] = Slice(h, "asc_h_d", 5, 0, 4, 18);
    Image v = Transpose(h, "lift_v");
    out["asc_v_h"] = Slice(v, "asc_v_h", 0, 0, 18, 4);
    out["asc_v_c"] = Slice(v, "asc_v_c", 0, 4, 18, 1);
    out["asc_v_b"] = Slice(v, "asc_v_b", 0, 5, 18, 4);
  }
  const char* knob_states[] = {"off", "on", "inval"};
  for (int s = 0; s < 3; ++s) {
    std::string st = knob_states[s];
    Image hk = Knob(p, 16, 13, s == 1, s == 2, true, "asc_h_curs_" + st);
    out["asc_h_curs_" + st] = hk;
    out["asc_v_curs_" + st] =
        Rename(Knob(p, 13, 16, s == 1, s == 2, false, ""), "asc_v_curs_" + st);
  }
  return out;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<Image> Paint(Theme theme) {
  std::map<std::string, Image> all = Paint_all(theme == Theme::LIGHT ? Light() : Dark());
  std::vector<Image> images;
  for (int id = 1; id < resources_pkg::BITMAP_ID_COUNT; ++id) {
    const auto& row = BITMAP_IDS[id];
    auto it = all.find(std::string(row.image));
    if (it == all.end() || it->second.width != row.width || it->second.height != row.height) {
      std::fprintf(stderr, "skin_art: picture %s missing or of the wrong size\n",
                   std::string(row.image).c_str());
      std::abort();
    }
    images.push_back(it->second);
  }
  return images;
}

std::vector<uint8_t> Bmp_file(const Image& image) {
  const uint32_t pixel_bytes = static_cast<uint32_t>(image.pixels.size()) * 4;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + pixel_bytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(image.width));
  Put32(out, static_cast<uint32_t>(image.height));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);
  Put32(out, pixel_bytes);
  Put32(out, resources_pkg::PELS_PER_METRE_72_DPI);
  Put32(out, resources_pkg::PELS_PER_METRE_72_DPI);
  Put32(out, 0);
  Put32(out, 0);
  for (int32_t y = image.height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < image.width; ++x) {
      Put32(out, image.pixels[static_cast<size_t>(y) * image.width + x]);
    }
  }
  return out;
}

std::string Builtin_source(const std::vector<Image>& images) {
  std::ostringstream s;
  s << "// Generated by tools/skin-art from its painting code; do not edit.\n"
       "#include \"core/resources_pkg.h\"\n\nnamespace resources_pkg {\n\nnamespace {\n\n";
  for (const Image& image : images) {
    s << "const uint32_t px_" << image.name << "[] = {";
    int n = 0;
    // Rows bottom-up, as the table promises.
    for (int32_t y = image.height - 1; y >= 0; --y) {
      for (int32_t x = 0; x < image.width; ++x) {
        if (n++ % 8 == 0) {
          s << "\n    ";
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X,",
                      image.pixels[static_cast<size_t>(y) * image.width + x]);
        s << hex;
      }
    }
    s << "\n};\n";
  }
  s << "\nconst Builtin_image table[] = {\n";
  for (const Image& image : images) {
    s << "    {\"" << image.name << "\", Make_header(" << image.width << ", " << image.height
      << "), px_" << image.name << "},\n";
  }
  s << "};\n\n}  // namespace\n\nstd::span<const Builtin_image> Builtin_images() {\n"
       "  return table;\n}\n\n}  // namespace resources_pkg\n";
  return s.str();
}

std::string Skin_file_text(Theme theme) {
  // The keyword table: which pictures each entry names, in identifier order.
  struct Entry {
    const char* keyword;
    int first, count;
    const char* tail;
  };
  const bool dark = theme == Theme::DARK;
  const Entry entries[] = {
      {"BACKGROUND", 1, 1, ""},
      {"MAIN_FRAME", 2, 8, ""},
      {"DISPLAY_FRAME", 10, 8, ""},
      {"THIN_FRAME", 18, 8, ""},
      {"FADER", 26, 5, " 4 4"},
      {"BUTTON_LARGE", 31, 4, " 0 0"},
      {"BUTTON_REC", 35, 4, " 0 0"},
      {"BUTTON_MEDIUM", 39, 4, " 0 0"},
      {"BUTTON_SMALL", 43, 4, " 0 0"},
      {"PLAYER", 47, 5, ""},
      {"ZOOM", 52, 2, ""},
      {"OFFSET_V", 54, 2, ""},
      {"OFFSET_H", 56, 2, ""},
      {"LIFT_H", 58, 6, " 4 4"},
      {"LIFT_V", 64, 6, " 4 4"},
  };
  std::ostringstream s;
  s << (dark ? "; Vokar dark skin: light captions on slate faces.\n" : "; Vokar light skin.\n")
    << "; Written by tools/skin-art together with the pictures of the folder.\n";
  for (const Entry& e : entries) {
    s << e.keyword;
    for (int id = e.first; id < e.first + e.count; ++id) {
      s << ' ' << BITMAP_IDS[id].image << ".bmp";
    }
    s << e.tail << '\n';
  }
  // Colours are blue-green-red hexadecimal, as the system stores them.
  s << "FONT_BUTTON Times 18 B " << (dark ? "F0EBE6" : "000000") << '\n';
  s << "FONT_LABEL Times 24 B " << (dark ? "F0EBE6" : "000000") << '\n';
  return s.str();
}

bool Write_skin(const std::vector<Image>& images, const std::string& folder) {
  for (const Image& image : images) {
    std::vector<uint8_t> bytes = Bmp_file(image);
    std::string path = folder + "/" + image.name + ".bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      return false;
    }
  }
  return true;
}

}  // namespace skin_art
