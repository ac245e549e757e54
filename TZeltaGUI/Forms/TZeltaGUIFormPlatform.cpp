// The form's window: screen information, placement, the platform half of the modal loop, close,
// the context commands and the window's events.
#include "TZeltaGUIFormPlatform.h"

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaWindowDisplay.h"
#include "TZeltaWindowMonitors.h"

namespace {

bool FormExecutes(void* form) { return static_cast<TZeltaGUIFormPlatform*>(form)->FormInExecute.load(); }

}  // namespace

void TZeltaGUIFormWindowEvents::WindowMouse(const TZeltaWindowMouse& mouse) { Form->OnWindowMouse(mouse); }

void TZeltaGUIFormWindowEvents::WindowExpose() { Form->OnWindowExpose(); }

void TZeltaGUIFormWindowEvents::WindowCloseRequest() { Form->OnWindowCloseRequest(); }

TZeltaGUIFormPlatform::TZeltaGUIFormPlatform(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIFormBase(parent),
      hWindow(nullptr),
      hContextOpenGl(nullptr),
      WindowEvents(this),
      WindowType(wtNormal),
      WaitStartPosted(false) {}

TZeltaGUIFormPlatform::~TZeltaGUIFormPlatform() {
  if (hWindow || hContextOpenGl) ContextProcess(CET_DestroyWindow);
}

void TZeltaGUIFormPlatform::GetScreenInfo(int* ScreenHeight, int* VisibleWidth, int* TopInset, int* LeftInset,
                                          int* BottomInset, int* HiddenWidth) {
  TZeltaWindowScreenInfo screen{};
  if (!TZeltaWindowDisplay_GetScreenInfo(&screen)) screen = TZeltaWindowScreenInfo{};
  if (ScreenHeight) *ScreenHeight = screen.ScreenHeight;
  if (VisibleWidth) *VisibleWidth = screen.WorkWidth;
  if (TopInset) *TopInset = screen.WorkTop;
  if (LeftInset) *LeftInset = screen.WorkLeft;
  if (BottomInset) *BottomInset = screen.ScreenHeight - screen.WorkTop - screen.WorkHeight;
  if (HiddenWidth) *HiddenWidth = screen.ScreenWidth - screen.WorkWidth;
}

void TZeltaGUIFormPlatform::PaintPosition(bool Center) {
  if (!hWindow) {
    ZLOG(ZLVL_ERROR, "Solicitou PaintPosition sem hWindow=[%p]\n", static_cast<void*>(hWindow));
    return;
  }
  int topInset = 0;
  int32_t left = Left;
  int32_t screenTop = 0;
  if (Center) {
    // Centred on one monitor (a screen of two side by side would put it across the bezel): the
    // pointer's, with the insets of that monitor's part of the work area.
    TZeltaWindowMonitorInfo where{};
    if (!TZeltaWindowDisplay_GetPointerMonitor(&where)) where = TZeltaWindowMonitorInfo{};
    TZeltaWindowMonitors_Centre(where.Monitor, where.Usable, Width, Height, &left, &screenTop);
    // Another window of this program (a second approval, the update window over the main window)
    // at the same spot would be hidden by this one: this one steps aside.
    hWindow->StepPastSameClassWindows(&left, &screenTop, Width, Height, where.Usable);
    topInset = where.Screen.WorkTop;
    // Any thread that paints (an EndUpdate) or lays out reads the position under these locks; the
    // screen queries above take the display's lock and stay outside them.
    TZeltaMutexGuard update(MutexUpdate);
    TZeltaMutexGuard draw(MutexDraw);
    Left = left;
    Top = TZeltaGUI_Saturate32(static_cast<int64_t>(screenTop) - topInset);
  } else {
    GetScreenInfo(nullptr, nullptr, &topInset, nullptr, nullptr, nullptr);
    screenTop = TZeltaGUI_Saturate32(static_cast<int64_t>(topInset) + Top);
  }
  hWindow->Move(left, screenTop, Width, Height);
}

void TZeltaGUIFormPlatform::ShowModalPlatform() {
  WaitStartPosted = false;
  if (!FormInExecute.load()) return;
  PaintPosition(Position == 1);
  if (hWindow) hWindow->Show();
  Draw(true);
  {
    TZeltaMutexGuard draw(MutexDraw);
    // A Close that came meanwhile keeps the window hidden from the mouse.
    if (FormInExecute.load()) WindowShown = true;
  }
  semOnExecuteLoopWaitStart.Unlock();
  WaitStartPosted = true;
  ZLOG(ZLVL_TRACE_GUI, "semOnExecuteLoopWaitStart: Liberou\n");
  if (hWindow) hWindow->RunModal(FormExecutes, this);
  WindowShown = false;
}

void TZeltaGUIFormPlatform::ClosePlatform() {
  if (hWindow)
    hWindow->RequestStop();
  else
    ZLOG(ZLVL_ERROR, "Solicitou ClosePlatform sem hWindow=[%p]\n", static_cast<void*>(hWindow));
}

void TZeltaGUIFormPlatform::ContextProcess(TZeltaGUIFormContextExecType CmdExec) {
  ZLOG(ZLVL_TRACE_GUI, "<%s CmdExec=[%d]>\n", __func__, static_cast<int>(CmdExec));
  switch (CmdExec) {
    case CET_CreateContext:
      if (!PlatformOpenGL.ContextCreate(this)) ZLOG(ZLVL_ERROR, "Falha na ContextCreate\n");
      break;
    case CET_DestroyContext:
      if (ContextCreated.load()) {
        TZeltaMutexGuard draw(MutexDraw);
        PlatformOpenGL.ContextDestroy(this);
        ContextCreated = false;
      }
      break;
    case CET_CreateWindow:
      ContextProcess(CET_CreateContext);
      if (!PlatformOpenGL.CreateWindow(this)) ZLOG(ZLVL_ERROR, "Falha na CreateWindow\n");
      break;
    case CET_PaintContext:
      if (hWindow)
        PlatformOpenGL.ContextPaint(this);
      else
        ZLOG(ZLVL_ERROR, "Solicitou CET_PaintContext sem hWindow=[%p]\n", static_cast<void*>(hWindow));
      break;
    case CET_DestroyWindow: {
      // Under the draw lock: no thread paints into a window that is going.
      TZeltaMutexGuard draw(MutexDraw);
      if (hWindow) {
        TZeltaWindowX11* window = hWindow;
        hWindow = nullptr;
        delete window;
      } else {
        ZLOG(ZLVL_ERROR, "Solicitou CET_DestroyWindow sem hWindow=[%p]\n", static_cast<void*>(hWindow));
      }
      ContextProcess(CET_DestroyContext);
      break;
    }
    default:
      break;
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s CmdExec=[%d]>\n", __func__, static_cast<int>(CmdExec));
}

void TZeltaGUIFormPlatform::OnWindowMouse(const TZeltaWindowMouse& /*mouse*/) {}

void TZeltaGUIFormPlatform::OnWindowExpose() {}

void TZeltaGUIFormPlatform::OnWindowCloseRequest() {}
