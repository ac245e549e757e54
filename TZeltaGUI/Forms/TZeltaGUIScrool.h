// A scroll container: a box whose content (the children of its clipped content layout,
// ParentScrool) moves by the offsets ScroolTop and ScroolLeft, with a vertical and a horizontal
// scroll bar shown when the content reaches beyond the box. The ranges and the bars are brought
// up to date by UpdateScroolLimits, which the owner calls after the content changed size; the
// wheel, the bars' buttons and their thumbs move the content through Scrool.
#pragma once

#include <cstdint>

#include "TZeltaGUIBox.h"
#include "TZeltaGUIScroolRange.h"

class TZeltaGUIObjectLayout;
class TZeltaGUIScroolBar;

class TZeltaGUIScrool : public TZeltaGUIBox {
 public:
  explicit TZeltaGUIScrool(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIScrool() override;

  // Measures the content and decides the bars, the content's clip rectangle and the ranges;
  // with CanPaint the content layout is laid out again with them.
  virtual void UpdateScroolLimits(bool CanPaint);
  void Redraw() override;
  // Moves the content to the offsets, each kept within its range (0 while its bar is hidden),
  // inside the form's update bracket, whose end repaints.
  void Scrool(int SetStartLeft, int SetStartTop);
  // Pixels one wheel step moves the content: three times ScroolStep (a grid: one row).
  virtual int32_t WheelStep() const;

  TZeltaGUIScroolBar* BarHor;
  TZeltaGUIScroolBar* BarVer;
  TZeltaGUIObjectLayout* ParentScrool;
  int8_t ScroolStep;
  int32_t ScroolHeight;
  int32_t ScroolWidth;

 protected:
  // The measuring part of UpdateScroolLimits: the content layout made when missing, the box laid
  // out, the content measured and the result applied.
  void MeasureScroolLimits();
  // How far the content reaches as laid out now, and what follows for bars, clip and ranges.
  TZeltaGUIScroolRanges MeasureRanges();
  // The largest bottom and right edges of the content: every descendant but the bars and the
  // layouts that frame the content (whose own rectangles are the container's).
  void MeasureContent(int32_t* contentBottom, int32_t* contentRight);
  virtual bool IsContentFrame(const TZeltaGUIObjectVisual* child) const;
  // Bars, the content's clip and the ranges set from a measuring, the offsets kept within the
  // ranges; true when a bar, a range or an offset changed (the layout no longer matches).
  bool ApplyRanges(const TZeltaGUIScroolRanges& ranges);
  // The bars told the offsets and configured for the ranges.
  void ConfigBars();
  // The children laid out once more in the box's present rectangle, then the bars configured;
  // for a container that measured itself during its own layout pass.
  void LayoutChildrenAgain();
};

// OnMouseOnScroll of a scroll container: each wheel unit moves the content by its WheelStep.
void TZeltaGUIScrool_MouseOnScroll(TZeltaGUIObject* ZeltaGUIObject, float DeltaX, float DeltaY);
