// The form base: construction defaults and the end of the tree's threads at destruction.
#include "TZeltaGUIFormBase.h"

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"

TZeltaGUIFormBase::TZeltaGUIFormBase(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObjectVisual(parent),
      ModalResult(QVERR_CLOSED_BY_PROGRAM),
      FormInExecute(false),
      MainLoopRunning(false),
      FormInExecuteEvents(false),
      WindowShown(false),
      ContextCreated(false),
      UpdateCount(0),
      UpdateOwner(std::thread::id()),
      Position(0),
      MainLoopStarted(false) {
  ZTRACE();
  TypeClass = GTC_ZeltaGUIForm;
  TypeClassPlatform = GTC_ZeltaGUIForm;
  DebugMarkName = GetTypeClassText(TypeClass);
  ParentPlatform = this;
  Fill.Kind = 1;
  Fill.ColorARGB = 0xFFFFFFFF;
  if (DefaultZeltaGUI) {
    Fill = DefaultZeltaGUI->StyleForm.Fill;
    Border = DefaultZeltaGUI->StyleForm.Border;
  }
}

TZeltaGUIFormBase::~TZeltaGUIFormBase() {
  ZTRACE();
  EndTreeThreads();
}

void TZeltaGUIFormBase::EndTreeThreads() {
  // Animations read the form's flags and take its locks: they end before those go.
  StopDescendantThreads(MutexDraw);
  WaitThreadObjectExecuteAll();
}

bool TZeltaGUIFormBase::OnExecuteLoop() { return true; }

void TZeltaGUIFormBase::Draw(bool /*ForceRedraw*/) {}

void TZeltaGUIFormBase::ContextProcess(TZeltaGUIFormContextExecType /*CmdExec*/) {}
