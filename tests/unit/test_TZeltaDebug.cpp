// The debug log: level matching, header fields, indentation, dumps, the system log, file and
// memory sinks, concurrent writers and opening the log from the configuration values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"

namespace {

// Reads the whole file in binary mode, so line ends come back exactly as the log wrote them. If
// the path cannot be opened, nothing is streamed and the result is an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Splits on '\n' and drops each line feed. A last line without '\n' still counts, and a trailing
// '\n' adds no empty entry, so sizes below are counts of written lines. A '\r' stays inside its
// line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A fresh log object per test, with memory sinks the test reads back.
class DebugLogTest : public ::testing::Test {
 protected:
  // The global _QVDEBUG must be null on entry, which is what the previous test's TearDown leaves.
  // Each test gets a new log object and a private folder. mkdtemp rewrites the XXXXXX in place,
  // which is why the pattern is a writable array and not a literal pointer.
  void SetUp() override {
    ASSERT_EQ(_QVDEBUG, nullptr);
    _QVDEBUG = new TZeltaDebug();
    char pattern[] = "/tmp/zelta_debug_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  // The log object is deleted before the folder is removed, so file sinks inside the folder are
  // closed first. The asserted rm status makes a leftover folder fail the test.
  void TearDown() override {
    delete _QVDEBUG;
    _QVDEBUG = nullptr;
    std::string command = "rm -rf '" + folder + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  // The value-initialised setting leaves every field the helper does not set at zero. The result
  // is whatever Config_Add returns, which SinkKindsAndRemoval shows is null for an unknown output
  // kind.
  TZeltaDebugConfig* AddMemorySink(TZeltaMemory* memory, uint64_t level, uint32_t headInfo) {
    _TLogSetting setting{};
    setting.TypeOut = LOG_OUT_MEMORY;
    setting.Level = level;
    setting.HeadInfo = headInfo;
    setting.Memory = memory;
    return _QVDEBUG->Config_Add(setting);
  }
  // snprintf cuts a path longer than FilePath and always terminates it, so an overlong path
  // reaches Config_Add shortened, not overflowing.
  TZeltaDebugConfig* AddFileSink(const std::string& path, uint64_t level, uint32_t headInfo, bool flush) {
    _TLogSetting setting{};
    setting.TypeOut = LOG_OUT_FILE;
    setting.Level = level;
    setting.HeadInfo = headInfo;
    setting.Flush = flush;
    snprintf(setting.FilePath, sizeof(setting.FilePath), "%s", path.c_str());
    return _QVDEBUG->Config_Add(setting);
  }

  std::string folder;
};

// ---- level matching ----

struct LevelCase {
  const char* name;
  // Level mask of the sink; the routing rule is the one described above kLevelCases.
  uint64_t sinkLevel;
  // Level the line is written with.
  _TLogLevel lineLevel;
  // Whether the line is expected to appear in the sink.
  bool written;
};

// As the row names state, a line reaches a sink only when both share a channel bit in the low
// part. Shared kind bits alone route nothing, as InfoNotOnChannel10WithInfoKind shows. The two
// syslog levels never land in a sink, even one whose mask is all ones.
const LevelCase kLevelCases[] = {
    {"InfoOnDefault", 0xF000001F, ZLVL_INFO, true},
    {"ErrorOnDefault", 0xF000001F, ZLVL_ERROR, true},
    {"WarnOnDefault", 0xF000001F, ZLVL_WARN, true},
    {"TraceOnDefault", 0xF000001F, ZLVL_TRACE, true},
    {"Pkcs11TraceOnDefault", 0xF000001F, ZLVL_TRACE_PKCS11, true},
    {"SmallTraceNotOnDefault", 0xF000001F, ZLVL_TRACE_SMALL, false},
    {"HttpInfoNotOnDefault", 0xF000001F, ZLVL_INFO_HTTP, false},
    {"DetailNotOnDefault", 0xF000001F, ZLVL_DETAIL, false},
    {"InfoNotOnChannel10WithAllKinds", 0xF0000010, ZLVL_INFO, false},
    {"InfoNotOnChannel10WithInfoKind", 0x20000010, ZLVL_INFO, false},
    {"InfoOnChannel4WithoutKind", 0x00000004, ZLVL_INFO, true},
    {"InfoOnChannel4WithErrorKind", 0x10000004, ZLVL_INFO, true},
    {"KindBitsAloneMatchNothing", 0xF0000000, 0xF0000000, false},
    {"SyslogStartNeverInSink", 0xFFFFFFFF, ZLVL_SYSLOG_START, false},
    {"SyslogNeverInSink", 0xFFFFFFFF, ZLVL_SYSLOG, false},
};

class LevelMatchTest : public DebugLogTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelMatchTest, LineReachesSinkOnlyOnSharedChannel) {
  // The no-op syslog sink keeps the syslog-level rows away from the real system log. The previous
  // sink is restored straight after the single call.
  const LevelCase& c = GetParam();
  TZeltaMemory memory;
  ASSERT_NE(AddMemorySink(&memory, c.sinkLevel, 0), nullptr);
  TZeltaSyslogSink previous = TZeltaRotPlatform::SetSyslogSink([](uint32_t, const char*) {});
  showDEBUG(c.lineLevel, __FILE__, __func__, __LINE__, "line\n");
  TZeltaRotPlatform::SetSyslogSink(previous);
  if (c.written) {
    EXPECT_NE(strstr(memory.Text(), "line\n"), nullptr) << memory.Text();
  } else {
    // For rows that must not reach the sink, Count() of zero checks that nothing at all was
    // stored, not merely that "line" is absent.
    EXPECT_EQ(memory.Count(), 0u) << memory.Text();
  }
}

// The row name becomes the test name suffix, so each name must stay a valid identifier with no
// blanks.
INSTANTIATE_TEST_SUITE_P(Table, LevelMatchTest, ::testing::ValuesIn(kLevelCases),
                         [](const ::testing::TestParamInfo<LevelCase>& row) { return row.param.name; });

// ---- header fields ----

struct HeaderCase {
  const char* name;
  uint32_t headInfo;
  _TLogLevel level;
  const char* pattern;  // regex of the whole first line; @TID@ @PID@ @LINE@ are replaced
};

// Each headInfo bit adds one bracketed field. AllInOrder fixes the order whatever bits are set:
// counter, thread and process ids, time, kind, file, function, line. The time field always ends in
// ".0000". An undefined kind prints UNDEFI.
const HeaderCase kHeaderCases[] = {
    {"NoHeader", 0x00, ZLVL_INFO, "text"},
    {"KindInfo", 0x01, ZLVL_INFO, "\\[DBINFO\\]:text"},
    {"KindError", 0x01, ZLVL_ERROR, "\\[DBERRO\\]:text"},
    {"KindWarn", 0x01, ZLVL_WARN, "\\[DBWARN\\]:text"},
    {"KindTraceHasOneMoreBlank", 0x01, ZLVL_TRACE, "\\[DBHEAD\\]: text"},
    {"KindUndefined", 0x01, 0x3000001F, "\\[UNDEFI\\]:text"},
    {"Counter", 0x80, ZLVL_INFO, "\\[C000000\\]:text"},
    {"Ids", 0x02, ZLVL_INFO, "\\[TID_@TID@\\]\\[PID_@PID@\\]:text"},
    {"Time", 0x04, ZLVL_INFO, "\\[[0-9]{8}_[0-9]{6}\\.0000\\]:text"},
    {"FileNameOnly", 0x08, ZLVL_INFO, "\\[test_TZeltaDebug\\.cpp\\]:text"},
    {"Function", 0x40, ZLVL_INFO, "\\[HeaderFunction\\]:text"},
    {"Line", 0x20, ZLVL_INFO, "\\[@LINE@\\]:text"},
    {"DefaultFive", 0x05, ZLVL_INFO, "\\[[0-9]{8}_[0-9]{6}\\.0000\\]\\[DBINFO\\]:text"},
    {"AllInOrder", 0xFF, ZLVL_INFO,
     "\\[C000000\\]\\[TID_@TID@\\]\\[PID_@PID@\\]\\[[0-9]{8}_[0-9]{6}\\.0000\\]\\[DBINFO\\]"
     "\\[test_TZeltaDebug\\.cpp\\]\\[HeaderFunction\\]\\[@LINE@\\]:text"},
};

// Replaces every occurrence. The search resumes after the inserted text, so a replacement that
// contains the marker cannot be matched again.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

class HeaderTest : public DebugLogTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, FieldsInFixedOrder) {
  // The file is passed with a folder prefix so the "FileNameOnly" row checks that only the base
  // name is printed. The ids are formatted with "%04X", meaning at least four uppercase hex
  // digits, to match the logger's own format.
  const HeaderCase& c = GetParam();
  TZeltaMemory memory;
  ASSERT_NE(AddMemorySink(&memory, 0xFFFFFFFF, c.headInfo), nullptr);
  const int line = 4242;
  ASSERT_TRUE(showDEBUG(c.level, "/some/folder/test_TZeltaDebug.cpp", "HeaderFunction", line, "%s\n", "text"));
  char tid[16], pid[16];
  snprintf(tid, sizeof(tid), "%04X", static_cast<uint32_t>(gettid()));
  snprintf(pid, sizeof(pid), "%04X", static_cast<uint32_t>(getpid()));
  std::string pattern = Replace(Replace(Replace(c.pattern, "@TID@", tid), "@PID@", pid), "@LINE@", "4242");
  std::vector<std::string> lines = SplitLines(memory.Text());
  // Exactly one line is required, so header and text must come out as one line, not as separate
  // writes.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(pattern))) << lines[0] << "\n  vs " << pattern;
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& row) { return row.param.name; });

// Each sink keeps its own counter of the lines it wrote. The second sink, with mask 0x04, does not
// take the ERROR line "a", so its count starts at "b" with C000000, while the first sink reaches
// C000002 on "c".
TEST_F(DebugLogTest, CounterCountsLinesPerSink) {
  TZeltaMemory first, second;
  AddMemorySink(&first, 0x1F, 0x80);
  AddMemorySink(&second, 0x04, 0x80);
  ZLOG(ZLVL_ERROR, "a\n");  // only the first sink
  ZLOG(ZLVL_INFO, "b\n");
  ZLOG(ZLVL_INFO, "c\n");
  EXPECT_STREQ(first.Text(), "[C000000]:a\n[C000001]:b\n[C000002]:c\n");
  EXPECT_STREQ(second.Text(), "[C000000]:b\n[C000001]:c\n");
}

// The time field is UTC shifted by QVRP.TimeZoneUTC_Sec. With -10800 (minus three hours), a UTC
// clock of 15:00:00 prints 12:00:00. gmtime_r of the shifted time_t rebuilds the same text.
// Reading the clock before and after the call tolerates a second tick in between. The global
// offset is restored before any expectation can fail.
TEST_F(DebugLogTest, TimeFieldAppliesConfiguredOffset) {
  const int32_t savedOffset = QVRP.TimeZoneUTC_Sec;
  QVRP.TimeZoneUTC_Sec = -3 * 3600;
  TZeltaMemory memory;
  AddMemorySink(&memory, 0x1F, 0x04);
  time_t before = time(nullptr) + QVRP.TimeZoneUTC_Sec;
  ZLOG(ZLVL_INFO, "t\n");
  time_t after = time(nullptr) + QVRP.TimeZoneUTC_Sec;
  QVRP.TimeZoneUTC_Sec = savedOffset;
  auto field = [](time_t at) {
    struct tm f;
    gmtime_r(&at, &f);
    char text[64];
    snprintf(text, sizeof(text), "[%04d%02d%02d_%02d%02d%02d.0000]:t\n", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
             f.tm_hour, f.tm_min, f.tm_sec);
    return std::string(text);
  };
  std::string got = memory.Text();
  EXPECT_TRUE(got == field(before) || got == field(after)) << got;
}

// ---- indentation ----

struct IndentStep {
  _TLogLevel level;
  const char* text;
  // The kind tag "[DBHEAD]" for trace lines and "[DBINFO]" for info lines comes from HeadInfo 1.
  const char* expected;  // the line as written with HeadInfo 1
};

struct IndentCase {
  const char* name;
  // Steps are written in order to one fresh sink.
  std::vector<IndentStep> steps;
  // Value the sink's Depth must hold after the last step.
  int32_t depthAfter;
};

// Per the expected strings, each depth level adds two blanks after the header, and trace lines
// carry one extra blank. At depth 0 "<A>" prints as "[DBHEAD]: <A>" and opens depth 1. "<B>" then
// prints with 1+2 blanks, and an info line at depth 2 with 4 blanks. A closing line prints at the
// depth it returns to.
const IndentCase kIndentCases[] = {
    {"ClosingAtDepthZeroStaysAtZero",
     {{ZLVL_TRACE, "</A>\n", "[DBHEAD]: </A>\n"}, {ZLVL_INFO, "x\n", "[DBINFO]:x\n"}},
     0},
    {"TwoOpeningLinesIndentByFourBlanks",
     {{ZLVL_TRACE, "<A>\n", "[DBHEAD]: <A>\n"},
      {ZLVL_TRACE, "<B>\n", "[DBHEAD]:   <B>\n"},
      {ZLVL_INFO, "x\n", "[DBINFO]:    x\n"}},
     2},
    {"ClosingLineBackAtOpeningDepth",
     {{ZLVL_TRACE, "<A>\n", "[DBHEAD]: <A>\n"},
      {ZLVL_ERROR, "inner\n", "[DBERRO]:  inner\n"},
      {ZLVL_TRACE, "</A>\n", "[DBHEAD]: </A>\n"},
      {ZLVL_INFO, "after\n", "[DBINFO]:after\n"}},
     0},
    {"NonTraceLinesNeverChangeDepth",
     {{ZLVL_INFO, "</x>\n", "[DBINFO]:</x>\n"}, {ZLVL_WARN, "<y>\n", "[DBWARN]:<y>\n"}, {ZLVL_INFO, "z\n", "[DBINFO]:z\n"}},
     0},
    {"EmptyTextWritesNothingAndKeepsDepth",
     {{ZLVL_TRACE, "<A>\n", "[DBHEAD]: <A>\n"}, {ZLVL_TRACE, "", nullptr}, {ZLVL_INFO, "", nullptr},
      {ZLVL_INFO, "x\n", "[DBINFO]:  x\n"}},
     1},
    // A trace line that names no function opens nothing: it would indent all that follows for good.
    {"TraceLineThatOpensNothingKeepsDepth",
     {{ZLVL_TRACE, "<A>\n", "[DBHEAD]: <A>\n"},
      {ZLVL_TRACE, "count=[3]\n", "[DBHEAD]:   count=[3]\n"},
      {ZLVL_TRACE, "count=[4]\n", "[DBHEAD]:   count=[4]\n"},
      {ZLVL_TRACE, "</A>\n", "[DBHEAD]: </A>\n"}},
     0},
};

class IndentTest : public DebugLogTest, public ::testing::WithParamInterface<IndentCase> {};

TEST_P(IndentTest, DepthFollowsTraceLines) {
  const IndentCase& c = GetParam();
  TZeltaMemory memory;
  TZeltaDebugConfig* sink = AddMemorySink(&memory, 0x1F, 0x01);
  ASSERT_NE(sink, nullptr);
  std::string expected;
  for (const IndentStep& step : c.steps) {
    // Written through the fan-out directly: an empty format is the caller's empty text.
    ASSERT_TRUE(_QVDEBUG->Write(step.level, __FILE__, __func__, __LINE__, step.text, strlen(step.text)));
    // A null expected value marks a step that writes nothing, so nothing is added to the
    // concatenated expectation.
    if (step.expected) expected += step.expected;
  }
  EXPECT_EQ(std::string(memory.Text()), expected);
  // Depth is read straight from the returned configuration entry, so the test checks the state
  // kept per sink, not only the printed blanks.
  EXPECT_EQ(sink->Depth, c.depthAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, IndentTest, ::testing::ValuesIn(kIndentCases),
                         [](const ::testing::TestParamInfo<IndentCase>& row) { return row.param.name; });

// The indentation never passes its deepest level, however many entry lines stay open.
TEST_F(DebugLogTest, IndentationStopsAtItsDeepestLevel) {
  TZeltaMemory memory;
  TZeltaDebugConfig* sink = AddMemorySink(&memory, 0x1F, 0);
  ASSERT_NE(sink, nullptr);
  // Three times the limit of opening lines are written, with none closed.
  for (int i = 0; i < 3 * LOG_MAX_DEPTH; ++i) ZLOG(ZLVL_TRACE, "<Open%d>\n", i);
  // Depth is clamped at LOG_MAX_DEPTH instead of growing with each open line.
  EXPECT_EQ(sink->Depth, LOG_MAX_DEPTH);
  memory.Clear();
  ZLOG(ZLVL_INFO, "x\n");
  // With HeadInfo 0 and a non-trace line, the output is exactly two blanks per level at the
  // deepest depth, then the text.
  EXPECT_EQ(std::string(memory.Text()), std::string(2 * LOG_MAX_DEPTH, ' ') + "x\n");
}

// ---- trace frames take the indentation back ----

void LeavesItsEntryLineOpen() {
  // The tests below expect this frame to put each sink's depth back, on scope exit, to where it
  // stood on entry.
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  // Two lines open and neither closes, so without the frame this function would leave depth two
  // higher for every caller.
  ZLOG(ZLVL_TRACE, "<also open>\n");
}

// Opens and closes its own entry line. The callee leaves two lines open, and its frame must undo
// them before the closing line here prints.
void ClosesWhatItOpened() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  LeavesItsEntryLineOpen();
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
}

// The entry line before the frame, the exit line after it (the PKCS#11 entry points' form).
void EntryLineBeforeItsFrame() {
  // This entry line opens before the frame starts, so the frame marks depth 1 and only the inner
  // leftovers are taken back at the closing brace.
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  {
    ZTRACE();
    LeavesItsEntryLineOpen();
    ZLOG(ZLVL_TRACE, "<left open>\n");
  }
  // Printed back at depth 1, this closes the entry line and returns depth to 0.
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
}

TEST_F(DebugLogTest, EveryFrameEndsWhereItsIndentationBegan) {
  TZeltaMemory all, traceOnly;
  TZeltaDebugConfig* wide = AddMemorySink(&all, 0x1F, 0);
  // The second sink has another mask, so the test checks that each sink keeps and restores its own
  // depth, not a shared one.
  TZeltaDebugConfig* narrow = AddMemorySink(&traceOnly, 0x01, 0);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(narrow, nullptr);
  // A thousand rounds make any depth left over by a frame pile up until the Depth checks fail.
  for (int round = 0; round < 1000; ++round) {
    all.Clear();
    traceOnly.Clear();
    LeavesItsEntryLineOpen();
    ClosesWhatItOpened();
    EntryLineBeforeItsFrame();
    ASSERT_EQ(wide->Depth, 0) << "round " << round;
    ASSERT_EQ(narrow->Depth, 0) << "round " << round;
  }
  // Inside a frame the lines still indent as they open.
  all.Clear();
  // Trace blanks are 1 plus 2 per level. The entry line prints at depth 0, the callee's at 1, and
  // "<also open>" at 2. The callee's frame then restores depth 1, so the closing line prints at 0.
  ClosesWhatItOpened();
  EXPECT_EQ(std::string(all.Text()),
            " <ClosesWhatItOpened>\n   <LeavesItsEntryLineOpen>\n     <also open>\n </ClosesWhatItOpened>\n");
}

// A frame started while one sink exists must not apply its saved depth to a sink added inside it.
TEST_F(DebugLogTest, FrameThatOutlivesItsSinksChangesNothingOfTheNewOnes) {
  TZeltaMemory first, second;
  TZeltaDebugConfig* old = AddMemorySink(&first, 0x1F, 0);
  ASSERT_NE(old, nullptr);
  // Takes the old sink to depth 1; this is the mark the frame below records.
  ZLOG(ZLVL_TRACE, "<A>\n");
  {
    ZTRACE();
    ASSERT_TRUE(_QVDEBUG->Config_Remove(old));
    TZeltaDebugConfig* sink = AddMemorySink(&second, 0x1F, 0);
    ASSERT_NE(sink, nullptr);
    ZLOG(ZLVL_TRACE, "<B>\n");
    ZLOG(ZLVL_TRACE, "<C>\n");
    EXPECT_EQ(sink->Depth, 2);
  }
  // The mark (depth 1) was of the removed sink: the new one keeps its own depth.
  EXPECT_EQ(_QVDEBUG->GetConfig(0)->Depth, 2);
}

// ---- dumps ----

TEST_F(DebugLogTest, HexDumpSplitsAtSixteenBytes) {
  // Seventeen bytes from 0xF0 upwards. The uint8_t cast wraps the last one, 0xF0+16 = 0x100, to
  // 0x00, which is why the second dump line shows "0x00,".
  TZeltaMemory memory;
  AddMemorySink(&memory, 0x1F, 0);
  uint8_t bytes[17];
  for (int i = 0; i < 17; ++i) bytes[i] = static_cast<uint8_t>(0xF0 + i);
  ASSERT_TRUE(ZDUMP_HEX(ZLVL_INFO, "block", bytes, 17));
  std::vector<std::string> lines = SplitLines(memory.Text());
  ASSERT_EQ(lines.size(), 3u) << memory.Text();
  char intro[128];
  // The introduction line prints the caller's pointer with %p and the length in decimal, so the
  // expected text is built the same way.
  snprintf(intro, sizeof(intro), "-> block, buffDump=[%p], lenDump=[17]", static_cast<void*>(bytes));
  EXPECT_EQ(lines[0], intro);
  // Sixteen bytes per line, each followed by a comma, including the last. The bracket holds the
  // offset of the line's first byte in four hex digits.
  EXPECT_EQ(lines[1],
            "---> [0x0000]:0xF0,0xF1,0xF2,0xF3,0xF4,0xF5,0xF6,0xF7,0xF8,0xF9,0xFA,0xFB,0xFC,0xFD,0xFE,0xFF,");
  // The seventeenth byte starts a new line at offset 16, printed as 0x0010.
  EXPECT_EQ(lines[2], "---> [0x0010]:0x00,");
}

TEST_F(DebugLogTest, HexDumpLinesEachGetTheirHeader) {
  TZeltaMemory memory;
  // HeadInfo 0x80 adds the counter to every line.
  AddMemorySink(&memory, 0x1F, 0x80);
  uint8_t bytes[32] = {};
  ASSERT_TRUE(ZDUMP_HEX(ZLVL_INFO, "b", bytes, 32));
  std::vector<std::string> lines = SplitLines(memory.Text());
  ASSERT_EQ(lines.size(), 3u);
  // rfind with start position 0 tests for a prefix. The counter rises per dump line (intro
  // C000000, then C000001 and C000002), showing that each dump line goes through the header
  // separately.
  EXPECT_EQ(lines[1].rfind("[C000001]:---> [0x0000]:", 0), 0u);
  EXPECT_EQ(lines[2].rfind("[C000002]:---> [0x0010]:", 0), 0u);
}

TEST_F(DebugLogTest, DumpsWithoutDataWriteOnlyTheIntroduction) {
  TZeltaMemory memory;
  AddMemorySink(&memory, 0x1F, 0);
  // Null data with a non-zero length, and a valid pointer with zero length, each write only their
  // introduction and still report success.
  EXPECT_TRUE(ZDUMP_HEX(ZLVL_INFO, "none", nullptr, 5));
  uint8_t byte = 1;
  EXPECT_TRUE(ZDUMP_ASC(ZLVL_INFO, "empty", &byte, 0));
  EXPECT_EQ(SplitLines(memory.Text()).size(), 2u) << memory.Text();
  // ZLVL_INFO_HTTP shares no channel with mask 0x1F, so even a valid dump returns false.
  EXPECT_FALSE(ZDUMP_HEX(ZLVL_INFO_HTTP, "not accepted", &byte, 1));
}

struct AscCase {
  const char* name;
  // Raw bytes passed to the dump; they may hold line ends and any length.
  std::string data;
  // Each line already carries the line end the dump appends.
  std::vector<std::string> lines;  // after the introduction
};

// A dump line runs up to and including the first line-end character, then gets its own "\n". The
// LF after a CR is skipped, which is why "cd" starts at offset 4, not 3. Line ends at the start
// are skipped. A run longer than 255 characters is cut, and the rest continues at offset 0x00FF.
const AscCase kAscCases[] = {
    {"SingleLineGetsLineEnd", "abc", {"---> [0x0000]:abc\n"}},
    {"LineEndsAfterLineFeed", "ab\ncd", {"---> [0x0000]:ab\n\n", "---> [0x0003]:cd\n"}},
    {"CrLfSecondCharacterSkipped", "ab\r\ncd", {"---> [0x0000]:ab\r\n", "---> [0x0004]:cd\n"}},
    {"LeadingLineEndsSkipped", "\n\r\nx", {"---> [0x0003]:x\n"}},
    {"OnlyLineEnds", "\r\n\n", {}},
    {"CutAt255Characters", std::string(300, 'a'),
     {"---> [0x0000]:" + std::string(255, 'a') + "\n", "---> [0x00FF]:" + std::string(45, 'a') + "\n"}},
};

class AscDumpTest : public DebugLogTest, public ::testing::WithParamInterface<AscCase> {};

TEST_P(AscDumpTest, LinesAsTheyStand) {
  const AscCase& c = GetParam();
  TZeltaMemory memory;
  AddMemorySink(&memory, 0x1F, 0);
  ASSERT_TRUE(ZDUMP_ASC(ZLVL_INFO, "text", c.data.data(), static_cast<int64_t>(c.data.size())));
  std::string all = memory.Text();
  // Everything up to the first line feed is the introduction line, which the table does not list.
  size_t introEnd = all.find('\n');
  ASSERT_NE(introEnd, std::string::npos);
  std::string expected;
  for (const std::string& line : c.lines) expected += line;
  EXPECT_EQ(all.substr(introEnd + 1), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AscDumpTest, ::testing::ValuesIn(kAscCases),
                         [](const ::testing::TestParamInfo<AscCase>& row) { return row.param.name; });

// ---- system log ----

std::vector<std::pair<uint32_t, std::string>>* syslogLines = nullptr;

// Stores into the vector syslogLines points at, which SyslogTest sets only between its SetUp and
// TearDown.
void CaptureSyslog(uint32_t level, const char* text) { syslogLines->emplace_back(level, text); }

class SyslogTest : public DebugLogTest {
 protected:
  void SetUp() override {
    DebugLogTest::SetUp();
    // The pointer is set before the sink is installed, so no captured call can meet a null vector.
    syslogLines = &captured;
    previous = TZeltaRotPlatform::SetSyslogSink(CaptureSyslog);
  }
  void TearDown() override {
    // Checks that CaptureSyslog was still installed when restoring, i.e. that no test body
    // replaced it. The pointer is cleared only after the previous sink is back.
    EXPECT_EQ(TZeltaRotPlatform::SetSyslogSink(previous), &CaptureSyslog);
    syslogLines = nullptr;
    DebugLogTest::TearDown();
  }
  std::vector<std::pair<uint32_t, std::string>> captured;
  TZeltaSyslogSink previous = nullptr;
};

// Two sinks carry the syslog-start bit, one alone and one with other channels. The start line must
// reach the system log once per such sink, with its own level and without the sinks' header
// fields.
TEST_F(SyslogTest, StartLineOncePerSinkWithItsChannel) {
  TZeltaMemory withBit, withBitToo, without;
  AddMemorySink(&withBit, 0x04000000, 0x05);
  AddMemorySink(&withBitToo, 0x0400001F, 0x05);
  AddMemorySink(&without, 0xF000001F, 0x05);
  ASSERT_TRUE(ZLOG(ZLVL_SYSLOG_START, "START THE APPLICATION: PLATFORM=[%s]\n", "X64"));
  ASSERT_EQ(captured.size(), 2u);
  for (const auto& entry : captured) {
    EXPECT_EQ(entry.first, static_cast<uint32_t>(ZLVL_SYSLOG_START));
    EXPECT_EQ(entry.second, "START THE APPLICATION: PLATFORM=[X64]\n");
  }
  // The outputs themselves receive nothing.
  EXPECT_EQ(withBit.Count() + withBitToo.Count() + without.Count(), 0u);
}

TEST_F(SyslogTest, SyslogLevelNeedsItsOwnChannel) {
  TZeltaMemory memory;
  // The start bit alone does not route ZLVL_SYSLOG. It needs its own bit, 0x08000000, which the
  // second sink adds; that sink reuses the same memory buffer.
  AddMemorySink(&memory, 0x04000000, 0);
  EXPECT_FALSE(ZLOG(ZLVL_SYSLOG, "not routed\n"));
  EXPECT_TRUE(captured.empty());
  AddMemorySink(&memory, 0x08000000, 0);
  EXPECT_TRUE(ZLOG(ZLVL_SYSLOG, "routed\n"));
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].second, "routed\n");
}

TEST_F(SyslogTest, NoSinkWithChannelNothingReachesSyslog) {
  TZeltaMemory memory;
  AddMemorySink(&memory, 0x1F, 0);
  // Without any sink carrying the channel, the call reports false and nothing is captured.
  EXPECT_FALSE(ZLOG(ZLVL_SYSLOG_START, "x\n"));
  EXPECT_TRUE(captured.empty());
}

TEST_F(SyslogTest, PercentSignsPrintedUnchanged) {
  TZeltaMemory memory;
  AddMemorySink(&memory, 0x04000000, 0);
  // The format is applied once: "%%" becomes "%", and the argument's "%s%n%d" passes as plain
  // text, so the system-log call must not treat the formatted text as a format again.
  ASSERT_TRUE(ZLOG(ZLVL_SYSLOG_START, "100%% of %s\n", "%s%n%d"));
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].second, "100% of %s%n%d\n");
  // The platform call takes the text as it stands.
  QVRP.Syslog(0x10000008, "Start %s: QVRP.myAPP_ModulePath=[%d]");
  ASSERT_EQ(captured.size(), 2u);
  EXPECT_EQ(captured[1].second, "Start %s: QVRP.myAPP_ModulePath=[%d]");
}

// Passing nullptr installs the default sink, and every call returns the sink it replaced. The
// original is saved first and restored last, so later tests see it again.
TEST(SyslogSink, NullRestoresDefaultAndPreviousIsReturned) {
  TZeltaSyslogSink original = TZeltaRotPlatform::SetSyslogSink(nullptr);
  TZeltaSyslogSink defaultSink = TZeltaRotPlatform::SetSyslogSink(CaptureSyslog);
  ASSERT_NE(defaultSink, nullptr);
  EXPECT_EQ(TZeltaRotPlatform::SetSyslogSink(nullptr), &CaptureSyslog);
  EXPECT_EQ(TZeltaRotPlatform::SetSyslogSink(original), defaultSink);
}

// ---- file sink, failures, concurrency ----

TEST_F(DebugLogTest, FileSinkAppendsWithPrivateMode) {
  // The existing file's content must survive, so a file sink appends instead of truncating.
  std::string path = folder + "/out.log";
  {
    std::ofstream existing(path);
    existing << "earlier\n";
  }
  chmod(path.c_str(), 0600);
  std::string fresh = folder + "/fresh.log";
  ASSERT_NE(AddFileSink(path, 0x1F, 0x01, true), nullptr);
  ASSERT_NE(AddFileSink(fresh, 0x1F, 0, true), nullptr);
  ASSERT_TRUE(ZLOG(ZLVL_ERROR, "failure %d\n", 7));
  EXPECT_EQ(ReadFile(path), "earlier\n[DBERRO]:failure 7\n");
  // HeadInfo 0 on the second sink leaves the bare text.
  EXPECT_EQ(ReadFile(fresh), "failure 7\n");
  struct stat info;
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  // A file the sink creates must get owner-only read and write permission.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Once a file sink is open, a crash-log descriptor is expected to be available, shown by a
  // non-negative value.
  EXPECT_GE(TZeltaDebug_CrashLogDescriptor(), 0);
}

TEST_F(DebugLogTest, UnopenableFileLeavesSinkInactive) {
  // The parent folder does not exist. Config_Add still returns an entry, but it stays inactive.
  TZeltaDebugConfig* sink = AddFileSink(folder + "/missing/out.log", 0x1F, 0, true);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->Active, 0);
  // With no active sink, the line reaches nothing and ZLOG reports false.
  EXPECT_FALSE(ZLOG(ZLVL_INFO, "nothing\n"));
}

TEST_F(DebugLogTest, FailedWriteDeactivatesOnlyThatSink) {
  TZeltaMemory memory;
  // Opening /dev/full succeeds, but every write fails for lack of space. With Flush set, the
  // failure shows on the first line.
  TZeltaDebugConfig* full = AddFileSink("/dev/full", 0x1F, 0x01, true);
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(full->Active, 1);
  TZeltaDebugConfig* kept = AddMemorySink(&memory, 0x1F, 0);
  ZLOG(ZLVL_INFO, "first\n");
  EXPECT_EQ(full->Active, 0);
  // The failed sink stays in the list (two entries) and is only marked inactive.
  EXPECT_EQ(_QVDEBUG->Count(), 2u);
  EXPECT_TRUE(ZLOG(ZLVL_INFO, "second\n"));
  // The memory sink gets both lines, so one sink's failure does not stop the others.
  EXPECT_STREQ(memory.Text(), "first\nsecond\n");
  EXPECT_EQ(kept->Active, 1);
}

TEST_F(DebugLogTest, SinkKindsAndRemoval) {
  _TLogSetting setting{};
  setting.Level = 0x1F;
  setting.TypeOut = 99;
  // An unknown output kind is refused outright, with no entry added.
  EXPECT_EQ(_QVDEBUG->Config_Add(setting), nullptr);
  setting.TypeOut = LOG_OUT_SERIAL;
  // Serial, memory without a buffer, and level 0 each give an entry that stays inactive; all three
  // count.
  TZeltaDebugConfig* serial = _QVDEBUG->Config_Add(setting);
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->Active, 0);
  setting.TypeOut = LOG_OUT_MEMORY;  // no buffer given
  TZeltaDebugConfig* noBuffer = _QVDEBUG->Config_Add(setting);
  ASSERT_NE(noBuffer, nullptr);
  EXPECT_EQ(noBuffer->Active, 0);
  setting.TypeOut = LOG_OUT_STDOUT;
  setting.Level = 0;
  TZeltaDebugConfig* closed = _QVDEBUG->Config_Add(setting);
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->Active, 0);
  EXPECT_EQ(_QVDEBUG->Count(), 3u);

  TZeltaDebugConfig stranger;
  // Removing an entry the log does not own, or null, reports false and changes nothing.
  EXPECT_FALSE(_QVDEBUG->Config_Remove(&stranger));
  EXPECT_FALSE(_QVDEBUG->Config_Remove(nullptr));
  EXPECT_TRUE(_QVDEBUG->Config_Remove(noBuffer));
  EXPECT_EQ(_QVDEBUG->Count(), 2u);
  // Removal keeps the order of the remaining entries: serial, added first, stays at index 0.
  EXPECT_EQ(_QVDEBUG->GetConfig(0), serial);
  EXPECT_TRUE(_QVDEBUG->Close());
  EXPECT_EQ(_QVDEBUG->Count(), 0u);
}

TEST_F(DebugLogTest, EmptyFormattedTextWritesNothing) {
  TZeltaMemory memory;
  AddMemorySink(&memory, 0x1F, 0x01);
  // The format is not empty but formats to an empty string; that counts as nothing written, and
  // ZLOG reports false.
  EXPECT_FALSE(ZLOG(ZLVL_INFO, "%s", ""));
  EXPECT_EQ(memory.Count(), 0u);
}

TEST(DebugLogOff, EveryEntryReturnsFalse) {
  // This test has no fixture, so no log object exists. Each entry point must then return false
  // without writing.
  ASSERT_EQ(_QVDEBUG, nullptr);
  uint8_t byte = 0;
  EXPECT_FALSE(ZLOG(ZLVL_ERROR, "x %d\n", 1));
  EXPECT_FALSE(ZDUMP_HEX(ZLVL_ERROR, "d", &byte, 1));
  EXPECT_FALSE(ZDUMP_ASC(ZLVL_ERROR, "d", &byte, 1));
}

// Every line must come out whole: the outer lock covers header, indentation and text.
TEST_F(DebugLogTest, TwoThreadsNeverInterleaveInsideALine) {
  // Run once with flushing and once with buffered writes, so both file paths are checked.
  for (bool flush : {true, false}) {
    std::string path = folder + (flush ? "/flush.log" : "/buffered.log");
    // HeadInfo 0x83 gives counter, ids and kind, so the regex below can check each field of every
    // line.
    TZeltaDebugConfig* sink = AddFileSink(path, 0x1F, 0x83, flush);
    ASSERT_NE(sink, nullptr);
    const int kLines = 1500;
    auto writer = [&](char mark) {
      std::string payload(100, mark);
      for (int i = 0; i < kLines; ++i) ZLOG(ZLVL_INFO, "%c %05d %s\n", mark, i, payload.c_str());
    };
    std::thread first(writer, 'A');
    std::thread second(writer, 'B');
    first.join();
    second.join();
    // Removing the sink closes the file before it is read, so buffered lines are on disk when the
    // file is read.
    ASSERT_TRUE(_QVDEBUG->Config_Remove(sink));  // closes (and flushes) the file

    std::vector<std::string> lines = SplitLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 2u * kLines);
    // The whole line must match, so a line with text from the other thread inside it fails the
    // regex.
    std::regex shape("\\[C([0-9]{6})\\]\\[TID_[0-9A-F]{4,8}\\]\\[PID_[0-9A-F]{4,8}\\]\\[DBINFO\\]:([AB]) ([0-9]{5}) (A{100}|B{100})");
    int next[2] = {0, 0};
    for (size_t n = 0; n < lines.size(); ++n) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(lines[n], match, shape)) << lines[n];
      // The counter equals the line's position in the file. Numbering and writing must therefore
      // happen under the same lock, or two lines could leave in swapped order.
      EXPECT_EQ(std::stoul(match[1]), n);
      int who = match[2] == "A" ? 0 : 1;
      EXPECT_EQ(match[4].str()[0], match[2].str()[0]);
      // Each writer's own numbers appear in order with no gaps.
      EXPECT_EQ(std::stoi(match[3]), next[who]++);
    }
  }
}

// ---- memory sink ----

TEST_F(DebugLogTest, MemorySinkKeepsWholeRecentLines) {
  TZeltaMemory memory;
  // The kept text is capped at 200 bytes, as the size check below confirms.
  memory.SetMaxLenFileData(200, true);
  AddMemorySink(&memory, 0x1F, 0x81);
  // Each line is 33 bytes, e.g. "[C000049][DBINFO]:line number 49\n", so at most six whole lines
  // fit in 200 bytes.
  for (int i = 0; i < 50; ++i) ZLOG(ZLVL_INFO, "line number %02d\n", i);
  std::string kept = memory.Text();
  EXPECT_LE(kept.size(), 200u);
  std::vector<std::string> lines = SplitLines(kept);
  ASSERT_GE(lines.size(), 2u);
  // Every kept line must match in full, so the oldest kept line must not be a cut remainder.
  for (const std::string& line : lines)
    EXPECT_TRUE(std::regex_match(line, std::regex("\\[C0000[0-9]{2}\\]\\[DBINFO\\]:line number [0-9]{2}"))) << line;
  EXPECT_EQ(lines.back(), "[C000049][DBINFO]:line number 49");
}

// ---- opening from the configuration ----

class OpenLogTest : public DebugLogTest {
 protected:
  void SetUp() override {
    DebugLogTest::SetUp();
    // The fixture's log object is dropped because opening from the settings creates its own.
    delete _QVDEBUG;  // opening creates it
    _QVDEBUG = nullptr;
    savedName = QVRP.myAPP_ModuleName;
    QVRP.myAPP_ModuleName = "Unit_Module";
    // QVRP.ExceptionLog is process-wide, so it is emptied before and after each test.
    QVRP.ExceptionLog.Clear();  // earlier tests may have logged into it
    syslogPrevious = TZeltaRotPlatform::SetSyslogSink([](uint32_t, const char*) {});
  }
  void TearDown() override {
    QVRP.myAPP_ModuleName = savedName;
    QVRP.ExceptionLog.Clear();
    // Undoes the buffer size the opening sets (10240 in the defaults), so later tests start from
    // zero.
    QVRP.ExceptionLog.SetMaxLenFileData(0, false);
    TZeltaRotPlatform::SetSyslogSink(syslogPrevious);
    DebugLogTest::TearDown();
  }
  // An empty LOG_FilePath makes the opening use DefaultFolder. defaultFolder is a member, so the
  // c_str pointer stored in the settings stays valid after this returns.
  TZeltaDebugOpenSettings Defaults() {
    TZeltaDebugOpenSettings s{};
    s.LOG_Enabled = 1;
    s.LOG_FilePath = "";
    s.LOG_HeadInfo = 0x05;
    s.LOG_TypeOut = LOG_OUT_FILE;
    s.LOG_Level = 0xF000001F;
    s.LOG_Flush = 1;
    s.EXC_ReportEnabled = 1;
    s.EXC_ReportMemSize = 10240;
    s.EXC_ReportLevel = 0xF000001F;
    s.EXC_ReportHeadInfo = 0x81;
    defaultFolder = folder + "/module/Log";
    s.DefaultFolder = defaultFolder.c_str();
    return s;
  }
  const char* savedName = nullptr;
  std::string defaultFolder;
  TZeltaSyslogSink syslogPrevious = nullptr;
};

TEST_F(OpenLogTest, DefaultsOpenFileAndCrashLogSinks) {
  ASSERT_TRUE(TZeltaDebug_OpenFromSettings(Defaults()));
  ASSERT_NE(_QVDEBUG, nullptr);
  // Two sinks: the log file and the crash-log memory buffer.
  EXPECT_EQ(_QVDEBUG->Count(), 2u);
  std::string path = defaultFolder + "/Linux-X64_Unit_Module.log";
  struct stat info;
  ASSERT_EQ(stat(defaultFolder.c_str(), &info), 0);
  // The created folder is owner-only (0700) and the log file 0600.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string text = ReadFile(path);
  EXPECT_NE(text.find("[DBINFO]:############################# START THE APPLICATION #############################\n"),
            std::string::npos);
  EXPECT_NE(text.find("Enabled LOG: filePathLog=[" + path + "], LOG_HeadInfo=[0x5], LOG_TypeOut=[0x1], "
                      "LOG_Level=[0xF000001F], LOG_Flush=[1]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("PLATFORM=[X64] myAPP_ModuleName=[Unit_Module]"), std::string::npos);
  EXPECT_NE(text.find("DWORD=[4], WORD=[2] uint8_t=[1] uint16_t=[2] uint32_t=[4] uint64_t=[8] LONG=[4] ULONG=[4] "
                      "WCHAR=[4] ALG_ID=[4]\n"),
            std::string::npos);
  // The crash-log buffer gets the lines added after its sink, with counter and kind.
  ZLOG(ZLVL_ERROR, "into both\n");
  // The crash-log buffer gets only lines written after its sink was added, with HeadInfo 0x81
  // (counter and kind), so its counter starts at C000000.
  EXPECT_STREQ(QVRP.ExceptionLog.Text(), "[C000000][DBERRO]:into both\n");
  EXPECT_EQ(QVRP.ExceptionLog.MaxLenFileData, 10240u);
}

TEST_F(OpenLogTest, ReopeningReplacesEarlierSinks) {
  TZeltaDebugOpenSettings s = Defaults();
  // A nested folder that does not exist yet; the opening must create every level of it.
  std::string own = folder + "/own/deeper";
  s.LOG_FilePath = own.c_str();
  s.EXC_ReportEnabled = 0;
  ASSERT_TRUE(TZeltaDebug_OpenFromSettings(s));
  EXPECT_EQ(_QVDEBUG->Count(), 1u);
  // A second opening replaces the earlier sink instead of adding one, so the count stays 1.
  ASSERT_TRUE(TZeltaDebug_OpenFromSettings(s));
  EXPECT_EQ(_QVDEBUG->Count(), 1u);
  // The announcing line of the second opening went to the first sink, before it closed.
  std::string text = ReadFile(own + "/Linux-X64_Unit_Module.log");
  // The hex format of HeadInfo ("0x05") differs from the "Enabled LOG" line's "0x5". It comes from
  // the second opening, written through the first sink before it closed.
  EXPECT_NE(text.find("logSetting.HeadInfo=[0x05]"), std::string::npos) << text;
}

TEST_F(OpenLogTest, LevelZeroLeavesTheSinkClosed) {
  TZeltaDebugOpenSettings s = Defaults();
  s.LOG_Level = 0;
  s.EXC_ReportEnabled = 0;
  // With level 0, the file sink stays closed and the opening reports false, yet the log object
  // exists and the folder is created; only the file is missing.
  EXPECT_FALSE(TZeltaDebug_OpenFromSettings(s));
  ASSERT_NE(_QVDEBUG, nullptr);
  EXPECT_FALSE(ZLOG(ZLVL_ERROR, "nothing\n"));
  EXPECT_NE(access(defaultFolder.c_str(), F_OK), -1);
  EXPECT_EQ(access((defaultFolder + "/Linux-X64_Unit_Module.log").c_str(), F_OK), -1);
}

TEST_F(OpenLogTest, DisabledDoesNothing) {
  TZeltaDebugOpenSettings s = Defaults();
  s.LOG_Enabled = 0;
  EXPECT_FALSE(TZeltaDebug_OpenFromSettings(s));
  // When disabled, no log object is created and no folder is made.
  EXPECT_EQ(_QVDEBUG, nullptr);
  EXPECT_EQ(access(defaultFolder.c_str(), F_OK), -1);
}

TEST_F(OpenLogTest, NameTooLongLeavesFileSinkClosed) {
  TZeltaDebugOpenSettings s = Defaults();
  // The folder alone is over 260 characters, so folder plus file name cannot fit the sink's path
  // buffer.
  std::string longFolder = folder + "/" + std::string(200, 'd') + "/" + std::string(60, 'e');
  s.LOG_FilePath = longFolder.c_str();
  EXPECT_FALSE(TZeltaDebug_OpenFromSettings(s));
  ASSERT_NE(_QVDEBUG, nullptr);
  // Only the crash-log buffer is active; nothing was written under a cut name.
  EXPECT_EQ(_QVDEBUG->Count(), 2u);
  // find lists no regular file anywhere under the test folder, so no file was created under a
  // shortened name.
  EXPECT_EQ(system(("test -z \"$(find '" + folder + "' -type f)\"").c_str()), 0);
}

}  // namespace
