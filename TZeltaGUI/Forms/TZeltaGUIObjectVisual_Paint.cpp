// The drawing pass of the visual base: OnPaint, then the children in list order; the border
// frame and the fill inside it for the classes that draw a background.
#include "TZeltaGUIForm.h"
#include "TZeltaGUIObjectVisual.h"

namespace {

bool BorderDrawable(const TZeltaGUIBorder& border) {
  return border.Kind == 1 && border.Size != 0 && TZeltaGUI_ColorHasAlpha(border.ColorARGB);
}

}  // namespace

void TZeltaGUIObjectVisual::Paint() {
  if (!CanLayoutOrPaint()) return;
  if (OnPaint) OnPaint(this);
  for (uint64_t i = 0; i < ListObject->Count(); ++i) {
    TZeltaGUIObjectVisual* child = ListObject->GetVisual(i);
    if (child && child->AutoPaint) child->Paint();
  }
}

void TZeltaGUIObjectVisual::Redraw_Fill() {
  if (!CheckObjectIsVisible()) return;
  TZeltaGUIObjectVisual* effective = EffectiveColorObject();
  BorderInset = BorderDrawable(effective->Border) ? effective->Border.Size : 0;
}

void TZeltaGUIObjectVisual::Paint_Fill() {
  if (!CheckObjectIsVisible() || !ParentForm) return;
  TZeltaGUIObjectVisual* effective = EffectiveColorObject();
  FillActive = &effective->Fill;
  TZeltaGUIPlatformOpenGL& gl = ParentForm->PlatformOpenGL;
  bool fillDrawn = effective->Fill.Kind == 1 && TZeltaGUI_ColorHasAlpha(effective->Fill.ColorARGB);
  if (BorderDrawable(effective->Border)) {
    gl.SetColor(this, effective->Border.ColorARGB);
    // Under an opaque fill the frame's inside is covered anyway: one quad gives the same pixels
    // as the four edges.
    bool covered = fillDrawn && (effective->Fill.ColorARGB >> 24) == 0xFF &&
                   (effective->Border.ColorARGB >> 24) == 0xFF && 2 * static_cast<int64_t>(BorderInset) <= Width &&
                   2 * static_cast<int64_t>(BorderInset) <= Height;
    if (covered)
      gl.CreateQuad(this, Left, Top, Width, Height);
    else
      gl.CreateQuadBorder(this, Left, Top, Width, Height, BorderInset);
  }
  if (fillDrawn) {
    gl.SetColor(this, effective->Fill.ColorARGB);
    int64_t inset = BorderInset;
    gl.CreateQuad(this, TZeltaGUI_Saturate32(Left + inset), TZeltaGUI_Saturate32(Top + inset),
                  TZeltaGUI_Saturate32(Width - 2 * inset), TZeltaGUI_Saturate32(Height - 2 * inset));
  }
}
