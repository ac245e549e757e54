// The modal form: ShowModal with its worker thread, Close, Draw and the window's events.
//
// ShowModal, on the thread that runs the event loop:
//   display (18 at once without one) -> form stack -> window and context -> worker started ->
//   placed, shown, painted -> worker released -> modal loop -> FormInExecute cleared -> OnClose ->
//   worker awaited -> window and context destroyed -> animations ended -> OnClosed -> stack popped.
#include "TZeltaGUIForm.h"

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaWindowDisplay.h"

TZeltaGUIForm::TZeltaGUIForm(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIFormPlatform(parent), PreviousForm(nullptr), ObjectPressed(nullptr), MouseParam() {
  ParentForm = this;
}

TZeltaGUIForm::~TZeltaGUIForm() {
  ZTRACE();
  EndTreeThreads();
}

TQVError TZeltaGUIForm::ShowModal() {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s this=[%p] DefaultZeltaGUI=[%p]>\n", __func__, static_cast<void*>(this),
       static_cast<void*>(DefaultZeltaGUI));
  if (!DefaultZeltaGUI) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DefaultZeltaGUI=[%p]\n", static_cast<void*>(DefaultZeltaGUI));
    return QVERR_CLOSED_BY_PROGRAM;
  }
  // Checked before the result is reset: the running showing keeps the result its Close fixes.
  if (FormInExecute.load()) {
    ZLOG(ZLVL_ERROR, "Forma ja esta em execução\n");
    return ModalResult;
  }
  ModalResult = QVERR_CLOSED_BY_PROGRAM;
  if (!TZeltaGUI_WindowsAvailable()) {
    ZLOG(ZLVL_ERROR, "Sem display: o formulario nao sera mostrado, this=[%p]\n", static_cast<void*>(this));
    ZLOG(ZLVL_TRACE_GUI, "</%s ModalResult=[%d]>\n", __func__, ModalResult);
    return ModalResult;
  }
  // This thread makes, places and destroys the window and runs its loop.
  TZeltaWindowModalLoopScope showingThread;
  PreviousForm = DefaultZeltaGUI->CurrentForm;
  DefaultZeltaGUI->CurrentForm = this;
  ObjectPressed = nullptr;

  ContextProcess(CET_CreateWindow);
  {
    TZeltaMutexGuard draw(MutexDraw);
    FormInExecute = true;
  }
  MainLoopCreate();
  ShowModalPlatform();
  {
    TZeltaMutexGuard draw(MutexDraw);
    FormInExecute = false;
    WindowShown = false;
  }
  if (OnClose) OnClose(this);
  MainLoopWaitDone();
  ContextProcess(CET_DestroyWindow);
  CloseThreadObjectExecute();
  WaitThreadObjectExecuteAll();
  if (OnClosed) OnClosed(this);
  if (DefaultZeltaGUI) DefaultZeltaGUI->CurrentForm = PreviousForm;
  ObjectPressed = nullptr;
  ZLOG(ZLVL_TRACE_GUI, "</%s ModalResult=[%d]>\n", __func__, ModalResult);
  return ModalResult;
}

void TZeltaGUIForm::Close(int SetModalResult) {
  ZLOG(ZLVL_TRACE_GUI, "<%s SetModalResult=[%d] FormInExecute=[%d]>\n", __func__, SetModalResult,
       FormInExecute.load() ? 1 : 0);
  // Test and set under the draw lock: the first Close of a showing fixes its result. No event
  // lock: a worker may close the form while the main thread dispatches a click to it.
  TZeltaMutexGuard draw(MutexDraw);
  if (FormInExecute.load()) {
    ModalResult = SetModalResult;
    FormInExecute = false;
    WindowShown = false;
  }
  ClosePlatform();
}

void TZeltaGUIForm::Draw(bool ForceRedraw) {
  ZLOG(ZLVL_TRACE_GUI, "<%s FormInExecuteEvents=[%d] ForceRedraw=[%d]>\n", __func__, FormInExecuteEvents.load() ? 1 : 0,
       ForceRedraw ? 1 : 0);
  if (!FormInExecute.load()) return;
  // No other thread changes the tree while it is laid out and painted.
  TZeltaMutexGuard update(MutexUpdate);
  TZeltaMutexGuard draw(MutexDraw);
  if (!FormInExecute.load()) return;
  if (ForceRedraw) Redraw();
  ContextProcess(CET_PaintContext);
}

bool TZeltaGUIForm::OnExecuteLoop() {
  ZLOG(ZLVL_TRACE_GUI, "OnExecuteLoop: Start writed of TZeltaGUIForm\n");
  while (MainLoopInExecute()) semOnExecuteLoop.Wait(TZeltaSemaphore::kWaitForever);
  ZLOG(ZLVL_TRACE_GUI, "OnExecuteLoop: Done writed of TZeltaGUIForm\n");
  return true;
}

bool TZeltaGUIForm::MainLoopInExecute() { return FormInExecute.load() && MainLoopRunning.load(); }

bool TZeltaGUIForm::MainLoopCreate() {
  MainLoopRunning = true;
  MainLoopStarted = thMainLoop.Start(MainLoopRoutine, this);
  if (!MainLoopStarted) {
    MainLoopRunning = false;
    ZLOG(ZLVL_ERROR, "Falha na thMainLoop.Start this=[%p]\n", static_cast<void*>(this));
  }
  return MainLoopStarted;
}

void TZeltaGUIForm::MainLoopWaitDone() {
  if (!MainLoopStarted) return;
  ZLOG(ZLVL_TRACE_GUI, "FORM: thMainLoop Wait Done Thread\n");
  semOnExecuteLoop.Unlock();
  // The worker waits for its start once per showing; it is released here only when the window
  // never got that far.
  if (!WaitStartPosted) semOnExecuteLoopWaitStart.Unlock();
  // The form no longer executes: the worker's sleeps, semaphore waits and requests end at once,
  // and its loop returns. ShowModal goes on only once the worker has ended, so a form is never
  // destroyed under it.
  thMainLoop.Stop();
  ZLOG(ZLVL_TRACE_GUI, "FORM: thMainLoop Already Done Thread\n");
  MainLoopStarted = false;
}

void* TZeltaGUIForm::MainLoopRoutine(void* parameter) {
  static_cast<TZeltaGUIForm*>(parameter)->RunMainLoop();
  return nullptr;
}

void TZeltaGUIForm::RunMainLoop() {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s SetZeltaGUIForm=[%p]>\n", __func__, static_cast<void*>(this));
  TZeltaMutexGuard mainLoop(MutexMainLoop);
  MainLoopRunning = true;
  ZLOG(ZLVL_TRACE_GUI, "semOnExecuteLoopWaitStart: Entrada Wait\n");
  semOnExecuteLoopWaitStart.Wait(TZeltaSemaphore::kWaitForever);
  ZLOG(ZLVL_TRACE_GUI, "semOnExecuteLoopWaitStart: Saida Wait\n");
  int closeResult = QVERR_CLOSED_BY_PROGRAM;
  if (MainLoopRunning.load()) {
    // A failure of the window's own loop closes the window as failed; nothing unwinds further.
    try {
      OnExecuteLoop();
    } catch (const std::exception& error) {
      ZLOG(ZLVL_ERROR, "Excecao no OnExecuteLoop, Form=[%s] what=[%s]\n", DebugMarkName ? DebugMarkName : "",
           error.what());
      closeResult = QVERR_FAILURE;
    } catch (...) {
      ZLOG(ZLVL_ERROR, "Excecao no OnExecuteLoop, Form=[%s] what=[desconhecida]\n", DebugMarkName ? DebugMarkName : "");
      closeResult = QVERR_FAILURE;
    }
  }
  MainLoopRunning = false;
  if (FormInExecute.load()) {
    ZLOG(ZLVL_TRACE_GUI, "Fechando formulario pelo OnExecuteLoop\n");
    Close(closeResult);
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s SetZeltaGUIForm=[%p]>\n", __func__, static_cast<void*>(this));
}

void TZeltaGUIForm::OnWindowMouse(const TZeltaWindowMouse& mouse) {
  // Only the top of the modal stack takes the mouse.
  if (!DefaultZeltaGUI || DefaultZeltaGUI->CurrentForm != this) return;
  TZeltaMutexGuard event(MutexEvent);
  TZeltaMutexGuard update(MutexUpdate);
  if (!FormInExecute.load() || !WindowShown.load()) return;
  if (mouse.X < 0 || mouse.X > Width || mouse.Y < 0 || mouse.Y > Height) return;
  GenerateMouseEvent(mouse.Event, mouse.X, mouse.Y, mouse.ScreenX, mouse.ScreenY, mouse.DeltaX, mouse.DeltaY);
}

void TZeltaGUIForm::OnWindowExpose() {
  if (FormInExecute.load()) Draw(true);
}

void TZeltaGUIForm::OnWindowCloseRequest() {
  if (!DefaultZeltaGUI || DefaultZeltaGUI->CurrentForm != this || !FormInExecute.load()) return;
  ZLOG(ZLVL_INFO_GUI, "Cliente Fechou a janela pelo %s\n", "gerenciador de janelas");
  Close(QVERR_CLOSED_BY_USER);
}
