// The plain container: a box draws its border and fill under its children. TZeltaGUIBoxBase is
// its platform base (class code 51, which also makes it a group box, see BeginGroup).
#pragma once

#include "TZeltaGUIObjectVisual.h"

class TZeltaGUIBoxBase : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUIBoxBase(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIBoxBase() override;
};

class TZeltaGUIBox : public TZeltaGUIBoxBase {
 public:
  explicit TZeltaGUIBox(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIBox() override;

  void Redraw() override;
  void Paint() override;
};
