// A step of the association wizard in the menu at the left of its page: a picture over the step's
// name. The step being shown is focused: a light blue background with a blue line on its right
// edge, the picture's lit variant and a blue name.
#pragma once

#include <cstdint>

#include "TZeltaGUIBox.h"

class TZeltaGUIImage;
class TZeltaGUILabel;

class TButtonTabAssociar : public TZeltaGUIBox {
 public:
  // position 0 to 3: which of the "imgButtonTabAssociar" pictures the step shows.
  TButtonTabAssociar(TZeltaGUIObjectVisual* parent, uint8_t position);
  ~TButtonTabAssociar() override;

  // Focused (true) or normal look, inside the caller's update bracket; the result of the
  // picture's load.
  bool Focus(bool SetFocus);

  TZeltaGUIBox* bLine;
  TZeltaGUIImage* imgIcone;
  TZeltaGUILabel* lTitulo;
  uint8_t IconIndex;  // the normal picture's index; the focused one is the next
};
