// Icons of the main window's pages and step buttons, and of the message and update windows.
#include "ArtMarks.h"
#include "ArtPictures.h"
#include "ArtShapes.h"
#include "ArtTheme.h"

ArtCanvas DrawTabHomeIcon(ArtTabIcon icon, bool highlighted) {
  ArtCanvas c(128, 128);
  const ArtColor ink = highlighted ? Theme::BlueBright : Theme::Grey;
  const float hw = 3.5f;
  // Highlighted icons sit on a disc of radius 62 that nearly fills the 128-pixel canvas.
  if (highlighted) c.FillColor(Circle(64, 64, 62), Theme::BlueMist);
  switch (icon) {
    case ArtTabIcon::Associate: {
      // A computer and a phone joined by a dotted arc.
      ArtCanvas laptop(128, 128);
      DrawLaptop(laptop, 52, 62, 88, hw, ink);
      // The phone stands in front of the computer: clear the computer behind it.
      auto phoneArea = RoundRect(96, 80, 20 + hw * 2.5f, 34 + hw * 2.5f, 8);
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
          if (phoneArea(x + 0.5f, y + 0.5f) < 0) {
            float* p = &laptop.Pixels[(static_cast<size_t>(y) * 128 + x) * 4];
            p[0] = p[1] = p[2] = p[3] = 0;
          }
      c.Draw(laptop, 0, 0, 1.0f);
      DrawPhone(c, 96, 80, 66, hw, ink, Theme::Clear);
      // Four dots on a radius-26 circle about (98, 40), at angles from -2.6 to -1.34 rad. They run
      // from about (76, 27) to (104, 15), forming an arc over the top.
      for (int i = 0; i < 4; ++i) {
        float a = -2.6f + i * 0.42f;
        c.FillColor(Circle(98 + 26 * std::cos(a), 40 + 26 * std::sin(a), 2.6f), ink);
      }
      DrawKey(c, 96, 80, 26, ink);
      break;
    }
    case ArtTabIcon::Certificates:
      DrawCertificate(c, 64, 64, 104, hw, ink);
      break;
    case ArtTabIcon::Devices: {
      DrawPhone(c, 50, 58, 82, hw, WithAlpha(ink, 0.5f), Theme::Clear);
      // The front phone, 82 tall, has half width 22.14 and half height 41. Adding 2 * hw makes the
      // clearing reach 3.5 pixels past its outline's outer edge.
      auto front = RoundRect(80, 72, 22.1f + hw * 2, 41 + hw * 2, 10);
      // Clear the back phone where the front one covers it.
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
          if (front(x + 0.5f, y + 0.5f) < 0) {
            float* p = &c.Pixels[(static_cast<size_t>(y) * 128 + x) * 4];
            // The back phone was drawn on c itself, so plain clearing would also erase the disc.
            // Highlighted icons therefore set the covered pixels to opaque BlueMist, the disc's
            // colour, instead.
            if (highlighted) {
              p[0] = Theme::BlueMist.r, p[1] = Theme::BlueMist.g, p[2] = Theme::BlueMist.b, p[3] = 1;
            } else {
              p[0] = p[1] = p[2] = p[3] = 0;
            }
          }
      DrawPhone(c, 80, 72, 82, hw, ink, Theme::Clear);
      DrawCheck(c, 80, 70, 30, hw, ink);
      break;
    }
  }
  return c;
}

ArtCanvas DrawStepIcon(ArtStepIcon icon, bool focused) {
  ArtCanvas c(96, 96);
  const ArtColor ink = focused ? Theme::BlueBright : Theme::Grey;
  const float hw = 3.0f;
  switch (icon) {
    case ArtStepIcon::Home:
      DrawHouse(c, 48, 48, 78, hw, ink);
      break;
    case ArtStepIcon::QRCode:
      // A 64-wide symbol placed at (16, 16) centres on 48, like the other step icons on the
      // 96-pixel canvas.
      DrawQRSymbol(c, 16, 16, 64, ink);
      break;
    case ArtStepIcon::Certificate:
      DrawCertificate(c, 48, 48, 80, hw, ink);
      break;
    case ArtStepIcon::Brand:
      c.FillColor(Outline(Circle(48, 48, 38), hw), ink);
      DrawKey(c, 48, 48, 50, ink);
      break;
  }
  return c;
}

ArtCanvas DrawWarningIcon() {
  ArtCanvas c(160, 160);
  DrawWarning(c, 80, 82, 150, Theme::Amber, Theme::White);
  return c;
}

ArtCanvas DrawDoneIcon() {
  ArtCanvas c(160, 160);
  c.FillColor(Circle(80, 80, 72), Theme::Green);
  DrawCheck(c, 80, 82, 96, 8.5f, Theme::White);
  return c;
}

ArtCanvas DrawQRCodeIcon() {
  ArtCanvas c(160, 160);
  DrawQRSymbol(c, 38, 38, 84, Theme::BlueDeep);
  // Scanner corners around the symbol.
  const float a = 14, b = 146, len = 28, hw = 4.5f;
  auto corner = [&](float x, float y, float dx, float dy) {
    // Each corner is an L shape. dx and dy, each +1 or -1, send its two 28-pixel arms inward from
    // the corner point at 14 or 146, around a symbol that spans 38 to 122.
    c.FillColor(Polyline({{x + dx * len, y}, {x, y}, {x, y + dy * len}}, hw), Theme::Blue);
  };
  corner(a, a, 1, 1);
  corner(b, a, -1, 1);
  corner(a, b, 1, -1);
  corner(b, b, -1, -1);
  return c;
}

ArtCanvas DrawPhoneStoreIcon(ArtFonts& fonts) {
  ArtCanvas c(226, 122);
  DrawPhone(c, 42, 61, 112, 3.0f, Theme::Grey, Theme::White);
  DrawMark(c, 42, 52, 34, Theme::Blue, Theme::White);
  DrawDownload(c, 42, 86, 22, 2.2f, Theme::BlueBright);
  const char* stores[2] = {"Android", "iOS"};
  for (int i = 0; i < 2; ++i) {
    // Two badges, 40 tall, with tops at 16 and 64, leaving 8 pixels between them. Each holds a bag
    // centred at x 106 and two text lines starting at x 124.
    float top = 16 + i * 48;
    c.FillColor(RoundRectXYWH(86, top, 132, 40, 8), Theme::Ink);
    DrawBag(c, 106, top + 20, 24, 1.8f, Theme::White);
    fonts.Regular.Draw(c, "Baixe na loja", 9, 124, top + 16, Solid(WithAlpha(Theme::White, 0.8f)));
    fonts.Bold.Draw(c, stores[i], 15, 124, top + 32, Solid(Theme::White));
  }
  return c;
}
