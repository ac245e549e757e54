// The clipping container.
#include "TZeltaGUIObjectLayout.h"

#include "TZeltaDebug.h"
#include "TZeltaGUIForm.h"

TZeltaGUIObjectLayout::TZeltaGUIObjectLayout(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObjectVisual(parent),
      CutEnabled(false),
      CutAutoSize(false),
      CutLeft(0),
      CutTop(0),
      CutWidth(0),
      CutHeight(0) {
  // Cutting starts disabled, so a new layout paints like a plain visual object.
  TypeClass = GTC_ZeltaGUIObjectLayout;
  Align = gtlTop;
  Height = 40;
  DebugMarkName = GetTypeClassText(TypeClass);
}

TZeltaGUIObjectLayout::~TZeltaGUIObjectLayout() = default;

void TZeltaGUIObjectLayout::Paint() {
  // Without a cut or a form, the base paint runs and does its own checks.
  if (!CutEnabled || !ParentForm) {
    TZeltaGUIObjectVisual::Paint();
    return;
  }
  if (!CanLayoutOrPaint()) return;
  if (CutAutoSize) {
    // With CutAutoSize, each paint overwrites the stored cut rectangle with the layout's own.
    CutLeft = Left;
    CutTop = Top;
    CutWidth = Width;
    CutHeight = Height;
  }
  TZeltaGUIPlatformOpenGL& gl = ParentForm->PlatformOpenGL;
  gl.CreateAreaCut(this, CutLeft, CutTop, CutWidth, CutHeight);
  TZeltaGUIObjectVisual::Paint();
  // Restored only after the children have painted, so each child is clipped to the cut.
  gl.RestoreAreaCut(this);
}
