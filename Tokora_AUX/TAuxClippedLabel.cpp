/*
 * Paints the label inside a cut of its own rectangle and removes the cut afterwards. Without a
 * parent form, or while layout and painting are not possible, it paints unclipped.
 */
#include "TAuxClippedLabel.h"

#include "TZeltaGUIForm.h"

TAuxClippedLabel::TAuxClippedLabel(TZeltaGUIObjectVisual* parent) : TZeltaGUILabel(parent) {}

TAuxClippedLabel::~TAuxClippedLabel() = default;

void TAuxClippedLabel::Paint() {
  if (!ParentForm || !CanLayoutOrPaint()) {
    TZeltaGUILabel::Paint();
    return;
  }
  TZeltaGUIPlatformOpenGL& gl = ParentForm->PlatformOpenGL;
  gl.CreateAreaCut(this, Left, Top, Width, Height);
  TZeltaGUILabel::Paint();
  gl.RestoreAreaCut(this);
}
