// The three large buttons of the home page (association, certificates, devices): a bordered box
// with a picture, a title and two lines of explanation. The pointer over a button highlights it:
// the picture's lit variant, a little larger, and a blue title.
#pragma once

#include <cstdint>

#include "TZeltaGUIBox.h"
#include "TZeltaGUITypes.h"

class TZeltaGUIImage;
class TZeltaGUILabel;

class TButtonTabHome : public TZeltaGUIBox {
 public:
  // position 0 to 2: which of the "imgTabHomeIcones" pictures the button shows.
  TButtonTabHome(TZeltaGUIObjectVisual* parent, uint8_t position);
  ~TButtonTabHome() override;

  // Highlighted (true) or normal look, changed only when it differs from the current one. The
  // result of the picture's load when the look changed; true when it already was the one asked.
  bool Focus(bool SetFocus);

  TZeltaGUIImage* imgIcone;
  TZeltaGUILabel* lInfo;
  TZeltaGUILabel* lTitulo;
  uint8_t IconIndex;  // the normal picture's index; the highlighted one is the next
  bool IsFocused;
};

// OnMouseMoveEntry and OnMouseMoveLeave of a home button: highlighted exactly while the pointer
// is over it, switched inside the form's update bracket. Objects that are not home buttons or
// that have no form are ignored.
void TButtonTabHome_OnMouseEntryLeave(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseParam);
