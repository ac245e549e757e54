// Scroll bars: arrangement, the thumb's place, and the handlers of the buttons and the thumb.
#include "TZeltaGUIScroolBar.h"

#include "TZeltaDebug.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUIScrool.h"
#include "TZeltaGUIScroolRange.h"

namespace {

// Fill colours in ARGB, all with alpha 0xFF.
const uint32_t kBarFill = 0xFFF0F0F0;
const uint32_t kBarBorder = 0xFFFFFFFF;
const uint32_t kThumbFill = 0xFFCDCDCD;
// The thumb's length before the first Config sets it.
const int32_t kThumbLength = 30;
// The gap kept around an end button's picture on each side.
const int32_t kPictureMargin = 4;
// Matches neither gsbHorizontal nor gsbVertical. As a result, the first vertical or horizontal
// Arrange always runs the full child arrangement.
const TZeltaGUIScroolBarType kBarTypeUnset = static_cast<TZeltaGUIScroolBarType>(-1);

// Both end buttons share one press handler. That handler picks the step direction from the
// button's Align, which Arrange sets. The buttons copy the bar's fill and border when they are
// created.
TZeltaGUIButton* NewEndButton(TZeltaGUIScroolBar* bar, const char* name) {
  TZeltaGUIButton* button = new TZeltaGUIButton(bar);
  button->DebugMarkName = name;
  button->ScroolLimitFixed = true;
  button->OnMousePress = TZeltaGUIScroolBar_ButtonPress;
  button->ParentColor = true;
  button->Fill = bar->Fill;
  button->Border = bar->Border;
  // The picture margins are set only when the button has a picture.
  if (button->btnImg) {
    button->btnImg->MarginLeft = kPictureMargin;
    button->btnImg->MarginRight = kPictureMargin;
    button->btnImg->MarginTop = kPictureMargin;
    button->btnImg->MarginBottom = kPictureMargin;
  }
  return button;
}

// The scroll bar an object belongs to and the container of that bar, with the checks and log
// lines of the bar handlers; false when either is missing.
bool BarAndContainer(TZeltaGUIObject* object, TZeltaGUIScroolBar** bar, TZeltaGUIScrool** scrool) {
  // Checks two links: the object's parent must be a scroll bar, and that bar's parent must be a
  // scroll container. Each broken link logs an error and returns false, leaving *bar and *scrool
  // untouched.
  if (!object) {
    ZLOG(ZLVL_ERROR, "ZeltaGUIObject nao foi definida\n");
    return false;
  }
  TZeltaGUIObjectVisual* parent = object->Parent;
  if (!parent) {
    ZLOG(ZLVL_ERROR, "GUIScroolBar nao foi definida\n");
    return false;
  }
  if (parent->TypeClass != GTC_ZeltaGUIScroolBar) {
    ZLOG(ZLVL_ERROR, "GUIScroolBar->TypeClass=[%d] não é GTC_ZeltaGUIScroolBar\n", static_cast<int>(parent->TypeClass));
    return false;
  }
  TZeltaGUIObjectVisual* container = parent->Parent;
  if (!container) {
    ZLOG(ZLVL_ERROR, "ScroolBar nao foi definida\n");
    return false;
  }
  if (!container->IsObjectScrool) {
    ZLOG(ZLVL_ERROR, "GUIScrool->IsObjectScrool=[%d] não é TZeltaGUIScrool\n", container->IsObjectScrool ? 1 : 0);
    return false;
  }
  *bar = static_cast<TZeltaGUIScroolBar*>(parent);
  *scrool = static_cast<TZeltaGUIScrool*>(container);
  return true;
}

}  // namespace

// Children are created in this order: the start button, the thumb, then the end button.
TZeltaGUIScroolBar::TZeltaGUIScroolBar(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIBox(parent),
      BarType(kBarTypeUnset),
      ScroolSize(0),
      ScroolPosition(0),
      ScroolSizeRoute(0),
      ScroolSizeBar(0),
      DragLeft(0),
      DragTop(0),
      bLeftTop(nullptr),
      bRightBottom(nullptr),
      bBar(nullptr) {
  // BarAndContainer checks this TypeClass to recognise the bar from one of its children.
  TypeClass = GTC_ZeltaGUIScroolBar;
  DebugMarkName = GetTypeClassText(TypeClass);
  MouseEnabled = true;
  ScroolLimitFixed = true;
  ParentColor = false;
  Fill.Kind = 1;
  Fill.ColorARGB = kBarFill;
  Border.Kind = 1;
  Border.ColorARGB = kBarBorder;
  bLeftTop = NewEndButton(this, "ScroolBar.bLeftTop");
  bBar = new TZeltaGUIBox(this);
  bBar->DebugMarkName = "ScroolBar.bBar";
  bBar->ScroolLimitFixed = true;
  bBar->Fill.Kind = 1;
  bBar->Fill.ColorARGB = kThumbFill;
  bBar->OnMouseMovePress = TZeltaGUIScroolBar_BarMovePress;
  bRightBottom = NewEndButton(this, "ScroolBar.bRightBottom");
}

TZeltaGUIScroolBar::~TZeltaGUIScroolBar() = default;

// Size and margin are updated on every call. The children are rearranged only when the bar type
// changes. A type other than vertical or horizontal just records the type and copies the button
// size.
void TZeltaGUIScroolBar::Arrange(TZeltaGUIScroolBarType SetBarType, bool NeedMargin) {
  if (SetBarType == gsbVertical) {
    Align = gtlRight;
    Width = kZeltaGUIScroolBarSize;
    // When both bars are shown, the vertical bar stops short of the horizontal bar's corner.
    MarginBottom = NeedMargin ? kZeltaGUIScroolBarSize : 0;
    if (BarType == SetBarType) return;
    bLeftTop->Align = gtlTop;
    bLeftTop->Width = bLeftTop->Height = kZeltaGUIScroolBarSize;
    bBar->Align = gtlTop;
    bBar->Height = kThumbLength;
    bBar->MarginLeft = bBar->MarginRight = 1;
    bBar->MarginTop = bBar->MarginBottom = 0;
    bRightBottom->Align = gtlBottom;
    bRightBottom->Height = kZeltaGUIScroolBarSize;
    bLeftTop->SetGroup("ButtonScrool_Bottom");
    bRightBottom->SetGroup("ButtonScrool_Top");
  } else if (SetBarType == gsbHorizontal) {
    Align = gtlBottom;
    Height = kZeltaGUIScroolBarSize;
    MarginRight = NeedMargin ? kZeltaGUIScroolBarSize : 0;
    if (BarType == SetBarType) return;
    bLeftTop->Align = gtlLeft;
    bLeftTop->Width = bLeftTop->Height = kZeltaGUIScroolBarSize;
    bBar->Align = gtlLeft;
    bBar->Width = kThumbLength;
    bBar->MarginLeft = bBar->MarginRight = 0;
    bBar->MarginTop = bBar->MarginBottom = 1;
    bRightBottom->Align = gtlRight;
    bRightBottom->Width = kZeltaGUIScroolBarSize;
    bLeftTop->SetGroup("ButtonScrool_Right");
    bRightBottom->SetGroup("ButtonScrool_Left");
  } else if (BarType == SetBarType) {
    return;
  }
  BarType = SetBarType;
  // Makes the end button the same square size as the start button.
  bRightBottom->Width = bLeftTop->Width;
  bRightBottom->Height = bLeftTop->Height;
}

void TZeltaGUIScroolBar::Config(TZeltaGUIScroolBarType SetBarType, int SetScroolSize, bool NeedMargin) {
  ZLOG(ZLVL_TRACE_GUI, "<%s SetBarType=[%d] SetScroolSize=[%d] NeedMargin=[%d]>\n", __func__,
       static_cast<int>(SetBarType), SetScroolSize, NeedMargin ? 1 : 0);
  // The margin that keeps a horizontal bar out of the corner follows the vertical bar every time.
  Arrange(SetBarType, NeedMargin);
  // A hidden bar keeps its previous range and thumb size.
  if (Visible) {
    ScroolSize = SetScroolSize;
    // The route is the bar length minus both buttons and 2 pixels. A bar shorter than that gets a
    // route of 1.
    ScroolSizeRoute = TZeltaGUIScroolBar_Route(BarType == gsbVertical ? Height : Width);
    // The thumb is shown only when there is something to scroll.
    bBar->Visible = ScroolSize > 0;
    ZLOG(ZLVL_TRACE_GUI,
         "# TZeltaGUIScroolBar::Config: BarType=[%d] Width=[%d] Height=[%d] ScroolSizeRoute=[%d] ScroolSize=[%d] "
         "bBar->Visible=[%d]\n",
         static_cast<int>(BarType), Width, Height, ScroolSizeRoute, ScroolSize, bBar->Visible ? 1 : 0);
    if (bBar->Visible) {
      // The thumb shrinks one pixel per pixel of range, but never below kZeltaGUIScroolThumbMin.
      // For example, route 150 and ScroolSize 100 give 50.
      ScroolSizeBar = TZeltaGUIScroolBar_ThumbSize(ScroolSizeRoute, ScroolSize);
      if (BarType == gsbVertical)
        bBar->Height = ScroolSizeBar;
      else
        bBar->Width = ScroolSizeBar;
    }
  }
  // Runs even when the bar is hidden.
  Redraw();
}

void TZeltaGUIScroolBar::Redraw() {
  if (CheckObjectIsVisible() && bBar->Visible) {
    // PlaceThumb clamps the position into [0, ScroolSize] and scales it onto the travel (route
    // minus thumb). For example, route 150, thumb 50, size 100 and position 50 give offset 50. A
    // non-zero position whose offset rounds to 0 gets offset 1.
    TZeltaGUIScroolThumb thumb =
        TZeltaGUIScroolBar_PlaceThumb(ScroolSizeRoute, ScroolSizeBar, ScroolSize, ScroolPosition);
    ScroolPosition = thumb.Position;
    if (BarType == gsbVertical)
      bBar->MarginTop = thumb.Offset;
    else
      bBar->MarginLeft = thumb.Offset;
    ZLOG(ZLVL_TRACE_GUI,
         "# TZeltaGUIScroolBar::Paint.: BarType=[%d] ScroolPosition=[%d] ScroolSize=[%d] BarPosition=[%d] "
         "ScroolSizeRoute=[%d] ScroolSizeBar=[%d] ScroolPercent=[%f]\n",
         static_cast<int>(BarType), ScroolPosition, ScroolSize, thumb.Offset, ScroolSizeRoute, ScroolSizeBar,
         static_cast<double>(thumb.Percent));
  }
  // The base class lays the bar out with the thumb's new margin.
  TZeltaGUIBox::Redraw();
}

void TZeltaGUIScroolBar_ButtonPress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* /*MouseEvent*/) {
  ZLOG(ZLVL_TRACE_GUI, "<%s ZeltaGUIObject=[%p]>\n", __func__, static_cast<void*>(ZeltaGUIObject));
  TZeltaGUIScroolBar* bar = nullptr;
  TZeltaGUIScrool* scrool = nullptr;
  if (!BarAndContainer(ZeltaGUIObject, &bar, &scrool)) return;
  // Any Align other than the four sides leaves the step at 0.
  int32_t step = 0;
  TZeltaGUIAlignLayout align = ZeltaGUIObject->Align;
  if (align == gtlRight || align == gtlBottom) step = scrool->ScroolStep;
  if (align == gtlTop || align == gtlLeft) step = -scrool->ScroolStep;
  if (bar->BarType == gsbVertical) {
    // The sum is taken in 64 bits. It is capped at ScroolHeight here, and Scrool also keeps it at
    // 0 or above.
    int64_t top = static_cast<int64_t>(scrool->ScroolTop) + step;
    scrool->Scrool(scrool->ScroolLeft, TZeltaGUI_Saturate32(top < scrool->ScroolHeight ? top : scrool->ScroolHeight));
  } else if (bar->BarType == gsbHorizontal) {
    int64_t left = static_cast<int64_t>(scrool->ScroolLeft) + step;
    scrool->Scrool(TZeltaGUI_Saturate32(left < scrool->ScroolWidth ? left : scrool->ScroolWidth), scrool->ScroolTop);
  }
}

// The content moves one pixel per pixel of pointer movement, not scaled by the thumb's travel.
// Scrool keeps the result within range.
void TZeltaGUIScroolBar_BarMovePress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseEvent) {
  ZLOG(ZLVL_TRACE_GUI, "<%s ZeltaGUIObject=[%p] MouseEvent=[%p]>\n", __func__, static_cast<void*>(ZeltaGUIObject),
       static_cast<void*>(MouseEvent));
  TZeltaGUIScroolBar* bar = nullptr;
  TZeltaGUIScrool* scrool = nullptr;
  if (!MouseEvent || !BarAndContainer(ZeltaGUIObject, &bar, &scrool)) return;
  // The press records the offsets at its start. Each later move is measured from this start, so
  // errors do not accumulate.
  if (MouseEvent->LastEvent == gmePress) {
    bar->DragTop = scrool->ScroolTop;
    bar->DragLeft = scrool->ScroolLeft;
    return;
  }
  if (bar->BarType == gsbVertical) {
    int64_t top = static_cast<int64_t>(MouseEvent->ScreenY) + bar->DragTop - MouseEvent->PressScreenY;
    scrool->Scrool(bar->DragLeft, TZeltaGUI_Saturate32(top));
  } else if (bar->BarType == gsbHorizontal) {
    int64_t left = static_cast<int64_t>(bar->DragLeft) + MouseEvent->ScreenX - MouseEvent->PressScreenX;
    scrool->Scrool(TZeltaGUI_Saturate32(left), bar->DragTop);
  }
}
