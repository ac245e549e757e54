// Program starts: the awaited bundle start with its result file (ExecuteApplication), command-line
// tools (ShellExecuteWait) and "open" of a path or address (ShellExecute, SytemOpenBrowser).
// Real programs run: the start-up test program laid out as a bundle, and small /bin/sh bundles
// that record what they were given into files named after LAUNCH_TEST_OUT.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SavedEnvironment.h"
#include "TZeltaApp.h"
#include "TZeltaAppConfig.h"
#include "TZeltaDebugConfig.h"
#include "TZeltaJSON.h"
#include "TZeltaLaunchPlatform.h"
#include "TZeltaRotPadroes.h"

namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file of NUL-terminated items (printf '%s\0' or env -0).
std::vector<std::string> ReadItems(const std::string& path) {
  std::vector<std::string> items;
  std::string text = ReadFile(path);
  size_t start = 0;
  // The text is split at each NUL, and text after the last NUL is dropped. "a\0\0b\0" gives {"a",
  // "", "b"}, so empty items survive.
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    items.push_back(text.substr(start, end - start));
  return items;
}

bool Exists(const std::string& path) {
  struct stat status;
  // lstat counts a dangling symbolic link as existing.
  return lstat(path.c_str(), &status) == 0;
}

// Texts that a shell would split, quote, chain or substitute; only the program may see them.
std::vector<std::string> ShellTraps(const std::string& root) {
  // The four texts containing touch create a marker file under root only if some shell interprets
  // them. The empty item and "*" check that nothing is dropped or expanded.
  return {"two words", "\"double\"", "'single'", "a;touch " + root + "/pwned-semicolon",
          "$(touch " + root + "/pwned-substitution)", "`touch " + root + "/pwned-backtick`", "", "*",
          "line\nbreak", "|cat", "> " + root + "/pwned-redirect"};
}

void ExpectNoShellRan(const std::string& root) {
  // These are the markers that the touch texts in ShellTraps and the environment test would
  // create.
  for (const char* name : {"pwned-semicolon", "pwned-substitution", "pwned-backtick", "pwned-redirect"})
    EXPECT_FALSE(Exists(root + "/" + name)) << name;
}

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tokora-launch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // HOME and LAUNCH_TEST_OUT point into the scratch folder, so started scripts write their
    // records under root.
    root = pattern;
    ASSERT_EQ(mkdir((root + "/home").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/config").c_str(), 0700), 0);
    out = root + "/out";
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("LAUNCH_TEST_OUT", out.c_str(), 1);
    savedConfig = QVRP.myAPP_ModulePathConfig;
    config = root + "/config";
    // config is a member, so the pointer handed to QVRP.myAPP_ModulePathConfig stays valid until
    // TearDown puts the saved pointer back.
    QVRP.myAPP_ModulePathConfig = config.c_str();
  }
  void TearDown() override {
    QVRP.myAPP_ModulePathConfig = savedConfig;
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A bundle root/NAME.app whose executable is a /bin/sh script with the given body.
  std::string ScriptBundle(const std::string& name, const std::string& body) {
    // The layout NAME.app/Contents/MacOS/NAME is the one TZeltaLaunch_BundleExecutable derives
    // from the bundle path.
    std::string bundle = root + "/" + name + ".app";
    fs::create_directories(bundle + "/Contents/MacOS");
    std::string executable = bundle + "/Contents/MacOS/" + name;
    std::ofstream(executable) << "#!/bin/sh\n" << body << "\n";
    chmod(executable.c_str(), 0700);
    return bundle;
  }

  // The start-up test program (a real TZELTA_MAIN program) as root/StartupApp.app.
  std::string StartupBundle() {
    std::string bundle = root + "/StartupApp.app";
    fs::create_directories(bundle + "/Contents/MacOS");
    // The bundle's executable is a symbolic link to the built start-up program, so no copy is
    // made.
    fs::create_symlink(TOKORA_STARTUP_APP, bundle + "/Contents/MacOS/StartupApp");
    return bundle;
  }

  // Records its arguments, environment and open descriptors, then fails (which must not matter).
  std::string RecorderBundle() {
    // Arguments are written NUL-terminated, the environment with env -0 and descriptors as a /proc
    // listing, all read back with ReadItems or ReadFile. The exit status 3 shows up only in
    // ShellExecuteWait.
    return ScriptBundle("Recorder",
                        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$LAUNCH_TEST_OUT.argv\"\n"
                        "env -0 > \"$LAUNCH_TEST_OUT.env\"\n"
                        "ls /proc/$$/fd > \"$LAUNCH_TEST_OUT.fd\"\n"
                        "exit 3");
  }

  // Writes LAUNCH_TEST_CONTENT as the result file and notes the file's name.
  std::string WriterBundle() {
    // The writer records the result-file path it was given and fills that file with
    // LAUNCH_TEST_CONTENT. Its exit status 7 never appears in the outcome table, so the file is
    // what gives the answer.
    return ScriptBundle("Writer",
                        "printf '%s' \"$QV_ENABLE_STDOUT\" > \"$LAUNCH_TEST_OUT.name\"\n"
                        "printf '%s' \"$LAUNCH_TEST_CONTENT\" > \"$QV_ENABLE_STDOUT\"\n"
                        "exit 7");
  }

  std::vector<std::string> ResultFolderEntries() {
    std::vector<std::string> names;
    std::error_code ignored;
    // The error_code overload makes a missing folder yield an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(config + "/ExecuteApplication", ignored))
      names.push_back(entry.path().filename().string());
    return names;
  }

  SavedEnvironment savedHome{"HOME"};
  SavedEnvironment savedOut{"LAUNCH_TEST_OUT"};
  std::string root, out, config;
  const char* savedConfig = nullptr;
};

// ---- the "open" argument list ----

struct ArgumentListCase {
  const char* name;
  // The null terminator is appended in the test. withVector false passes no vector at all, even
  // when parameters are listed.
  std::vector<const char*> parameters;  // empty: no parameter vector at all
  bool withVector;
  bool asEnvironment;
  const char* resultFile;
  std::vector<std::string> expected;
};

class OpenArgumentList : public ::testing::TestWithParam<ArgumentListCase> {};

TEST_P(OpenArgumentList, IsBuiltAsForOpen) {
  std::vector<const char*> vector = GetParam().parameters;
  // The builder is given a NULL-terminated array, so the terminator is pushed after copying.
  vector.push_back(nullptr);
  std::vector<std::string> built = TZeltaLaunch_BuildOpenArguments(
      "/x/Tokora_AUX.app", GetParam().withVector ? vector.data() : nullptr, GetParam().asEnvironment,
      GetParam().resultFile);
  EXPECT_EQ(built, GetParam().expected);
}

// Environment mode puts "--env" before each parameter; argument mode puts one "--args" before all
// of them. The result file is added in the same form as the parameters, QV_ENABLE_STDOUT=path.
// Without a vector neither parameters nor the result file are passed.
INSTANTIATE_TEST_SUITE_P(
    Lists, OpenArgumentList,
    ::testing::Values(
        ArgumentListCase{"EnvironmentModeEachParameterAfterEnv",
                         {"ParamAction=PUSH", "ParamHashInfo=0A1B"},
                         true,
                         true,
                         "/c/f.ExApp",
                         {"-W", "-a", "/x/Tokora_AUX.app", "--env", "ParamAction=PUSH", "--env", "ParamHashInfo=0A1B",
                          "--env", "QV_ENABLE_STDOUT=/c/f.ExApp"}},
        ArgumentListCase{"EnvironmentModeWithoutResultFile",
                         {"ParamAction=UPDATE"},
                         true,
                         true,
                         nullptr,
                         {"-W", "-a", "/x/Tokora_AUX.app", "--env", "ParamAction=UPDATE"}},
        ArgumentListCase{"ArgumentModeParametersAfterArgsInOrder",
                         {"b", "a", "c"},
                         true,
                         false,
                         "/c/f.ExApp",
                         {"-W", "-a", "/x/Tokora_AUX.app", "--args", "b", "a", "c", "QV_ENABLE_STDOUT=/c/f.ExApp"}},
        ArgumentListCase{"ArgumentModeWithoutResultFile",
                         {"one"},
                         true,
                         false,
                         nullptr,
                         {"-W", "-a", "/x/Tokora_AUX.app", "--args", "one"}},
        ArgumentListCase{"EmptyVectorStillPassesResultFile",
                         {},
                         true,
                         true,
                         "/c/f.ExApp",
                         {"-W", "-a", "/x/Tokora_AUX.app", "--env", "QV_ENABLE_STDOUT=/c/f.ExApp"}},
        ArgumentListCase{"NoVectorPassesNeitherParametersNorResultFile",
                         {},
                         false,
                         true,
                         "/c/f.ExApp",
                         {"-W", "-a", "/x/Tokora_AUX.app"}}),
    [](const auto& row) { return std::string(row.param.name); });

struct BundleCase {
  const char* name;
  const char* bundle;
  const char* executable;
};

class BundleExecutable : public ::testing::TestWithParam<BundleCase> {};

TEST_P(BundleExecutable, IsInsideContentsMacOS) {
  EXPECT_EQ(TZeltaLaunch_BundleExecutable(GetParam().bundle), GetParam().executable);
}

// Trailing slashes are ignored and ".app" is cut from the last component: "/a/X.app//" gives
// "/a/X.app/Contents/MacOS/X".
INSTANTIATE_TEST_SUITE_P(
    Paths, BundleExecutable,
    ::testing::Values(BundleCase{"Absolute", "/opt/Tokora/Tokora_AUX.app", "/opt/Tokora/Tokora_AUX.app/Contents/MacOS/Tokora_AUX"},
                      BundleCase{"TrailingSlash", "/a/X.app//", "/a/X.app/Contents/MacOS/X"},
                      BundleCase{"Relative", "X.app", "X.app/Contents/MacOS/X"},
                      BundleCase{"WithoutExtension", "/a/Plain", "/a/Plain/Contents/MacOS/Plain"}),
    [](const auto& row) { return std::string(row.param.name); });

struct MalformedCase {
  const char* name;
  std::vector<std::string> arguments;
};

class OpenMalformed : public ProgramStart, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(OpenMalformed, FailsWithoutStartingAnything) {
  std::string bundle = RecorderBundle();
  std::vector<std::string> arguments;
  // "APP" in a case stands for the recorder bundle's real path.
  for (const auto& item : GetParam().arguments) arguments.push_back(item == "APP" ? bundle : item);
  int programStatus = -1;
  EXPECT_NE(TZeltaLaunch_OpenWait(arguments, {}, &programStatus), 0);
  // The recorder writes .argv before anything else, so its absence shows the program never ran.
  EXPECT_FALSE(Exists(out + ".argv"));
}

// A list without -W, without -a, with -a but no name, with an extra operand, or with --env but no
// value must be refused.
INSTANTIATE_TEST_SUITE_P(Lists, OpenMalformed,
                         ::testing::Values(MalformedCase{"NotAwaited", {"-a", "APP"}},
                                           MalformedCase{"NoApplication", {"-W"}},
                                           MalformedCase{"ApplicationNameMissing", {"-W", "-a"}},
                                           MalformedCase{"DocumentOperand", {"-W", "-a", "APP", "/etc/hosts"}},
                                           MalformedCase{"EnvValueMissing", {"-W", "-a", "APP", "--env"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- ExecuteApplication outcomes ----

enum BundleKind { STARTUP, WRITER, MISSING };

struct OutcomeCase {
  const char* name;
  BundleKind bundle;
  std::vector<const char*> parameters;
  bool withVector;
  bool asEnvironment;
  bool withResult;
  // The expected return value of ExecuteApplication.
  int expected;
};

class ExecuteApplicationOutcome : public ProgramStart, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ExecuteApplicationOutcome, GivesTheAnswerAndLeavesNoResultFile) {
  const OutcomeCase& row = GetParam();
  // The MISSING path is never created.
  std::string bundle = row.bundle == STARTUP ? StartupBundle()
                       : row.bundle == WRITER ? WriterBundle()
                                              : root + "/Missing.app";
  std::vector<const char*> vector = row.parameters;
  vector.push_back(nullptr);
  TZeltaJSON answer;
  // The marker shows whether the answer document was replaced: it must survive when no result file
  // could be read.
  ASSERT_TRUE(answer.Add("Marker", 1));
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), row.withVector ? vector.data() : nullptr, row.asEnvironment,
                                    row.withResult ? &answer : nullptr),
            row.expected);
  // The result file is removed after every outcome, including failures.
  EXPECT_TRUE(ResultFolderEntries().empty()) << "the result file must be deleted";
  if (row.bundle == MISSING) {
    EXPECT_TRUE(answer.HasValue("Marker")) << "no result file may be read";
  }
  if (row.bundle == WRITER) {
    // The name handed to the program: "<config>/ExecuteApplication/<thread><process>_<ticks>.ExApp".
    std::string name = ReadFile(out + ".name");
    std::string folder = config + "/ExecuteApplication/";
    // rfind at position 0 tests for a prefix: the name must start with the result folder.
    ASSERT_EQ(name.rfind(folder, 0), 0u) << name;
    // At least eight uppercase hexadecimal digits, an underscore, more hexadecimal digits and
    // .ExApp.
    EXPECT_TRUE(std::regex_match(name.substr(folder.size()), std::regex("[0-9A-F]{8,}_[0-9A-F]+\\.ExApp"))) << name;
  }
}

const char kResult16[] = "STARTUP_TEST_RESULT=16";

// Results: 16 or 0 read from the file; 4 when no file is written or it is not JSON or empty; 5
// when JSON parses but ResultCode is missing, not an integer, or text with extra characters. "19"
// as text is accepted. Without an answer document the result is 0 and the program's status is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteApplicationOutcome,
    ::testing::Values(
        OutcomeCase{"ResultCodeOfTheProgram", STARTUP, {kResult16}, true, true, true, 16},
        OutcomeCase{"ResultCodeZero", STARTUP, {"STARTUP_TEST_RESULT=0"}, true, true, true, 0},
        OutcomeCase{"CrashLeavesNoFile", STARTUP, {"STARTUP_TEST_CRASH=1"}, true, true, true, 4},
        OutcomeCase{"NoParameterVectorMeansNoResultFile", STARTUP, {}, false, true, true, 4},
        OutcomeCase{"ArgumentModeResultVariableIsOnlyAnArgument", STARTUP, {kResult16}, true, false, true, 4},
        OutcomeCase{"WithoutResultDocumentExitStatusIsIgnored", STARTUP, {kResult16}, true, true, false, 0},
        OutcomeCase{"ObjectWithoutResultCode", WRITER, {"LAUNCH_TEST_CONTENT=[{\"Other\":1}]"}, true, true, true, 5},
        OutcomeCase{"ResultCodeAsText", WRITER, {"LAUNCH_TEST_CONTENT=[{\"ResultCode\":\"19\"}]"}, true, true, true,
                    19},
        OutcomeCase{"ResultCodeNotANumber", WRITER, {"LAUNCH_TEST_CONTENT=[{\"ResultCode\":\"abc\"}]"}, true, true,
                    true, 5},
        OutcomeCase{"ResultCodeNotAnInteger", WRITER, {"LAUNCH_TEST_CONTENT=[{\"ResultCode\":1.5}]"}, true, true,
                    true, 5},
        OutcomeCase{"ResultCodeWithTrailingText", WRITER, {"LAUNCH_TEST_CONTENT=[{\"ResultCode\":\"7x\"}]"}, true,
                    true, true, 5},
        OutcomeCase{"ResultCodeEmptyText", WRITER, {"LAUNCH_TEST_CONTENT=[{\"ResultCode\":\"\"}]"}, true, true, true,
                    5},
        OutcomeCase{"NotJSON", WRITER, {"LAUNCH_TEST_CONTENT=not json"}, true, true, true, 4},
        OutcomeCase{"EmptyFile", WRITER, {"LAUNCH_TEST_CONTENT="}, true, true, true, 4},
        OutcomeCase{"MissingBundle", MISSING, {kResult16}, true, true, true, 4},
        OutcomeCase{"MissingBundleWithoutResultDocument", MISSING, {}, false, true, false, 4}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgramStart, NoProgramIsAnInvalidArgument) {
  TZeltaJSON answer;
  // A null program gives 2, and the result folder is not even created.
  EXPECT_EQ(QVRP.ExecuteApplication(nullptr, nullptr, true, &answer), 2);
  EXPECT_FALSE(Exists(config + "/ExecuteApplication"));
}

TEST_F(ProgramStart, ResultFolderIsTheOwnersAlone) {
  std::string bundle = StartupBundle();
  const char* parameters[] = {kResult16, nullptr};
  TZeltaJSON answer;
  ASSERT_EQ(QVRP.ExecuteApplication(bundle.c_str(), parameters, true, &answer), 16);
  struct stat status;
  ASSERT_EQ(stat((config + "/ExecuteApplication").c_str(), &status), 0);
  // The result folder is created with owner-only permissions, 0700.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(answer.GetValue_Int("ResultCode", -1), 16);
}

TEST_F(ProgramStart, StarterResultVariableDoesNotReachTheProgram) {
  // Started ourselves with a result file: the program we start must not answer into it.
  SavedEnvironment saved("QV_ENABLE_STDOUT");
  std::string ours = root + "/ours.ExApp";
  setenv("QV_ENABLE_STDOUT", ours.c_str(), 1);
  std::string bundle = StartupBundle();
  const char* parameters[] = {kResult16, nullptr};
  // Our own QV_ENABLE_STDOUT must not reach the child, so the file it names is never created. The
  // result is 0 because no answer document was requested.
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), parameters, true, nullptr), 0);
  EXPECT_FALSE(Exists(ours));
}

TEST_F(ProgramStart, VariablesKeptFromChildrenAreNotInherited) {
  // A setting this process made for itself alone (the window programs' for Mesa): the programs it
  // starts do not inherit it, and a parameter that names it still sets it.
  SavedEnvironment saved("LAUNCH_TEST_OWN_CHOICE");
  setenv("LAUNCH_TEST_OWN_CHOICE", "ours", 1);
  TZeltaLaunch_KeepFromChildren("LAUNCH_TEST_OWN_CHOICE");
  // With nullptr in the middle slot, the array ends after LAUNCH_TEST_OTHER=1, so the first run
  // passes no setting for the kept name.
  for (const char* given : {static_cast<const char*>(nullptr), "LAUNCH_TEST_OWN_CHOICE=given"}) {
    SCOPED_TRACE(given ? given : "not given");
    const char* parameters[] = {"LAUNCH_TEST_OTHER=1", given, nullptr};
    EXPECT_EQ(QVRP.ExecuteApplication(RecorderBundle().c_str(), parameters, true, nullptr), 0);
    std::vector<std::string> environment = ReadItems(out + ".env");
    std::vector<std::string> own;
    for (const std::string& entry : environment)
      if (entry.rfind("LAUNCH_TEST_OWN_CHOICE=", 0) == 0) own.push_back(entry);
    // The kept variable appears only when a parameter sets it, and then exactly once with the
    // given value.
    EXPECT_EQ(own, given ? std::vector<std::string>{given} : std::vector<std::string>{});
    EXPECT_NE(std::find(environment.begin(), environment.end(), "LAUNCH_TEST_OTHER=1"), environment.end());
  }
}

TEST_F(ProgramStart, ArgumentModeArgumentsReachTheProgramLiterally) {
  std::vector<std::string> traps = ShellTraps(root);
  std::vector<const char*> parameters;
  for (const auto& trap : traps) parameters.push_back(trap.c_str());
  parameters.push_back(nullptr);
  // A trailing slash on the bundle path must still find Contents/MacOS/Recorder.
  std::string bundle = RecorderBundle() + "/";  // a trailing '/' names the same bundle
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), parameters.data(), false, nullptr), 0);
  // Every trap, including the empty item and the line break, arrives as one argument in its given
  // order.
  EXPECT_EQ(ReadItems(out + ".argv"), traps);
  ExpectNoShellRan(root);
}

TEST_F(ProgramStart, EnvironmentModeEntriesReachTheProgramLiterally) {
  SavedEnvironment shared("LAUNCH_TEST_SHARED");
  setenv("LAUNCH_TEST_SHARED", "caller", 1);
  // The value contains blanks, quotes, a semicolon and substitutions, which must all reach the
  // environment as one unchanged entry.
  std::string tricky = "LAUNCH_TEST_TRICKY=a b;touch " + root + "/pwned-semicolon $(touch " + root +
                       "/pwned-substitution) '\"`touch " + root + "/pwned-backtick`";
  // An empty parameter (the auxiliary call's second one when it has no data) sets nothing.
  const char* parameters[] = {tricky.c_str(), "LAUNCH_TEST_SHARED=parameter", "LAUNCH_TEST_EQUALS=x=y", "", nullptr};
  EXPECT_EQ(QVRP.ExecuteApplication(RecorderBundle().c_str(), parameters, true, nullptr), 0);
  std::vector<std::string> environment = ReadItems(out + ".env");
  auto count = [&](const std::string& entry) { return std::count(environment.begin(), environment.end(), entry); };
  EXPECT_EQ(count(tricky), 1);
  // Only the first '=' separates name from value, so the value of LAUNCH_TEST_EQUALS is x=y.
  EXPECT_EQ(count("LAUNCH_TEST_EQUALS=x=y"), 1);
  EXPECT_EQ(count("LAUNCH_TEST_SHARED=parameter"), 1);
  // A parameter naming an inherited variable replaces it rather than adding a second entry.
  EXPECT_EQ(count("LAUNCH_TEST_SHARED=caller"), 0);
  EXPECT_EQ(count(""), 0);
  EXPECT_EQ(count("LAUNCH_TEST_OUT=" + out), 1) << "the caller's environment is inherited";
  // In environment mode the parameters never become arguments.
  EXPECT_TRUE(ReadItems(out + ".argv").empty());
  ExpectNoShellRan(root);
}

// The caller's standard output and error go to files while a start runs.
class CapturedOutputs {
 public:
  explicit CapturedOutputs(const std::string& stem) : out_(stem + ".stdout"), err_(stem + ".stderr") {
    // Buffered output is flushed first, so text written before the capture reaches the real stream
    // and not the files.
    fflush(stdout);
    fflush(stderr);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    int outFd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int errFd = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    close(outFd);
    close(errFd);
  }
  ~CapturedOutputs() { Restore(); }
  // Restore works once: the -1 guard makes the later call from the destructor do nothing, and an
  // early test exit still puts the streams back.
  void Restore() {
    if (savedOut_ < 0) return;
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
    savedOut_ = savedErr_ = -1;
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  std::string out_, err_;
  int savedOut_ = -1, savedErr_ = -1;
};

// A program started for us writes nothing to the terminal of whoever started us (a host's output
// could be a file the user asked for), unless the shared preference file sends the log to
// standard output; its error output always stays, where its failures (and sanitizers) speak.
TEST_F(ProgramStart, StartedProgramsWriteToStandardOutputOnlyWhenTheLogGoesThere) {
  // The global configuration is swapped for a local one for the loop and put back after it.
  TZeltaAppConfig* savedGlobal = QVCONFIG;
  TZeltaAppConfig shared;
  QVCONFIG = &shared;
  const std::string bundle = ScriptBundle("Talker", "echo talker-output; echo talker-error >&2");
  struct Case {
    const char* name;
    uint32_t enabled, typeOut;
    bool outputShown;
  } cases[] = {
      {"LogOff", 0, LOG_OUT_STDOUT, false},
      {"LogToAFile", 1, LOG_OUT_FILE, false},
      {"LogToStandardOutput", 1, LOG_OUT_STDOUT, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(shared.SetValue("LOG_Enabled", c.enabled));
    ASSERT_TRUE(shared.SetValue("LOG_TypeOut", c.typeOut));
    CapturedOutputs outputs(root + "/" + c.name);
    const int result = QVRP.ExecuteApplication(bundle.c_str(), nullptr, true, nullptr);
    // The streams are restored before reading, so the captured files are complete and failure
    // messages reach the real terminal.
    outputs.Restore();
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(outputs.Out().find("talker-output") != std::string::npos, c.outputShown) << c.name << ": " << outputs.Out();
    EXPECT_NE(outputs.Err().find("talker-error"), std::string::npos) << c.name;
  }
  QVCONFIG = savedGlobal;
}

TEST_F(ProgramStart, CallerDescriptorsAreNotInherited) {
  // F_DUPFD without close-on-exec gives a descriptor of at least 200 that a plain exec would pass
  // on. The child's listing must not contain it.
  int leaked = fcntl(STDIN_FILENO, F_DUPFD, 200);  // no close-on-exec
  ASSERT_GE(leaked, 200);
  auto expectNotListed = [&](const char* how) {
    std::string descriptors = ReadFile(out + ".fd");
    ASSERT_FALSE(descriptors.empty()) << how;
    std::istringstream lines(descriptors);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line, std::to_string(leaked)) << how;
    fs::remove(out + ".fd");
  };
  std::string bundle = RecorderBundle();
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), nullptr, true, nullptr), 0);
  expectNotListed("ExecuteApplication");
  // ShellExecuteWait returns the recorder's own status 3, while ExecuteApplication without an
  // answer document returned 0.
  EXPECT_EQ(QVRP.ShellExecuteWait((bundle + "/Contents/MacOS/Recorder").c_str(), nullptr), 3);
  expectNotListed("ShellExecuteWait");
  close(leaked);
}

// The watcher that waits for a handed-over file's program is a fork that runs nothing, so
// close-on-exec never reaches it: a lock of the caller's (the update window's instance lock) must
// not stay held in it while the program runs.
TEST_F(ProgramStart, AWatchedProgramsWatcherKeepsNoneOfTheCallersDescriptors) {
  const std::string lockPath = root + "/window.lock";
  // The lock is taken on a close-on-exec descriptor. A forked watcher that never execs would still
  // hold a copy of it.
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  // The program runs until the test closes the pipe it reads.
  const std::string fifo = root + "/hold";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // cat blocks opening the FIFO until a writer appears, which keeps the program running until the
  // test lets go.
  int statusFd = TZeltaLaunch_SpawnWatched("/bin/cat", false, {"/bin/cat", fifo});
  ASSERT_GE(statusFd, 0);
  // Opening the writing end returns once the program has opened the reading end, so the watcher
  // has done all it does before starting it.
  int holding = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(holding, 0);
  // If the watcher still had a copy of this descriptor, the flock would stay held and the fresh
  // descriptor's non-blocking lock would fail.
  close(lock);
  int again = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(again, 0);
  EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0) << "the watcher still holds the caller's lock";
  close(again);
  // Closing the writing end gives cat end of file, so it exits with status 0.
  close(holding);
  TZeltaLaunchOutcome outcome{};
  ASSERT_EQ(TZeltaLaunch_AwaitWatched(statusFd, -1, &outcome), 1);
  EXPECT_EQ(TZeltaLaunch_ShellStatus(outcome), 0);
}

// Whether a new descriptor of path can take its flock at once.
bool LockFree(const std::string& path) {
  // A lock held through another open of the file makes the non-blocking flock fail, so this
  // reports false.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) close(fd);
  return free;
}

// The one descriptor the caller gives the watcher (the lock of an update's copy) stays held while
// the program runs, whoever else lets go, and is let go once the program ended, before its status
// comes back; every other lock of the caller's is not held by the watcher.
TEST_F(ProgramStart, AWatchedProgramsWatcherKeepsTheDescriptorItIsGivenUntilTheProgramEnds) {
  const std::string windowLock = root + "/window.lock", copyLock = root + "/copy.lock";
  int window = open(windowLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  int copy = open(copyLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(window, 0);
  ASSERT_GE(copy, 0);
  ASSERT_EQ(flock(window, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(flock(copy, LOCK_EX | LOCK_NB), 0);
  const std::string fifo = root + "/hold";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // copy is the one descriptor handed over: the watcher keeps it, while the window lock must be
  // dropped.
  int statusFd = TZeltaLaunch_SpawnWatched("/bin/cat", false, {"/bin/cat", fifo}, copy);
  ASSERT_GE(statusFd, 0);
  // The program has started once the writing end opens: the watcher has closed what it closes.
  int holding = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(holding, 0);
  close(window);
  close(copy);
  EXPECT_TRUE(LockFree(windowLock)) << "the watcher holds a lock it was not given";
  EXPECT_FALSE(LockFree(copyLock)) << "the watcher let go of the descriptor it was given";
  close(holding);
  TZeltaLaunchOutcome outcome{};
  ASSERT_EQ(TZeltaLaunch_AwaitWatched(statusFd, -1, &outcome), 1);
  EXPECT_EQ(TZeltaLaunch_ShellStatus(outcome), 0);
  // After AwaitWatched reports the end, the copy lock must already be free.
  EXPECT_TRUE(LockFree(copyLock)) << "still held when the program's end was told";
}

// The empty handler keeps SIGUSR2, whose default action ends the process, from killing the test.
// Each delivery still interrupts a blocking call.
void NoteSignal(int) {}

// Signals keep arriving at the waiting thread, each cutting a blocking call short (no SA_RESTART).
class SignalStorm {
 public:
  SignalStorm() {
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    // sa_flags stays 0, so there is no SA_RESTART and interrupted calls return EINTR instead of
    // resuming.
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, &saved_);
    pthread_t target = pthread_self();
    // The constructing thread, which then waits in the code under test, receives a signal every 20
    // ms.
    sender_ = std::thread([this, target] {
      while (!stop_) {
        pthread_kill(target, SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~SignalStorm() {
    // The sender is stopped and joined before the old handler comes back, so no signal arrives
    // under the default action.
    stop_ = true;
    sender_.join();
    sigaction(SIGUSR2, &saved_, nullptr);
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread sender_;
  struct sigaction saved_;
};

TEST_F(ProgramStart, WaitOutlastsInterruptingSignals) {
  // Each run takes at least one second, so two completed waits prove neither returned early on
  // EINTR. The file gives 16 and the exit status gives 5.
  std::string bundle = ScriptBundle("Slow",
                                    "sleep 1\n"
                                    "printf '[{\"ResultCode\":16}]' > \"$QV_ENABLE_STDOUT\"\n"
                                    "exit 5");
  const char* parameters[] = {"SLOW=1", nullptr};
  TZeltaJSON answer;
  SignalStorm storm;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), parameters, true, &answer), 16);
  EXPECT_EQ(QVRP.ShellExecuteWait((bundle + "/Contents/MacOS/Slow").c_str(), nullptr), 5);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// ---- ShellExecuteWait ----

TEST_F(ProgramStart, ShellExecuteWaitPassesArgumentsLiterally) {
  std::string recorder = RecorderBundle() + "/Contents/MacOS/Recorder";
  std::vector<std::string> traps = ShellTraps(root);
  std::vector<const char*> arguments;
  for (const auto& trap : traps) arguments.push_back(trap.c_str());
  arguments.push_back(nullptr);
  EXPECT_EQ(QVRP.ShellExecuteWait(recorder.c_str(), arguments.data()), 3);
  EXPECT_EQ(ReadItems(out + ".argv"), traps);
  ExpectNoShellRan(root);
}

struct StatusCase {
  const char* name;
  // "SCRIPT" and "PLAIN_FILE" are placeholders replaced before the call; any other text is run as
  // given.
  const char* command;  // "SCRIPT": a script with the body below
  const char* body;
  int expected;
};

class ShellExecuteWaitStatus : public ProgramStart, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ShellExecuteWaitStatus, IsTheCommandsExitStatus) {
  std::string command = GetParam().command ? GetParam().command : "";
  if (command == "SCRIPT") command = ScriptBundle("Tool", GetParam().body) + "/Contents/MacOS/Tool";
  if (command == "PLAIN_FILE") {
    command = root + "/plain";
    std::ofstream(command) << "#!/bin/sh\nexit 0\n";
    // Mode 0600 leaves the script unexecutable, which must give 126.
    chmod(command.c_str(), 0600);
  }
  EXPECT_EQ(QVRP.ShellExecuteWait(GetParam().command ? command.c_str() : nullptr, nullptr), GetParam().expected);
}

// Statuses follow the shell's conventions: a SIGKILL gives 128 + 9 = 137, a name not found gives
// 127, and a non-executable file gives 126. "true now" is taken as one program name, so it is not
// found. A null command also gives 127.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellExecuteWaitStatus,
    ::testing::Values(StatusCase{"Success", "SCRIPT", "exit 0", 0}, StatusCase{"ExitCode", "SCRIPT", "exit 42", 42},
                      StatusCase{"KilledIsNotSuccess", "SCRIPT", "kill -9 $$", 128 + 9},
                      StatusCase{"FoundInPath", "true", nullptr, 0}, StatusCase{"FalseInPath", "false", nullptr, 1},
                      StatusCase{"NotFound", "tokora-no-such-tool", nullptr, 127},
                      StatusCase{"BlankIsPartOfTheName", "true now", nullptr, 127},
                      StatusCase{"NotExecutable", "PLAIN_FILE", nullptr, 126},
                      StatusCase{"NullCommand", nullptr, nullptr, 127}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- ShellExecute and SytemOpenBrowser, with a stand-in xdg-open first in PATH ----

class OpenHandler : public ProgramStart {
 protected:
  void SetUp() override {
    ProgramStart::SetUp();
    bin = root + "/bin";
    fs::create_directories(bin);
    setenv("PATH", bin.c_str(), 1);
  }
  // The stand-in opens what exists and what looks like an address.
  void InstallHandler() {
    std::string handler = bin + "/xdg-open";
    std::ofstream(handler) << "#!/bin/sh\n"
                              "printf '%s\\0' \"$@\" > \"$LAUNCH_TEST_OUT.open\"\n"
                              "[ -e \"$1\" ] && exit 0\n"
                              "case \"$1\" in *://*) exit 0 ;; esac\n"
                              "exit 2\n";
    chmod(handler.c_str(), 0700);
  }
  SavedEnvironment savedPath{"PATH"};
  std::string bin;
};

TEST_F(OpenHandler, ExistingPathOpens) {
  InstallHandler();
  std::string file = root + "/new version.pkg";
  std::ofstream(file) << "x";
  EXPECT_EQ(QVRP.ShellExecute(file.c_str(), nullptr), 0);
  // A path with a blank reaches the handler as a single argument.
  EXPECT_EQ(ReadItems(out + ".open"), std::vector<std::string>{file});
}

TEST_F(OpenHandler, MissingPathFails) {
  InstallHandler();
  EXPECT_NE(QVRP.ShellExecute((root + "/missing;$(id)").c_str(), nullptr), 0);
  // The handler still runs and receives the missing path unchanged; its failure becomes a non-zero
  // result.
  EXPECT_EQ(ReadItems(out + ".open"), std::vector<std::string>{root + "/missing;$(id)"});
}

TEST_F(OpenHandler, LeadingDashIsNeverAnOption) {
  InstallHandler();
  EXPECT_NE(QVRP.ShellExecute("--help", nullptr), 0);
  // A path starting with a dash is prefixed with "./", so the handler reads it as a file name and
  // not as an option.
  EXPECT_EQ(ReadItems(out + ".open"), std::vector<std::string>{"./--help"});
}

TEST_F(OpenHandler, NoHandlerInstalledFails) {
  std::string file = root + "/file.txt";
  std::ofstream(file) << "x";
  EXPECT_NE(QVRP.ShellExecute(file.c_str(), nullptr), 0);
  // Without any handler, ShellExecute fails while SytemOpenBrowser still reports success.
  EXPECT_TRUE(QVRP.SytemOpenBrowser("https://example.invalid/"));
}

TEST_F(OpenHandler, NullPathOrParametersStartNothing) {
  InstallHandler();
  std::string file = root + "/file.txt";
  std::ofstream(file) << "x";
  const char* parameters[] = {"--flag", nullptr};
  EXPECT_NE(QVRP.ShellExecute(nullptr, nullptr), 0);
  // A non-null parameter list is refused for ShellExecute, and the handler does not start.
  EXPECT_NE(QVRP.ShellExecute(file.c_str(), parameters), 0);
  EXPECT_FALSE(Exists(out + ".open"));
}

TEST_F(OpenHandler, BrowserGetsTheAddressAsItStands) {
  InstallHandler();
  const char* address = "https://example.invalid/a?b=1&c=$(id)#`id`";
  EXPECT_TRUE(QVRP.SytemOpenBrowser(address));
  EXPECT_EQ(ReadItems(out + ".open"), std::vector<std::string>{address});
  EXPECT_FALSE(QVRP.SytemOpenBrowser(nullptr));
  // The scheme is matched without regard to case.
  EXPECT_TRUE(QVRP.SytemOpenBrowser("HTTP://example.invalid/"));
}

TEST_F(OpenHandler, BrowserOpensOnlyWebAddresses) {
  InstallHandler();
  std::string file = root + "/page.html";
  std::ofstream(file) << "x";
  for (const std::string& address : {file, "file://" + file, std::string("ftp://example.invalid/"),
                                     std::string("javascript:alert(1)"), std::string("-http://x"),
                                     std::string("httpx://example.invalid/"), std::string("")}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(QVRP.SytemOpenBrowser(address.c_str()));
    EXPECT_FALSE(Exists(out + ".open")) << "the handler must not start";
  }
}

}  // namespace

// ---- StartApplication: started and not awaited ----

namespace {

bool WaitForFile(const std::string& path, int timeoutMS) {
  // The path is polled every 10 ms, with one last check when the time is up.
  for (int waited = 0; waited < timeoutMS; waited += 10) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Exists(path);
}

class StartApplication : public ProgramStart {};

TEST_F(StartApplication, ReturnsWhileTheProgramStillRunsAndLeavesNoChild) {
  // The program waits for a file the test writes after StartApplication has returned.
  std::string bundle = ScriptBundle("Waiter",
                                    "printf '%s' \"$PPID\" > \"$LAUNCH_TEST_OUT.parent\"\n"
                                    "std=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                    "printf '%s\\n' \"$std\" > \"$LAUNCH_TEST_OUT.std\"\n"
                                    "env -0 > \"$LAUNCH_TEST_OUT.env\"\n"
                                    "while [ ! -e \"$LAUNCH_TEST_OUT.go\" ]; do sleep 0.01; done\n"
                                    "printf done > \"$LAUNCH_TEST_OUT.done\"");
  setenv(QV_ENABLE_STDOUT_NAME, (root + "/our-own-result").c_str(), 1);
  const char* parameters[] = {"ParamAction=ERROR", "ParamHashInfo=7B7D", nullptr};
  EXPECT_EQ(QVRP.StartApplication(bundle.c_str(), parameters, true), 0);
  unsetenv(QV_ENABLE_STDOUT_NAME);
  ASSERT_TRUE(WaitForFile(out + ".env", 10000));
  // The program is still waiting for .go, so StartApplication returned before the program ended.
  EXPECT_FALSE(Exists(out + ".done"));
  std::ofstream(out + ".go") << "go";
  ASSERT_TRUE(WaitForFile(out + ".done", 10000));
  // Not our child: its parent is another process (init or a subreaper), and nothing is left to reap.
  ASSERT_TRUE(WaitForFile(out + ".parent", 1000));
  // The program's parent is not this process, so there is no child left for the test to reap.
  EXPECT_NE(ReadFile(out + ".parent"), std::to_string(getpid()));
  // It holds none of our descriptors: its standard input and outputs are /dev/null.
  EXPECT_EQ(ReadFile(out + ".std"), "/dev/null\n/dev/null\n/dev/null\n");
  std::vector<std::string> environment = ReadItems(out + ".env");
  EXPECT_NE(std::find(environment.begin(), environment.end(), "ParamAction=ERROR"), environment.end());
  EXPECT_NE(std::find(environment.begin(), environment.end(), "ParamHashInfo=7B7D"), environment.end());
  for (const std::string& entry : environment) EXPECT_NE(entry.rfind(QV_ENABLE_STDOUT_NAME "=", 0), 0u) << entry;
}

TEST_F(StartApplication, MissingProgramOrArgumentsFail) {
  const char* parameters[] = {"ParamAction=ERROR", nullptr};
  // A missing bundle gives 4 and a null program gives 2.
  EXPECT_EQ(QVRP.StartApplication((root + "/Missing.app").c_str(), parameters, true), 4);
  EXPECT_EQ(QVRP.StartApplication(nullptr, parameters, true), 2);
}

TEST_F(StartApplication, ArgumentModePassesParametersInOrder) {
  std::string bundle = RecorderBundle();
  const char* parameters[] = {"b", "two words", "a", nullptr};
  EXPECT_EQ(QVRP.StartApplication(bundle.c_str(), parameters, false), 0);
  // The recorder writes .fd after .argv, so once .fd exists the argument file is complete.
  ASSERT_TRUE(WaitForFile(out + ".fd", 10000));
  ASSERT_TRUE(WaitForFile(out + ".argv", 1000));
  EXPECT_EQ(ReadItems(out + ".argv"), (std::vector<std::string>{"b", "two words", "a"}));
}

}  // namespace
