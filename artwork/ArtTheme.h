// The product's colours: the toolkit theme's (buttons, progress, greys) and a few of our own
// around them for gradients and signs.
#pragma once

#include "ArtCanvas.h"

namespace Theme {
constexpr ArtColor Blue = Argb(0xFF0088C3);         // buttons
constexpr ArtColor BlueBright = Argb(0xFF0089D0);   // highlighted titles and lines
constexpr ArtColor BlueDeep = Argb(0xFF00446A);     // status texts
constexpr ArtColor BlueNight = Argb(0xFF00304D);    // dark end of the gradients
constexpr ArtColor BlueSky = Argb(0xFF7FD0F2);      // light accents on dark blue
constexpr ArtColor BlueMist = Argb(0xFFE3F3FB);     // pale disc behind highlighted icons
constexpr ArtColor Green = Argb(0xFF49BC1D);        // progress, done
constexpr ArtColor Grey = Argb(0xFF777777);         // texts and idle icons
constexpr ArtColor GreyDark = Argb(0xFF4B4B4B);
constexpr ArtColor GreyLine = Argb(0xFFDDDDDD);
constexpr ArtColor GreyPanel = Argb(0xFFECECEC);
constexpr ArtColor GreyHeader = Argb(0xFFC7C7C7);
constexpr ArtColor White = Argb(0xFFFFFFFF);
constexpr ArtColor Amber = Argb(0xFFF2A516);
constexpr ArtColor AmberMist = Argb(0xFFFDF1DC);
constexpr ArtColor Red = Argb(0xFFE04343);
constexpr ArtColor Ink = Argb(0xFF1F2A33);          // store badges
constexpr ArtColor Clear = Argb(0x00000000);
}  // namespace Theme
