// Start-up in both builds, driven as real processes and a real dlopen()ed library.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The test process's own environment: Run copies it, edits it and hands the copy to each child.
extern char** environ;

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string, so an
// expected "" holds both for an empty file and for no file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// stat follows links, so this is true for a file, a folder or a link to either.
bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// Each test gets a fresh folder made by mkdtemp under /tmp, which serves as the child's HOME;
// TearDown removes it and everything the programs made in it.
class ScratchHome : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tokora-startup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + home + "'").c_str()); }

  // Runs a program with HOME at the scratch folder and extra variables; returns its wait status.
  int Run(const std::string& program, const std::vector<std::string>& variables,
          const std::vector<std::string>& unset = {}) {
    // The child's environment is the parent's without HOME, without each name in unset, and
    // without any inherited entry with the same name as a given variable, so each given value is
    // the only one. Each entry of variables must be NAME=VALUE: its text through the first '=' is
    // the prefix matched, e.g. "STARTUP_TEST_RESULT=16" drops an inherited
    // "STARTUP_TEST_RESULT=…".
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      std::string item(*entry);
      bool drop = item.rfind("HOME=", 0) == 0;
      for (const auto& name : unset) drop = drop || item.rfind(name + "=", 0) == 0;
      for (const auto& variable : variables) drop = drop || item.rfind(variable.substr(0, variable.find('=') + 1), 0) == 0;
      if (!drop) environment.push_back(item);
    }
    environment.push_back("HOME=" + home);
    for (const auto& variable : variables) environment.push_back(variable);
    std::vector<char*> envp;
    // The pointers point into the strings of environment, which stay alive until the spawn has
    // copied them.
    for (auto& item : environment) envp.push_back(&item[0]);
    envp.push_back(nullptr);
    std::string path = program;
    // The program gets its own path as argv[0] and no other argument.
    char* argv[] = {&path[0], nullptr};
    pid_t child = 0;
    // EXPECT rather than ASSERT, because a helper returning a value cannot use ASSERT; the caller
    // decodes the raw wait status with WIFEXITED, WEXITSTATUS or WIFSIGNALED.
    EXPECT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
  }

  std::string home;
};

using ApplicationStart = ScratchHome;

// result is both the value given in STARTUP_TEST_RESULT and the exit code and ResultCode expected
// back; name becomes the test's name.
struct ExitCase {
  const char* name;
  int result;
};

class ApplicationExitStatus : public ScratchHome, public ::testing::WithParamInterface<ExitCase> {};

// With result 4 the program must end with status 4 and the file must read exactly
// [{"ResultCode":4}].
TEST_P(ApplicationExitStatus, IsTheMainResultAndWritesTheResultFile) {
  const std::string resultFile = home + "/result.ExApp";
  int status = Run(STARTUP_APP, {"STARTUP_TEST_RESULT=" + std::to_string(GetParam().result),
                                 "QV_ENABLE_STDOUT=" + resultFile});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().result);
  EXPECT_EQ(ReadFile(resultFile), "[{\"ResultCode\":" + std::to_string(GetParam().result) + "}]");
}

INSTANTIATE_TEST_SUITE_P(Results, ApplicationExitStatus,
                         ::testing::Values(ExitCase{"Success", 0}, ExitCase{"Failure", 4},
                                           ExitCase{"RefusedOrExpired", 16}, ExitCase{"ClosedByUser", 19}),
                         [](const auto& row) { return std::string(row.param.name); });

// QV_ENABLE_STDOUT is also removed from what the child inherits, so no result file is named; the
// status still carries the result.
TEST_F(ApplicationStart, WithoutResultVariableWritesNoFile) {
  int status = Run(STARTUP_APP, {"STARTUP_TEST_RESULT=16"}, {"QV_ENABLE_STDOUT"});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 16);
  EXPECT_FALSE(Exists(home + "/result.ExApp"));
}

// The folders above the result file do not exist and are not made for it, so no file appears, yet
// the exit status is still 16.
TEST_F(ApplicationStart, ResultFileInMissingFolderKeepsTheResult) {
  const std::string resultFile = home + "/missing/folder/result.ExApp";
  int status = Run(STARTUP_APP, {"STARTUP_TEST_RESULT=16", "QV_ENABLE_STDOUT=" + resultFile});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 16);
  EXPECT_FALSE(Exists(resultFile));
}

// The mask keeps only the permission bits: exactly 0700, with nothing for group or others.
TEST_F(ApplicationStart, CreatesWorkFolderForTheOwnerAlone) {
  ASSERT_TRUE(WIFEXITED(Run(STARTUP_APP, {})));
  struct stat status;
  ASSERT_EQ(stat((home + "/Downloads/.Tokora").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(Exists(home + "/Downloads/.Tokora/Atualizador"));
}

TEST_F(ApplicationStart, MissingUserVariableStillStarts) {
  // USER is removed from the inherited environment, and the program must still reach a normal exit
  // 0.
  int status = Run(STARTUP_APP, {"STARTUP_TEST_RESULT=0"}, {"USER"});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The program's table hands the start its steps; the start runs them in its own order (the
// configuration, the toolkit, the product; the body; then the product, the toolkit).
TEST_F(ApplicationStart, RunsTheProgramsStepsInTheirOrder) {
  // Each step writes one line with the program's name, so the text gives the order; the body
  // ("main") lies between the two starts and the two stops.
  const std::string steps = home + "/steps.txt";
  int status = Run(STARTUP_APP, {"STARTUP_TEST_STEPS_FILE=" + steps});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(steps),
            "config StartupTestApp\ntoolkit-start StartupTestApp\nproduct-start StartupTestApp\nmain StartupTestApp\n"
            "product-stop StartupTestApp\ntoolkit-stop StartupTestApp\n");
}

TEST_F(ApplicationStart, DetachWithoutAttachDoesNotStop) {
  const std::string stops = home + "/stops.txt";
  // The expected text has a single stop line: the stop after the one start, none more for the
  // detach.
  int status = Run(STARTUP_APP, {"STARTUP_TEST_DETACH=1", "STARTUP_TEST_STOP_FILE=" + stops});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(ReadFile(stops), "start StartupTestApp\nstop StartupTestApp\n");
}

TEST_F(ApplicationStart, CrashEndsByTheSignalAndKeepsTheCrashBlockForTheNextStart) {
  const std::string log = home + "/Downloads/.Tokora/Log/";
  // The crash must end the process by SIGSEGV itself rather than by an exit, while leaving a block
  // in crash.txt that names the function it happened in.
  int status = Run(STARTUP_APP, {"STARTUP_TEST_CRASH=1"});
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string block = ReadFile(log + "crash.txt");
  EXPECT_NE(block.find("CrashInsideTracedFunction"), std::string::npos) << block;

  // With reports off the next start keeps the block and never reaches for the report service.
  const std::string confFile = home + "/Downloads/.Tokora/Tokora.conf";
  std::string conf = ReadFile(confFile);
  // The first run wrote a configuration with reports on; the ASSERT makes sure that key is there
  // before it is switched off in place.
  size_t enabled = conf.find("EXC_ReportEnabled=1");
  ASSERT_NE(enabled, std::string::npos) << conf;
  conf.replace(enabled, strlen("EXC_ReportEnabled=1"), "EXC_ReportEnabled=0");
  std::ofstream(confFile, std::ios::binary | std::ios::trunc) << conf;

  // The next start moves the block unchanged to crash-pending.txt and leaves crash.txt empty or
  // absent, since ReadFile reads both as "".
  ASSERT_TRUE(WIFEXITED(Run(STARTUP_APP, {})));
  EXPECT_EQ(ReadFile(log + "crash-pending.txt"), block);
  EXPECT_EQ(ReadFile(log + "crash.txt"), "");
}

struct DeliverableCase {
  const char* name;
  const char* path;
  // The exit code each program is expected to end with under ParamAction=PUSH, no data and no
  // DISPLAY.
  int result;  // with ParamAction=PUSH, no data and no display
};

class DeliverableStart : public ScratchHome, public ::testing::WithParamInterface<DeliverableCase> {};

TEST_P(DeliverableStart, StartsAndStopsThroughTheCommonStart) {
  // No display: no program may put a window up here.
  int status = Run(GetParam().path, {"ParamAction=PUSH"}, {"DISPLAY"});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().result);
  EXPECT_TRUE(Exists(home + "/Downloads/.Tokora"));
  // Every program under test must be the executable inside an application bundle's Contents/MacOS
  // folder.
  EXPECT_NE(std::string(GetParam().path).find(".app/Contents/MacOS/"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, DeliverableStart,
                         ::testing::Values(DeliverableCase{"Desktop", DESKTOP_APP, 4},  // its window cannot show
                                           DeliverableCase{"Aux", AUX_APP, 17},  // "PUSH" needs its data
                                           DeliverableCase{"TokenExtension", PIV_APP, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// The product start creates the globals and names the product, a second start adds nothing and
// doubles no name, and the stop frees every global.
TEST_F(ApplicationStart, ProductStartCreatesTheGlobalsAndTheStopFreesThem) {
  const std::string state = home + "/state.txt";
  // The state file gets three lines: after the first start, after the second start, and from the
  // exit handler after the stop.
  int status = Run(STARTUP_PRODUCT_APP, {"STARTUP_TEST_STATE_FILE=" + state});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The names the start sets in the configuration; the second line must match the first exactly,
  // so no name has been doubled.
  const std::string names = std::string(" module=[StartupProductApp] show=[Tokora StartupProductApp]") +
                            " csp=[CertStore_Corvane] piv=[" + TOKORA_PIV_BUNDLE_ID + "]";
  EXPECT_EQ(ReadFile(state), "main resource=1 client=1 provider=1 ipc=0" + names + " identity=1 sessions=0\n" +
                                 "again same resource=1 client=1 provider=1 ipc=0" + names + " identity=1 sessions=0\n" +
                                 "exit resource=0 client=0 provider=0 ipc=0\n");
}

// The PKCS#11 module's own start and stop run the product's: its log, written by a host that
// loads and unloads it, shows the names the start set and each global the stop freed.
TEST_F(ApplicationStart, ModuleRunsTheProductStartAndStop) {
  const std::string work = home + "/Downloads/.Tokora";
  // The home is fresh, so both mkdir calls succeed; the folders must exist before Tokora.conf can
  // be written for the module's first run.
  ASSERT_EQ(mkdir((home + "/Downloads").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  // No provider here: its addresses and the report service's on a loopback port where nothing listens.
  std::ofstream(work + "/Tokora.conf") << "[Conex]\nCNX_ServiceDomain=localhost:1\n"
                                       << "[Except]\nEXC_ReportAddress=https://127.0.0.1:1/request.php\n"
                                       << "[Log]\nLOG_Enabled=1\n";
  std::string host = STARTUP_HOST;
  std::string module = PKCS11_LIB;
  char* argv[] = {&host[0], &module[0], nullptr};
  // The host gets HOME and nothing else, unlike Run, which keeps the rest of the inherited
  // environment.
  std::vector<std::string> environment = {"HOME=" + home};
  std::vector<char*> envp = {&environment[0][0], nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, host.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string log = ReadFile(work + "/Log/Linux-X64_Tokora_PKCS11.log");
  // A log line: the name padded with dots, then the value's address in hex, then the value in
  // brackets.
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(MV_CSP_NAME\.+:\[0x[0-9a-f]+\]\[CertStore_Corvane\]\n)"))) << log;
  EXPECT_NE(log.find(std::string("[") + TOKORA_PIV_BUNDLE_ID + "]\n"), std::string::npos) << log;
  // The stop's own lines: one pointer each, logged before the object is freed.
  for (const char* global : {"ipcServer=\\[\\(nil\\)\\]\n", "mvProvider=\\[0x[0-9a-f]+\\]\n",
                             "mvClient=\\[0x[0-9a-f]+\\]\n", "mvResource=\\[0x[0-9a-f]+\\]\n"})
    EXPECT_TRUE(std::regex_search(log, std::regex(global))) << global << "\n" << log;
}

// Counts the entries of /proc/self/task other than "." and "..", one per thread of this process; 0
// if the folder cannot be opened.
int CountThreads() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// The library runs inside the test process, so HOME and the stop file's name are set in this
// process's own environment. TearDown gives HOME its old value back; a HOME that was unset comes
// back as an empty one.
class LibraryStart : public ScratchHome {
 protected:
  void SetUp() override {
    ScratchHome::SetUp();
    const char* old = getenv("HOME");
    savedHome = old ? old : "";
    setenv("HOME", home.c_str(), 1);
    stops = home + "/stops.txt";
    setenv("STARTUP_TEST_STOP_FILE", stops.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", savedHome.c_str(), 1);
    unsetenv("STARTUP_TEST_STOP_FILE");
    ScratchHome::TearDown();
  }
  template <typename F>
  F Symbol(void* library, const char* name) {
    // dlsym gives null for a missing name, which each test checks before any call.
    return reinterpret_cast<F>(dlsym(library, name));
  }
  std::string savedHome;
  std::string stops;
};

TEST_F(LibraryStart, LoadStartsOnceAndUnloadStops) {
  // Counted before loading, so any thread the start leaves running shows up as a difference after
  // the load and after the unload.
  int threadsBefore = CountThreads();
  void* library = dlopen(STARTUP_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto starts = Symbol<int (*)()>(library, "StartupLib_ProductStarts");
  auto entry = Symbol<int (*)(unsigned)>(library, "StartupLib_Entry");
  auto modulePath = Symbol<const char* (*)()>(library, "StartupLib_ModulePath");
  auto buildExt = Symbol<const char* (*)()>(library, "StartupLib_BuildExt");
  ASSERT_TRUE(starts && entry && modulePath && buildExt);
  EXPECT_EQ(starts(), 1);
  EXPECT_EQ(std::string(modulePath()), home + "/Downloads/.Tokora");
  EXPECT_EQ(std::string(buildExt()), ".DLL");

  // A second attach returns 1 but neither runs the start again nor adds a thread.
  EXPECT_EQ(entry(1), 1);  // a second attach does nothing
  EXPECT_EQ(starts(), 1);
  EXPECT_EQ(CountThreads(), threadsBefore);

  ASSERT_EQ(dlclose(library), 0);
  // RTLD_NOLOAD gives a handle only while the library is still mapped, so null proves the dlclose
  // really unloaded it.
  EXPECT_EQ(dlopen(STARTUP_LIB, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module must really unload";
  EXPECT_EQ(ReadFile(stops), "stop StartupTestLib\n");
  EXPECT_EQ(CountThreads(), threadsBefore);
}

TEST_F(LibraryStart, ReloadStartsAfresh) {
  // Two rounds: after each unload the next load starts from zero, and each unload writes its own
  // stop line.
  for (int round = 1; round <= 2; ++round) {
    void* library = dlopen(STARTUP_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto starts = Symbol<int (*)()>(library, "StartupLib_ProductStarts");
    ASSERT_NE(starts, nullptr);
    EXPECT_EQ(starts(), 1) << "round " << round;
    ASSERT_EQ(dlclose(library), 0);
  }
  EXPECT_EQ(ReadFile(stops), "stop StartupTestLib\nstop StartupTestLib\n");
}

TEST_F(LibraryStart, SecondDetachDoesNotStopTwice) {
  void* library = dlopen(STARTUP_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = Symbol<int (*)(unsigned)>(library, "StartupLib_Entry");
  auto stopsCount = Symbol<int (*)()>(library, "StartupLib_ProductStops");
  ASSERT_TRUE(entry && stopsCount);
  // The explicit detach stops once; the later dlclose must add no second stop line.
  EXPECT_EQ(entry(0), 1);
  EXPECT_EQ(stopsCount(), 1);
  ASSERT_EQ(dlclose(library), 0);  // the finalizer's detach must not stop again
  EXPECT_EQ(ReadFile(stops), "stop StartupTestLib\n");
}

// The module's start runs the product start (identity, client root, provider) on the host's
// thread; nothing it leaves behind may keep the module mapped after the host closes it.
TEST_F(LibraryStart, ModuleLoadsIntoAHostAndReallyUnloads) {
  // Each round checks that nothing left by the module's start keeps it mapped; the second round
  // shows that a reload unloads as well.
  for (int round = 1; round <= 2; ++round) {
    void* library = dlopen(PKCS11_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(PKCS11_LIB, RTLD_NOW | RTLD_NOLOAD), nullptr) << "round " << round << ": still mapped";
  }
  // The work folder under the scratch HOME exists once the module's start has run.
  EXPECT_TRUE(Exists(home + "/Downloads/.Tokora"));
}

}  // namespace
