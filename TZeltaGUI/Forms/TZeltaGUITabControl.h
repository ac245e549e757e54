// Tabbed pages: a tab control shows one of its pages (TZeltaGUITabItem children), its ActiveTab,
// and hides the others; with no ActiveTab the first page shows. The application switches pages
// by setting ActiveTab inside the form's update bracket. Application pages derive from
// TZeltaGUITabItem.
#pragma once

#include "TZeltaGUIObjectVisual.h"

class TZeltaGUITabItem;

class TZeltaGUITabControl : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUITabControl(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUITabControl() override;

  void Redraw() override;

  TZeltaGUITabItem* ActiveTab;
};

class TZeltaGUITabItem : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUITabItem(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUITabItem() override;
};
