// Docking layout. Each child takes its rectangle from the area its parent still has free: the
// top, left, right and bottom docked children (in list order) each take a strip, then the
// client-aligned children fill what is left. Sums are taken in 64 bits and saturated to 32.
#include <cstdint>

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIObjectVisual.h"

namespace {

// Clamps a 64-bit sum to the int32 range. For example, Top 2147483000 plus Height 1000 gives
// 2147483647 instead of wrapping.
int32_t Saturate(int64_t value) { return TZeltaGUI_Saturate32(value); }

}  // namespace

// The object first places itself in its parent's free area. Then, if it has children, its own
// rectangle becomes their free area, and non-client children are laid out before client ones, so
// client children fill only what the docked ones left.
void TZeltaGUIObjectVisual::Redraw() {
  if (!CanLayoutOrPaint()) return;
  UpdateAjustAlign();
  // With no children, the Limit fields stay as UpdateAjustAlign set them.
  if (ListObject->Count() == 0) return;
  bool isForm = TypeClass == GTC_ZeltaGUIForm;
  // A form's children are placed from 0,0, not from the form's own Top and Left. For a box at Top
  // 10, Left 0, 200 wide and 100 high, the free area is 10, 0, 110, 200.
  LimitTop = isForm ? 0 : Top;
  LimitLeft = isForm ? 0 : Left;
  LimitBottom = Saturate(static_cast<int64_t>(LimitTop) + Height);
  LimitRight = Saturate(static_cast<int64_t>(LimitLeft) + Width);
  InLayout = true;
  for (uint64_t i = 0; i < ListObject->Count(); ++i) {
    TZeltaGUIObjectVisual* child = ListObject->GetVisual(i);
    // Each docked child shrinks this object's Limit fields before the next sibling copies them.
    if (child && child->Align != gtlClient) child->Redraw();
  }
  for (uint64_t i = 0; i < ListObject->Count(); ++i) {
    TZeltaGUIObjectVisual* child = ListObject->GetVisual(i);
    if (child && child->Align == gtlClient) child->Redraw();
  }
  InLayout = false;
}

// The parent's free area is copied only while the parent is laying out. A Redraw of this object
// alone reuses the copy from the last pass, so it lands where that pass put it.
void TZeltaGUIObjectVisual::UpdateAjustAlign() {
  TZeltaGUIObjectVisual* parent = Parent;
  if (!parent || TypeClass == GTC_ZeltaGUIForm || !CheckObjectIsVisible()) return;
  if (parent->InLayout) {
    ParentLimitTop = parent->LimitTop;
    ParentLimitLeft = parent->LimitLeft;
    ParentLimitBottom = parent->LimitBottom;
    ParentLimitRight = parent->LimitRight;
    ParentScroolTop = parent->ScroolTop;
    ParentScroolLeft = parent->ScroolLeft;
  }
  bool parentIsForm = parent->TypeClass == GTC_ZeltaGUIForm;
  // The parent's own origin, used only by centre and content alignment, which ignore docking.
  int64_t pt = parentIsForm ? 0 : parent->Top;
  int64_t pl = parentIsForm ? 0 : parent->Left;
  int64_t ml = MarginLeft, mr = MarginRight, mt = MarginTop, mb = MarginBottom;
  int64_t plt = ParentLimitTop, pll = ParentLimitLeft, plb = ParentLimitBottom, plr = ParentLimitRight;
  InnerLeft = 0;
  InnerTop = 0;
  bool docked = false;
  int32_t dockValue = 0;
  switch (Align) {
    // Trace: with a free area of top 10, left 0, right 200, margins 0 and Height 30, the child
    // lands at 0,10 and is 200 wide, and the parent's LimitTop becomes 40 for the next sibling.
    case gtlTop:
      Left = Saturate(ml + pll);
      Top = Saturate(mt + plt);
      Width = Saturate(plr - Left - mr);
      if (parent->InLayout) {
        parent->LimitTop = Saturate(static_cast<int64_t>(Top) + Height + mb);
        docked = true;
        dockValue = parent->LimitTop;
      }
      break;
    case gtlLeft:
      Left = Saturate(ml + pll);
      Top = Saturate(mt + plt);
      Height = Saturate(plb - Top - mb);
      if (parent->InLayout) {
        parent->LimitLeft = Saturate(static_cast<int64_t>(Left) + Width + mr);
        docked = true;
        dockValue = parent->LimitLeft;
      }
      break;
    case gtlRight:
      // Trace: with Width 50 and a free right edge of 200, Left is 150 and the parent's LimitRight
      // becomes 150 minus MarginLeft.
      Left = Saturate(plr - Width - mr);
      Top = Saturate(mt + plt);
      Height = Saturate(plb - Top - mb);
      if (parent->InLayout) {
        parent->LimitRight = Saturate(Left - ml);
        docked = true;
        dockValue = parent->LimitRight;
      }
      break;
    case gtlBottom:
      Left = Saturate(ml + pll);
      Top = Saturate(plb - Height - mb);
      Width = Saturate(plr - Left - mr);
      if (parent->InLayout) {
        parent->LimitBottom = Saturate(Top - mt);
        docked = true;
        dockValue = parent->LimitBottom;
      }
      break;
    case gtlClient:
      Left = Saturate(ml + pll);
      Top = Saturate(mt + plt);
      Width = Saturate(plr - Left - mr);
      Height = Saturate(plb - Top - mb);
      if (parent->InLayout) {
        // A client child takes the whole remaining area and zeroes every parent limit, so later
        // siblings copy an area of zero.
        parent->LimitTop = parent->LimitLeft = parent->LimitBottom = parent->LimitRight = 0;
        docked = true;
      }
      break;
    case gtlCenter:
      // Integer halves of the parent's whole rectangle. For example, a parent at Left 0, 200 wide,
      // with a child 50 wide gives Left 75.
      Left = Saturate(pl + parent->Width / 2 - Width / 2);
      Top = Saturate(pt + parent->Height / 2 - Height / 2);
      break;
    case gtlContent:
      Left = Saturate(pl + ml);
      Top = Saturate(pt + mt);
      Width = Saturate(parent->Width - ml - mr);
      Height = Saturate(parent->Height - mt - mb);
      break;
    // Corner alignments move the object and keep its own Width and Height.
    case gtlRightTop:
      Left = Saturate(plr - Width - mr);
      Top = Saturate(mt + plt);
      break;
    case gtlRightBottom:
      Left = Saturate(plr - Width - mr);
      Top = Saturate(plb - Height - mb);
      break;
    case gtlLeftBottom:
      Left = Saturate(ml + pll);
      Top = Saturate(plb - Height - mb);
      break;
    case gtlLeftTop:
      Left = Saturate(ml + pll);
      Top = Saturate(mt + plt);
      break;
    default:
      // Unaligned objects keep Top and Left; the offsets go to InnerLeft and InnerTop, which only
      // shift the free area given to their children.
      InnerLeft = Saturate(ml + pll);
      InnerTop = Saturate(plb - Height - mb);
      break;
  }
  if (ScroolMove) {
    // The object moves against its parent's scroll offset copied above. For example, Top 100 with
    // ParentScroolTop 20 becomes 80.
    if (ScroolVertical) Top = Saturate(static_cast<int64_t>(Top) - ParentScroolTop);
    if (ScroolHorizontal) Left = Saturate(static_cast<int64_t>(Left) - ParentScroolLeft);
  }
  // The free area handed to this object's own children; InnerTop and InnerLeft are 0 except for
  // unaligned objects.
  LimitTop = Saturate(static_cast<int64_t>(Top) + InnerTop);
  LimitLeft = Saturate(static_cast<int64_t>(Left) + InnerLeft);
  LimitBottom = Saturate(static_cast<int64_t>(Top) + Height);
  LimitRight = Saturate(static_cast<int64_t>(Left) + Width);
  if (DefaultZeltaGUI && DefaultZeltaGUI->DebugVisual) LogLayoutStep(docked, dockValue);
}

// Called only when the GUI's DebugVisual is set. dockValue is meaningful only for the four edge
// docks.
void TZeltaGUIObjectVisual::LogLayoutStep(bool docked, int32_t dockValue) {
  ZLOG(ZLVL_INFO_GUI, "-> #################\n");
  if (docked) {
    if (Align == gtlClient)
      ZLOG(ZLVL_INFO_GUI, "Setou limites zerados no ParentVisual\n");
    else if (Align == gtlTop)
      ZLOG(ZLVL_INFO_GUI, "Setou ParentVisual->LimitTop=[%d]\n", dockValue);
    else if (Align == gtlLeft)
      ZLOG(ZLVL_INFO_GUI, "Setou ParentVisual->LimitLeft=[%d]\n", dockValue);
    else if (Align == gtlRight)
      ZLOG(ZLVL_INFO_GUI, "Setou ParentVisual->LimitRight=[%d]\n", dockValue);
    else
      ZLOG(ZLVL_INFO_GUI, "Setou ParentVisual->LimitBottom=[%d]\n", dockValue);
  }
  ZLOG(ZLVL_INFO_GUI, "THIS=[%s] PARENT=[%s]\n", DebugMarkName ? DebugMarkName : "",
       Parent && Parent->DebugMarkName ? Parent->DebugMarkName : "");
  ZLOG(ZLVL_INFO_GUI, "TypeClass=[%s] Align=[%d][%s]\n", GetTypeClassText(TypeClass), static_cast<int>(Align),
       GetAlignLayoutText(Align));
  ZLOG(ZLVL_INFO_GUI,
       "Top...................:[%04d] Left...................:[%04d] Width...................:[%04d] "
       "Height...................:[%04d]\n",
       Top, Left, Width, Height);
  ZLOG(ZLVL_INFO_GUI,
       "MarginTop.............:[%04d] MarginLeft.............:[%04d] MarginRight.............:[%04d] "
       "MarginBottom.............:[%04d]\n",
       MarginTop, MarginLeft, MarginRight, MarginBottom);
  ZLOG(ZLVL_INFO_GUI,
       "LimitTop..............:[%04d] LimitLeft..............:[%04d] LimitRight..............:[%04d] "
       "LimitBottom..............:[%04d]\n",
       LimitTop, LimitLeft, LimitRight, LimitBottom);
  ZLOG(ZLVL_INFO_GUI,
       "ParentLimitTop........:[%04d] ParentLimitLeft........:[%04d] ParentLimitRight........:[%04d] "
       "ParentLimitBottom........:[%04d]\n",
       ParentLimitTop, ParentLimitLeft, ParentLimitRight, ParentLimitBottom);
  if (Parent)
    ZLOG(ZLVL_INFO_GUI,
         "Parent->LimitTop......:[%04d] Parent->LimitLeft......:[%04d] Parent->LimitRight......:[%04d] "
         "Parent->LimitBottom......:[%04d]\n",
         Parent->LimitTop, Parent->LimitLeft, Parent->LimitRight, Parent->LimitBottom);
  ZLOG(ZLVL_INFO_GUI, "<- #################\n");
}
