// The associated devices: heading, explanation, the list of devices (or the busy indicator while
// it is fetched), "VOLTAR" and "ADICIONAR NOVOS DISPOSITIVOS".
#pragma once

#include "TZeltaGUITabControl.h"

class TZeltaGUIButton;
class TZeltaGUIGrid;
class TZeltaGUILabel;
class TZeltaGUIObjectLayout;
class TZeltaGUIWaitAnimation;

class TTabDispositivos : public TZeltaGUITabItem {
 public:
  explicit TTabDispositivos(TZeltaGUIObjectVisual* parent);
  ~TTabDispositivos() override;

  TZeltaGUILabel* lTitulo;
  TZeltaGUILabel* lInfo;
  TZeltaGUIObjectLayout* layButton;
  TZeltaGUIButton* bVoltar;
  TZeltaGUIButton* bAvancar;
  TZeltaGUIObjectLayout* layCenter;
  TZeltaGUILabel* aWaitInfo;
  TZeltaGUIWaitAnimation* aWait;
  TZeltaGUIGrid* grdList;
};
