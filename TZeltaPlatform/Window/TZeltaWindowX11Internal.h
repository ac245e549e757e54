// Inside the window layer: what a GLX context and a form window hold.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <mutex>
#include <string>

#include "TZeltaWindowX11.h"

// The display's one GLX context, shared by every form window.
struct TZeltaContextGLX::Impl {
  ~Impl();
  Display* DisplayHandle = nullptr;
  XVisualInfo* Visual = nullptr;
  GLXContext Context = nullptr;
  // Held from MakeCurrent to Release: one thread draws through the context at a time.
  std::mutex PaintLock;
  // The display closed or was replaced (under PaintLock): the context is no longer drawn through.
  bool Retired = false;
};

// Destroys the shared context (the display is closing).
void TZeltaContextGLX_DestroyShared(bool connectionLost);

struct TZeltaWindowX11::Impl {
  Display* DisplayHandle;
  Window Handle;
  Colormap Colors;
  TZeltaWindowEvents* Events;
  // WM_CLASS res_class: windows of the same class are placed apart.
  std::string ClassName;
  Cursor Cursors[5];
  std::mutex MoveLock;
  bool MovePending;
  int32_t MoveRect[4];
};

// The X id of the window (None for null).
Window TZeltaWindowX11_XID(const TZeltaWindowX11* window);
