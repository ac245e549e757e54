// Xlib loaded for the length of one use: programs and the PKCS#11 module that never ask the X
// server for a window title do not map libX11 and its libraries (each load of the module would
// otherwise map and relocate them again).
//
//   TZeltaX11Library x11{};
//   if (TZeltaX11Library_Load(&x11)) { Display* d = x11.XOpenDisplay(nullptr); ...; TZeltaX11Library_Unload(&x11); }
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "TZeltaSharedLibrary.h"

#define TZELTA_X11_FUNCTIONS(X)                                                                            \
  X(XOpenDisplay) X(XCloseDisplay) X(XFree) X(XGetAtomName) X(XGetErrorText) X(XGetInputFocus)             \
  X(XGetTransientForHint) X(XGetWindowAttributes) X(XGetWindowProperty) X(XInternAtoms) X(XQueryTree)      \
  X(XSetErrorHandler) X(XSync)

// Plain data: a zero-initialised object is an unloaded library.
struct TZeltaX11Library {
  void* Handle;
  TZELTA_X11_FUNCTIONS(TZELTA_LIBRARY_POINTER)
};

// Opens libX11 and finds every function; false (logged, nothing left open) when either fails.
bool TZeltaX11Library_Load(TZeltaX11Library* library);
// Closes what Load opened; the pointers are cleared.
void TZeltaX11Library_Unload(TZeltaX11Library* library);
