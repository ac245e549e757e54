// Close and scroll buttons and the busy indicator's pictures.
#include "ArtPictures.h"
#include "ArtShapes.h"
#include "ArtTheme.h"

ArtCanvas DrawCloseButton(ArtLook look, bool over) {
  ArtCanvas c(40, 40);
  const bool product = look == ArtLook::Product;
  // The product's button sits on dark blue and on white: a dark veil behind a white cross reads
  // on both. The toolkit's is a grey cross.
  if (product || over) {
    ArtColor disc = product ? (over ? Theme::Red : WithAlpha(Argb(0xFF000000), 0.22f)) : Theme::GreyLine;
    c.FillColor(Circle(20, 20, 13), disc);
  }
  ArtColor cross = product ? Theme::White : (over ? Theme::GreyDark : Theme::Grey);
  const float d = 5.5f;
  c.FillColor(Union(Segment({20 - d, 20 - d}, {20 + d, 20 + d}, 1.3f), Segment({20 + d, 20 - d}, {20 - d, 20 + d}, 1.3f)), cross);
  return c;
}

ArtCanvas DrawScrollButton(ArtLook look, ArtDirection direction, bool over) {
  ArtCanvas c(16, 16);
  const bool product = look == ArtLook::Product;
  ArtColor face = product ? (over ? Theme::Blue : Theme::GreyPanel) : (over ? Theme::GreyHeader : Theme::GreyLine);
  ArtColor arrow = product ? (over ? Theme::White : Argb(0xFF8A8A8A)) : Theme::GreyDark;
  c.FillColor(RoundRect(8, 8, 7.5f, 7.5f, 3), face);
  // The arrow drawn pointing up, then turned to its direction about the centre.
  ArtPoint up[3] = {{8, 5.2f}, {11.4f, 9.6f}, {4.6f, 9.6f}};
  std::vector<ArtPoint> points;
  for (ArtPoint p : up) {
    float x = p.x - 8, y = p.y - 8;
    switch (direction) {
      case ArtDirection::Top: break;
      case ArtDirection::Bottom: y = -y; break;
      case ArtDirection::Left: std::swap(x, y); break;
      case ArtDirection::Right: std::swap(x, y); x = -x; break;
    }
    points.push_back({x + 8, y + 8});
  }
  c.FillColor(Grow(Polygon(points), 0.4f), arrow);
  return c;
}

ArtCanvas DrawSpinner() {
  ArtCanvas c(128, 128);
  const float r = 46, hw = 7;
  c.FillColor(Outline(Circle(64, 64, r), hw), WithAlpha(Theme::Blue, 0.12f));
  // A comet: opaque at its head (straight up), fading to nothing a full turn back.
  c.Fill(Outline(Circle(64, 64, r), hw), [](float x, float y) {
    float angle = std::atan2(y - 64, x - 64) + 1.5707963f;  // 0 at the top, growing clockwise
    float t = std::fmod(angle + 6.2831853f, 6.2831853f) / 6.2831853f;
    return WithAlpha(Theme::Blue, std::pow(t, 1.6f));
  });
  c.FillColor(Circle(64, 64 - r, hw), Theme::Blue);
  return c;
}

ArtCanvas DrawDotsFrame(int frame, int frames) {
  ArtCanvas c(64, 64);
  for (int i = 0; i < frames; ++i) {
    float angle = -1.5707963f + 6.2831853f * i / frames;
    int behind = ((frame - i) % frames + frames) % frames;  // 0: the lit dot, then its fading trail
    float alpha = 0.18f + 0.82f * std::max(0.0f, 1.0f - behind / 4.0f);
    c.FillColor(Circle(32 + 22 * std::cos(angle), 32 + 22 * std::sin(angle), 4.2f), WithAlpha(Theme::Blue, alpha));
  }
  return c;
}
