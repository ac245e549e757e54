/*
 * Draws the small pictograms the artwork reuses. Each is built from signed-distance shapes
 * combined with Union, Subtract, Outline and Grow, then filled in one colour. Positions and
 * lengths are fixed fractions of the size argument, so a mark keeps its shape at any size. Most
 * marks make a single FillColor call over the union of their parts, so each pixel is blended once.
 * Every fill visits only the box that Around returns, and DrawMark is a disc with DrawKey drawn on
 * it.
 */
#include "ArtMarks.h"

#include "ArtShapes.h"

namespace {

// The box runs from floor(c - half) - 2 to ceil(c + half) + 2, so the anti-aliased edge (half a
// pixel past the shape) fits inside. For example, cx 42 and half 17 give x from 23 to 61, with 61
// exclusive.
ArtBox Around(float cx, float cy, float half) {
  return {static_cast<int>(std::floor(cx - half)) - 2, static_cast<int>(std::floor(cy - half)) - 2,
          static_cast<int>(std::ceil(cx + half)) + 2, static_cast<int>(std::ceil(cy + half)) + 2};
}

}  // namespace

void DrawKey(ArtCanvas& canvas, float cx, float cy, float s, ArtColor color) {
  // r2 is cos 45°. The key lies along the down-right diagonal, with its head up-left of the centre
  // and its tip 0.31s down-right of it.
  const float r2 = 0.70710678f;
  const ArtPoint head{cx - 0.21f * s, cy - 0.21f * s};
  const float radius = 0.21f * s;
  // The ring is the head disc with a hole of radius 0.085s.
  auto ring = Subtract(Circle(head.x, head.y, radius), Circle(head.x, head.y, 0.085f * s));
  const ArtPoint end{cx + 0.31f * s, cy + 0.31f * s};
  // The shaft starts inside the ring, at 0.8 of its radius along the diagonal, so the two overlap
  // with no gap. It ends at the tip with half width 0.062s.
  auto shaft = Segment({head.x + r2 * radius * 0.8f, head.y + r2 * radius * 0.8f}, end, 0.062f * s);
  // Teeth hang below the shaft.
  const ArtPoint down{-r2, r2};
  // Teeth sit 0.05s and 0.19s back from the tip along the shaft. They point along (-r2, r2), at
  // right angles to the shaft, and are 0.13s and 0.10s long.
  const ArtPoint tooth1{end.x - r2 * 0.05f * s, end.y - r2 * 0.05f * s};
  const ArtPoint tooth2{end.x - r2 * 0.19f * s, end.y - r2 * 0.19f * s};
  auto teeth = Union(Segment(tooth1, {tooth1.x + down.x * 0.13f * s, tooth1.y + down.y * 0.13f * s}, 0.052f * s),
                     Segment(tooth2, {tooth2.x + down.x * 0.10f * s, tooth2.y + down.y * 0.10f * s}, 0.052f * s));
  // The ring's far edge is 0.42s from the centre on each axis, which lies inside the s/2 box.
  canvas.FillColor(Union(Union(ring, shaft), teeth), color, Around(cx, cy, s / 2));
}

void DrawMark(ArtCanvas& canvas, float cx, float cy, float size, ArtColor disc, ArtColor key) {
  canvas.FillColor(Circle(cx, cy, size / 2), disc, Around(cx, cy, size / 2));
  // The key is 0.66 of the disc's diameter and nudged 1% down-right. For a 40-pixel mark it is
  // 26.4 across and offset by 0.4.
  DrawKey(canvas, cx + size * 0.01f, cy + size * 0.01f, size * 0.66f, key);
}

void DrawCheck(ArtCanvas& canvas, float cx, float cy, float s, float halfWidth, ArtColor color) {
  // A short stroke down-right to the bottom point at (-0.08s, +0.24s), then a longer stroke
  // up-right.
  canvas.FillColor(Polyline({{cx - 0.30f * s, cy + 0.02f * s}, {cx - 0.08f * s, cy + 0.24f * s}, {cx + 0.32f * s, cy - 0.20f * s}},
                            halfWidth),
                   color, Around(cx, cy, s / 2 + halfWidth));
}

void DrawWarning(ArtCanvas& canvas, float cx, float cy, float s, ArtColor sign, ArtColor mark) {
  const float round = 0.07f * s;
  // Growing by 0.07s rounds the triangle's corners and widens it. The half base of 0.43s then
  // reaches 0.50s, which the box s/2 + round covers.
  auto triangle = Grow(Polygon({{cx, cy - 0.40f * s}, {cx + 0.43f * s, cy + 0.36f * s}, {cx - 0.43f * s, cy + 0.36f * s}}), round);
  canvas.FillColor(triangle, sign, Around(cx, cy, s / 2 + round));
  // The exclamation mark: a bar from 0.14s above to 0.11s below the centre, and a dot of radius
  // 0.058s at 0.25s below, drawn over the sign.
  auto bar = Segment({cx, cy - 0.14f * s}, {cx, cy + 0.11f * s}, 0.05f * s);
  canvas.FillColor(Union(bar, Circle(cx, cy + 0.25f * s, 0.058f * s)), mark, Around(cx, cy, s / 2));
}

void DrawPhone(ArtCanvas& canvas, float cx, float cy, float h, float halfWidth, ArtColor color, ArtColor fill) {
  // The width is 0.54 of the height and the corners round at 0.12h; with h 150 the body is 81
  // wide.
  const float w = 0.54f * h;
  auto body = RoundRect(cx, cy, w / 2, h / 2, 0.12f * h);
  ArtBox box = Around(cx, cy, h / 2 + halfWidth);
  // The body is filled behind the outline only when the fill has alpha above 0, so a clear fill
  // skips this pass entirely.
  if (fill.a > 0) canvas.FillColor(body, fill, box);
  auto speaker = Segment({cx - 0.08f * h, cy - h / 2 + 0.09f * h}, {cx + 0.08f * h, cy - h / 2 + 0.09f * h}, halfWidth * 0.8f);
  auto button = Circle(cx, cy + h / 2 - 0.085f * h, halfWidth * 1.5f);
  // Outline, speaker and button go in one fill, so each pixel is blended once even where the parts
  // meet.
  canvas.FillColor(Union(Union(Outline(body, halfWidth), speaker), button), color, box);
}

void DrawLaptop(ArtCanvas& canvas, float cx, float cy, float width, float halfWidth, ArtColor color) {
  // The screen is centred 0.07w above cy, with half sizes 0.38w by 0.25w. The base lies 0.23w
  // below cy and is as wide as the whole laptop.
  auto screen = RoundRect(cx, cy - 0.07f * width, 0.38f * width, 0.25f * width, 0.04f * width);
  const float baseY = cy + 0.23f * width;
  auto base = RoundRect(cx, baseY, 0.5f * width, halfWidth * 1.6f, halfWidth * 1.6f);
  // Subtracting this from the base cuts a gap 0.14w wide in the middle of its line.
  auto notch = Segment({cx - 0.07f * width, baseY}, {cx + 0.07f * width, baseY}, halfWidth * 0.7f);
  canvas.FillColor(Subtract(Union(Outline(screen, halfWidth), base), notch), color, Around(cx, cy, width / 2 + halfWidth));
}

void DrawCertificate(ArtCanvas& canvas, float cx, float cy, float s, float halfWidth, ArtColor color) {
  const float left = cx - 0.33f * s, top = cy - 0.42f * s, w = 0.58f * s, h = 0.80f * s;
  const ArtPoint seal{cx + 0.20f * s, cy + 0.20f * s};
  const float sealRadius = 0.15f * s;
  auto page = Outline(RoundRectXYWH(left, top, w, h, 0.05f * s), halfWidth);
  auto lines = Union(Union(Segment({left + 0.11f * s, top + 0.17f * s}, {left + w - 0.11f * s, top + 0.17f * s}, halfWidth),
                           Segment({left + 0.11f * s, top + 0.30f * s}, {left + w - 0.11f * s, top + 0.30f * s}, halfWidth)),
                     Segment({left + 0.11f * s, top + 0.43f * s}, {left + w * 0.45f, top + 0.43f * s}, halfWidth));
  // The page and its lines stop short of the seal.
  auto clearing = Circle(seal.x, seal.y, sealRadius + halfWidth * 2.2f);
  // Two ribbons hang from just below the seal's centre and spread outward to 0.29s below it.
  auto ribbons = Union(Segment({seal.x - 0.05f * s, seal.y + 0.08f * s}, {seal.x - 0.10f * s, seal.y + 0.29f * s}, halfWidth * 1.3f),
                       Segment({seal.x + 0.05f * s, seal.y + 0.08f * s}, {seal.x + 0.10f * s, seal.y + 0.29f * s}, halfWidth * 1.3f));
  // The seal is a solid disc with a thin ring cut out at 0.6 of its radius.
  auto disc = Subtract(Circle(seal.x, seal.y, sealRadius), Outline(Circle(seal.x, seal.y, sealRadius * 0.6f), halfWidth * 0.55f));
  // Only the page and its lines are cut by the clearing; the ribbons and the seal are added after
  // the cut. This leaves a gap of 2.2 halfWidth between the seal's edge and the page strokes.
  canvas.FillColor(Union(Subtract(Union(page, lines), clearing), Union(ribbons, disc)), color, Around(cx, cy, s / 2 + halfWidth));
}

void DrawHouse(ArtCanvas& canvas, float cx, float cy, float s, float halfWidth, ArtColor color) {
  auto roof = Polyline({{cx - 0.42f * s, cy - 0.02f * s}, {cx, cy - 0.40f * s}, {cx + 0.42f * s, cy - 0.02f * s}}, halfWidth);
  auto walls = Polyline({{cx - 0.30f * s, cy - 0.12f * s}, {cx - 0.30f * s, cy + 0.38f * s}, {cx + 0.30f * s, cy + 0.38f * s},
                         {cx + 0.30f * s, cy - 0.12f * s}},
                        halfWidth);
  // The door stands on the floor line at 0.38s, rises to 0.12s and is 0.16s wide.
  auto door = Polyline({{cx - 0.08f * s, cy + 0.38f * s}, {cx - 0.08f * s, cy + 0.12f * s}, {cx + 0.08f * s, cy + 0.12f * s},
                        {cx + 0.08f * s, cy + 0.38f * s}},
                       halfWidth);
  canvas.FillColor(Union(Union(roof, walls), door), color, Around(cx, cy, s / 2 + halfWidth));
}

void DrawQRSymbol(ArtCanvas& canvas, float left, float top, float side, ArtColor color) {
  // 21 by 21 modules, each side/21 wide; a side of 64 gives about 3.05 pixels per module.
  const int n = 21;
  const float m = side / n;
  auto module = [&](int col, int row) {
    float x = left + col * m, y = top + row * m;
    // Modules are square with no rounding. The box runs from one pixel before to two pixels after,
    // so the anti-aliased edge is covered.
    canvas.FillColor(RoundRectXYWH(x, y, m, m, 0.0f), color,
                     {static_cast<int>(x) - 1, static_cast<int>(y) - 1, static_cast<int>(x + m) + 2, static_cast<int>(y + m) + 2});
  };
  auto inFinder = [&](int col, int row) {
    // A finder plus one module of border, columns and rows fc - 1 to fc + 7. These cells get no
    // random fill.
    auto near = [](int c, int r, int fc, int fr) { return c >= fc - 1 && c <= fc + 7 && r >= fr - 1 && r <= fr + 7; };
    return near(col, row, 0, 0) || near(col, row, n - 7, 0) || near(col, row, 0, n - 7);
  };
  for (int f = 0; f < 3; ++f) {
    // Finders sit at the top-left, top-right and bottom-left: f = 1 moves the column to n - 7 =
    // 14, and f = 2 moves the row.
    int fc = f == 1 ? n - 7 : 0, fr = f == 2 ? n - 7 : 0;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 7; ++c) {
        // Each finder is an outer 7-module ring and a 3 by 3 core, with a blank ring between them.
        bool ring = r == 0 || r == 6 || c == 0 || c == 6;
        bool core = r >= 2 && r <= 4 && c >= 2 && c <= 4;
        if (ring || core) module(fc + c, fr + r);
      }
  }
  // A fixed pseudo-random fill with the timing rows: the same picture on every run.
  uint32_t state = 0x2F6E2B1u;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      // The state advances for every cell, skipped ones included, so each cell's bit depends only
      // on its place in the scan.
      state = state * 1664525u + 1013904223u;
      if (inFinder(c, r)) continue;
      bool timing = (r == 6 || c == 6);
      // Row and column 6 alternate dark and light by the parity of r + c; every other cell takes
      // bit 24 of the state.
      bool dark = timing ? ((r + c) % 2 == 0) : ((state >> 24) & 1) != 0;
      if (dark) module(c, r);
    }
}

void DrawBag(ArtCanvas& canvas, float cx, float cy, float s, float halfWidth, ArtColor color) {
  // A trapezoid wider at the top (0.32s half width) than at the bottom (0.28s), rounded by growing
  // it 0.03s.
  auto body = Grow(Polygon({{cx - 0.32f * s, cy - 0.10f * s}, {cx + 0.32f * s, cy - 0.10f * s}, {cx + 0.28f * s, cy + 0.36f * s},
                            {cx - 0.28f * s, cy + 0.36f * s}}),
                   0.03f * s);
  // The handle is an arc of radius 0.16s centred on the middle of the bag's top edge, over the
  // half turn from π to 2π.
  auto handle = Arc(cx, cy - 0.10f * s, 0.16f * s, 3.14159265f, 6.28318531f, halfWidth);
  canvas.FillColor(Union(body, handle), color, Around(cx, cy, s / 2 + halfWidth));
}

void DrawDownload(ArtCanvas& canvas, float cx, float cy, float s, float halfWidth, ArtColor color) {
  auto shaft = Segment({cx, cy - 0.36f * s}, {cx, cy + 0.12f * s}, halfWidth);
  // The chevron's point lies 0.01s below the shaft's end, so the two strokes join.
  auto head = Polyline({{cx - 0.20f * s, cy - 0.07f * s}, {cx, cy + 0.13f * s}, {cx + 0.20f * s, cy - 0.07f * s}}, halfWidth);
  auto bar = Segment({cx - 0.30f * s, cy + 0.36f * s}, {cx + 0.30f * s, cy + 0.36f * s}, halfWidth);
  canvas.FillColor(Union(Union(shaft, head), bar), color, Around(cx, cy, s / 2 + halfWidth));
}
