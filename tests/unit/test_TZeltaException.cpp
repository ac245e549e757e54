// Trace frames and the crash handler: the per-thread chain, and real crashes in child processes
// whose end by the signal and whose crash block are checked by the parent.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "TZeltaDebug.h"
#include "TZeltaException.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// Reads the whole file as bytes; a path that cannot be opened gives an empty string, which is how
// a file the child never wrote shows up.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// ---- the chain ----

class TraceFrameTest : public ::testing::Test {
 protected:
  // Each test needs the global handler object absent on entry; false leaves HandlersInstalled
  // unset, so no signal handlers are in place during the chain tests.
  void SetUp() override {
    ASSERT_EQ(QVEXCEPTION, nullptr);
    QVEXCEPTION = new TZeltaException(false);
  }
  // Resetting to null keeps the next SetUp assertion and the handler-free test below valid.
  void TearDown() override {
    delete QVEXCEPTION;
    QVEXCEPTION = nullptr;
  }
  static TZeltaExceptionThreadState& State() { return TZeltaException::ThreadState(); }
};

TEST_F(TraceFrameTest, NewObjectStartsThreadAtNothingAllocated) {
  EXPECT_EQ(State().StateOfExceptionCall, EXC_NothingAllocated);
  EXPECT_EQ(State().CurrentExceptCall, nullptr);
  EXPECT_FALSE(QVEXCEPTION->HandlersInstalled);
}

// Create pushes a frame on the thread's chain with Previous set to the old head, and Destroy pops
// it; once the last frame closes, the state becomes EXC_HaveAllocatedButDontHaveInUse, not
// EXC_NothingAllocated, and the closed frame's fields stay readable in LastExceptionCall.
TEST_F(TraceFrameTest, FramesChainAndUnchainInReverseOrder) {
  TZeltaExceptionCall a, b, c;
  int site;
  TZeltaExceptionCall_Create(&a, &site, "dir/a.cpp", "FuncA", 10);
  TZeltaExceptionCall_Create(&b, &site, "dir/b.cpp", "FuncB", 20);
  TZeltaExceptionCall_Create(&c, &site, "dir/c.cpp", "FuncC", 30);
  EXPECT_EQ(State().CurrentExceptCall, &c);
  EXPECT_EQ(c.Previous, &b);
  EXPECT_EQ(b.Previous, &a);
  EXPECT_EQ(a.Previous, nullptr);
  EXPECT_EQ(State().StateOfExceptionCall, EXC_HaveAllocatedInUse);

  TZeltaExceptionCall_Destroy(&c);
  TZeltaExceptionCall_Destroy(&b);
  EXPECT_EQ(State().CurrentExceptCall, &a);
  EXPECT_EQ(State().StateOfExceptionCall, EXC_HaveAllocatedInUse);

  TZeltaExceptionCall_Destroy(&a);
  EXPECT_EQ(State().CurrentExceptCall, nullptr);
  EXPECT_EQ(State().StateOfExceptionCall, EXC_HaveAllocatedButDontHaveInUse);
  // The last copy is of C, the frame opened last, with its fields as opened.
  const TZeltaExceptionCall& last = State().LastExceptionCall;
  EXPECT_STREQ(last.FuncName, "FuncC");
  EXPECT_STREQ(last.FileName, "dir/c.cpp");
  EXPECT_EQ(last.LineNumber, 30u);
  EXPECT_EQ(last.CallSite, &site);
  // Previous still holds b's address although b was closed; the test only compares it and never
  // follows it.
  EXPECT_EQ(last.Previous, &b);
  EXPECT_EQ(last.ExceptionCode, 0u);
  EXPECT_EQ(last.Reported, 0);

  // Opening again makes the chain in use again.
  TZeltaExceptionCall d;
  TZeltaExceptionCall_Create(&d, &site, "d.cpp", "FuncD", 40);
  EXPECT_EQ(State().StateOfExceptionCall, EXC_HaveAllocatedInUse);
  TZeltaExceptionCall_Destroy(&d);
}

int TracedDepthTwo(TZeltaExceptionCall** innerSeen, int* innerLine) {
  // ZTRACE opens a frame that closes when the function returns; the next line records its line as
  // __LINE__ - 1, so nothing may be inserted between them.
  ZTRACE();
  *innerLine = __LINE__ - 1;
  *innerSeen = TZeltaException::ThreadState().CurrentExceptCall;
  return 2;
}

int TracedDepthOne(TZeltaExceptionCall** outerSeen, TZeltaExceptionCall** innerSeen, int* innerLine) {
  ZTRACE();
  *outerSeen = TZeltaException::ThreadState().CurrentExceptCall;
  // Called with the outer frame still open, so the inner frame's Previous is the outer frame; the
  // result is 2 + 1 = 3.
  return TracedDepthTwo(innerSeen, innerLine) + 1;
}

// Both frames close on the way out, leaving the chain empty and LastExceptionCall holding the
// inner frame, the one opened last, with its ZTRACE line and its link to the outer frame.
TEST_F(TraceFrameTest, ScopeGuardOpensAndClosesOnEveryExit) {
  TZeltaExceptionCall* outer = nullptr;
  TZeltaExceptionCall* inner = nullptr;
  int innerLine = 0;
  EXPECT_EQ(TracedDepthOne(&outer, &inner, &innerLine), 3);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(State().CurrentExceptCall, nullptr);
  EXPECT_EQ(State().StateOfExceptionCall, EXC_HaveAllocatedButDontHaveInUse);
  EXPECT_STREQ(State().LastExceptionCall.FuncName, "TracedDepthTwo");
  EXPECT_EQ(State().LastExceptionCall.LineNumber, static_cast<uint32_t>(innerLine));
  EXPECT_EQ(State().LastExceptionCall.Previous, outer);
}

TEST_F(TraceFrameTest, NullFrameIgnored) {
  // Null frames are skipped by both calls, so the thread state stays at EXC_NothingAllocated.
  TZeltaExceptionCall_Create(nullptr, nullptr, "x.cpp", "X", 1);
  TZeltaExceptionCall_Destroy(nullptr);
  EXPECT_EQ(State().StateOfExceptionCall, EXC_NothingAllocated);
}

TEST_F(TraceFrameTest, StartControlClearsThreadState) {
  TZeltaExceptionCall a;
  TZeltaExceptionCall_Create(&a, nullptr, "a.cpp", "A", 1);
  TZeltaExceptionCall_Destroy(&a);
  // StartControl returns the thread to its starting state: EXC_NothingAllocated, no last copy, and
  // InException zero.
  QVEXCEPTION->StartControl();
  EXPECT_EQ(State().StateOfExceptionCall, EXC_NothingAllocated);
  EXPECT_EQ(State().LastExceptionCall.FuncName, nullptr);
  EXPECT_EQ(QVEXCEPTION->InException, 0);
}

// With no global handler object, Create still fills the frame's own fields but links nothing and
// leaves the thread state as it was.
TEST(TraceFrameWithoutHandler, FramesStayUnlinked) {
  ASSERT_EQ(QVEXCEPTION, nullptr);
  TZeltaExceptionThreadState before = TZeltaException::ThreadState();
  TZeltaExceptionCall a, b;
  // Filling a with a nonzero byte pattern shows that Create writes Previous, ExceptionCode and
  // Reported itself instead of relying on zeroed memory.
  memset(&a, 0x5A, sizeof(a));
  TZeltaExceptionCall_Create(&a, nullptr, "a.cpp", "A", 1);
  TZeltaExceptionCall_Create(&b, nullptr, "b.cpp", "B", 2);
  EXPECT_EQ(b.Previous, nullptr);
  EXPECT_EQ(a.Previous, nullptr);
  EXPECT_EQ(a.ExceptionCode, 0u);
  EXPECT_EQ(a.Reported, 0);
  EXPECT_STREQ(a.FuncName, "A");
  TZeltaExceptionCall_Destroy(&b);
  TZeltaExceptionCall_Destroy(&a);
  EXPECT_EQ(TZeltaException::ThreadState().CurrentExceptCall, before.CurrentExceptCall);
  EXPECT_EQ(TZeltaException::ThreadState().StateOfExceptionCall, before.StateOfExceptionCall);
}

// Two workers each open two frames and wait until both have done so, so both chains are live at
// the same time; each must still see only its own names, and the main thread's state must stay
// untouched.
TEST_F(TraceFrameTest, EachThreadKeepsItsOwnChain) {
  std::atomic<int> ready{0};
  std::atomic<bool> release{false};
  struct Seen {
    TZeltaExceptionCall* current = nullptr;
    const char* innermost = nullptr;
    const char* outer = nullptr;
    // Starts at a value none of the checks expect, so a worker that never stores its state fails
    // the test.
    TZeltaStateOfExceptionCall stateAfter = 99;
  } seen[2];
  auto worker = [&](int index) {
    const char* outerName = index == 0 ? "Outer0" : "Outer1";
    const char* innerName = index == 0 ? "Inner0" : "Inner1";
    TZeltaExceptionCall outer, inner;
    TZeltaExceptionCall_Create(&outer, nullptr, "t.cpp", outerName, 1);
    TZeltaExceptionCall_Create(&inner, nullptr, "t.cpp", innerName, 2);
    ready++;
    while (!release) std::this_thread::yield();  // both chains are open at once here
    TZeltaExceptionCall* current = TZeltaException::ThreadState().CurrentExceptCall;
    seen[index].current = current;
    seen[index].innermost = current->FuncName;
    // Previous points at the still-open outer frame of this same thread.
    seen[index].outer = current->Previous->FuncName;
    TZeltaExceptionCall_Destroy(&inner);
    TZeltaExceptionCall_Destroy(&outer);
    seen[index].stateAfter = TZeltaException::ThreadState().StateOfExceptionCall;
  };
  std::thread first(worker, 0), second(worker, 1);
  while (ready < 2) std::this_thread::yield();
  release = true;
  first.join();
  second.join();
  EXPECT_STREQ(seen[0].innermost, "Inner0");
  EXPECT_STREQ(seen[0].outer, "Outer0");
  EXPECT_STREQ(seen[1].innermost, "Inner1");
  EXPECT_STREQ(seen[1].outer, "Outer1");
  EXPECT_EQ(seen[0].stateAfter, EXC_HaveAllocatedButDontHaveInUse);
  EXPECT_EQ(seen[1].stateAfter, EXC_HaveAllocatedButDontHaveInUse);
  // This thread opened nothing.
  EXPECT_EQ(State().CurrentExceptCall, nullptr);
  EXPECT_EQ(State().StateOfExceptionCall, EXC_NothingAllocated);
}

// ---- crashes in a child process ----

// A page that faults on any access: a real SIGSEGV that the sanitizers do not intercept as a
// null dereference would be.
volatile int* FaultingAddress() {
  // The function-local static maps the page once per process; PROT_NONE makes every read or write
  // of it fault.
  static void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<volatile int*>(page);
}

// Two lines below is the ZTRACE line of CrashInnermost, the line the report must name; moving
// either line breaks the exact-line test.
constexpr int kCrashInnermostTraceLine = __LINE__ + 2;
__attribute__((noinline)) void CrashInnermost() {
  ZTRACE();
  *FaultingAddress() = 1;
}

// Opens a frame and calls CrashInnermost, so at the fault the chain holds two frames with
// CrashInnermost at its head.
__attribute__((noinline)) void CrashOuter() {
  ZTRACE();
  CrashInnermost();
}

// Its frame opens and closes at once, leaving the chain empty but LastExceptionCall set for the
// crash that follows.
__attribute__((noinline)) void OpenAndCloseFrame() {
  ZTRACE();
}

__attribute__((noinline)) void FloatingPointCrashTraced() {
  ZTRACE();
  raise(SIGFPE);
}

__attribute__((noinline)) void CrashOnWorkerThread() {
  // The fault happens on this new thread, whose own chain is the one in use; the test expects the
  // signal to end the process before join returns.
  std::thread worker([] { CrashOuter(); });
  worker.join();
}

volatile bool keepRecursing = true;

__attribute__((noinline)) int Overflow(int depth) {
  ZTRACE();
  // Each level holds a 4096-byte block plus its frame, and adding block[0] after the recursive
  // call keeps it from being a tail call, so the stack grows until it overflows.
  volatile char block[4096];
  block[0] = static_cast<char>(depth);
  if (!keepRecursing) return block[0];
  return Overflow(depth + 1) + block[0];
}

__attribute__((noinline)) void StackOverflowTraced() {
  ZTRACE();
  Overflow(0);
}

// One row of the crash table: how to crash, the signal that must end the child, and what the crash
// block must report.
struct CrashCase {
  const char* name;
  void (*run)();
  int signal;
  bool deleteHandlerFirst;
  // Copied into QVRP.myAPP_ShowExceptionWindow in the child; the block must echo it and print its
  // extra line only when it is set.
  bool showWindow;
  const char* functionReported;  // null: no frame lines expected
  // True when the report must come from LastExceptionCall with its warning line, because no frame
  // is open at the crash.
  bool fromLastCopy;
};

void RunCrashInnermost() { CrashOuter(); }
void RunAfterChainEmptied() {
  OpenAndCloseFrame();
  *FaultingAddress() = 2;
}
// No frame was ever opened, so the block must show state 0x0 and no frame lines.
void RunWithoutFrames() { raise(SIGBUS); }
void RunFloatingPoint() { FloatingPointCrashTraced(); }
void RunOnWorker() { CrashOnWorkerThread(); }
void RunStackOverflow() { StackOverflowTraced(); }

const CrashCase kCrashCases[] = {
    {"SegvInInnermostTracedFunction", RunCrashInnermost, SIGSEGV, false, false, "CrashInnermost", false},
    {"AfterChainEmptiedReportsLastCopy", RunAfterChainEmptied, SIGSEGV, false, false, "OpenAndCloseFrame", true},
    {"NoFrameOpenedYet", RunWithoutFrames, SIGBUS, false, false, nullptr, false},
    {"FloatingPointSignal", RunFloatingPoint, SIGFPE, false, true, "FloatingPointCrashTraced", false},
    {"WorkerThreadReportsItsOwnChain", RunOnWorker, SIGSEGV, false, false, "CrashInnermost", false},
    {"HandlerObjectDeletedOnlyEnds", RunCrashInnermost, SIGSEGV, true, false, nullptr, false},
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

struct ChildResult {
  int status = 0;
  bool finished = false;
  std::string crashFile, logFile, errorOutput;
};

// Runs a crash in a child process with handlers, crash file and log file in place.
ChildResult RunCrashChild(const CrashCase& c, const std::string& folder) {
  const std::string crashPath = folder + "/crash.txt";
  const std::string logPath = folder + "/run.log";
  const std::string errorPath = folder + "/stderr.txt";
  // Flushing every stdio stream before fork keeps buffered output from being written by both
  // processes.
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    alarm(20);  // a hang ends the child by SIGALRM, which the parent reports
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Standard error goes to a file so the parent can check the handler's copy of the block there.
    int errorFd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit codes 90 to 92 mark setup failures; the parent prints them when the child exits instead
    // of ending by a signal.
    if (errorFd < 0 || dup2(errorFd, STDERR_FILENO) < 0) _exit(90);
    QVRP.myAPP_ShowExceptionWindow = c.showWindow ? 1 : 0;
    _QVDEBUG = new TZeltaDebug();
    _TLogSetting setting{};
    setting.TypeOut = LOG_OUT_FILE;
    setting.Level = 0x1F;
    setting.HeadInfo = 0x05;
    setting.Flush = 1;
    snprintf(setting.FilePath, sizeof(setting.FilePath), "%s", logPath.c_str());
    if (_QVDEBUG->Config_Add(setting) == nullptr) _exit(91);
    // Here true installs the signal handlers; SetCrashFile must also succeed before the crash is
    // run.
    QVEXCEPTION = new TZeltaException(true);
    if (!QVEXCEPTION->HandlersInstalled || !QVEXCEPTION->SetCrashFile(crashPath.c_str())) _exit(92);
    if (c.deleteHandlerFirst) {
      delete QVEXCEPTION;
      QVEXCEPTION = nullptr;
    }
    c.run();
    _exit(0);  // reached only when the crash did not end the process
  }
  ChildResult result;
  if (child < 0) return result;
  // Polls with WNOHANG up to 6000 times at 10 ms, about 60 seconds, longer than the child's
  // 20-second alarm.
  for (int waited = 0; waited < 60 * 100; ++waited) {
    pid_t done = waitpid(child, &result.status, WNOHANG);
    if (done == child) {
      result.finished = true;
      break;
    }
    usleep(10 * 1000);
  }
  // A child still running is killed and reaped so no zombie is left; finished stays false so the
  // test reports a hang.
  if (!result.finished) {
    kill(child, SIGKILL);
    waitpid(child, &result.status, 0);
  }
  result.crashFile = ReadFile(crashPath);
  result.logFile = ReadFile(logPath);
  result.errorOutput = ReadFile(errorPath);
  return result;
}

// Gives every case a fresh folder made by mkdtemp and removes it afterwards; the two TEST_F tests
// below use it too.
class CrashTest : public ::testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelta_crash_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0); }
  std::string folder;
};

// Builds one report line, e.g. Row("ExceptionCode.......:", "0xB") gives "########
// ExceptionCode.......:[0xB]\n".
std::string Row(const char* label, const std::string& value) { return std::string("######## ") + label + "[" + value + "]\n"; }

TEST_P(CrashTest, ChildEndsBySignalAfterWritingCrashBlock) {
  const CrashCase& c = GetParam();
  ChildResult result = RunCrashChild(c, folder);
  ASSERT_TRUE(result.finished) << "child hung";
  ASSERT_TRUE(WIFSIGNALED(result.status)) << "exit status " << (WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1);
  EXPECT_EQ(WTERMSIG(result.status), c.signal);

  const std::string& block = result.crashFile;
  if (c.deleteHandlerFirst) {
    // The crash file went with the object; the log file and standard error still get the line.
    EXPECT_EQ(block, "");
    EXPECT_EQ(result.logFile, "TZeltaException_LocalHandle: Done Application.\n");
    EXPECT_EQ(result.errorOutput, "TZeltaException_LocalHandle: Done Application.\n");
    return;
  }
  EXPECT_NE(block.find("TZeltaException_LocalHandle: Done Application.\n"), std::string::npos) << block;
  // rfind with position 0 matches only at the start, so the block must begin with this line.
  EXPECT_EQ(block.rfind("TZeltaException_LocalHandle: Exception Handler - InException=[0].\n", 0), 0u) << block;
  EXPECT_NE(block.find("################################ Ocorreu um Exception  ################################\n"),
            std::string::npos);
  EXPECT_NE(block.find(Row("myAPP_ShowExceptionWindow.......:", c.showWindow ? "1" : "0")), std::string::npos);
  EXPECT_EQ(block.find("Implementar a chamada do FormSysException e DefaultZeltaGUI\n") != std::string::npos,
            c.showWindow);
  EXPECT_NE(block.find("#######################################################################################\n"),
            std::string::npos);
  EXPECT_NE(block.find("</Exception>\n"), std::string::npos);

  const bool warned = block.find("######## WARNING: Showing the LastExceptionCall") != std::string::npos;
  EXPECT_EQ(warned, c.fromLastCopy);
  if (c.functionReported == nullptr) {
    EXPECT_NE(block.find(Row("StateOfExceptionCall:", "0x0")), std::string::npos) << block;
    EXPECT_EQ(block.find("######## FuncName"), std::string::npos) << block;
  } else {
    EXPECT_NE(block.find(Row("FuncName............:", c.functionReported)), std::string::npos) << block;
    // ZTRACE records __FILE__, so the file row must match this test file's own path.
    EXPECT_NE(block.find(std::string("######## FileName............:[") + __FILE__ + "]\n"), std::string::npos) << block;
    // The line numbers are those recorded by the functions themselves (the ZTRACE line).
    std::string lineRow = "######## LineNumber..........:[";
    size_t at = block.find(lineRow);
    ASSERT_NE(at, std::string::npos);
    int reportedLine = atoi(block.c_str() + at + lineRow.size());
    EXPECT_GT(reportedLine, 0);
    if (c.fromLastCopy) {
      // The copy was taken when the frame opened: no signal recorded in it.
      EXPECT_NE(block.find(Row("ExceptionCode.......:", "0x0")), std::string::npos) << block;
    } else {
      char code[16];
      // The handler writes the signal number in upper-case hex, e.g. SIGSEGV 11 becomes 0xB.
      snprintf(code, sizeof(code), "0x%X", c.signal);
      EXPECT_NE(block.find(Row("ExceptionCode.......:", code)), std::string::npos) << block;
      EXPECT_NE(block.find(Row("ExceptionFlags......:", "0xFFFFFFFF")), std::string::npos) << block;
      EXPECT_NE(block.find(Row("ExceptionAddress....:", "0xFFFFFFFFFFFFFFFF")), std::string::npos) << block;
      EXPECT_NE(block.find(Row("StateOfExceptionCall:", "0x1")), std::string::npos) << block;
    }
  }
  // The same block reached the open log file and standard error.
  EXPECT_NE(result.logFile.find(block), std::string::npos) << result.logFile;
  EXPECT_NE(result.errorOutput.find(block), std::string::npos) << result.errorOutput;
}

// The generator names each test after the row's name field, so names must stay unique and usable
// as identifiers.
INSTANTIATE_TEST_SUITE_P(Table, CrashTest, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase>& row) { return row.param.name; });

// The exact line of the innermost frame, and SIGSEGV code 11 written as 0xB.
TEST_F(CrashTest, SegvBlockNamesInnermostLine) {
  ChildResult result = RunCrashChild(kCrashCases[0], folder);
  ASSERT_TRUE(result.finished);
  ASSERT_TRUE(WIFSIGNALED(result.status));
  EXPECT_EQ(WTERMSIG(result.status), SIGSEGV);
  EXPECT_NE(result.crashFile.find(Row("LineNumber..........:", std::to_string(kCrashInnermostTraceLine))),
            std::string::npos)
      << result.crashFile;
  EXPECT_NE(result.crashFile.find(Row("ExceptionCode.......:", "0xB")), std::string::npos);
}

// The alternate stack lets the installing thread report even a stack overflow.
TEST_F(CrashTest, StackOverflowStillReported) {
  // Built here instead of in the table; the innermost open frame at the overflow is one of the
  // Overflow levels.
  CrashCase c{"StackOverflow", RunStackOverflow, SIGSEGV, false, false, "Overflow", false};
  ChildResult result = RunCrashChild(c, folder);
  ASSERT_TRUE(result.finished);
  ASSERT_TRUE(WIFSIGNALED(result.status));
  EXPECT_EQ(WTERMSIG(result.status), SIGSEGV);
  EXPECT_NE(result.crashFile.find(Row("FuncName............:", "Overflow")), std::string::npos) << result.crashFile;
}

TEST(CrashFile, OnlyOpenedByTheInstallingObject) {
  char pattern[] = "/tmp/zelta_crashfile_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string path = std::string(pattern) + "/crash.txt";
  {
    std::ofstream earlier(path);
    earlier << "saved block\n";
  }
  // Made with false, so no handlers are installed and SetCrashFile must refuse; the existing file
  // must stay untouched, not truncated.
  TZeltaException library(false);
  EXPECT_FALSE(library.SetCrashFile(path.c_str()));
  EXPECT_EQ(ReadFile(path), "saved block\n");
  ASSERT_EQ(system(("rm -rf '" + std::string(pattern) + "'").c_str()), 0);
}

}  // namespace
