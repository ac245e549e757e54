// A program on the common start-up that shows one 400 x 300 form: a red box "demo.red" docked at
// the top, a blue box "demo.bClose" whose press closes the form with 21, and a green box
// "demo.bWorker" whose press lets the worker close it with 22. The exit status is ShowModal's
// result (18 when no display can be opened, 19 when the window manager closes the window).
#include "TModAppConfig.h"
#include "TZeltaAPPInternal.h"
#include "TZeltaApp.h"
#include "TZeltaAppProgram.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIBox.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUI_Start.h"

int TZeltaAPP_Main();

static const TZeltaAppProgram kDemoProgram = {
    "tokora_gui_demo", TZeltaAPP_Main, TModAppConfig_New, TZeltaGUI_Start, TZeltaGUI_Stop, TZeltaAPPInternal_Start,
    TZeltaAPPInternal_Destroy};
TZELTA_APP_PROGRAM(kDemoProgram)

namespace {

class DemoForm : public TZeltaGUIForm {
 public:
  DemoForm() : TZeltaGUIForm(nullptr) {}
  // The worker waits until the green box is pressed or the form is closed.
  bool OnExecuteLoop() override {
    while (MainLoopInExecute()) {
      semOnExecuteLoop.Wait(TZeltaSemaphore::kWaitForever);
      if (WorkerClose.load()) Close(22);
    }
    return true;
  }
  std::atomic<bool> WorkerClose{false};
};

void CloseWith21(TZeltaGUIObject* object, TZeltaGUIMouseParam*) {
  static_cast<TZeltaGUIObjectVisual*>(object)->ParentForm->Close(21);
}

void LetTheWorkerClose(TZeltaGUIObject* object, TZeltaGUIMouseParam*) {
  DemoForm* form = static_cast<DemoForm*>(static_cast<TZeltaGUIObjectVisual*>(object)->ParentForm);
  form->WorkerClose = true;
  form->semOnExecuteLoop.Unlock();
}

TZeltaGUIBox* Box(TZeltaGUIObjectVisual* parent, const char* name, TZeltaGUIAlignLayout align, int height,
                  uint32_t color) {
  TZeltaGUIBox* box = new TZeltaGUIBox(parent);
  box->DebugMarkName = name;
  box->Align = align;
  box->Height = height;
  box->Fill.Kind = 1;
  box->Fill.ColorARGB = color;
  return box;
}

}  // namespace

int TZeltaAPP_Main() {
  DemoForm* form = new DemoForm();
  form->DebugMarkName = "demo";
  form->Width = 400;
  form->Height = 300;
  form->Position = 1;
  Box(form, "demo.red", gtlTop, 100, 0xFFFF0000);
  Box(form, "demo.bClose", gtlTop, 100, 0xFF0000FF)->OnMousePress = CloseWith21;
  Box(form, "demo.bWorker", gtlClient, 0, 0xFF00FF00)->OnMousePress = LetTheWorkerClose;
  TQVError result = form->ShowModal();
  delete form;
  return result;
}
