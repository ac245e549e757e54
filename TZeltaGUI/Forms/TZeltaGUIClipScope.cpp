// Nested clipping with the scissor box.
#include "TZeltaGUIClipScope.h"

#include <GL/gl.h>

#include <algorithm>

#include "TZeltaGUIForm.h"

TZeltaGUIClipScope::TZeltaGUIClipScope(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w, int32_t h)
    : Object(ObjectVisual), Active(false), WasEnabled(false), Saved{0, 0, 0, 0} {
  if (!Object || !Object->ParentForm) return;
  TZeltaGUIForm* form = Object->ParentForm;
  // Quads gathered so far are drawn under the clip that was meant for them.
  form->PlatformOpenGL.FlushQuads();
  // The enable state and box in force now are saved for the destructor to put back.
  WasEnabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  GLint box[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  std::copy(box, box + 4, Saved);
  // OpenGL counts y upwards from the window's bottom.
  int64_t left = x, bottom = static_cast<int64_t>(form->PlatformOpenGL.DrawingHeight(Object)) - y - h;
  // Negative sizes count as zero. With drawing height 600, x 10, y 100, w 50 and h 40, this gives
  // left 10, bottom 460, right 60, top 500.
  int64_t right = left + std::max(w, 0), top = bottom + std::max(h, 0);
  // Inside an active clip the new box is the intersection, so a nested scope never widens the
  // outer clip.
  if (WasEnabled) {
    left = std::max<int64_t>(left, box[0]);
    bottom = std::max<int64_t>(bottom, box[1]);
    right = std::min<int64_t>(right, static_cast<int64_t>(box[0]) + box[2]);
    top = std::min<int64_t>(top, static_cast<int64_t>(box[1]) + box[3]);
  }
  // Disjoint rectangles give a zero-sized box, which clips everything; 64-bit sums avoid overflow
  // before saturating.
  GLsizei width = TZeltaGUI_Saturate32(std::max<int64_t>(right - left, 0));
  GLsizei height = TZeltaGUI_Saturate32(std::max<int64_t>(top - bottom, 0));
  glScissor(TZeltaGUI_Saturate32(left), TZeltaGUI_Saturate32(bottom), width, height);
  glEnable(GL_SCISSOR_TEST);
  Active = true;
}

TZeltaGUIClipScope::~TZeltaGUIClipScope() {
  // A scope built without a form changed nothing and restores nothing.
  if (!Active) return;
  // Quads drawn under this box are flushed before the old box returns.
  Object->ParentForm->PlatformOpenGL.FlushQuads();
  glScissor(Saved[0], Saved[1], Saved[2], Saved[3]);
  if (!WasEnabled) glDisable(GL_SCISSOR_TEST);
}
