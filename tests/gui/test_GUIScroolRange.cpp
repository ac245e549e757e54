// Scroll arithmetic without a display: a container's rectangle and how far its content reaches
// give the bars it shows, the content's clip and the ranges; a bar's length, range and position
// give its track, thumb and the thumb's place; requested offsets are kept within the ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "TZeltaGUIScroolRange.h"

namespace {

// Pairs one container measure with the bars, clip and ranges expected from it; Name also names the
// generated test.
struct RangeCase {
  const char* Name;
  TZeltaGUIScroolMeasure Measure;
  TZeltaGUIScroolRanges Expected;
};

// Lets gtest show a failing row by its name.
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.Name; }

// Measure: Top, Left, Width, Height, ContentBottom, ContentRight, ScroolTop, ScroolLeft, bar sizes.
// Ranges: BarHorVisible, BarVerVisible, clip (Left, Top, Width, Height), ScroolHeight, ScroolWidth.
const RangeCase kRangeCases[] = {
    {"ContentSmallerThanTheViewShowsNoBar",
     {10, 20, 300, 200, 110, 220, 0, 0, 16, 16},
     {false, false, 20, 10, 300, 200, 0, 0}},
    {"ContentExactlyTheViewShowsNoBar",
     {10, 20, 300, 200, 210, 320, 0, 0, 16, 16},
     {false, false, 20, 10, 300, 200, 0, 0}},
    {"TenRowsOfThirtyInTwoHundredScrollAHundred",
     {0, 0, 400, 200, 300, 384, 0, 0, 16, 16},
     {false, true, 0, 0, 384, 200, 100, 0}},
    {"OnePixelTooTallShowsTheVerticalBar",
     {0, 0, 400, 200, 201, 100, 0, 0, 16, 16},
     {false, true, 0, 0, 384, 200, 1, 0}},
    {"AScrolledContainerMeasuresFromItsUnscrolledOrigin",
     {50, 0, 400, 200, 300, 384, 50, 0, 16, 16},
     {false, true, 0, 50, 384, 200, 100, 0}},
    {"WideContentShowsTheHorizontalBarAndItsHeightAddsToNothingVertical",
     {0, 0, 300, 200, 150, 500, 0, 0, 16, 16},
     {true, false, 0, 0, 300, 184, 0, 200}},
    {"BothBarsEachAddTheOthersThickness",
     {0, 0, 300, 200, 300, 500, 0, 0, 16, 16},
     {true, true, 0, 0, 284, 184, 116, 216}},
    {"AHiddenHorizontalBarTakesNothingFromTheVerticalRange",
     {0, 0, 400, 200, 300, 380, 0, 0, 16, 16},
     {false, true, 0, 0, 384, 200, 100, 0}},
    {"ContentUnderTheVerticalBarShowsTheHorizontalBar",
     {0, 0, 400, 200, 300, 390, 0, 0, 16, 16},
     {true, true, 0, 0, 384, 184, 116, 6}},
    {"ContentUnderTheHorizontalBarShowsTheVerticalBar",
     {0, 0, 300, 200, 190, 500, 0, 0, 16, 16},
     {true, true, 0, 0, 284, 184, 6, 216}},
    {"AScrolledHorizontalOffsetCounts",
     {0, 100, 300, 200, 100, 500, 0, 100, 16, 16},
     {true, false, 100, 0, 300, 184, 0, 200}},
    {"NoContentAtAllShowsNoBar",
     {40, 30, 300, 200, 0, 0, 0, 0, 16, 16},
     {false, false, 30, 40, 300, 200, 0, 0}},
    {"AnEmptyContainerWithContentShowsBothBars",
     {0, 0, 0, 0, 10, 10, 0, 0, 16, 16},
     {true, true, 0, 0, -16, -16, 26, 26}},
    {"FarContentSaturatesInsteadOfWrapping",
     {-2000000000, 0, 100, 100, 2000000000, 50, 0, 0, 16, 16},
     {false, true, 0, -2000000000, 84, 100, INT32_MAX, 0}},
};

// Worked row: content 300 tall in a view 200 tall shows the vertical bar, so the clip width is
// 400-16 = 384; content reaching 384 fits that exactly, so there is no horizontal bar and the
// vertical range is 300-200 = 100.
class ScroolRanges : public ::testing::TestWithParam<RangeCase> {};

// With both bars the clip is 284 x 184, so the ranges are 300-184 = 116 and 500-284 = 216; content
// is measured from Top minus ScroolTop, so a view at 50 scrolled by 50 measures from 0 and keeps
// the range of 100.
TEST_P(ScroolRanges, BarsClipAndRanges) {
  const RangeCase& c = GetParam();
  TZeltaGUIScroolRanges r = TZeltaGUIScrool_ComputeRanges(c.Measure);
  EXPECT_EQ(r.BarHorVisible, c.Expected.BarHorVisible);
  EXPECT_EQ(r.BarVerVisible, c.Expected.BarVerVisible);
  EXPECT_EQ(r.ClipLeft, c.Expected.ClipLeft);
  EXPECT_EQ(r.ClipTop, c.Expected.ClipTop);
  EXPECT_EQ(r.ClipWidth, c.Expected.ClipWidth);
  EXPECT_EQ(r.ClipHeight, c.Expected.ClipHeight);
  // 2000000000 minus -2000000000 does not fit int32, so the range stops at INT32_MAX; a container
  // of size 0 gets clip sizes of -16 and ranges of 10+16 = 26, with nothing floored at zero.
  EXPECT_EQ(r.ScroolHeight, c.Expected.ScroolHeight);
  EXPECT_EQ(r.ScroolWidth, c.Expected.ScroolWidth);
}

INSTANTIATE_TEST_SUITE_P(Table, ScroolRanges, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<RangeCase>& row) { return std::string(row.param.Name); });

// Wanted is int64, so requests beyond int32 can be checked against the range.
struct ClampCase {
  const char* Name;
  int64_t Wanted;
  int32_t Range;
  bool BarVisible;
  int32_t Expected;
};

void PrintTo(const ClampCase& c, std::ostream* out) { *out << c.Name; }

// Results stay in 0..Range, and stay 0 whenever the bar is hidden or the range is zero.
const ClampCase kClampCases[] = {
    {"WithinTheRange", 30, 100, true, 30},
    {"NegativeStopsAtZero", -10, 100, true, 0},
    {"PastTheRangeStopsAtIt", 130, 100, true, 100},
    {"HiddenBarKeepsZero", 30, 100, false, 0},
    {"NoRangeKeepsZero", 30, 0, true, 0},
    {"HugeRequestStopsAtTheRange", INT64_MAX, 100, true, 100},
};

class ScroolClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ScroolClamp, OffsetStaysWithinTheRange) {
  const ClampCase& c = GetParam();
  EXPECT_EQ(TZeltaGUIScrool_ClampOffset(c.Wanted, c.Range, c.BarVisible), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ScroolClamp, ::testing::ValuesIn(kClampCases),
                         [](const ::testing::TestParamInfo<ClampCase>& row) { return std::string(row.param.Name); });

// One bar per row, followed through its track, its thumb size and the thumb's place.
struct ThumbCase {
  const char* Name;
  int32_t BarLength;
  int32_t ScroolSize;
  int32_t Position;
  int32_t Route;
  int32_t ThumbSize;
  int32_t KeptPosition;
  int32_t Offset;
};

void PrintTo(const ThumbCase& c, std::ostream* out) { *out << c.Name; }

// In these rows a 200 bar gives a track of 200-34 = 166 and a 34 bar a track of 0; the thumb is
// 166-100 = 66, is floored at 10 when the range is longer than the track, and fills the track when
// the range is zero.
const ThumbCase kThumbCases[] = {
    // A 200-pixel bar over a range of 100: the thumb moves a pixel for each pixel scrolled.
    {"AtTheStart", 200, 100, 0, 166, 66, 0, 0},
    {"PartWay", 200, 100, 30, 166, 66, 30, 30},
    {"AtTheEnd", 200, 100, 100, 166, 66, 100, 100},
    {"PastTheEndIsKeptAtTheEnd", 200, 100, 250, 166, 66, 100, 100},
    {"NegativeIsKeptAtTheStart", 200, 100, -5, 166, 66, 0, 0},
    {"LongRangeKeepsTheShortestThumb", 200, 1000, 500, 166, 10, 500, 78},
    {"TheFirstPixelMovesTheThumbAtLeastOne", 200, 1000, 1, 166, 10, 1, 1},
    {"ThirtyFourPixelsLeaveNoTrack", 34, 100, 50, 0, 10, 50, 1},
    {"ShorterBarsKeepATrackOfOne", 20, 100, 0, 1, 10, 0, 0},
    {"NoRangeKeepsThePositionAtZero", 200, 0, 40, 166, 166, 0, 0},
};

class ScroolThumb : public ::testing::TestWithParam<ThumbCase> {};

// Each step feeds the next: the track gives the thumb size, and both give the placement.
TEST_P(ScroolThumb, TrackThumbAndPlace) {
  const ThumbCase& c = GetParam();
  int32_t route = TZeltaGUIScroolBar_Route(c.BarLength);
  EXPECT_EQ(route, c.Route);
  int32_t thumb = TZeltaGUIScroolBar_ThumbSize(route, c.ScroolSize);
  EXPECT_EQ(thumb, c.ThumbSize);
  EXPECT_GE(thumb, kZeltaGUIScroolThumbMin);
  // The thumb travels 166-66 = 100, equal to the range; with a range of 1000 it travels 156, so
  // 500 lands at 500 × 156 / 1000 = 78, and position 1 still moves it a whole pixel; positions are
  // kept within 0..range.
  TZeltaGUIScroolThumb placed = TZeltaGUIScroolBar_PlaceThumb(route, thumb, c.ScroolSize, c.Position);
  EXPECT_EQ(placed.Position, c.KeptPosition);
  EXPECT_EQ(placed.Offset, c.Offset);
}

INSTANTIATE_TEST_SUITE_P(Table, ScroolThumb, ::testing::ValuesIn(kThumbCases),
                         [](const ::testing::TestParamInfo<ThumbCase>& row) { return std::string(row.param.Name); });

}  // namespace
