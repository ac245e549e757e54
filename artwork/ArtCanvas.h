// A picture being drawn: premultiplied RGBA in floats, shapes filled by their signed distance
// (negative inside) with one pixel of anti-aliased edge, paints as functions of the position.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct ArtColor {
  float r, g, b, a;  // straight (not premultiplied), 0..1
};

// From 0xAARRGGBB, the toolkit's colour form.
constexpr ArtColor Argb(uint32_t value) {
  return {((value >> 16) & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f, (value & 0xFF) / 255.0f,
          ((value >> 24) & 0xFF) / 255.0f};
}
constexpr ArtColor WithAlpha(ArtColor c, float a) { return {c.r, c.g, c.b, a}; }
inline ArtColor Mix(ArtColor x, ArtColor y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// The rectangle of pixels a fill visits (x0, y0 inclusive; x1, y1 exclusive).
struct ArtBox {
  int x0, y0, x1, y1;
};

class ArtCanvas {
 public:
  ArtCanvas(int width, int height) : Width(width), Height(height), Pixels(static_cast<size_t>(width) * height * 4, 0.0f) {}

  // Source-over of one colour at a coverage.
  void Blend(int x, int y, ArtColor c, float coverage) {
    float a = c.a * coverage;
    if (a <= 0.0f) return;
    float* p = &Pixels[(static_cast<size_t>(y) * Width + x) * 4];
    float keep = 1.0f - a;
    p[0] = c.r * a + p[0] * keep;
    p[1] = c.g * a + p[1] * keep;
    p[2] = c.b * a + p[2] * keep;
    p[3] = a + p[3] * keep;
  }

  ArtBox Whole() const { return {0, 0, Width, Height}; }

  // Fills the shape (distance function of the pixel centre) with the paint (colour function).
  template <class Shape, class Paint>
  void Fill(const Shape& shape, const Paint& paint, ArtBox box) {
    box = Clip(box);
    for (int y = box.y0; y < box.y1; ++y) {
      for (int x = box.x0; x < box.x1; ++x) {
        float px = x + 0.5f, py = y + 0.5f;
        float coverage = std::clamp(0.5f - shape(px, py), 0.0f, 1.0f);
        if (coverage > 0.0f) Blend(x, y, paint(px, py), coverage);
      }
    }
  }
  template <class Shape, class Paint>
  void Fill(const Shape& shape, const Paint& paint) {
    Fill(shape, paint, Whole());
  }
  template <class Shape>
  void FillColor(const Shape& shape, ArtColor color, ArtBox box) {
    Fill(shape, [color](float, float) { return color; }, box);
  }
  template <class Shape>
  void FillColor(const Shape& shape, ArtColor color) {
    FillColor(shape, color, Whole());
  }

  // Another canvas drawn over this one at (left, top) with an opacity.
  void Draw(const ArtCanvas& layer, int left, int top, float opacity) {
    for (int y = 0; y < layer.Height; ++y) {
      for (int x = 0; x < layer.Width; ++x) {
        int tx = left + x, ty = top + y;
        if (tx < 0 || ty < 0 || tx >= Width || ty >= Height) continue;
        const float* s = &layer.Pixels[(static_cast<size_t>(y) * layer.Width + x) * 4];
        float a = s[3] * opacity;
        if (a <= 0.0f) continue;
        float* p = &Pixels[(static_cast<size_t>(ty) * Width + tx) * 4];
        float keep = 1.0f - a;
        for (int i = 0; i < 3; ++i) p[i] = s[i] * opacity + p[i] * keep;
        p[3] = a + p[3] * keep;
      }
    }
  }

  // Straight-alpha 8-bit RGBA, rows top to bottom.
  std::vector<uint8_t> ToRGBA8() const {
    std::vector<uint8_t> out(static_cast<size_t>(Width) * Height * 4);
    for (size_t i = 0; i < out.size() / 4; ++i) {
      const float* p = &Pixels[i * 4];
      float a = std::clamp(p[3], 0.0f, 1.0f);
      for (int c = 0; c < 3; ++c) {
        float v = a > 0.0f ? p[c] / a : 0.0f;
        out[i * 4 + c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
      }
      out[i * 4 + 3] = static_cast<uint8_t>(std::lround(a * 255.0f));
    }
    return out;
  }

  int Width;
  int Height;
  std::vector<float> Pixels;

 private:
  ArtBox Clip(ArtBox box) const {
    return {std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, Width), std::min(box.y1, Height)};
  }
};
