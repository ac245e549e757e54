// Scroll ranges, offsets and thumb positions.
#include "TZeltaGUIScroolRange.h"

#include <algorithm>

#include "TZeltaGUITypes.h"

namespace {

int32_t Sat(int64_t value) { return TZeltaGUI_Saturate32(value); }

// The range of one direction: how far the content reaches past the view, else nothing to scroll.
int32_t RangeOf(int64_t extent, int64_t view) { return extent > view ? Sat(extent - view) : 0; }

}  // namespace

TZeltaGUIScroolRanges TZeltaGUIScrool_ComputeRanges(const TZeltaGUIScroolMeasure& m) {
  TZeltaGUIScroolRanges r{};
  // The content's extent measured from the unscrolled origin of the container.
  int64_t extentHeight = static_cast<int64_t>(m.ScroolTop) + m.ContentBottom - m.Top;
  int64_t extentWidth = static_cast<int64_t>(m.ScroolLeft) + m.ContentRight - m.Left;
  int32_t barHor = std::max<int32_t>(m.BarHorHeight, 0);
  int32_t barVer = std::max<int32_t>(m.BarVerWidth, 0);
  r.BarVerVisible = extentHeight > m.Height;
  r.BarHorVisible = extentWidth > m.Width;
  // A bar shown narrows the view across it: content that fitted beside a hidden bar may reach
  // under the shown one, and then needs the other bar as well.
  if (r.BarVerVisible && !r.BarHorVisible) r.BarHorVisible = extentWidth > static_cast<int64_t>(m.Width) - barVer;
  if (r.BarHorVisible && !r.BarVerVisible) r.BarVerVisible = extentHeight > static_cast<int64_t>(m.Height) - barHor;
  r.ClipLeft = m.Left;
  r.ClipTop = m.Top;
  r.ClipWidth = m.Width;
  r.ClipHeight = m.Height;
  if (r.BarHorVisible) {
    extentHeight += barHor;
    r.ClipHeight = Sat(static_cast<int64_t>(m.Height) - barHor);
  }
  if (r.BarVerVisible) {
    extentWidth += barVer;
    r.ClipWidth = Sat(static_cast<int64_t>(m.Width) - barVer);
  }
  // Without its bar a direction does not scroll.
  r.ScroolHeight = r.BarVerVisible ? RangeOf(extentHeight, m.Height) : 0;
  r.ScroolWidth = r.BarHorVisible ? RangeOf(extentWidth, m.Width) : 0;
  return r;
}

int32_t TZeltaGUIScrool_ClampOffset(int64_t wanted, int32_t range, bool barVisible) {
  if (!barVisible || range <= 0) return 0;
  return Sat(std::min<int64_t>(std::max<int64_t>(wanted, 0), range));
}

int32_t TZeltaGUIScroolBar_Route(int32_t barLength) {
  int32_t buttons = 2 * kZeltaGUIScroolBarSize + 2;
  return barLength >= buttons ? barLength - buttons : 1;
}

int32_t TZeltaGUIScroolBar_ThumbSize(int32_t route, int32_t scroolSize) {
  return std::max<int32_t>(Sat(static_cast<int64_t>(route) - scroolSize), kZeltaGUIScroolThumbMin);
}

TZeltaGUIScroolThumb TZeltaGUIScroolBar_PlaceThumb(int32_t route, int32_t thumbSize, int32_t scroolSize,
                                                   int32_t position) {
  TZeltaGUIScroolThumb t{};
  t.Position = std::min(std::max(position, 0), std::max(scroolSize, 0));
  t.Percent = scroolSize > 0 ? static_cast<float>(t.Position) / static_cast<float>(scroolSize) : 0.0f;
  int64_t travel = static_cast<int64_t>(route) - thumbSize;
  int64_t offset = static_cast<int64_t>(static_cast<float>(travel) * t.Percent);
  if (offset > 0)
    t.Offset = Sat(std::min(offset, travel));
  else
    t.Offset = t.Position > 0 ? 1 : 0;
  return t;
}
