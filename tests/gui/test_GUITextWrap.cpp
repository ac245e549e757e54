// A label's text fitted to its rectangle, without fonts: lines broken at word boundaries within a
// width (a word wider than the width at characters), lines cut with the ellipsis at whole
// characters, and how many lines fit a height. Every character here is 10 pixels wide, the full
// stop 3, with a character spacing of 1.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "TZeltaGUITextWrap.h"

namespace {

// Width of one byte: 3 for the full stop and 10 for every other byte, the blank included.
int64_t Advance(uint8_t c) { return c == '.' ? 3 : 10; }
const int32_t kSpace = 1;

// Mode selects the fitting rule, and Expected lists the lines exactly, including empty ones.
struct WrapCase {
  const char* Name;
  std::string Text;
  TZeltaGUITextWrap Mode;
  int64_t Width;
  std::vector<std::string> Expected;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.Name; }

// Width of n characters: 10n + (n - 1).
const WrapCase kWrapCases[] = {
    {"NoneKeepsTheTextsOwnLines", "abcdefghij\r\nkl", gtwNone, 30, {"abcdefghij", "kl"}},
    {"ShortLineStaysWhole", "ab cd", gtwWordWrap, 100, {"ab cd"}},
    {"BreaksAtTheLastBlankThatFits", "ab cd ef", gtwWordWrap, 54, {"ab cd", "ef"}},
    {"BlankRightAtTheEdgeBreaksThere", "abcd efgh", gtwWordWrap, 43, {"abcd", "efgh"}},
    {"RunsOfBlanksAreNotCarried", "ab    cd", gtwWordWrap, 21, {"ab", "cd"}},
    {"AWordWiderThanTheLabelBreaksAtCharacters", "abcdefghij", gtwWordWrap, 32, {"abc", "def", "ghi", "j"}},
    {"LongWordAfterAShortOne", "a bcdefg", gtwWordWrap, 43, {"a", "bcde", "fg"}},
    {"TheTextsOwnLineEndsStay", "ab\n\ncd", gtwWordWrap, 100, {"ab", "", "cd"}},
    {"NoRoomStillGivesOneCharacterALine", "abc", gtwWordWrap, 0, {"a", "b", "c"}},
    {"EllipsisCutsAtAWholeCharacter", "abcdefghij", gtwEllipsis, 60, {"abcd..."}},
    {"EllipsisDropsTheBlankBeforeIt", "abc defgh", gtwEllipsis, 55, {"abc..."}},
    {"EllipsisLeavesFittingLinesAlone", "abc\nabcdefghij", gtwEllipsis, 40, {"abc", "ab..."}},
    {"OnlyTheDotsThatFit", "abcdef", gtwEllipsis, 8, {".."}},
};

class TextWrap : public ::testing::TestWithParam<WrapCase> {};

// Worked widths: "ab cd" has 5 characters, 50 + 4 = 54, and fits 54 exactly. "abcd..." is 40 + 9 +
// 6 = 55 and fits 60, while "abcde..." needs 66. In "EllipsisDropsTheBlank", "abc ..." would also
// fit 55, yet "abc..." (44) is expected.
TEST_P(TextWrap, LinesFitTheWidth) {
  const WrapCase& c = GetParam();
  std::vector<std::string> lines = TZeltaGUITextWrap_Lines(c.Text, c.Mode, c.Width, Advance, kSpace);
  EXPECT_EQ(lines, c.Expected);
  // gtwNone keeps the text's own lines unfitted, so the width check does not apply to it.
  if (c.Mode == gtwNone) return;
  for (const std::string& line : lines) {
    // Single-character lines are skipped because one character always gets a line even when it is
    // wider than the width, as in the width-0 case.
    if (line.size() > 1) {
      EXPECT_LE(TZeltaGUITextWrap_LineWidth(line, Advance, kSpace), c.Width) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextWrap, ::testing::ValuesIn(kWrapCases),
                         [](const ::testing::TestParamInfo<WrapCase>& row) { return std::string(row.param.Name); });

// At a width of 300, a line holds n characters while 11n - 1 <= 300, so n <= 27. "servico servico
// servico" has 23 characters (252 pixels) and is the most that fits.
TEST(TextWrapLines, AHundredAndFiftyCharacterMessageFillsLinesUpToTheWidth) {
  std::string message;
  while (message.size() < 150) message += "servico ";
  // 150 = 18 x 8 + 6, so the text ends in the partial word "servic". That is why every line is
  // checked for "servic" rather than "servico".
  message.resize(150);
  std::vector<std::string> lines = TZeltaGUITextWrap_Lines(message, gtwWordWrap, 300, Advance, kSpace);
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(TZeltaGUITextWrap_LineWidth(line, Advance, kSpace), 300);
    // Whole words: every line starts with one.
    EXPECT_EQ(line.find("servic"), 0u) << line;
    // Rejoining with single blanks must give the original text back. The trim of trailing blanks
    // keeps all 150 characters here, since the text ends in a letter.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, message.substr(0, message.find_last_not_of(' ') + 1));
}

// Heights holds one height per line, and LineSpace is added only between consecutive lines.
struct FitCase {
  const char* Name;
  std::vector<int64_t> Heights;
  int64_t LineSpace;
  int64_t MaxHeight;
  size_t Expected;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.Name; }

const FitCase kFitCases[] = {
    {"AllFit", {20, 20, 20}, 2, 64, 3},
    {"TheSpacingCountsBetweenLinesOnly", {20, 20, 20}, 2, 63, 2},
    {"NothingFitsAShortLabel", {20}, 2, 19, 0},
    {"NoLines", {}, 2, 10, 0},
    {"ALineOfItsOwnHeight", {20, 25, 20}, 0, 45, 2},
};

class TextFit : public ::testing::TestWithParam<FitCase> {};

// "AllFit" is 20 + 2 + 20 + 2 + 20 = 64 <= 64, giving 3; a limit of 63 leaves 42 for two lines.
// "ALineOfItsOwnHeight" gives 20 + 25 = 45, so 2 lines, because each line uses its own height.
TEST_P(TextFit, LinesThatFitTheHeight) {
  const FitCase& c = GetParam();
  EXPECT_EQ(TZeltaGUITextWrap_LinesThatFit(c.Heights, c.LineSpace, c.MaxHeight), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Heights, TextFit, ::testing::ValuesIn(kFitCases),
                         [](const ::testing::TestParamInfo<FitCase>& row) { return std::string(row.param.Name); });

}  // namespace
