// Seldom-used routines of the run-time record: an argument vector typed on standard input
// (InterpretParamSTDIN, fed through a pipe in place of standard input) and the version of the
// running program's file (myAPP_InstanceFileVersion).
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TZeltaRotPadroes.h"

namespace {

// Standard input reads the text given (then its end) for the object's life.
class StandardInputFrom {
 public:
  // Saves a copy of descriptor 0 first, so the destructor can restore it. If pipe fails, ok stays
  // false and standard input is left as it was.
  explicit StandardInputFrom(const std::string& text) : saved(dup(STDIN_FILENO)) {
    int ends[2];
    if (pipe(ends) != 0) return;
    // The texts are small: the pipe holds them whole, so the write never blocks.
    ok = write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The write end is closed before the read end becomes standard input, so a reader sees end of
    // input right after the text instead of blocking for more.
    close(ends[1]);
    // ok is true only if the whole text was written and descriptor 0 now reads the pipe. dup2 sits
    // left of the && so it runs even after a short write.
    ok = dup2(ends[0], STDIN_FILENO) == STDIN_FILENO && ok;
    close(ends[0]);
    // stdin's buffer may still hold bytes from the old descriptor, and an earlier case may have
    // set its end-of-file flag. Both are dropped so the first read comes from the pipe.
    __fpurge(stdin);
    clearerr(stdin);
  }
  // Unread pipe bytes are dropped from stdin's buffer before dup2 puts the saved descriptor back
  // at 0, which also closes the pipe's read end.
  ~StandardInputFrom() {
    __fpurge(stdin);
    dup2(saved, STDIN_FILENO);
    close(saved);
    clearerr(stdin);
  }
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;
  bool ok = false;

 private:
  int saved;
};

// In each row, prompts is the exact standard output expected: one "PARAM:nn:" per line the routine
// asks for, numbered from the count of presets. endLine is the line that stops reading.
struct StdinCase {
  const char* name;
  std::vector<const char*> presets;  // without the terminating null
  const char* endLine;
  std::string input;
  std::vector<std::string> arguments;
  const char* prompts;
  const char* endLog;  // the line that tells why reading stopped; null: the input ended
};

void PrintTo(const StdinCase& c, std::ostream* out) { *out << c.name; }

// In AnEmptyLineEnds, one preset makes the prompts start at 01. a and b fill slots 1 and 2, and
// prompt 03 reads the empty line, which stops reading, so c is never read. With an endLine, an
// empty line becomes the argument "" and only DONE stops. In TheEndOfInputEnds, prompt 03 meets
// the end of input.
const StdinCase kStdinCases[] = {
    {"AnEmptyLineEnds", {"prog"}, nullptr, "a\nb\n\nc\n", {"prog", "a", "b"}, "PARAM:01:PARAM:02:PARAM:03:",
     "Encontrou linha vazia, encerrando parsing\n"},
    {"TheEndLineEndsAndEmptyLinesAreArguments", {}, "DONE", "x\n\ny\nDONE\nz\n", {"x", "", "y"},
     "PARAM:00:PARAM:01:PARAM:02:PARAM:03:", "Encontrou strin da LineWatiForDone, encerrando parsing\n"},
    {"TheEndOfInputEnds", {"p1", "p2"}, "DONE", "last", {"p1", "p2", "last"}, "PARAM:02:PARAM:03:", nullptr},
    {"LineEndsOfBothKindsAreRemoved", {}, nullptr, "a\r\nb c\r\n\r\n", {"a", "b c"}, "PARAM:00:PARAM:01:PARAM:02:",
     "Encontrou linha vazia, encerrando parsing\n"},
    {"NoInputGivesThePresets", {"only"}, nullptr, "", {"only"}, "PARAM:01:", nullptr},
};

class InterpretParamSTDINTest : public ::testing::TestWithParam<StdinCase> {};

TEST_P(InterpretParamSTDINTest, BuildsTheVectorFromPresetsThenLines) {
  const StdinCase& c = GetParam();
  std::vector<const char*> presets = c.presets;
  // The presets go in as a null-terminated array.
  presets.push_back(nullptr);
  TZeltaMemoryList list;
  // A stale entry and a count of -1 show that the routine replaces both: list.Count() must end
  // equal to the number of arguments.
  list.Add("stale", -1);
  int count = -1;
  char** vector = nullptr;
  LogCapture log;
  bool built;
  {
    // The capture starts after ASSERT_TRUE(input.ok), so that assertion's early return never
    // leaves stdout captured. Leaving the scope restores standard input before any later
    // assertion.
    StandardInputFrom input(c.input);
    ASSERT_TRUE(input.ok);
    testing::internal::CaptureStdout();
    built = QVRP.InterpretParamSTDIN(&list, &count, &vector, presets.data(), c.endLine);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.prompts);
  }
  ASSERT_TRUE(built);
  ASSERT_NE(vector, nullptr);
  ASSERT_EQ(count, static_cast<int>(c.arguments.size()));
  ASSERT_EQ(list.Count(), c.arguments.size());
  for (int i = 0; i < count; ++i) {
    ASSERT_NE(vector[i], nullptr) << i;
    EXPECT_EQ(std::string(vector[i]), c.arguments[i]) << i;
    // The vector holds the list's own pointers, so only the vector's array is freed below, never
    // its texts.
    EXPECT_EQ(vector[i], reinterpret_cast<char*>(list.GetItem(i)->FileData)) << "the list owns the texts";
  }
  EXPECT_EQ(vector[count], nullptr);
  free(vector);
  if (c.endLog) {
    EXPECT_TRUE(log.Has(c.endLog)) << log.Text();
  }
  // One "Adicionou NewArgument=[" log line is expected per line taken from input and none for
  // presets. For AnEmptyLineEnds that is 3 - 1 = 2.
  size_t added = 0;
  for (size_t at = log.Text().find("Adicionou NewArgument=["); at != std::string::npos;
       at = log.Text().find("Adicionou NewArgument=[", at + 1))
    ++added;
  EXPECT_EQ(added, c.arguments.size() - c.presets.size());
}

INSTANTIATE_TEST_SUITE_P(Inputs, InterpretParamSTDINTest, ::testing::ValuesIn(kStdinCases),
                         [](const ::testing::TestParamInfo<StdinCase>& row) { return std::string(row.param.name); });

TEST(InterpretParamSTDIN, RefusesMissingArgumentsAndAMissingStandardInput) {
  TZeltaMemoryList list;
  int count = 0;
  char** vector = nullptr;
  {
    LogCapture log;
    // A null vector pointer is refused and logged. The next two calls check a null list and a null
    // count.
    EXPECT_FALSE(QVRP.InterpretParamSTDIN(&list, &count, nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.Has("Parametro invalido, NewArgv=[")) << log.Text();
    EXPECT_FALSE(QVRP.InterpretParamSTDIN(nullptr, &count, &vector, nullptr, nullptr));
    EXPECT_FALSE(QVRP.InterpretParamSTDIN(&list, nullptr, &vector, nullptr, nullptr));
  }
  // With descriptor 0 closed, the routine is expected to refuse and log the descriptor as -1.
  // Standard input is restored before the expectations.
  int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  close(STDIN_FILENO);
  LogCapture log;
  bool built = QVRP.InterpretParamSTDIN(&list, &count, &vector, nullptr, nullptr);
  dup2(saved, STDIN_FILENO);
  close(saved);
  clearerr(stdin);
  EXPECT_FALSE(built);
  EXPECT_EQ(vector, nullptr);
  EXPECT_TRUE(log.Has("stdin=[-1]")) << log.Text();
}

TEST(MyAppInstanceFileVersion, IsTheFileVersionOfTheRunningProgramKeptForTheProcess) {
  const char* first = QVRP.myAPP_InstanceFileVersion();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, QVRP.GetAppVersion_FileName(QVRP.myAPP_InstanceFileName(true)));
  EXPECT_STREQ(first, "Unknow");  // no version resource on this platform
  // The same pointer on a second call shows the text lives in one buffer that is filled once.
  EXPECT_EQ(QVRP.myAPP_InstanceFileVersion(), first) << "computed once, kept in one buffer";
}

}  // namespace
