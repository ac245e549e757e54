// A form's window on Xlib + GLX: a borderless top-level window with its GLX context, the modal
// event loop that serves it, and the pointer shapes. Windows are created, moved and destroyed on
// the thread that opened the display; the context is made current by whichever thread paints and
// released after every paint. No X types appear here.
//
// Lock order of the window layer and the toolkit above it; a thread holding one of these takes
// only locks further down the list:
//   1. a form's MutexMainLoop (held by its worker for the worker's whole run)
//   2. a form's MutexEvent
//   3. a form's MutexUpdate (BeginUpdate/EndUpdate)
//   4. a form's MutexDraw
//   5. the shared GLX context's lock (creating or destroying the context)
//   6. the context's PaintLock (MakeCurrent to Release)
//   7. DisplayLock (opening, closing, TZeltaWindowDisplay_Handle)
// Leaves, under which nothing else is taken: an animation's FrameLock, a window's MoveLock (the
// move handed to the event loop, which stands for a close or move requested from another
// thread), the wake pipe's PipeLock and the window table's RegistryLock. Opening and closing the
// display therefore end the shared context (5, 6) before they take DisplayLock (7).
#pragma once

#include <atomic>
#include <cstdint>

#include "TZeltaWindowMouse.h"

// What a window reports to its form, on the event-loop thread.
class TZeltaWindowEvents {
 public:
  virtual ~TZeltaWindowEvents() = default;
  virtual void WindowMouse(const TZeltaWindowMouse& mouse) = 0;
  // The window (or part of it) must be drawn again.
  virtual void WindowExpose() = 0;
  // The window manager asks to close the window (WM_DELETE_WINDOW).
  virtual void WindowCloseRequest() = 0;
};

class TZeltaWindowX11;

// A form's handle on the display's GLX context (double buffered RGB, depth 24, stencil 8), which
// all forms share and which lives until the display closes.
class TZeltaContextGLX {
 public:
  // Null (logged) without a display or a matching visual, or when the context cannot be made.
  static TZeltaContextGLX* Create();
  ~TZeltaContextGLX();
  TZeltaContextGLX(const TZeltaContextGLX&) = delete;
  TZeltaContextGLX& operator=(const TZeltaContextGLX&) = delete;

  // Makes the context current on the calling thread for the window; false when it cannot. Until
  // Release no other thread can make it current.
  bool MakeCurrent(TZeltaWindowX11* window);
  // Releases the context from the calling thread (after a successful MakeCurrent only).
  void Release();

  struct Impl;
  Impl* Data;

 private:
  TZeltaContextGLX() : Data(nullptr) {}
};

// The context current on the calling thread for one paint, released when the scope ends.
class TZeltaContextGLXCurrent {
 public:
  TZeltaContextGLXCurrent(TZeltaContextGLX* context, TZeltaWindowX11* window)
      : Context(context), Current(context && window && context->MakeCurrent(window)) {}
  ~TZeltaContextGLXCurrent() {
    if (Current) Context->Release();
  }
  TZeltaContextGLXCurrent(const TZeltaContextGLXCurrent&) = delete;
  TZeltaContextGLXCurrent& operator=(const TZeltaContextGLXCurrent&) = delete;
  explicit operator bool() const { return Current; }

 private:
  TZeltaContextGLX* Context;
  bool Current;
};

class TZeltaWindowX11 {
 public:
  // An unmapped borderless window at (Left, ScreenTop) of the given size (at least 1 x 1), using
  // the context's visual. Null (logged) on failure.
  static TZeltaWindowX11* Create(TZeltaContextGLX* context, int32_t left, int32_t screenTop, int32_t width,
                                 int32_t height, const char* title, const char* className,
                                 TZeltaWindowEvents* events);
  // Destroys the X window; on the event-loop thread.
  ~TZeltaWindowX11();
  TZeltaWindowX11(const TZeltaWindowX11&) = delete;
  TZeltaWindowX11& operator=(const TZeltaWindowX11&) = delete;

  // Maps the window and waits (briefly) until the server shows it.
  void Show();
  // Places the window; from a thread other than the event loop's the move is handed to the loop.
  void Move(int32_t left, int32_t screenTop, int32_t width, int32_t height);
  // Pointer shape by the toolkit's code (0/19 arrow, 1 crosshair, 4 hand, 7 and 8 resize);
  // false for other codes.
  bool SetCursorShape(uint32_t shape);
  // Presents the back buffer; the context is current on the calling thread.
  void SwapBuffers();
  // The window's top left corner on the screen, as the server has it.
  bool GetScreenPosition(int32_t* x, int32_t* y);

  // Serves events of every window until this one is asked to stop, keepRunning answers false or
  // the connection is lost. keepRunning is asked before every wait.
  void RunModal(bool (*keepRunning)(void* context), void* context);
  // Ends RunModal; any thread.
  void RequestStop();
  bool StopRequested() const { return StopFlag.load(); }

  // Applies a move handed over by another thread (event-loop thread).
  void ApplyPendingMove();
  void Dispatch(void* xevent);

  struct Impl;
  Impl* Data;

 private:
  TZeltaWindowX11() : Data(nullptr) {}
  void MoveNow(int32_t left, int32_t screenTop, int32_t width, int32_t height);
  std::atomic<bool> StopFlag{false};
};
