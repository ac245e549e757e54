// A form's window: placement on the screen, the modal loop, close, and the context commands that
// create, paint and destroy the window and its OpenGL context (on Xlib + GLX). Form Left is the
// window's distance from the screen's left edge, Top its distance from the visible area's top.
#pragma once

#include "TZeltaGUIFormBase.h"
#include "TZeltaMemory.h"
#include "TZeltaWindowX11.h"

class TZeltaGUIFormPlatform;

// Receives the window's events on the event-loop thread and hands them to the form.
class TZeltaGUIFormWindowEvents : public TZeltaWindowEvents {
 public:
  explicit TZeltaGUIFormWindowEvents(TZeltaGUIFormPlatform* form) : Form(form) {}
  void WindowMouse(const TZeltaWindowMouse& mouse) override;
  void WindowExpose() override;
  void WindowCloseRequest() override;

 private:
  TZeltaGUIFormPlatform* Form;
};

class TZeltaGUIFormPlatform : public TZeltaGUIFormBase {
 public:
  explicit TZeltaGUIFormPlatform(TZeltaGUIObjectVisual* parent);
  // Destroys a window or context still left (a form that was never closed normally).
  ~TZeltaGUIFormPlatform() override;

  // Screen height, visible width, top, left and bottom insets, screen width minus visible width;
  // null pointers are skipped, all 0 without a display.
  void GetScreenInfo(int* ScreenHeight, int* VisibleWidth, int* TopInset, int* LeftInset, int* BottomInset,
                     int* HiddenWidth);
  // Places the window: centred on the monitor that holds the pointer, within that monitor's part
  // of the work area (Left and Top updated), or at Left, Top.
  void PaintPosition(bool Center);
  void ShowModalPlatform();
  // Ends the modal loop; any thread.
  void ClosePlatform();
  void ContextProcess(TZeltaGUIFormContextExecType CmdExec) override;

  TZeltaWindowX11* hWindow;
  TZeltaContextGLX* hContextOpenGl;
  TZeltaGUIFormWindowEvents WindowEvents;
  // What task bars, window switchers and screen readers call the window (ISO-8859-1), read when
  // the window is created; empty: the application's name.
  TZeltaMemory WindowTitle;
  // What the window is to the window manager, read when the window is created: a program's main
  // window (the default), a dialog, a splash.
  TZeltaWindowType WindowType;

 protected:
  friend class TZeltaGUIFormWindowEvents;
  // The window's events, on the event-loop thread; TZeltaGUIForm dispatches them.
  virtual void OnWindowMouse(const TZeltaWindowMouse& mouse);
  virtual void OnWindowExpose();
  virtual void OnWindowCloseRequest();
  // ShowModalPlatform posted the worker's start for this showing.
  bool WaitStartPosted;
};
