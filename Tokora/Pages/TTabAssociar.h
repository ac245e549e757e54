// The association wizard: a menu of four steps at the left (welcome, associate, certificates,
// done) and the step's content: heading, explanation, the computer's QR code or another picture,
// the busy indicator with its progress text, the list of installed certificates, and the buttons
// back, forward and finish. The window decides which of them a step shows.
#pragma once

#include "TZeltaGUITabControl.h"

class TButtonTabAssociar;
class TZeltaGUIBox;
class TZeltaGUIButton;
class TZeltaGUIGrid;
class TZeltaGUIImage;
class TZeltaGUILabel;
class TZeltaGUIObjectLayout;
class TZeltaGUIWaitAnimation;

class TTabAssociar : public TZeltaGUITabItem {
 public:
  static const int kStepCount = 4;

  explicit TTabAssociar(TZeltaGUIObjectVisual* parent);
  ~TTabAssociar() override;

  TZeltaGUIBox* layMenu;
  TButtonTabAssociar* bMenu[kStepCount];  // the steps in the menu, top to bottom
  TZeltaGUIObjectLayout* layAssociar;
  TZeltaGUIImage* imgIconeDone;
  TZeltaGUILabel* lTitulo;
  TZeltaGUILabel* lInfo;
  TZeltaGUIObjectLayout* layButton;
  TZeltaGUIButton* bVoltar;
  TZeltaGUIButton* bAvancar;
  TZeltaGUIObjectLayout* layButtonConcluido;
  TZeltaGUIButton* bConcluir;
  TZeltaGUIObjectLayout* layAssociarCenter;
  TZeltaGUIImage* imgIcone;
  TZeltaGUILabel* aWaitInfo;
  TZeltaGUIWaitAnimation* aWait;
  TZeltaGUIGrid* grdList;
};
