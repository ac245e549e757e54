// The resize handle and its drag.
#include "TZeltaGUISplitter.h"

#include <algorithm>

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"

// When SetObjResize is null the handle resizes its parent. SplitterType 1 means width only, and
// StartWidth and StartHeight stay 0 until a press records the target's size.
TZeltaGUISplitter::TZeltaGUISplitter(TZeltaGUIObjectVisual* parent, TZeltaGUIObjectVisual* SetObjResize)
    : TZeltaGUIObjectVisual(parent), SplitterType(1), ObjResize(SetObjResize ? SetObjResize : parent), StartWidth(0),
      StartHeight(0) {
  TypeClass = GTC_ZeltaGUISplitter;
  DebugMarkName = GetTypeClassText(TypeClass);
  Align = gtlRight;
  MouseEnabled = true;
  OnMouseMovePress = TZeltaGUISplitter_MouseMovePress;
  if (DefaultZeltaGUI) {
    Fill = DefaultZeltaGUI->StyleSplitter.Fill;
    Border = DefaultZeltaGUI->StyleSplitter.Border;
  }
  // A missing form or platform is only logged, and the handle is still built.
  if (!ParentForm || !ParentPlatform)
    ZLOG(ZLVL_ERROR, "ParentForm=[%p] ParentPlatform=[%p] is null\n", static_cast<void*>(ParentForm),
         static_cast<void*>(ParentPlatform));
}

TZeltaGUISplitter::~TZeltaGUISplitter() = default;

void TZeltaGUISplitter::Redraw() {
  if (CheckObjectIsVisible()) Redraw_Fill();
  TZeltaGUIObjectVisual::Redraw();
}

void TZeltaGUISplitter::Paint() {
  if (CheckObjectIsVisible()) Paint_Fill();
  TZeltaGUIObjectVisual::Paint();
}

// The sum is taken in 64 bits and saturated to int32 before the floor applies. Example: start 100,
// pointer moved -95 and handle width 16 give 5, which is below 10, so the result is max(16, 10) =
// 16.
int32_t TZeltaGUISplitter_DraggedSize(int32_t startSize, int32_t pointerMoved, int32_t splitterWidth) {
  int32_t size = TZeltaGUI_Saturate32(static_cast<int64_t>(startSize) + pointerMoved);
  if (size < kZeltaGUISplitterMinSize || size < splitterWidth) size = std::max(splitterWidth, kZeltaGUISplitterMinSize);
  return size;
}

void TZeltaGUISplitter_MouseMovePress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseEvent) {
  ZLOG(ZLVL_TRACE_GUI, "<%s ZeltaGUIObject=[%p] MouseEvent=[%p]>\n", __func__, static_cast<void*>(ZeltaGUIObject),
       static_cast<void*>(MouseEvent));
  TZeltaGUISplitter* splitter = ZeltaGUIObject && ZeltaGUIObject->TypeClass == GTC_ZeltaGUISplitter
                                    ? static_cast<TZeltaGUISplitter*>(ZeltaGUIObject)
                                    : nullptr;
  if (!splitter || !MouseEvent) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ObjSplitter=[%p] MouseEvent=[%p]\n", static_cast<void*>(splitter),
         static_cast<void*>(MouseEvent));
    return;
  }
  TZeltaGUIObjectVisual* target = splitter->ObjResize;
  if (!target) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ObjSplitter->ObjResize=[%p]\n", static_cast<void*>(target));
    return;
  }
  // Sizes are measured from the press, not from the previous event, so each move sets the size to
  // start plus total movement and no step is counted twice.
  if (MouseEvent->LastEvent == gmePress) {
    splitter->StartWidth = target->Width;
    splitter->StartHeight = target->Height;
    return;
  }
  // Release and other events change nothing.
  if (MouseEvent->LastEvent != gmeMove && MouseEvent->LastEvent != gmeDrag) return;
  bool changed = false;
  // Type 3 runs both blocks, and a SplitterType other than 1, 2 or 3 resizes nothing.
  if (splitter->SplitterType == 1 || splitter->SplitterType == 3) {
    int32_t width = TZeltaGUISplitter_DraggedSize(
        splitter->StartWidth, TZeltaGUI_Saturate32(static_cast<int64_t>(MouseEvent->ScreenX) - MouseEvent->PressScreenX),
        splitter->Width);
    changed = changed || width != target->Width;
    target->Width = width;
  }
  if (splitter->SplitterType == 2 || splitter->SplitterType == 3) {
    int32_t height = TZeltaGUISplitter_DraggedSize(
        splitter->StartHeight, TZeltaGUI_Saturate32(static_cast<int64_t>(MouseEvent->ScreenY) - MouseEvent->PressScreenY),
        splitter->Width);
    changed = changed || height != target->Height;
    target->Height = height;
  }
  // Nothing is redrawn and OnResize does not run when both sizes came out unchanged, for example a
  // drag further left while the width already sits at its floor.
  if (!changed) return;
  target->Redraw();
  if (splitter->OnResize) splitter->OnResize(splitter);
}
