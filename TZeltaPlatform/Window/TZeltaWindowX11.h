// A form's window on Xlib + GLX: a borderless top-level window with its GLX context, the modal
// event loop that serves it, and the pointer shapes. Windows are created, moved and destroyed on
// the thread that opened the display; the context is made current by whichever thread paints and
// released after every paint. No X types appear here.
//
// Lock order of the window layer and the forms above it. A thread that holds one of these takes
// only locks further down the list, never one above it:
//   1. request-close  (an application form's own close lock, e.g. TFormRequestPin::MutexRequestClose)
//   2. main loop      (TZeltaGUIFormBase::MutexMainLoop, held by the form's worker for its whole run)
//   3. event          (TZeltaGUIFormBase::MutexEvent, a mouse event's dispatch)
//   4. update         (TZeltaGUIFormBase::MutexUpdate, BeginUpdate/EndUpdate; paints hold it too)
//   5. draw           (TZeltaGUIFormBase::MutexDraw, layout and paint of a form, Close)
//   6. frame          (TZeltaGUIObjectMoving::FrameLock, an animation's frame timer; a leaf in practice)
//   7. display        (opening and closing the display)
//   8. shared         (the display's one GLX context: made, handed out, destroyed)
//   9. paint          (the GLX context between MakeCurrent and Release)
//  10. X              (every Xlib and GLX call on the forms' display, recursive; see
//                      TZeltaWindowDisplayInternal.h)
//  11. leaves         (the self-pipe, the window table, a window's pending move): nothing is taken
//                      while one of them is held.
// Reading the open display takes no lock (TZeltaWindowDisplay_Handle is an atomic read), so a
// paint (paint -> X) and a display opened again after a lost connection (display -> shared ->
// paint -> X) take their locks in the same order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "TZeltaWindowDisplay.h"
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

  // Makes the context current on the calling thread for the window; false when it cannot (no
  // display, or its connection lost). Until Release no other thread can make it current, and the
  // calling thread holds the X lock: no other thread talks to the X server while it paints.
  bool MakeCurrent(TZeltaWindowX11* window);
  // Releases the context from the calling thread (after a successful MakeCurrent only).
  void Release();

  struct Impl;
  Impl* Data;

 private:
  TZeltaContextGLX() : Data(nullptr) {}
  // Keeps the display's context alive while this handle exists.
  std::shared_ptr<Impl> Owner;
};

// The context current on the calling thread for the scope's life: MakeCurrent in the constructor,
// Release in the destructor when it succeeded.
class TZeltaContextGLXCurrent {
 public:
  TZeltaContextGLXCurrent(TZeltaContextGLX* context, TZeltaWindowX11* window)
      : Context(context), Current(context && context->MakeCurrent(window)) {}
  ~TZeltaContextGLXCurrent() {
    if (Current) Context->Release();
  }
  TZeltaContextGLXCurrent(const TZeltaContextGLXCurrent&) = delete;
  TZeltaContextGLXCurrent& operator=(const TZeltaContextGLXCurrent&) = delete;
  bool IsCurrent() const { return Current; }
  explicit operator bool() const { return Current; }

 private:
  TZeltaContextGLX* Context;
  bool Current;
};

// What task bars, window switchers and screen readers call a window, and what window managers
// group it by (WM_CLASS).
struct TZeltaWindowNames {
  // ISO-8859-1, as the toolkit's texts are: WM_NAME as is, _NET_WM_NAME in UTF-8. Null or
  // empty: the class.
  const char* Title;
  // The program (res_name). Null or empty: the name the program was started under.
  const char* Program;
  // The product (res_class): windows of one class are placed apart, whichever program shows
  // them. Null or empty: "Tokora".
  const char* Class;
};

// What a window is to the window manager (_NET_WM_WINDOW_TYPE): a program's main window, a
// dialog of its own (the approval, error and update windows), or the splash shown while it starts.
enum TZeltaWindowType : uint8_t { wtNormal, wtDialog, wtSplash };

class TZeltaWindowX11 {
 public:
  // An unmapped borderless window at (Left, ScreenTop) of the given size (at least 1 x 1), using
  // the context's visual. Its size is the least and the most the window manager may give it
  // (WM_NORMAL_HINTS). Null (logged) on failure.
  static TZeltaWindowX11* Create(TZeltaContextGLX* context, int32_t left, int32_t screenTop, int32_t width,
                                 int32_t height, const TZeltaWindowNames& names, TZeltaWindowType type,
                                 TZeltaWindowEvents* events);
  // Destroys the X window; on the event-loop thread.
  ~TZeltaWindowX11();
  TZeltaWindowX11(const TZeltaWindowX11&) = delete;
  TZeltaWindowX11& operator=(const TZeltaWindowX11&) = delete;

  // Maps the window and waits (briefly) until the server shows it.
  void Show();
  // Places and sizes the window; from a thread other than the event loop's the move is handed to
  // the loop. The window manager is told the new place as the program's own and the new size as
  // the least and the most (WM_NORMAL_HINTS).
  void Move(int32_t left, int32_t screenTop, int32_t width, int32_t height);
  // A window of this program's class (another process's too) already shown with its top left
  // corner at (*left, *screenTop) would be hidden by this one: the position steps 30 pixels right
  // and down until no such window is there (a few steps at most; a window of width x height that
  // the next step would put partly outside area, the monitor's part of the work area, stays). A
  // window's corner is where its program put it (WM_NORMAL_HINTS), not where a window manager's
  // frame moved it; without such a hint, where it is. The other windows are found wherever the
  // window manager keeps them (TZeltaWindowSiblings.cpp).
  void StepPastSameClassWindows(int32_t* left, int32_t* screenTop, int32_t width, int32_t height,
                                const TZeltaWindowRect& area);
  // Pointer shape by the toolkit's code (0/19 arrow, 1 crosshair, 4 hand, 7 and 8 resize);
  // false for other codes.
  bool SetCursorShape(uint32_t shape);
  // Presents the back buffer; the context is current on the calling thread.
  void SwapBuffers();
  // The window's top left corner on the screen and its size, as the server has them now (a window
  // manager may have resized it).
  bool GetScreenRect(TZeltaWindowRect* rect);
  // The window's size alone (one round trip less).
  bool GetSize(int32_t* width, int32_t* height);

  // Serves events of every window until this one is asked to stop, keepRunning answers false or
  // the connection is lost. keepRunning is asked before every wait. The loop sleeps in poll() on
  // the connection and the self-pipe with no time limit: it wakes only for X events and wakes.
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
