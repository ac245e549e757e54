// A scroll bar of a scroll container: two end buttons that step the content by the container's
// ScroolStep and a thumb between them whose drag moves the content pixel for pixel. Config
// arranges it as a vertical or a horizontal bar and sets the range it represents; the container
// sets ScroolPosition before each configuration.
#pragma once

#include <cstdint>

#include "TZeltaGUIBox.h"

class TZeltaGUIButton;

typedef uint32_t TZeltaGUIScroolBarType;
enum : TZeltaGUIScroolBarType { gsbHorizontal = 0, gsbVertical = 1 };

class TZeltaGUIScroolBar : public TZeltaGUIBox {
 public:
  explicit TZeltaGUIScroolBar(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIScroolBar() override;

  void Config(TZeltaGUIScroolBarType SetBarType, int SetScroolSize, bool NeedMargin);
  // Places the thumb for ScroolPosition, then lays the bar out.
  void Redraw() override;

  TZeltaGUIScroolBarType BarType;
  int32_t ScroolSize;
  int32_t ScroolPosition;
  int32_t ScroolSizeRoute;
  int32_t ScroolSizeBar;
  int32_t DragLeft;
  int32_t DragTop;
  TZeltaGUIButton* bLeftTop;
  TZeltaGUIButton* bRightBottom;
  TZeltaGUIBox* bBar;

 private:
  void Arrange(TZeltaGUIScroolBarType SetBarType, bool NeedMargin);
};

// OnMousePress of the end buttons: one step back (top, left) or forward (bottom, right).
void TZeltaGUIScroolBar_ButtonPress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseEvent);
// OnMouseMovePress of the thumb: the content follows the pointer's movement since the press.
void TZeltaGUIScroolBar_BarMovePress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseEvent);
