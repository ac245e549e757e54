// Whether forms can be shown, and the hooks through which the toolkit root reaches the window
// layer once the display is open.
#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"
#include "TZeltaWindowDisplay.h"

namespace {

bool SetCursorShape(TZeltaGUIObjectVisual* object, TZeltaGUICursor shape) {
  TZeltaGUIForm* form = object ? object->ParentForm : nullptr;
  return form && form->hWindow && form->hWindow->SetCursorShape(shape);
}

void Shutdown() { TZeltaWindowDisplay_Close(); }

const TZeltaGUIWindowHooks kWindowHooks = {SetCursorShape, Shutdown};

}  // namespace

bool TZeltaGUI_WindowsAvailable() {
  if (!TZeltaWindowDisplay_Open()) return false;
  TZeltaGUIPlatform::InstallWindowHooks(&kWindowHooks);
  return true;
}

void TZeltaGUIForm_DragWindow(TZeltaGUIForm* Form, const TZeltaGUIMouseParam* Mouse, int32_t* DragTop,
                              int32_t* DragLeft) {
  if (!Form || !Mouse || !DragTop || !DragLeft) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ParentForm=[%p] MouseEvent=[%p]\n", static_cast<void*>(Form),
         static_cast<const void*>(Mouse));
    return;
  }
  // The first drag event after the press notes where the window was.
  if (Mouse->LastEvent == gmePress) {
    *DragTop = Form->Top;
    *DragLeft = Form->Left;
    return;
  }
  Form->Top = TZeltaGUI_Saturate32(static_cast<int64_t>(Mouse->ScreenY) + *DragTop - Mouse->PressScreenY);
  Form->Left = TZeltaGUI_Saturate32(static_cast<int64_t>(Mouse->ScreenX) + *DragLeft - Mouse->PressScreenX);
  Form->PaintPosition(false);
}
