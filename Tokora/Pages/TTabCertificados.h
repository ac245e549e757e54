// The installed certificates: heading, explanation, the list of certificates (or the busy
// indicator while new ones are installed, or the done picture), "VOLTAR" and
// "INSTALAR NOVOS CERTIFICADOS".
#pragma once

#include "TZeltaGUITabControl.h"

class TZeltaGUIButton;
class TZeltaGUIGrid;
class TZeltaGUIImage;
class TZeltaGUILabel;
class TZeltaGUIObjectLayout;
class TZeltaGUIWaitAnimation;

class TTabCertificados : public TZeltaGUITabItem {
 public:
  explicit TTabCertificados(TZeltaGUIObjectVisual* parent);
  ~TTabCertificados() override;

  TZeltaGUIImage* imgIconeDone;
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
