// Inside the window layer: the open display, its atoms and the self-pipe that wakes its loop.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "TZeltaWindowDisplay.h"

class TZeltaWindowX11;

struct TZeltaWindowAtoms {
  Atom WmProtocols;
  Atom WmDeleteWindow;
  Atom MotifWmHints;
  Atom NetWorkArea;
  Atom NetCurrentDesktop;
  Atom NetWmName;
  Atom Utf8String;
};

// The open display, or null (also after the connection was lost).
Display* TZeltaWindowDisplay_Handle();
const TZeltaWindowAtoms& TZeltaWindowDisplay_Atoms();
// Read end of the self-pipe; -1 without a display.
int TZeltaWindowDisplay_WakeFd();
// Empties the self-pipe after a wake.
void TZeltaWindowDisplay_DrainWake();
// The connection to the X server was lost; loops end and nothing more is drawn.
bool TZeltaWindowDisplay_Lost();

// Windows by X id, for the event loop's dispatch.
void TZeltaWindowDisplay_Register(Window window, TZeltaWindowX11* owner);
void TZeltaWindowDisplay_Unregister(Window window);
TZeltaWindowX11* TZeltaWindowDisplay_Find(Window window);
// Every registered window (a copy: callers may create or destroy windows meanwhile).
std::vector<TZeltaWindowX11*> TZeltaWindowDisplay_Windows();
