// Outside texts printed on a terminal: readable characters pass as UTF-8, anything that could
// steer the terminal (control characters, separators, bidirectional controls) and malformed bytes
// become '?'.
#include <gtest/gtest.h>

#include <string>

#include "TZeltaMemory.h"
#include "TZeltaTerminalText.h"

namespace {

struct TerminalCase {
  const char* name;
  // Chooses which conversion the row goes through.
  bool latin1;  // the input is ISO-8859-1, else UTF-8
  std::string input;
  std::string expected;
};

// Each row gives an input and the exact text expected. Latin-1 rows also expect UTF-8 output, with
// a one-byte input character coming out as its UTF-8 form.
const TerminalCase kTerminalCases[] = {
    {"PlainUtf8", false, "Jo\xC3\xA3o da Silva", "Jo\xC3\xA3o da Silva"},
    {"EscapeSequenceUtf8", false, "a\x1B[2J\x1B]0;title\x07z", "a?[2J?]0;title?z"},
    {"LineBreaksUtf8", false, "one\r\ntwo\tthree", "one??two?three"},
    {"NulInsideUtf8", false, std::string("a\0b", 3), "a?b"},
    {"DeleteUtf8", false, "a\x7F" "b", "a?b"},
    {"C1ControlUtf8", false, "a\xC2\x9B" "31m", "a?31m"},
    {"LineSeparatorUtf8", false, "a\xE2\x80\xA8" "b", "a?b"},
    {"RightToLeftOverrideUtf8", false, "abc\xE2\x80\xAE" "gpj.exe", "abc?gpj.exe"},
    {"IsolateUtf8", false, "\xE2\x81\xA6x\xE2\x81\xA9", "?x?"},
    {"MalformedUtf8", false, "a\xFF\xC3" "b", "a??b"},
    {"CutAtTheEndUtf8", false, "a\xE2\x82", "a??"},
    {"EmojiKeptUtf8", false, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"PlainLatin1", true, "Jo\xE3o", "Jo\xC3\xA3o"},
    {"EscapeSequenceLatin1", true, "\x1B[31mred", "?[31mred"},
    {"C1ControlLatin1", true, "a\x9B" "b\x85", "a?b?"},
    {"NoBreakSpaceLatin1", true, "a\xA0" "b", "a\xC2\xA0" "b"},
    {"LastLatin1Letter", true, "\xFF", "\xC3\xBF"},
};

class TerminalTextTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTextTest, ControlCharactersAreReplaced) {
  const TerminalCase& c = GetParam();
  // The Latin-1 rows go through both the pointer-and-length form and the TZeltaMemory form, and
  // both must give the same text.
  if (c.latin1) {
    EXPECT_EQ(TZeltaTerminalText_FromLatin1(c.input.data(), c.input.size()), c.expected);
    TZeltaMemory memory;
    memory.Add(c.input.data(), c.input.size());
    EXPECT_EQ(TZeltaTerminalText_FromLatin1(memory), c.expected);
  } else {
    EXPECT_EQ(TZeltaTerminalText_FromUTF8(c.input.data(), c.input.size()), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, TerminalTextTest, ::testing::ValuesIn(kTerminalCases),
                         [](const ::testing::TestParamInfo<TerminalCase>& row) { return row.param.name; });

TEST(TerminalText, EveryByteOfLatin1EndsUpPrintable) {
  // Each of the 256 possible bytes is converted alone. No output byte may be below 0x20 or equal
  // to 0x7F.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const std::string out = TZeltaTerminalText_FromLatin1(&c, 1);
    for (unsigned char o : out) {
      EXPECT_FALSE(o < 0x20 || o == 0x7F) << "byte " << byte;
    }
    // The C1 range 0x80 to 0x9F becomes exactly one "?".
    if (byte >= 0x80 && byte <= 0x9F) {
      EXPECT_EQ(out, "?") << "byte " << byte;
    }
  }
  // A null pointer with a nonzero length gives an empty text.
  EXPECT_EQ(TZeltaTerminalText_FromUTF8(nullptr, 4), "");
}

}  // namespace
