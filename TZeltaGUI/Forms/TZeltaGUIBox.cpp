// Boxes: fill and border under the children.
#include "TZeltaGUIBox.h"

#include "TZeltaDebug.h"
#include "TZeltaGUIForm.h"

// The box uses its own class code for both the class and the platform class, and its debug name
// comes from that code, so logs and object lists show it by type.
TZeltaGUIBoxBase::TZeltaGUIBoxBase(TZeltaGUIObjectVisual* parent) : TZeltaGUIObjectVisual(parent) {
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  TypeClass = GTC_ZeltaGUIBox;
  TypeClassPlatform = GTC_ZeltaGUIBox;
  DebugMarkName = GetTypeClassText(TypeClass);
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}

TZeltaGUIBoxBase::~TZeltaGUIBoxBase() = default;

TZeltaGUIBox::TZeltaGUIBox(TZeltaGUIObjectVisual* parent) : TZeltaGUIBoxBase(parent) {
  // A box whose parent chain gave it no form or platform is still built; the missing links are
  // only logged.
  if (!ParentForm || !ParentPlatform)
    ZLOG(ZLVL_ERROR, "ParentForm=[%p] ParentPlatform=[%p] is null\n", static_cast<void*>(ParentForm),
         static_cast<void*>(ParentPlatform));
}

TZeltaGUIBox::~TZeltaGUIBox() = default;

void TZeltaGUIBox::Redraw() {
  // The fill is drawn before the base Redraw, so it lies under the children; an invisible box
  // skips only its fill.
  if (CheckObjectIsVisible()) Redraw_Fill();
  TZeltaGUIObjectVisual::Redraw();
}

void TZeltaGUIBox::Paint() {
  // The same order as Redraw: fill first, then the base paint.
  if (CheckObjectIsVisible()) Paint_Fill();
  TZeltaGUIObjectVisual::Paint();
}
