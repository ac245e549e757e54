// Cell texts without a display: control characters other than a line break never reach the glyph
// painter, and text from outside is converted from UTF-8 to the toolkit's ISO-8859-1.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TZeltaGUIGridText.h"

namespace {

// The string is built from the buffer's byte count, so NUL bytes inside it are kept. When FileData
// is null, a literal stands in, so the constructor never gets a null pointer.
std::string TextOf(const TZeltaMemory& memory) {
  return std::string(reinterpret_cast<const char*>(memory.FileData ? memory.FileData : reinterpret_cast<const uint8_t*>("")),
                     static_cast<size_t>(memory.Count()));
}

struct ControlCase {
  const char* Name;
  std::string Input;
  std::string Expected;
};

// Test output shows a case by its name instead of by its raw bytes.
void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.Name; }

// Each Name also becomes the test's name suffix, so the names must be unique and usable as
// identifiers.
const ControlCase kControlCases[] = {
    {"PlainTextStays", "CN=Maria Silva", "CN=Maria Silva"},
    {"LineBreakStays", "first\nsecond", "first\nsecond"},
    {"CarriageReturnBeforeALineBreakGoes", "first\r\nsecond", "first\nsecond"},
    {"LoneCarriageReturnIsReplaced", "first\rsecond", "first?second"},
    {"TabIsReplaced", "a\tb", "a?b"},
    {"NulInsideIsReplaced", std::string("a\0b", 3), "a?b"},
    {"EscapeSequenceIsDefused", "\x1b[2Jname", "?[2Jname"},
    {"DeleteIsReplaced", "a\x7f" "b", "a?b"},
    {"C1ControlsAreReplaced", "a\x85\x9b" "b", "a??b"},
    {"Latin1LettersStay", "Jo\xe3o S\xe1", "Jo\xe3o S\xe1"},
    {"NonBreakingSpaceStays", "a\xa0" "b", "a\xa0" "b"},
    {"EmptyStaysEmpty", "", ""},
};

class CellControlCharacters : public ::testing::TestWithParam<ControlCase> {};

TEST_P(CellControlCharacters, AreReplaced) {
  const ControlCase& c = GetParam();
  TZeltaMemory value;
  // Empty input adds nothing, so the buffer may have no data at all; the NUL check below is then
  // skipped.
  if (!c.Input.empty()) value.Add(c.Input.data(), c.Input.size());
  TZeltaGUIGrid_ReplaceControlCharacters(&value);
  EXPECT_EQ(TextOf(value), c.Expected);
  // The buffer still ends in a NUL: the label reads it as a C string.
  if (value.FileData) {
    EXPECT_EQ(value.FileData[value.Count()], 0);
  }
}

// The generator turns each case's Name into the instantiated test's name.
INSTANTIATE_TEST_SUITE_P(Table, CellControlCharacters, ::testing::ValuesIn(kControlCases),
                         [](const ::testing::TestParamInfo<ControlCase>& row) { return std::string(row.param.Name); });

struct Utf8Case {
  const char* Name;
  const char* Input;
  // The value the setter is expected to return.
  bool Result;
  std::string Expected;
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.Name; }

const Utf8Case kUtf8Cases[] = {
    {"AccentsBecomeLatin1", "Jo\xc3\xa3o S\xc3\xa1", true, "Jo\xe3o S\xe1"},
    {"CharactersWithoutALatin1FormBecomeQuestionMarks", "\xe2\x82\xac 10 \xe6\x97\xa5", true, "? 10 ?"},
    {"MalformedSequencesBecomeQuestionMarks", "a\xc3(b\xff", true, "a?(b?"},
    {"ControlsInsideAreReplacedToo", "phone\x1b]0;x\x07", true, "phone?]0;x?"},
    {"EncodedC1ControlIsReplaced", "a\xc2\x9b" "b", true, "a?b"},
    {"LineBreakStays", "line one\nline two", true, "line one\nline two"},
    {"NullTextLeavesTheBufferEmpty", nullptr, false, ""},
};

class CellUtf8Text : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(CellUtf8Text, IsConvertedAndMadeSafe) {
  const Utf8Case& c = GetParam();
  TZeltaMemory value;
  // The buffer starts with old text. Each case then shows that the setter replaces the old
  // contents rather than appending to them, and the null case shows the buffer ends up empty.
  value.Add("old text");
  EXPECT_EQ(TZeltaGUIGrid_SetValueUTF8(&value, c.Input), c.Result);
  EXPECT_EQ(TextOf(value), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CellUtf8Text, ::testing::ValuesIn(kUtf8Cases),
                         [](const ::testing::TestParamInfo<Utf8Case>& row) { return std::string(row.param.Name); });

// Without a buffer, the control-character pass returns 0 and the UTF-8 setter returns false.
TEST(CellText, NullBufferIsRefused) {
  EXPECT_EQ(TZeltaGUIGrid_ReplaceControlCharacters(nullptr), 0u);
  EXPECT_FALSE(TZeltaGUIGrid_SetValueUTF8(nullptr, "text"));
}

}  // namespace
