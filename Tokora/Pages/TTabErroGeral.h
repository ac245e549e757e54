// The general error page: the failed operation as heading, a warning picture, the provider's
// message and a centred "VOLTAR" (hidden when there is no way back, as for a required update).
#pragma once

#include "TZeltaGUITabControl.h"

class TZeltaGUIButton;
class TZeltaGUIImage;
class TZeltaGUILabel;
class TZeltaGUIObjectLayout;

class TTabErroGeral : public TZeltaGUITabItem {
 public:
  explicit TTabErroGeral(TZeltaGUIObjectVisual* parent);
  ~TTabErroGeral() override;

  TZeltaGUILabel* lTitulo;
  TZeltaGUIImage* imgIcone;
  TZeltaGUILabel* lInfo;
  TZeltaGUIObjectLayout* layButton;
  TZeltaGUIButton* bVoltar;
};
