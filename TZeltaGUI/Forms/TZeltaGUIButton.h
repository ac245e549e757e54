// The push button: a picture and a text inside a clickable area. Its picture child draws the
// button's fill and border (ParentColor) and shows the group's "Normal" picture, or its "Over"
// picture while the pointer is over the button; its label child uses the button's text style.
#pragma once

#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectVisual.h"

struct TZeltaResourceFile;

class TZeltaGUIButton : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUIButton(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIButton() override;

  // The label's text; false when the button has no label.
  bool SetText(const char* NewText);
  // The pictures (GroupName, "Normal") and (GroupName, "Over") of the embedded resources; the
  // hover pictures are switched only when both exist. True when a name was given.
  bool SetGroup(const char* GroupName);

  // Loads the picture to show when it changed, then lays out the children.
  void Redraw() override;

  const TZeltaResourceFile* imgToPaintLast;
  const TZeltaResourceFile* imgToPaint;
  const TZeltaResourceFile* imgNormal;
  const TZeltaResourceFile* imgOver;
  TZeltaGUIImage* btnImg;
  TZeltaGUILabel* lInfoButton;
};

// The hover handler (OnMouseMoveEntry and OnMouseMoveLeave of a button with both pictures).
void TZeltaGUIButton_OnMouseMoveHover(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseParam);
