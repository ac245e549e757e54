// A label whose text never paints outside its own rectangle: for texts that come from outside and
// may be longer than the space the window gives them.
#pragma once

#include "TZeltaGUILabel.h"

class TAuxClippedLabel : public TZeltaGUILabel {
 public:
  explicit TAuxClippedLabel(TZeltaGUIObjectVisual* parent);
  ~TAuxClippedLabel() override;

  void Paint() override;
};
