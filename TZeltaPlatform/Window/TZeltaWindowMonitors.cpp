// The monitors of the display (RandR 1.5 monitors, Xinerama heads) and the choice of the one that
// holds the pointer.
#include "TZeltaWindowMonitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdint>

#include "TZeltaDebug.h"
#include "TZeltaWindowDisplayInternal.h"

namespace {

// The rectangle cut to the screen, in 64 bits (monitors come from other clients); false when
// nothing of it is on the screen.
bool CutToScreen(const TZeltaWindowRect& rect, int32_t screenWidth, int32_t screenHeight, TZeltaWindowRect* cut) {
  const int64_t left = std::max<int64_t>(0, rect.Left);
  const int64_t top = std::max<int64_t>(0, rect.Top);
  const int64_t right = std::min<int64_t>(screenWidth, static_cast<int64_t>(rect.Left) + rect.Width);
  const int64_t bottom = std::min<int64_t>(screenHeight, static_cast<int64_t>(rect.Top) + rect.Height);
  if (right <= left || bottom <= top) return false;
  *cut = TZeltaWindowRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                          static_cast<int32_t>(bottom - top)};
  return true;
}

// How far the point is from the rectangle, squared (0 inside).
int64_t DistanceSquared(const TZeltaWindowRect& rect, int32_t x, int32_t y) {
  const int64_t right = static_cast<int64_t>(rect.Left) + rect.Width - 1;
  const int64_t bottom = static_cast<int64_t>(rect.Top) + rect.Height - 1;
  const int64_t dx = x < rect.Left ? static_cast<int64_t>(rect.Left) - x : (x > right ? x - right : 0);
  const int64_t dy = y < rect.Top ? static_cast<int64_t>(rect.Top) - y : (y > bottom ? y - bottom : 0);
  return dx * dx + dy * dy;
}

// RandR 1.5 monitors, the primary first; none when the server has no RandR 1.5.
std::vector<TZeltaWindowRect> RandRMonitors(Display* display, Window root) {
  std::vector<TZeltaWindowRect> monitors;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) return monitors;
  if (major < 1 || (major == 1 && minor < 5)) return monitors;
  int count = 0;
  XRRMonitorInfo* found = XRRGetMonitors(display, root, True, &count);
  if (!found) return monitors;
  for (int i = 0; i < count; ++i) {
    const TZeltaWindowRect rect{found[i].x, found[i].y, found[i].width, found[i].height};
    if (found[i].primary)
      monitors.insert(monitors.begin(), rect);
    else
      monitors.push_back(rect);
  }
  XRRFreeMonitors(found);
  return monitors;
}

// Xinerama's heads, in its order; none when it is not active.
std::vector<TZeltaWindowRect> XineramaHeads(Display* display) {
  std::vector<TZeltaWindowRect> heads;
  int eventBase = 0, errorBase = 0;
  if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) return heads;
  int count = 0;
  XineramaScreenInfo* found = XineramaQueryScreens(display, &count);
  if (!found) return heads;
  for (int i = 0; i < count; ++i)
    heads.push_back(TZeltaWindowRect{found[i].x_org, found[i].y_org, found[i].width, found[i].height});
  XFree(found);
  return heads;
}

}  // namespace

TZeltaWindowRect TZeltaWindowMonitors_Choose(const std::vector<TZeltaWindowRect>& monitors, bool hasPointer,
                                             int32_t x, int32_t y, int32_t screenWidth, int32_t screenHeight) {
  const TZeltaWindowRect screen{0, 0, std::max(screenWidth, 0), std::max(screenHeight, 0)};
  std::vector<TZeltaWindowRect> usable;
  for (const TZeltaWindowRect& monitor : monitors) {
    TZeltaWindowRect cut{};
    if (CutToScreen(monitor, screenWidth, screenHeight, &cut)) usable.push_back(cut);
  }
  if (usable.empty()) return screen;
  if (!hasPointer) return usable.front();
  const TZeltaWindowRect* nearest = &usable.front();
  int64_t nearestDistance = DistanceSquared(*nearest, x, y);
  for (const TZeltaWindowRect& monitor : usable) {
    const int64_t distance = DistanceSquared(monitor, x, y);
    if (distance < nearestDistance) {
      nearest = &monitor;
      nearestDistance = distance;
    }
  }
  return *nearest;
}

TZeltaWindowRect TZeltaWindowMonitors_UsablePart(const TZeltaWindowRect& monitor, const TZeltaWindowRect& workArea) {
  const int64_t left = std::max<int64_t>(monitor.Left, workArea.Left);
  const int64_t top = std::max<int64_t>(monitor.Top, workArea.Top);
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(monitor.Left) + monitor.Width,
                                          static_cast<int64_t>(workArea.Left) + workArea.Width);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(monitor.Top) + monitor.Height,
                                           static_cast<int64_t>(workArea.Top) + workArea.Height);
  if (right <= left || bottom <= top) return monitor;
  return TZeltaWindowRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                          static_cast<int32_t>(bottom - top)};
}

namespace {

// The start of a span of size length moved inside [low, low + room); a span longer than the room
// starts at low, so that its start (a window's title, its left part) is there to be seen.
int64_t Inside(int64_t start, int64_t length, int64_t low, int64_t room) {
  if (length > room) return low;
  return std::min(std::max(start, low), low + room - length);
}

int32_t Saturate32(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, value)));
}

}  // namespace

void TZeltaWindowMonitors_Centre(const TZeltaWindowRect& monitor, const TZeltaWindowRect& usable, int32_t width,
                                 int32_t height, int32_t* left, int32_t* top) {
  if (!left || !top) return;
  const int64_t monitorHeight = monitor.Height;
  const int64_t topInset = static_cast<int64_t>(usable.Top) - monitor.Top;
  const int64_t bottomInset = monitorHeight - topInset - usable.Height;
  const int64_t leftInset = static_cast<int64_t>(usable.Left) - monitor.Left;
  const int64_t hiddenWidth = static_cast<int64_t>(monitor.Width) - usable.Width;
  // The window's bottom edge counted up from the monitor's bottom, halves towards zero, as the
  // placement rule of a form has it; its top is that less the bottom inset.
  const int64_t windowY = monitorHeight / 2 - height / 2 + bottomInset / 2;
  const int64_t x = monitor.Left + hiddenWidth / 2 + usable.Width / 2 - leftInset / 2 - width / 2;
  const int64_t y = monitor.Top + windowY - bottomInset;
  *left = Saturate32(Inside(x, width, usable.Left, usable.Width));
  *top = Saturate32(Inside(y, height, usable.Top, usable.Height));
}

bool TZeltaWindowMonitors_Holds(const TZeltaWindowRect& area, int64_t left, int64_t top, int32_t width,
                                int32_t height) {
  return left >= area.Left && top >= area.Top && left + width <= static_cast<int64_t>(area.Left) + area.Width &&
         top + height <= static_cast<int64_t>(area.Top) + area.Height;
}

bool TZeltaWindowDisplay_GetPointerMonitor(TZeltaWindowMonitorInfo* info) {
  if (!info) return false;
  TZeltaWindowScreenInfo screen{};
  if (!TZeltaWindowDisplay_GetScreenInfo(&screen)) return false;
  TZeltaWindowXAccess x("GetPointerMonitor");
  Display* display = x.Handle();
  if (!display) return false;
  Window root = DefaultRootWindow(display);
  std::vector<TZeltaWindowRect> monitors = RandRMonitors(display, root);
  if (monitors.empty()) monitors = XineramaHeads(display);
  Window rootReturn = None, child = None;
  int pointerX = 0, pointerY = 0, windowX = 0, windowY = 0;
  unsigned mask = 0;
  // False also when the pointer is on another screen of the display.
  const bool hasPointer =
      XQueryPointer(display, root, &rootReturn, &child, &pointerX, &pointerY, &windowX, &windowY, &mask) != False;
  info->Screen = screen;
  info->Monitor = TZeltaWindowMonitors_Choose(monitors, hasPointer, pointerX, pointerY, screen.ScreenWidth,
                                              screen.ScreenHeight);
  info->Usable = TZeltaWindowMonitors_UsablePart(
      info->Monitor, TZeltaWindowRect{screen.WorkLeft, screen.WorkTop, screen.WorkWidth, screen.WorkHeight});
  ZLOG(ZLVL_TRACE_GUI, "Monitor do ponteiro: Monitores=[%d] Ponteiro=[%d,%d] Monitor=[%d,%d %dx%d] Area=[%d,%d %dx%d]\n",
       static_cast<int>(monitors.size()), pointerX, pointerY, info->Monitor.Left, info->Monitor.Top,
       info->Monitor.Width, info->Monitor.Height, info->Usable.Left, info->Usable.Top, info->Usable.Width,
       info->Usable.Height);
  return true;
}
