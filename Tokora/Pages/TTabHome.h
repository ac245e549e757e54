// The home page: a welcome heading, a line of explanation and the three large buttons leading to
// the association, the installed certificates and the associated devices.
#pragma once

#include "TZeltaGUITabControl.h"

class TButtonTabHome;
class TZeltaGUILabel;
class TZeltaGUIObjectLayout;

class TTabHome : public TZeltaGUITabItem {
 public:
  explicit TTabHome(TZeltaGUIObjectVisual* parent);
  ~TTabHome() override;

  TZeltaGUILabel* lTitulo;
  TZeltaGUILabel* lInfo;
  TZeltaGUIObjectLayout* layButton;
  TButtonTabHome* bAssociar;
  TButtonTabHome* bCertificados;
  TButtonTabHome* bDispositivos;
};
