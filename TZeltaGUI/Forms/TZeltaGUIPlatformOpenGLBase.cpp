// Viewport, scissor, colour and quad primitives; solid quads are gathered into one draw call.
#include <GL/gl.h>

#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIPlatformOpenGL.h"

namespace {

// Every entry point uses this guard: a null object logs an error and makes the caller do nothing.
bool Present(TZeltaGUIObjectVisual* object) {
  if (object) return true;
  ZLOG(ZLVL_ERROR, "Parametro invalido, ObjectVisual=[%p]\n", static_cast<void*>(object));
  return false;
}

// OpenGL's y of a rectangle's bottom edge.
GLint BottomUp(int32_t formHeight, int32_t y, int32_t h) {
  // Turns a top-down rectangle into OpenGL's bottom-up y. For example, formHeight 600, y 100 and h
  // 50 give 450. The difference is taken in 64 bits and then saturated, so extreme inputs cannot
  // overflow.
  return TZeltaGUI_Saturate32(static_cast<int64_t>(formHeight) - y - h);
}

}  // namespace

// Returns 0 when the object or its form is missing. CreateQuad treats a size of 0 or less as
// nothing to draw.
int32_t TZeltaGUIPlatformOpenGLBase::FormHeight(TZeltaGUIObjectVisual* ObjectVisual) {
  return ObjectVisual && ObjectVisual->ParentForm ? ObjectVisual->ParentForm->Height : 0;
}

int32_t TZeltaGUIPlatformOpenGLBase::FormWidth(TZeltaGUIObjectVisual* ObjectVisual) {
  return ObjectVisual && ObjectVisual->ParentForm ? ObjectVisual->ParentForm->Width : 0;
}

// A positive SurfaceHeight is the height of the target being drawn into. Otherwise the form's own
// height is used.
int32_t TZeltaGUIPlatformOpenGLBase::DrawingHeight(TZeltaGUIObjectVisual* ObjectVisual) const {
  return SurfaceHeight > 0 ? SurfaceHeight : FormHeight(ObjectVisual);
}

// Draws the whole batch with one glDrawArrays call. The vertices were normalised against QuadWidth
// x QuadHeight, so the viewport must cover exactly that form rectangle.
void TZeltaGUIPlatformOpenGLBase::FlushQuads() {
  // An empty batch touches no GL state.
  if (QuadColors.empty()) return;
  // The form's rectangle, from the top of what is drawn into.
  glViewport(0, BottomUp(SurfaceHeight > 0 ? SurfaceHeight : QuadHeight, 0, QuadHeight), QuadWidth, QuadHeight);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, QuadVertices.data());
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, QuadColors.data());
  // Blending is turned off only for a batch whose quads are all opaque. It is turned back on only
  // if it was on before.
  GLboolean blending = glIsEnabled(GL_BLEND);
  if (QuadsOpaque && blending) glDisable(GL_BLEND);
  // Each quad has one colour: flat shading gives the same pixels without interpolating colours.
  glShadeModel(GL_FLAT);
  // QuadColors holds one entry per vertex (4 per quad), so its size is the vertex count.
  glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(QuadColors.size()));
  glShadeModel(GL_SMOOTH);
  if (QuadsOpaque && blending) glEnable(GL_BLEND);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  QuadVertices.clear();
  QuadColors.clear();
  // Sets the current colour from CurrentColor again after drawing from a colour array, so later
  // immediate-mode drawing uses the colour from the last SetColor.
  glColor4ub(static_cast<GLubyte>(CurrentColor >> 16), static_cast<GLubyte>(CurrentColor >> 8),
             static_cast<GLubyte>(CurrentColor), static_cast<GLubyte>(CurrentColor >> 24));
}

// Drops the batch without drawing it.
void TZeltaGUIPlatformOpenGLBase::DiscardQuads() {
  QuadVertices.clear();
  QuadColors.clear();
}

// Flushes before the checks, because any viewport change would misplace quads that are still
// batched. The viewport then maps device coordinates [-1, 1] onto the given rectangle.
bool TZeltaGUIPlatformOpenGLBase::BeginView(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w,
                                            int32_t h) {
  FlushQuads();
  if (!Present(ObjectVisual) || w <= 0 || h <= 0) return false;
  glViewport(x, BottomUp(DrawingHeight(ObjectVisual), y, h), w, h);
  return true;
}

void TZeltaGUIPlatformOpenGLBase::EndView(TZeltaGUIObjectVisual* ObjectVisual) { Present(ObjectVisual); }

// Only one cut is active per object. While HasLastScissorBox is set, further calls are ignored
// until RestoreAreaCut. The flush makes pending quads use the state that was in effect before this
// cut.
void TZeltaGUIPlatformOpenGLBase::CreateAreaCut(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w,
                                                int32_t h) {
  if (!Present(ObjectVisual) || ObjectVisual->HasLastScissorBox) return;
  FlushQuads();
  if (w > 0 && h > 0) {
    GLint bottom = BottomUp(DrawingHeight(ObjectVisual), y, h);
    glViewport(x, bottom, w, h);
    glScissor(x, bottom, w, h);
  } else {
    // An empty cut shows nothing of what it clips.
    glScissor(0, 0, 0, 0);
  }
  glEnable(GL_SCISSOR_TEST);
  ObjectVisual->HasLastScissorBox = true;
}

// Switches the scissor test off completely and does not return to any outer cut. The flush first
// draws pending quads under the cut that is ending.
void TZeltaGUIPlatformOpenGLBase::RestoreAreaCut(TZeltaGUIObjectVisual* ObjectVisual) {
  if (!Present(ObjectVisual) || !ObjectVisual->HasLastScissorBox) return;
  FlushQuads();
  glDisable(GL_SCISSOR_TEST);
  ObjectVisual->HasLastScissorBox = false;
}

// ARGB is split as red = bits 16-23, green = 8-15, blue = 0-7, alpha = 24-31. For example,
// 0x80FF0000 gives (255, 0, 0, 128). The batch is not flushed, since each batched quad carries its
// own colour.
void TZeltaGUIPlatformOpenGLBase::SetColor(TZeltaGUIObjectVisual* ObjectVisual, uint32_t ColorARGB) {
  if (!Present(ObjectVisual)) return;
  CurrentColor = ColorARGB;
  glColor4ub(static_cast<GLubyte>(ColorARGB >> 16), static_cast<GLubyte>(ColorARGB >> 8),
             static_cast<GLubyte>(ColorARGB), static_cast<GLubyte>(ColorARGB >> 24));
}

// Adds one quad to the batch. The batch is flushed first if the form size differs from the
// batch's, or if this quad's opacity differs from the batch's.
void TZeltaGUIPlatformOpenGLBase::CreateQuad(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w,
                                             int32_t h) {
  if (!Present(ObjectVisual) || w <= 0 || h <= 0) return;
  int32_t width = FormWidth(ObjectVisual);
  int32_t height = FormHeight(ObjectVisual);
  if (width <= 0 || height <= 0) return;
  // A quad counts as opaque only when its alpha byte is 0xFF.
  bool opaque = (CurrentColor >> 24) == 0xFF;
  if (width != QuadWidth || height != QuadHeight || (!QuadColors.empty() && opaque != QuadsOpaque)) {
    FlushQuads();
    QuadWidth = width;
    QuadHeight = height;
  }
  // The first quad of a batch decides whether the batch is opaque.
  if (QuadColors.empty()) QuadsOpaque = opaque;
  // The window's pixels [x, x + w) x [y, y + h) in device coordinates, y upwards.
  float left = 2.0f * static_cast<float>(x) / static_cast<float>(width) - 1.0f;
  // For example, width 200, x 50 and w 100 give left -0.5 and right 0.5. The sum x + w is formed
  // in 64 bits so it cannot overflow.
  float right = 2.0f * static_cast<float>(static_cast<int64_t>(x) + w) / static_cast<float>(width) - 1.0f;
  float top = 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(height);
  // For example, height 100, y 10 and h 20 give top 0.8 and bottom 0.4.
  float bottom = 1.0f - 2.0f * static_cast<float>(static_cast<int64_t>(y) + h) / static_cast<float>(height);
  // The corners run counter-clockwise: bottom-left, bottom-right, top-right, top-left.
  const float corners[8] = {left, bottom, right, bottom, right, top, left, top};
  QuadVertices.insert(QuadVertices.end(), corners, corners + 8);
  // Bytes in memory red, green, blue, alpha, as glColorPointer reads them.
  uint8_t rgba[4] = {static_cast<uint8_t>(CurrentColor >> 16), static_cast<uint8_t>(CurrentColor >> 8),
                     static_cast<uint8_t>(CurrentColor), static_cast<uint8_t>(CurrentColor >> 24)};
  uint32_t packed = 0;
  // memcpy keeps the bytes in R, G, B, A order in memory whatever the host byte order. The packed
  // value is then repeated once per vertex.
  memcpy(&packed, rgba, sizeof(packed));
  QuadColors.insert(QuadColors.end(), 4, packed);
}

// Draws four strips of thickness t: top, bottom, left and right. The side strips span the full
// height, so the corners are drawn twice. For example, x 10, y 20, w 100, h 50 and t 2 put the
// bottom strip at y 68 and the right strip at x 108.
void TZeltaGUIPlatformOpenGLBase::CreateQuadBorder(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w,
                                                   int32_t h, int32_t t) {
  if (!Present(ObjectVisual) || t <= 0) return;
  CreateQuad(ObjectVisual, x, y, w, t);
  CreateQuad(ObjectVisual, x, TZeltaGUI_Saturate32(static_cast<int64_t>(y) + h - t), w, t);
  CreateQuad(ObjectVisual, x, y, t, h);
  CreateQuad(ObjectVisual, TZeltaGUI_Saturate32(static_cast<int64_t>(x) + w - t), y, t, h);
}
