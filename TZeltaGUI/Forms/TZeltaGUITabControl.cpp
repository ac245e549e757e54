// Tab control and tab pages.
#include "TZeltaGUITabControl.h"

#include "TZeltaDebug.h"

// ActiveTab starts null, so the first Redraw of a visible control with children picks the first
// page.
TZeltaGUITabControl::TZeltaGUITabControl(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObjectVisual(parent), ActiveTab(nullptr) {
  TypeClass = GTC_ZeltaGUITabControl;
  DebugMarkName = GetTypeClassText(TypeClass);
  Align = gtlClient;
}

TZeltaGUITabControl::~TZeltaGUITabControl() = default;

void TZeltaGUITabControl::Redraw() {
  ZLOG(ZLVL_TRACE_GUI, "<%s DebugMarkName=[%s] ActiveTab=[%p]>\n", __func__, DebugMarkName ? DebugMarkName : "",
       static_cast<void*>(ActiveTab));
  // Children are walked in list order on every redraw. A child that is not a page is hidden and
  // clears ActiveTab, so the first page after it is taken as active.
  if (CheckObjectIsVisible() && ListObject->Count() > 0) {
    for (uint64_t i = 0; i < ListObject->Count(); ++i) {
      TZeltaGUIObjectVisual* child = ListObject->GetVisual(i);
      if (!child) continue;
      if (child->TypeClass != GTC_ZeltaGUITabItem) {
        child->Visible = false;
        ActiveTab = nullptr;
        continue;
      }
      TZeltaGUITabItem* page = static_cast<TZeltaGUITabItem*>(child);
      // With ActiveTab null, the page reached becomes active. Each page is then shown exactly when
      // it equals ActiveTab at that point of the walk.
      if (!ActiveTab) ActiveTab = page;
      page->Visible = page == ActiveTab;
    }
  }
  TZeltaGUIObjectVisual::Redraw();
}

TZeltaGUITabItem::TZeltaGUITabItem(TZeltaGUIObjectVisual* parent) : TZeltaGUIObjectVisual(parent) {
  TypeClass = GTC_ZeltaGUITabItem;
  DebugMarkName = GetTypeClassText(TypeClass);
  Align = gtlClient;
  Fill.Kind = 0;
  Border.Kind = 1;
  Border.ColorARGB = 0xFFE0E0E0;
}

TZeltaGUITabItem::~TZeltaGUITabItem() = default;
