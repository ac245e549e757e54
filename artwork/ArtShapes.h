// Signed distance functions (pixels, negative inside) of the shapes the artwork is made of, their
// combinations, and the gradient paints.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "ArtCanvas.h"

struct ArtPoint {
  float x, y;
};

inline float Length(float x, float y) { return std::sqrt(x * x + y * y); }

inline auto Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return Length(x - cx, y - cy) - r; };
}

// Box centred on (cx, cy) with half sides hw, hh and corner radius r.
inline auto RoundRect(float cx, float cy, float hw, float hh, float r) {
  return [=](float x, float y) {
    float qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
    return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
  };
}
// The same from the top-left corner and the size.
inline auto RoundRectXYWH(float left, float top, float width, float height, float r) {
  return RoundRect(left + width / 2, top + height / 2, width / 2, height / 2, r);
}

// A line from a to b with round ends, halfWidth either side.
inline auto Segment(ArtPoint a, ArtPoint b, float halfWidth) {
  return [=](float x, float y) {
    float px = x - a.x, py = y - a.y, dx = b.x - a.x, dy = b.y - a.y;
    float h = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return Length(px - dx * h, py - dy * h) - halfWidth;
  };
}

// Exact distance to a simple polygon.
inline auto Polygon(std::vector<ArtPoint> points) {
  return [points = std::move(points)](float x, float y) {
    size_t n = points.size();
    float d = (x - points[0].x) * (x - points[0].x) + (y - points[0].y) * (y - points[0].y);
    float s = 1.0f;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
      float ex = points[j].x - points[i].x, ey = points[j].y - points[i].y;
      float wx = x - points[i].x, wy = y - points[i].y;
      float h = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
      float bx = wx - ex * h, by = wy - ey * h;
      d = std::min(d, bx * bx + by * by);
      bool c1 = y >= points[i].y, c2 = y < points[j].y, c3 = ex * wy > ey * wx;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
  };
}

// Polyline through the points with round joins.
inline auto Polyline(std::vector<ArtPoint> points, float halfWidth) {
  return [points = std::move(points), halfWidth](float x, float y) {
    float best = 1e9f;
    for (size_t i = 0; i + 1 < points.size(); ++i) best = std::min(best, Segment(points[i], points[i + 1], halfWidth)(x, y));
    return best;
  };
}

// Arc of the circle (cx, cy, r) from angle a0 to a1 (radians, clockwise on screen from the
// positive x axis), stroked halfWidth either side, with round ends.
inline auto Arc(float cx, float cy, float r, float a0, float a1, float halfWidth) {
  return [=](float x, float y) {
    float angle = std::atan2(y - cy, x - cx);
    const float twoPi = 6.28318530718f;
    float t = std::fmod(angle - a0, twoPi);
    if (t < 0) t += twoPi;
    if (t <= a1 - a0) return std::fabs(Length(x - cx, y - cy) - r) - halfWidth;
    ArtPoint p0{cx + r * std::cos(a0), cy + r * std::sin(a0)}, p1{cx + r * std::cos(a1), cy + r * std::sin(a1)};
    return std::min(Length(x - p0.x, y - p0.y), Length(x - p1.x, y - p1.y)) - halfWidth;
  };
}

template <class A, class B>
auto Union(A a, B b) {
  return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
template <class A, class B>
auto Subtract(A a, B b) {
  return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
template <class A, class B>
auto Intersect(A a, B b) {
  return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
// The band of halfWidth either side of the shape's edge.
template <class A>
auto Outline(A a, float halfWidth) {
  return [=](float x, float y) { return std::fabs(a(x, y)) - halfWidth; };
}
// The shape grown (positive) or shrunk (negative) by an amount; growing rounds the corners.
template <class A>
auto Grow(A a, float amount) {
  return [=](float x, float y) { return a(x, y) - amount; };
}

// Linear gradient from colour c0 at p0 to c1 at p1.
inline auto Linear(ArtPoint p0, ArtColor c0, ArtPoint p1, ArtColor c1) {
  float dx = p1.x - p0.x, dy = p1.y - p0.y, len2 = dx * dx + dy * dy;
  return [=](float x, float y) {
    float t = std::clamp(((x - p0.x) * dx + (y - p0.y) * dy) / len2, 0.0f, 1.0f);
    return Mix(c0, c1, t);
  };
}
// Radial gradient from c0 at the centre to c1 at the radius.
inline auto Radial(ArtPoint centre, float radius, ArtColor c0, ArtColor c1) {
  return [=](float x, float y) { return Mix(c0, c1, std::clamp(Length(x - centre.x, y - centre.y) / radius, 0.0f, 1.0f)); };
}
inline auto Solid(ArtColor c) {
  return [c](float, float) { return c; };
}
