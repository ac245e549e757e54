// The scroll container: measuring the content, the bars, the offsets and the wheel.
#include "TZeltaGUIScrool.h"

#include <cmath>

#include "TZeltaDebug.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIScroolBar.h"
#include "TZeltaGUIScroolRange.h"

namespace {

// The bar is created as a child of the scroll box itself.
TZeltaGUIScroolBar* NewBar(TZeltaGUIScrool* owner, const char* name) {
  TZeltaGUIScroolBar* bar = new TZeltaGUIScroolBar(owner);
  bar->DebugMarkName = name;
  // Nothing to scroll until the content has been measured.
  bar->Visible = false;
  return bar;
}

// A wheel movement in pixels, truncated towards zero; huge values saturate.
int64_t WheelPixels(float delta, int8_t step) {
  // Done in double so the product cannot overflow; 0.35 times 10 gives 3, -1.5 times 10 gives -15,
  // and NaN or infinity moves nothing.
  double pixels = static_cast<double>(delta) * step;
  if (!std::isfinite(pixels)) return 0;
  if (pixels > INT32_MAX) return INT32_MAX;
  if (pixels < INT32_MIN) return INT32_MIN;
  return static_cast<int64_t>(pixels);
}

}  // namespace

TZeltaGUIScrool::TZeltaGUIScrool(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIBox(parent), BarHor(nullptr), BarVer(nullptr), ParentScrool(nullptr), ScroolStep(10), ScroolHeight(0),
      ScroolWidth(0) {
  TypeClass = GTC_ZeltaGUIScrool;
  DebugMarkName = GetTypeClassText(TypeClass);
  // IsObjectScrool is what TZeltaGUIScrool_MouseOnScroll checks before treating an object as a
  // scroll box.
  IsObjectScrool = true;
  InScrool = true;
  OnMouseOnScroll = TZeltaGUIScrool_MouseOnScroll;
  BarHor = NewBar(this, "BarHor");
  BarVer = NewBar(this, "BarVer");
  // The thickness across each bar is known before its first configuration: the ranges count it.
  BarHor->Height = kZeltaGUIScroolBarSize;
  BarVer->Width = kZeltaGUIScroolBarSize;
}

TZeltaGUIScrool::~TZeltaGUIScrool() = default;

void TZeltaGUIScrool::MeasureScroolLimits() {
  // The inner layout is created once, on the first measure; later calls reuse it and only its clip
  // changes.
  if (!ParentScrool) {
    ParentScrool = new TZeltaGUIObjectLayout(this);
    ParentScrool->DebugMarkName = "TZeltaGUIScrool.ParentScrool";
    ParentScrool->Align = gtlClient;
    ParentScrool->ScroolMove = true;
    ParentScrool->ScroolLimitFixed = true;
    ParentScrool->CutEnabled = true;
    // The layout moves with the offsets while its clip stays where the box is: the clip is the
    // rectangle measured below, not the layout's own.
    ParentScrool->CutAutoSize = false;
  }
  // The base layout is used, not this class's Redraw, so the bars are not configured before the
  // new ranges exist.
  TZeltaGUIBox::Redraw();
  ApplyRanges(MeasureRanges());
}

TZeltaGUIScroolRanges TZeltaGUIScrool::MeasureRanges() {
  int32_t contentBottom = 0;
  int32_t contentRight = 0;
  // With false, GetScroolLimit reports how far the content reaches down and right; the range
  // arithmetic itself is left to TZeltaGUIScrool_ComputeRanges.
  GetScroolLimit(&contentBottom, &contentRight, false);
  TZeltaGUIScroolMeasure measure{};
  measure.Top = Top;
  measure.Left = Left;
  measure.Width = Width;
  measure.Height = Height;
  measure.ContentBottom = contentBottom;
  measure.ContentRight = contentRight;
  measure.ScroolTop = ScroolTop;
  measure.ScroolLeft = ScroolLeft;
  measure.BarHorHeight = BarHor->Height;
  measure.BarVerWidth = BarVer->Width;
  return TZeltaGUIScrool_ComputeRanges(measure);
}

bool TZeltaGUIScrool::ApplyRanges(const TZeltaGUIScroolRanges& ranges) {
  // Compared before anything is assigned, so the result is true when a bar shows or hides, a range
  // changes, or an offset has to be clamped.
  bool changed = BarVer->Visible != ranges.BarVerVisible || BarHor->Visible != ranges.BarHorVisible ||
                 ScroolHeight != ranges.ScroolHeight || ScroolWidth != ranges.ScroolWidth;
  BarVer->Visible = ranges.BarVerVisible;
  BarHor->Visible = ranges.BarHorVisible;
  if (ParentScrool) {
    ParentScrool->CutLeft = ranges.ClipLeft;
    ParentScrool->CutTop = ranges.ClipTop;
    ParentScrool->CutWidth = ranges.ClipWidth;
    ParentScrool->CutHeight = ranges.ClipHeight;
  }
  ScroolHeight = ranges.ScroolHeight;
  ScroolWidth = ranges.ScroolWidth;
  // Offsets past the new ranges would show nothing.
  int32_t top = TZeltaGUIScrool_ClampOffset(ScroolTop, ScroolHeight, BarVer->Visible);
  int32_t left = TZeltaGUIScrool_ClampOffset(ScroolLeft, ScroolWidth, BarHor->Visible);
  changed = changed || top != ScroolTop || left != ScroolLeft;
  ScroolTop = top;
  ScroolLeft = left;
  return changed;
}

void TZeltaGUIScrool::UpdateScroolLimits(bool CanPaint) {
  ZLOG(ZLVL_TRACE_GUI, "<%s CanPaint=[%d] ParentScrool=[%p]>\n", __func__, CanPaint ? 1 : 0,
       static_cast<void*>(ParentScrool));
  // Measuring comes first so that Redraw configures the bars with the ranges and offsets just
  // computed.
  MeasureScroolLimits();
  if (CanPaint) Redraw();
}

void TZeltaGUIScrool::Redraw() {
  ZLOG(ZLVL_TRACE_GUI, "<%s DebugMarkName=[%s]>\n", __func__, DebugMarkName ? DebugMarkName : "");
  TZeltaGUIBox::Redraw();
  // Bars are configured only while the box can be seen.
  if (CheckObjectIsVisible()) ConfigBars();
}

void TZeltaGUIScrool::ConfigBars() {
  BarHor->ScroolPosition = ScroolLeft;
  BarVer->ScroolPosition = ScroolTop;
  ZLOG(ZLVL_INFO_GUI,
       "# TZeltaGUIScrool::Paint....: DebugMarkName=[%s] Width=[%d], ScroolWidth=[%d], BarHor->Visible=[%d], "
       "ScroolLeft=[%d] Height=[%d], ScroolHeight=[%d], BarVer->Visible=[%d], ScroolTop=[%d]\n",
       DebugMarkName ? DebugMarkName : "", Width, ScroolWidth, BarHor->Visible ? 1 : 0, ScroolLeft, Height, ScroolHeight,
       BarVer->Visible ? 1 : 0, ScroolTop);
  // The horizontal bar is told whether the vertical one is shown; the vertical bar always gets
  // false.
  if (BarHor->Visible) BarHor->Config(gsbHorizontal, ScroolWidth, BarVer->Visible);
  if (BarVer->Visible) BarVer->Config(gsbVertical, ScroolHeight, false);
}

void TZeltaGUIScrool::LayoutChildrenAgain() {
  if (!CheckObjectIsVisible()) return;
  // The limits start as the box's whole rectangle; for Top 10 and Height 200 LimitBottom is 210,
  // and the sum saturates instead of wrapping.
  LimitTop = Top;
  LimitLeft = Left;
  LimitBottom = TZeltaGUI_Saturate32(static_cast<int64_t>(Top) + Height);
  LimitRight = TZeltaGUI_Saturate32(static_cast<int64_t>(Left) + Width);
  InLayout = true;
  // Pass 0 lays out the children docked to an edge and pass 1 the client-filling ones, so the
  // client children get what the docked ones leave.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint64_t i = 0; i < ListObject->Count(); ++i) {
      TZeltaGUIObjectVisual* child = ListObject->GetVisual(i);
      if (child && (child->Align == gtlClient) == (pass == 1)) child->Redraw();
    }
  }
  InLayout = false;
  ConfigBars();
}

void TZeltaGUIScrool::Scrool(int SetStartLeft, int SetStartTop) {
  ZLOG(ZLVL_TRACE_GUI, "<%s SetStartLeft=[%d] SetStartTop=[%d]>\n", __func__, SetStartLeft, SetStartTop);
  // The update bracket relays out and repaints the form when this scope ends, also on an early
  // return.
  TZeltaGUIUpdateScope update(this);
  // Requested offsets are clamped to the ranges from the last measure; a bar that is not shown is
  // passed to the clamp as such.
  ScroolLeft = TZeltaGUIScrool_ClampOffset(SetStartLeft, ScroolWidth, BarHor->Visible);
  ScroolTop = TZeltaGUIScrool_ClampOffset(SetStartTop, ScroolHeight, BarVer->Visible);
  ZLOG(ZLVL_TRACE_GUI, "ScroolTop=[%d] ScroolHeight=[%d] ScroolLeft=[%d] ScroolWidth=[%d]\n", ScroolTop, ScroolHeight,
       ScroolLeft, ScroolWidth);
}

void TZeltaGUIScrool_MouseOnScroll(TZeltaGUIObject* ZeltaGUIObject, float DeltaX, float DeltaY) {
  ZLOG(ZLVL_TRACE_GUI, "<%s ZeltaGUIObject=[%p] DeltaX=[%f] DeltaY=[%f]>\n", __func__,
       static_cast<void*>(ZeltaGUIObject), static_cast<double>(DeltaX), static_cast<double>(DeltaY));
  if (!ZeltaGUIObject) {
    ZLOG(ZLVL_ERROR, "GUIScrool nao foi definida\n");
    return;
  }
  // Only objects marked as scroll boxes get past this check, which is what makes the static_cast
  // below hold.
  if (!ZeltaGUIObject->IsObjectScrool) {
    ZLOG(ZLVL_ERROR, "GUIScrool->IsObjectScrool=[%d] não é TZeltaGUIScrool\n", ZeltaGUIObject->IsObjectScrool ? 1 : 0);
    return;
  }
  TZeltaGUIScrool* scrool = static_cast<TZeltaGUIScrool*>(ZeltaGUIObject);
  // Sums are taken in 64 bits; with ScroolTop 40, DeltaY 2 and step 10 the request is 60, and
  // Scrool clamps it to the range.
  int64_t left = WheelPixels(DeltaX, scrool->ScroolStep) + scrool->ScroolLeft;
  int64_t top = WheelPixels(DeltaY, scrool->ScroolStep) + scrool->ScroolTop;
  scrool->Scrool(TZeltaGUI_Saturate32(left), TZeltaGUI_Saturate32(top));
}
