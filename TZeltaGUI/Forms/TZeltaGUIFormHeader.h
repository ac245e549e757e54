// The title bar every standard window carries: a background picture that drags the window, the
// logo, the version text and the close button (which closes the form with 19).
#pragma once

#include <cstdint>

#include "TZeltaGUIButton.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectVisual.h"

class TZeltaGUIFormHeader : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUIFormHeader(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIFormHeader() override;

  TZeltaGUIImage* imgBackGround;
  TZeltaGUIImage* imgLogo;
  TZeltaGUILabel* lVersion;
  TZeltaGUIButton* bClose;
  int32_t DragTop;   // the window's position when a drag started
  int32_t DragLeft;
};

// OnMouseMovePress of the background: moves the window with the pointer.
void TZeltaGUIFormHeader_MovePress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseParam);
// OnMousePress of the close button: closes the form with 19.
void TZeltaGUIFormHeader_ClosePress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseParam);
