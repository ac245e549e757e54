// Texts from outside made ready for the auxiliary application's labels: UTF-8 converted, control
// characters blanked, cut to lines and bytes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TAuxWindowText.h"
#include "TZeltaMemory.h"

namespace {

struct WindowTextCase {
  const char* name;
  // Null must give empty output, as the first row checks.
  const char* input;  // UTF-8, or null
  size_t maxLines;
  size_t maxBytes;
  // These are ISO-8859-1 bytes, compared byte for byte with Count.
  std::string expected;  // ISO-8859-1
};

// gtest prints only the case name when a row fails, not the raw non-ASCII bytes.
void PrintTo(const WindowTextCase& c, std::ostream* out) { *out << c.name; }

// The rows trace each rule. Characters outside Latin-1 and malformed bytes become '?'. Carriage
// returns are dropped. Tabs, other C0 controls, DEL and C1 controls become a blank. Output stops
// after maxLines lines with no trailing newline, and at maxBytes bytes. Markup and format
// sequences pass through as plain text.
const WindowTextCase kCases[] = {
    {"Null", nullptr, 3, 100, ""},
    {"Empty", "", 3, 100, ""},
    {"Accents", "A solicita\xC3\xA7\xC3\xA3o foi rejeitada", 3, 100, "A solicita\xE7\xE3o foi rejeitada"},
    {"OutsideLatin1", "\xE2\x82\xAC 5", 3, 100, "? 5"},
    {"MalformedUtf8", "a\xE7" "b", 3, 100, "a?b"},
    {"LineEndsKept", "um\ndois", 3, 100, "um\ndois"},
    {"CarriageReturnsDropped", "um\r\ndois", 3, 100, "um\ndois"},
    {"ControlsBlanked", "a\tb\x01" "c\x7F", 3, 100, "a b c "},
    {"C1ControlsBlanked", "a\xC2\x85" "b", 3, 100, "a b"},
    {"LinesCut", "1\n2\n3\n4", 2, 100, "1\n2"},
    {"OneLineOnly", "titulo\nresto", 1, 100, "titulo"},
    {"BytesCut", "abcdefghij", 3, 4, "abcd"},
    {"MarkupIsText", "<b>%s %n</b>", 3, 100, "<b>%s %n</b>"},
};

class WindowText : public ::testing::TestWithParam<WindowTextCase> {};

TEST_P(WindowText, Prepared) {
  const WindowTextCase& c = GetParam();
  TZeltaMemory out;
  // Prepare must replace this content rather than append to it.
  out.Add("stale");
  // Success is expected for every row, null input included.
  ASSERT_TRUE(TAuxWindowText_Prepare(c.input, c.maxLines, c.maxBytes, &out));
  EXPECT_EQ(c.expected, std::string(out.Text(), out.Count()));
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowText, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WindowTextCase>& row) { return row.param.name; });

}  // namespace
