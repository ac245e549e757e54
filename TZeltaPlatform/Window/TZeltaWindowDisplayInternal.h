// Inside the window layer: the open display, its atoms, the X lock and the self-pipe that wakes
// its loop.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "TZeltaWindowDisplay.h"

class TZeltaWindowX11;

// The atoms of the display, interned when it opens (TZeltaWindowDisplay.cpp names each).
struct TZeltaWindowAtoms {
  Atom WmProtocols;
  Atom WmDeleteWindow;
  Atom WmState;
  Atom MotifWmHints;
  Atom NetWorkArea;
  Atom NetCurrentDesktop;
  Atom NetClientList;
  Atom NetWmName;
  Atom NetWmWindowType;
  Atom NetWmWindowTypeNormal;
  Atom NetWmWindowTypeDialog;
  Atom NetWmWindowTypeSplash;
  Atom Utf8String;
};

// The open display, or null (also after the connection was lost). No lock: a caller that talks
// to the server takes the X lock and asks TZeltaWindowXAccess::Handle instead.
Display* TZeltaWindowDisplay_Handle();
const TZeltaWindowAtoms& TZeltaWindowDisplay_Atoms();
// Read end of the self-pipe; -1 without a display.
int TZeltaWindowDisplay_WakeFd();
// Empties the self-pipe after a wake.
void TZeltaWindowDisplay_DrainWake();
// The connection to the X server was lost; loops end and nothing more is asked of the server.
bool TZeltaWindowDisplay_Lost();
// Marks the connection lost (the loop saw it hang up) and wakes the loop.
void TZeltaWindowDisplay_MarkLost(const char* where);
// Looks at the connection's socket itself (no Xlib): a server that went away leaves it at its
// end. Marks the connection lost then; false when it is lost. With the X lock held. GLX is asked
// this before a paint: on a connection that failed in the middle of its call, the renderer takes
// the window's size from a request that got no answer and may allocate gigabytes for it.
bool TZeltaWindowDisplay_ProbeConnection(const char* where);

// The X lock: every Xlib and GLX call on the forms' display is made while holding it, and only
// while the connection is alive. After a lost connection Xlib keeps the display locked for the
// thread that met the failure, and any other thread's next call would wait for ever; with the
// lock and the lost mark read under it, no thread makes that call. Recursive: a paint holds it
// from MakeCurrent to Release and calls the window's operations meanwhile. When a thread other
// than the event loop's lets go of it and its calls left events in Xlib's queue (where the loop's
// poll() cannot see them), the loop is woken.
void TZeltaWindowX_Lock(const char* where);
void TZeltaWindowX_Unlock();

class TZeltaWindowXAccess {
 public:
  // where names the operation for the error handlers' log lines.
  explicit TZeltaWindowXAccess(const char* where) { TZeltaWindowX_Lock(where); }
  ~TZeltaWindowXAccess() { TZeltaWindowX_Unlock(); }
  TZeltaWindowXAccess(const TZeltaWindowXAccess&) = delete;
  TZeltaWindowXAccess& operator=(const TZeltaWindowXAccess&) = delete;
  // The display while its connection is alive; null when nothing may be asked of it.
  Display* Handle() const { return TZeltaWindowDisplay_Handle(); }
};

// Resolves libX11's XGetGeometry behind the program's own (TZeltaWindowGeometryGuard.cpp), and
// keeps that file in every program that opens the display.
void TZeltaWindowGeometryGuard_Install();

// Windows by X id, for the event loop's dispatch.
void TZeltaWindowDisplay_Register(Window window, TZeltaWindowX11* owner);
void TZeltaWindowDisplay_Unregister(Window window);
TZeltaWindowX11* TZeltaWindowDisplay_Find(Window window);
// Every registered window (a copy: callers may create or destroy windows meanwhile).
std::vector<TZeltaWindowX11*> TZeltaWindowDisplay_Windows();
