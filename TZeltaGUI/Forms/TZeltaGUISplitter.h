// A resize handle: dragging it changes the width (type 1), the height (type 2) or both (type 3)
// of the object it resizes by the pointer's movement, never below 10 pixels nor below the
// handle's own width; then OnResize of the handle runs.
#pragma once

#include <cstdint>

#include "TZeltaGUIObjectVisual.h"

// The smallest width or height a splitter leaves its object.
const int32_t kZeltaGUISplitterMinSize = 10;

class TZeltaGUISplitter : public TZeltaGUIObjectVisual {
 public:
  // ObjResize: the object to resize; the parent when null.
  TZeltaGUISplitter(TZeltaGUIObjectVisual* parent, TZeltaGUIObjectVisual* SetObjResize);
  ~TZeltaGUISplitter() override;

  void Redraw() override;
  void Paint() override;

  uint32_t SplitterType;
  TZeltaGUIObjectVisual* ObjResize;
  int32_t StartWidth;
  int32_t StartHeight;
};

// The new size of a dragged dimension: the size at the press plus the pointer's movement, raised
// to the larger of the handle's width and 10 when it falls below either.
int32_t TZeltaGUISplitter_DraggedSize(int32_t startSize, int32_t pointerMoved, int32_t splitterWidth);

// OnMouseMovePress of a splitter: the first drag event after the press notes the object's size,
// each later one resizes it.
void TZeltaGUISplitter_MouseMovePress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseEvent);
