// Backgrounds, logo and application icon.
#include "ArtPictures.h"
#include "ArtMarks.h"
#include "ArtShapes.h"
#include "ArtTheme.h"

namespace {

// Large soft circles of white light over a dark picture.
void Glow(ArtCanvas& canvas, float cx, float cy, float r, float alpha) {
  // Alpha is the light's opacity, between 0.04 and 0.07 in this file. A circle may lie partly off
  // the canvas; Fill clips it, so only the part inside is painted.
  canvas.FillColor(Circle(cx, cy, r), WithAlpha(Theme::White, alpha));
}

// The product name with the mark before it, in one colour, its left at x and centred on cy.
void DrawWordmark(ArtCanvas& canvas, ArtFonts& fonts, float x, float cy, int pixelSize, ArtColor color, ArtColor markDisc,
                  ArtColor markKey) {
  // Sizes are derived from the bold font's cap height, so the mark and the gap grow with
  // pixelSize.
  float cap = fonts.Bold.CapHeight(pixelSize);
  float mark = cap * 1.55f;
  // The mark is 1.55 cap heights across and centred half its width right of x, so its left edge
  // sits at x. The name starts 0.35 cap heights after the mark's right edge.
  DrawMark(canvas, x + mark / 2, cy, mark, markDisc, markKey);
  fonts.Bold.Draw(canvas, "Tokora", pixelSize, x + mark + cap * 0.35f, cy + cap / 2, Solid(color));
}

}  // namespace

ArtCanvas DrawHeader(ArtFonts&) {
  ArtCanvas c(900, 100);
  // A shape that returns -1 everywhere gives coverage clamp(0.5 + 1) = 1 at every pixel, so the
  // whole canvas takes the linear paint set between its top-left and bottom-right corners.
  c.Fill([](float, float) { return -1.0f; }, Linear({0, 0}, Theme::BlueNight, {900, 100}, Theme::Blue));
  // The centres lie above, below and to the right of the 100-pixel bar, so only parts of the
  // circles show. The first, at y -40 with radius 170, reaches down to y 130 and lights the bar's
  // right end.
  Glow(c, 760, -40, 170, 0.06f);
  Glow(c, 880, 110, 120, 0.05f);
  Glow(c, 610, 130, 90, 0.04f);
  // A lighter line along the bottom edge parts the bar from the white page.
  c.FillColor(RoundRectXYWH(-10, 97, 920, 10, 0), Theme::BlueSky);
  return c;
}

ArtCanvas DrawLogo(ArtFonts& fonts) {
  ArtCanvas c(150, 82);
  const float mark = 40;
  // A 40-pixel mark centred at x 22 puts its left edge 2 pixels in. The name starts 8 pixels after
  // the mark's right edge, at x 50.
  DrawMark(c, 2 + mark / 2, 38, mark, Theme::White, Theme::Blue);
  const float textLeft = 2 + mark + 8;
  // The name's size is fitted from 30 to the 98 pixels between textLeft and 2 pixels short of the
  // right edge (150 - 50 - 2).
  int size = fonts.Bold.FitSize("Tokora", 30, 150 - textLeft - 2);
  float cap = fonts.Bold.CapHeight(size);
  // Both text lines are placed from the mark's centre line at 38: the name 4 pixels above 38 +
  // cap/2, and the subtitle 12 pixels below it.
  fonts.Bold.Draw(c, "Tokora", size, textLeft, 38 + cap / 2 - 4, Solid(Theme::White));
  fonts.Regular.Draw(c, "DESKTOP", 10, textLeft + 1, 38 + cap / 2 + 12, Solid(Theme::BlueSky));
  return c;
}

ArtCanvas DrawSplash(ArtFonts& fonts) {
  ArtCanvas c(700, 470);
  c.Fill([](float, float) { return -1.0f; }, Linear({0, 0}, Theme::BlueNight, {700, 470}, Theme::Blue));
  Glow(c, 620, 40, 210, 0.05f);
  Glow(c, 60, 470, 180, 0.05f);
  // Two faint rings, of radius 96 and 118, circle the 136-pixel mark (radius 68) about the same
  // centre.
  c.FillColor(Outline(Circle(350, 165, 96), 1.5f), WithAlpha(Theme::White, 0.25f));
  c.FillColor(Outline(Circle(350, 165, 118), 1.0f), WithAlpha(Theme::White, 0.12f));
  DrawMark(c, 350, 165, 136, Theme::White, Theme::Blue);
  const char* name = "Tokora";
  // Each line is centred on x 350: it is measured at its pixel size and started half its width
  // left of the centre.
  float width = fonts.Bold.Measure(name, 62);
  fonts.Bold.Draw(c, name, 62, 350 - width / 2, 318, Solid(Theme::White));
  float subtitle = fonts.Regular.Measure("DESKTOP", 20);
  fonts.Regular.Draw(c, "DESKTOP", 20, 350 - subtitle / 2, 350, Solid(Theme::BlueSky));
  const char* tagline = "Certificado digital em nuvem";
  float tag = fonts.Regular.Measure(tagline, 16);
  fonts.Regular.Draw(c, tagline, 16, 350 - tag / 2, 430, Solid(WithAlpha(Theme::White, 0.85f)));
  return c;
}

ArtCanvas DrawPushBackground(ArtFonts& fonts) {
  ArtCanvas c(600, 240);
  c.Fill([](float, float) { return -1.0f; }, Linear({0, 0}, Theme::BlueNight, {600, 240}, Theme::Blue));
  Glow(c, 540, 250, 130, 0.05f);
  Glow(c, 95, 125, 82, 0.07f);
  // The phone that receives the request, with its notification and the waves of the push.
  DrawPhone(c, 95, 128, 150, 3.0f, Theme::White, WithAlpha(Theme::BlueNight, 0.55f));
  // The notification card, 52 by 28 from (69, 82), is centred on the phone's x of 95. It holds a
  // small mark and two bars standing for text.
  c.FillColor(RoundRectXYWH(69, 82, 52, 28, 5), Theme::White);
  DrawMark(c, 80, 96, 15, Theme::Blue, Theme::White);
  c.FillColor(Segment({92, 91}, {113, 91}, 1.5f), WithAlpha(Theme::BlueDeep, 0.8f));
  c.FillColor(Segment({92, 100}, {106, 100}, 1.5f), WithAlpha(Theme::BlueDeep, 0.5f));
  // Two waves about (138, 58), of radius 12 and 22, with the outer one fainter.
  c.FillColor(Arc(138, 58, 12, -1.9f, -0.2f, 2.0f), WithAlpha(Theme::White, 0.9f));
  c.FillColor(Arc(138, 58, 22, -1.9f, -0.2f, 2.0f), WithAlpha(Theme::White, 0.55f));
  DrawWordmark(c, fonts, 190, 32, 20, Theme::White, Theme::White, Theme::Blue);
  // A thin rule from x 190 to 560, 18 pixels below the wordmark's centre line.
  c.FillColor(Segment({190, 50}, {560, 50}, 0.6f), WithAlpha(Theme::White, 0.3f));
  return c;
}

ArtCanvas DrawErrorBackground(ArtFonts& fonts) {
  ArtCanvas c(600, 240);
  // The gradient is vertical only: both ends sit at x 0, running from white at the top to a light
  // grey at y 240.
  c.Fill([](float, float) { return -1.0f; }, Linear({0, 0}, Theme::White, {0, 240}, Argb(0xFFF2F4F6)));
  // The bar starts at x -10 and is 620 wide, so neither end falls inside the canvas; it covers the
  // top 5 rows.
  c.FillColor(RoundRectXYWH(-10, 0, 620, 5, 0), Theme::Blue);
  // A pale disc of radius 60 sits behind the warning sign, which is 80 in size.
  c.FillColor(Circle(86, 128, 60), Theme::AmberMist);
  DrawWarning(c, 86, 124, 80, Theme::Amber, Theme::White);
  DrawWordmark(c, fonts, 170, 32, 20, Theme::BlueDeep, Theme::Blue, Theme::White);
  c.FillColor(Segment({170, 50}, {560, 50}, 0.6f), Theme::GreyLine);
  return c;
}

ArtCanvas DrawAppIcon(int side) {
  ArtCanvas c(side, side);
  const float s = static_cast<float>(side);
  // A half side of s/2 - 0.03s leaves a margin of 3% of the side all round. For side 128 the half
  // side is 60.16 and the corner radius (0.2s) is 25.6.
  auto square = RoundRect(s / 2, s / 2, s / 2 - s * 0.03f, s / 2 - s * 0.03f, s * 0.2f);
  c.Fill(square, Linear({0, 0}, Theme::Blue, {s, s}, Theme::BlueNight));
  DrawKey(c, s / 2, s / 2, s * 0.66f, Theme::White);
  return c;
}
