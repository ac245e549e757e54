// The arithmetic of scrolling, apart from the object tree so it can be checked on its own:
// which bars a scroll container shows and how far it scrolls, where a scroll bar's thumb sits,
// and how a requested offset is clamped. All lengths are pixels.
#pragma once

#include <cstdint>

// Thickness of a scroll bar and length of each of its two end buttons.
const int32_t kZeltaGUIScroolBarSize = 16;
// The shortest thumb a bar draws.
const int32_t kZeltaGUIScroolThumbMin = 10;

// What a scroll container measured: its own rectangle, how far its content reaches (the largest
// bottom and right edges of the content in form coordinates, laid out at the current offsets),
// the current offsets and the thickness of each bar.
struct TZeltaGUIScroolMeasure {
  int32_t Top;
  int32_t Left;
  int32_t Width;
  int32_t Height;
  int32_t ContentBottom;
  int32_t ContentRight;
  int32_t ScroolTop;
  int32_t ScroolLeft;
  int32_t BarHorHeight;
  int32_t BarVerWidth;
};

// What follows from it: the bars shown, the rectangle the content is clipped to and the ranges
// (the largest offsets that still show content).
struct TZeltaGUIScroolRanges {
  bool BarHorVisible;
  bool BarVerVisible;
  int32_t ClipLeft;
  int32_t ClipTop;
  int32_t ClipWidth;
  int32_t ClipHeight;
  int32_t ScroolHeight;
  int32_t ScroolWidth;
};

// A bar shows when the content reaches beyond the view in its direction: the container, less the
// other bar when that one shows (content that would lie under it). A shown bar covers part of the
// view, so the range in the other direction grows by its thickness; a range is the content less
// the view, never more. A hidden bar covers nothing; a direction without its bar has no range.
TZeltaGUIScroolRanges TZeltaGUIScrool_ComputeRanges(const TZeltaGUIScroolMeasure& measure);

// An offset asked for, kept within 0..range; 0 whatever was asked when the bar is hidden.
int32_t TZeltaGUIScrool_ClampOffset(int64_t wanted, int32_t range, bool barVisible);

// Where a scroll bar's thumb sits: the position kept within 0..range, the fraction of the range
// it stands for, and the thumb's distance from the start of the track (1 pixel at least once the
// content has moved, never past the end of the track).
struct TZeltaGUIScroolThumb {
  int32_t Position;
  float Percent;
  int32_t Offset;
};

// The track of a bar of the given length (height of a vertical bar, width of a horizontal one):
// the length less both buttons and a pixel each side; 1 when the bar is shorter than that.
int32_t TZeltaGUIScroolBar_Route(int32_t barLength);
// The thumb: the track less the range, never shorter than kZeltaGUIScroolThumbMin.
int32_t TZeltaGUIScroolBar_ThumbSize(int32_t route, int32_t scroolSize);
TZeltaGUIScroolThumb TZeltaGUIScroolBar_PlaceThumb(int32_t route, int32_t thumbSize, int32_t scroolSize,
                                                   int32_t position);
