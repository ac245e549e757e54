// The progress bar's arithmetic: bounds kept or replaced, the value clamped, the percentage, the
// filled width on a laid-out background and the percentage text, one row a call.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TZeltaGUIProgressValue.h"

namespace {

// Passed as a bound, this value leaves that bound as it was before the call.
const uint32_t KEEP = kZeltaGUIProgressKeep;

struct ProgressCase {
  const char* name;
  // These bounds are set first with a value of 0, then the call under test follows.
  uint32_t startMin, startMax;  // the bounds before the call
  uint32_t value, min, max;     // the call
  int32_t backWidth;            // the background's laid-out width (0: not laid out yet)
  uint32_t minAfter, maxAfter, valueAfter;
  float percent;
  int32_t filled;
  const char* text;
};

// Makes gtest print the case name rather than the struct's raw bytes.
void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

// Percent is the value's share of the range. The filled width is that share of the background
// width, truncated: 458 of 1000 is 45.8%, 740 × 0.458 = 338.92, so 338. The text drops the
// fraction, giving "45%". A lower bound above the upper one becomes the upper one: 20 and 10 give
// 10 and 10.
const ProgressCase kCases[] = {
    {"QuarterOfTwoHundred", 0, 100, 50, 0, 200, 740, 0, 200, 50, 25.0f, 185, "25%"},
    {"ValueAboveTheKeptBounds", 0, 100, 300, KEEP, KEEP, 740, 0, 100, 100, 100.0f, 740, "100%"},
    {"ValueBelowTheNewLowerBound", 0, 100, 5, 10, KEEP, 740, 10, 100, 10, 0.0f, 0, "0%"},
    {"EqualBoundsAreNoProgress", 0, 100, 0, 0, 0, 740, 0, 0, 0, 0.0f, 0, "0%"},
    {"LowerBoundAboveTheUpperOne", 0, 100, 7, 20, 10, 740, 10, 10, 10, 0.0f, 0, "0%"},
    {"FractionIsTruncated", 0, 100, 458, 0, 1000, 740, 0, 1000, 458, 45.8f, 338, "45%"},
    {"NotLaidOutYetFillsNothing", 0, 100, 50, KEEP, KEEP, 0, 0, 100, 50, 50.0f, 0, "50%"},
    {"KeptLowerBoundWithNewUpper", 40, 100, 60, KEEP, 80, 400, 40, 80, 60, 50.0f, 200, "50%"},
    {"WholeRangeOfTheType", 0, 100, 0xFFFFFFFEu, 0, 0xFFFFFFFEu, 740, 0, 0xFFFFFFFEu, 0xFFFFFFFEu, 100.0f, 740,
     "100%"},
    {"UpperBoundOfAllOnesIsKept", 0, 100, 50, 0, KEEP, 100, 0, 100, 50, 50.0f, 50, "50%"},
};

class ProgressValue : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressValue, SetValue) {
  const ProgressCase& c = GetParam();
  TZeltaGUIProgressValue state = TZeltaGUIProgressValue_Initial();
  // The first call gives each case its starting bounds, so calls with KEEP have something to keep.
  TZeltaGUIProgressValue_Set(&state, 0, c.startMin, c.startMax);
  TZeltaGUIProgressValue_Set(&state, c.value, c.min, c.max);
  EXPECT_EQ(c.minAfter, state.MinValue);
  EXPECT_EQ(c.maxAfter, state.MaxValue);
  EXPECT_EQ(c.valueAfter, state.Value);
  EXPECT_FLOAT_EQ(c.percent, state.Percent);
  EXPECT_EQ(c.filled, TZeltaGUIProgressValue_FilledWidth(c.backWidth, state.Percent));
  char text[16];
  TZeltaGUIProgressValue_Text(state.Percent, text, sizeof(text));
  EXPECT_EQ(std::string(c.text), text);
}

// The case name becomes the test name, so each name must be a unique identifier without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressValue, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProgressCase>& row) { return row.param.name; });

TEST(ProgressValueStart, IsZeroOfZeroToHundred) {
  TZeltaGUIProgressValue state = TZeltaGUIProgressValue_Initial();
  EXPECT_EQ(0u, state.MinValue);
  EXPECT_EQ(100u, state.MaxValue);
  EXPECT_EQ(0u, state.Value);
  EXPECT_EQ(0.0f, state.Percent);
}

}  // namespace
