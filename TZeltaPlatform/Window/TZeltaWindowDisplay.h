// The X display of the programs that show forms (Xlib + GLX). It opens at the first form shown,
// after XInitThreads, and stays open until the toolkit stops. The header carries no X types, so
// the toolkit includes it without Xlib's macros.
#pragma once

#include <cstddef>
#include <cstdint>

// The screen and its visible area (_NET_WORKAREA of the root window, the whole screen without it),
// in pixels from the screen's top left corner.
struct TZeltaWindowScreenInfo {
  int32_t ScreenWidth;
  int32_t ScreenHeight;
  int32_t WorkLeft;
  int32_t WorkTop;
  int32_t WorkWidth;
  int32_t WorkHeight;
};

// A rectangle on the screen, in pixels from its top left corner.
struct TZeltaWindowRect {
  int32_t Left;
  int32_t Top;
  int32_t Width;
  int32_t Height;
};

// Where a centred window goes: the monitor that holds the pointer and that monitor's part of the
// work area (see TZeltaWindowMonitors.h), with the whole screen's information.
struct TZeltaWindowMonitorInfo {
  TZeltaWindowScreenInfo Screen;
  TZeltaWindowRect Monitor;
  TZeltaWindowRect Usable;
};

// The visible area from the values of _NET_WORKAREA (x, y, width, height per desktop): the
// current desktop's rectangle clipped to the screen; the whole screen when there is no usable one.
TZeltaWindowScreenInfo TZeltaWindowScreenInfo_FromWorkArea(int32_t screenWidth, int32_t screenHeight,
                                                           const long* values, size_t count, long desktop);

// Opens the display named by DISPLAY once (XInitThreads first); true while it is open and usable.
bool TZeltaWindowDisplay_Open();
bool TZeltaWindowDisplay_IsOpen();
// The open display's connection was lost (the server went away); Open makes a new one.
bool TZeltaWindowDisplay_IsLost();
// Closes the display; the next Open opens it again (DISPLAY may have changed).
void TZeltaWindowDisplay_Close();
// False without an open display.
bool TZeltaWindowDisplay_GetScreenInfo(TZeltaWindowScreenInfo* info);
// The monitor that holds the pointer, now; false without an open display.
bool TZeltaWindowDisplay_GetPointerMonitor(TZeltaWindowMonitorInfo* info);
// Wakes the event loop that waits on the display (self-pipe); any thread.
void TZeltaWindowDisplay_Wake();
// Whether the calling thread shows a form now or opened the display (the main thread): windows
// are moved directly on it and handed over to it from other threads.
bool TZeltaWindowDisplay_IsEventThread();

// Marks the calling thread as the one that shows a form (creates, moves and destroys its window
// and runs its modal loop) for the scope's life.
class TZeltaWindowModalLoopScope {
 public:
  TZeltaWindowModalLoopScope();
  ~TZeltaWindowModalLoopScope();
  TZeltaWindowModalLoopScope(const TZeltaWindowModalLoopScope&) = delete;
  TZeltaWindowModalLoopScope& operator=(const TZeltaWindowModalLoopScope&) = delete;
};
