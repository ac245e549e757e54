// TZeltaGUIProgressBar: a horizontal bar that fills from the left in proportion to a value
// between two bounds, with the percentage written over it (the update window shows downloads
// with it). Children, painted in this order: the background, the filled part, the text.
#pragma once

#include <cstdint>

#include "TZeltaGUIObjectVisual.h"
#include "TZeltaGUIProgressValue.h"

class TZeltaGUIBox;
class TZeltaGUILabel;

class TZeltaGUIProgressBar : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUIProgressBar(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIProgressBar() override;

  // Bounds (0xFFFFFFFF keeps one) and value; updates the filled width from the background's last
  // laid-out width and the text. Callers bracket it with BeginUpdate/EndUpdate.
  void SetValue(uint32_t value, uint32_t min, uint32_t max);

  TZeltaGUILabel* lProgress;
  TZeltaGUIBox* boxBack;
  TZeltaGUIBox* boxBar;
  uint32_t MinValue;
  uint32_t MaxValue;
  uint32_t Value;
  float Percent;
};
