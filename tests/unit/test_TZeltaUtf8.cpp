// Where a UTF-8 sequence ends: whole well-formed sequences give their code point; a malformed or
// cut one ends after its longest well-formed start, so each reader can make one replacement of it
// (or one per byte) and go on with the next character.
#include <gtest/gtest.h>

#include <string>

#include "TZeltaUtf8.h"

namespace {

struct Utf8NextCase {
  const char* name;
  std::string text;
  bool wellFormed;
  uint32_t codePoint;  // only when well formed
  size_t length;
};

const Utf8NextCase kNextCases[] = {
    {"Ascii", "A", true, 0x41, 1},
    {"TwoBytes", "\xC3\xA3", true, 0xE3, 2},
    {"ThreeBytes", "\xE2\x82\xAC", true, 0x20AC, 3},
    {"FourBytes", "\xF0\x9F\x98\x80", true, 0x1F600, 4},
    {"LastCodePoint", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
    {"TagCharacter", "\xF3\xA0\x80\x81", true, 0xE0001, 4},
    {"LoneContinuation", "\x80", false, 0, 1},
    {"OverlongTwoBytes", "\xC0\xAF", false, 0, 1},
    {"OverlongThreeBytes", "\xE0\x80\xAF", false, 0, 1},
    {"OverlongFourBytes", "\xF0\x80\x80\xAF", false, 0, 1},
    {"Surrogate", "\xED\xA0\x80", false, 0, 1},
    {"PastLastCodePoint", "\xF4\x90\x80\x80", false, 0, 1},
    {"LeadPastF4", "\xF5\x80\x80\x80", false, 0, 1},
    {"CutAfterTwoOfThree", "\xE2\x82", false, 0, 2},
    {"CutAfterThreeOfFour", "\xF0\x9F\x98", false, 0, 3},
    {"BrokenByAscii", "\xF0\x9F" "A", false, 0, 2},
};

class Utf8Next : public testing::TestWithParam<Utf8NextCase> {};

TEST_P(Utf8Next, EndsWhereTheSequenceEnds) {
  const Utf8NextCase& c = GetParam();
  const TZeltaUtf8Sequence sequence =
      TZeltaUtf8_Next(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
  EXPECT_EQ(sequence.WellFormed, c.wellFormed);
  EXPECT_EQ(sequence.Length, c.length);
  if (c.wellFormed) {
    EXPECT_EQ(sequence.CodePoint, c.codePoint);
    char bytes[4];
    EXPECT_EQ(std::string(bytes, TZeltaUtf8_Encode(sequence.CodePoint, bytes)), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Next, testing::ValuesIn(kNextCases),
                         [](const testing::TestParamInfo<Utf8NextCase>& nextCase) { return nextCase.param.name; });

}  // namespace
