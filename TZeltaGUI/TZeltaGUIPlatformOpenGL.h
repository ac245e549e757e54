// Drawing primitives of a form (fixed-function OpenGL without projection matrices) and the window
// and context operations behind the form's context commands. Rectangles are form coordinates
// from the top left corner; a rectangle whose width or height is zero or negative draws nothing
// (a rejected viewport would leave the previous primitive's in place and paint over it).
//
// Solid quads are gathered and drawn together, in the order they were asked for, with one draw
// call (one call per quad made the renderer's per-call cost the whole paint); a run of opaque
// quads is drawn without blending, which gives the same pixels and lets the renderer skip reading
// them back. Whatever draws with
// OpenGL itself (pictures, text lines) first calls FlushQuads or BeginView, which flushes; the
// cut and the end of the paint flush too. BeginView moves the viewport to a rectangle, in which
// the primitive fills -1..1.
#pragma once

#include <cstdint>
#include <vector>

class TZeltaGUIObjectVisual;
class TZeltaGUIFormPlatform;

class TZeltaGUIPlatformOpenGLBase {
 public:
  // Moves the viewport to the rectangle; false (nothing set) for a null object or an empty rectangle.
  bool BeginView(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w, int32_t h);
  void EndView(TZeltaGUIObjectVisual* ObjectVisual);
  // Clips to the rectangle until RestoreAreaCut; a second cut on the same object is ignored.
  void CreateAreaCut(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w, int32_t h);
  void RestoreAreaCut(TZeltaGUIObjectVisual* ObjectVisual);
  void SetColor(TZeltaGUIObjectVisual* ObjectVisual, uint32_t ColorARGB);
  void CreateQuad(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w, int32_t h);
  // Four quads of thickness t along the rectangle's edges.
  void CreateQuadBorder(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w, int32_t h, int32_t t);
  // Draws the quads gathered so far; the current colour is the last SetColor's again afterwards.
  void FlushQuads();
  // Forgets quads gathered outside a paint (nothing was current to draw them with).
  void DiscardQuads();

 protected:
  // The height of the object's form (0 without a form): y runs downwards in forms, upwards in OpenGL.
  static int32_t FormHeight(TZeltaGUIObjectVisual* ObjectVisual);
  static int32_t FormWidth(TZeltaGUIObjectVisual* ObjectVisual);

 private:
  uint32_t CurrentColor = 0xFFFFFFFF;
  // Gathered quads: corners in normalised device coordinates of the whole window, and colours.
  std::vector<float> QuadVertices;
  std::vector<uint32_t> QuadColors;
  int32_t QuadWidth = 0;
  int32_t QuadHeight = 0;
  // Every gathered quad is opaque: drawn without blending, which gives the same pixels faster.
  bool QuadsOpaque = true;
};

class TZeltaGUIPlatformOpenGL : public TZeltaGUIPlatformOpenGLBase {
 public:
  bool ContextCreate(TZeltaGUIFormPlatform* FormPlatform);
  bool ContextDestroy(TZeltaGUIFormPlatform* FormPlatform);
  bool CreateWindow(TZeltaGUIFormPlatform* FormPlatform);
  // Paints the whole tree into the back buffer and presents it (under the form's draw lock).
  bool ContextPaint(TZeltaGUIFormPlatform* FormPlatform);
};
