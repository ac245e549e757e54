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

#include "TZeltaGUITypes.h"
#include "TZeltaTypes.h"

class TZeltaGUIObjectVisual;
class TZeltaGUIFormPlatform;
class TZeltaFont;
class TZeltaFontBMPList;
class TZeltaMemory;

// The text painter's own code: a line the list counts is missing from it.
enum : TQVError { QVERR_LIST_ITEM = 30 };

// Pixels to draw as one texture: rows top first, RowPixels pixels from one row's start to the
// next (at least Width), in an OpenGL pixel format (GL_RGBA, GL_RGB, GL_LUMINANCE_ALPHA).
struct TZeltaGUITexturePixels {
  const uint8_t* Data;
  uint32_t Width;
  uint32_t Height;
  uint32_t RowPixels;
  uint32_t PixelFormat;
  uint32_t InternalFormat;
  int32_t UnpackAlignment;  // set for every upload: rows of RGB pictures are padded to 4 bytes
  bool Nearest;             // nearest-pixel sampling (QR pictures stay sharp)
  bool Modulate;            // multiplied by the current colour (text) instead of replacing it
};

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

  // Renders the text's lines (separated by line ends) with the font's glyph set into one line
  // bitmap each; an empty line is the set's line height high and has no pixels. Needs no OpenGL.
  static TQVError Text_LinesGenerate(TZeltaGUIObjectVisual* ObjectVisual, TZeltaFont* Font, TZeltaGUIFont* GUIFont,
                                     TZeltaMemory* Text, TZeltaFontBMPList* TextLinesList);
  // Draws the line bitmaps aligned in the box (x, y, w, h) by the style, coloured by the current
  // colour; a line wider or higher than the largest texture is drawn cut there.
  TQVError Text_LinesPaint(TZeltaGUIObjectVisual* ObjectVisual, TZeltaGUIFont* GUIFont, TZeltaFontBMPList* TextLinesList,
                           int32_t x, int32_t y, int32_t h, int32_t w);
  // Draws the pixels stretched over the rectangle, the first row at the top, turned clockwise by
  // RotateDegree; one texture made and deleted per call. Pixels past the largest texture are cut.
  bool PaintTexture(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w, int32_t h,
                    const TZeltaGUITexturePixels& Pixels, int16_t RotateDegree);
  // The largest texture side of the current context (queried once a window exists).
  static uint32_t MaxTextureSize();
  // Reads the largest texture side from the current context and hands it to the glyph cache.
  static void NoteMaxTextureSize();
  // The height of the window being painted, when a window manager made it other than its form's
  // (0: the form's): the form is drawn from the window's top left corner, as X keeps a window's
  // content and places the pointer, whatever the window's height. Set for one paint.
  void SetSurfaceHeight(int32_t height) { SurfaceHeight = height; }
  // The height of what is drawn into: the window's, else the form's. y runs downwards in forms,
  // upwards in OpenGL, from this height.
  int32_t DrawingHeight(TZeltaGUIObjectVisual* ObjectVisual) const;

 protected:
  // The height of the object's form (0 without a form).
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
  int32_t SurfaceHeight = 0;
};

class TZeltaGUIPlatformOpenGL : public TZeltaGUIPlatformOpenGLBase {
 public:
  bool ContextCreate(TZeltaGUIFormPlatform* FormPlatform);
  bool ContextDestroy(TZeltaGUIFormPlatform* FormPlatform);
  bool CreateWindow(TZeltaGUIFormPlatform* FormPlatform);
  // Paints the whole tree into the back buffer and presents it (under the form's draw lock).
  bool ContextPaint(TZeltaGUIFormPlatform* FormPlatform);
};
