// The monitors of a desktop and the one a centred window opens on. An X screen may span several
// monitors (two side by side make one screen of twice the width); a window centred on the screen
// would stand across the bezel. The monitors come from RandR 1.5, else from Xinerama's heads, else
// the screen is the one monitor. The choice itself is plain arithmetic, tested without X.
#pragma once

#include <cstdint>
#include <vector>

#include "TZeltaWindowDisplay.h"

// The monitor for a window: the first that holds the pointer (x, y), else the one nearest to it,
// else (without a pointer on this screen) the first. Monitors are cut to the screen
// (screenWidth x screenHeight) and empty ones dropped; none left gives the whole screen.
TZeltaWindowRect TZeltaWindowMonitors_Choose(const std::vector<TZeltaWindowRect>& monitors, bool hasPointer,
                                             int32_t x, int32_t y, int32_t screenWidth, int32_t screenHeight);

// The monitor's part of the work area (panels and docks left out); the whole monitor when the
// work area does not reach it.
TZeltaWindowRect TZeltaWindowMonitors_UsablePart(const TZeltaWindowRect& monitor, const TZeltaWindowRect& workArea);

// Where a window of width x height centred on the monitor puts its top left corner: the placement
// rule of a form (its horizontal and vertical centre, with half of the insets of the monitor's
// part of the work area, usable, counted in), then moved inside usable; a window wider or taller
// than usable starts at usable's left or top edge.
void TZeltaWindowMonitors_Centre(const TZeltaWindowRect& monitor, const TZeltaWindowRect& usable, int32_t width,
                                 int32_t height, int32_t* left, int32_t* top);

// Whether a window of width x height with its top left corner at (left, top) lies whole inside
// area.
bool TZeltaWindowMonitors_Holds(const TZeltaWindowRect& area, int64_t left, int64_t top, int32_t width,
                                int32_t height);
