// A container docked at the top (40 pixels high by default) that can clip its children to a
// rectangle: its own (CutAutoSize) or the stored cut rectangle.
#pragma once

#include "TZeltaGUIObjectVisual.h"

class TZeltaGUIObjectLayout : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUIObjectLayout(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIObjectLayout() override;

  void Paint() override;

  bool CutEnabled;
  bool CutAutoSize;
  int32_t CutLeft;
  int32_t CutTop;
  int32_t CutWidth;
  int32_t CutHeight;
};
