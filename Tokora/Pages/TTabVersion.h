// The version-check page shown while the check runs: heading, explanation and busy indicator.
#pragma once

#include "TZeltaGUITabControl.h"

class TZeltaGUILabel;
class TZeltaGUIWaitAnimation;

class TTabVersion : public TZeltaGUITabItem {
 public:
  explicit TTabVersion(TZeltaGUIObjectVisual* parent);
  ~TTabVersion() override;

  TZeltaGUILabel* lTitulo;
  TZeltaGUILabel* lInfo;
  TZeltaGUIWaitAnimation* aWait;
};
