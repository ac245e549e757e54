// What the programs leave on the machine and send to the network, watched from inside them (a
// preloaded watch, watch_preload.c): they make nothing outside the work folder (no install
// folder, nothing at all when HOME names no folder), and the desktop's certificate installation in a home that names no address reaches no
// address outside loopback when it runs where the tests and the demonstration run it
// (scripts/loopback-only.sh).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

std::vector<std::vector<std::string>> WatchRecords(const std::string& path) {
  std::vector<std::vector<std::string>> records;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) records.push_back(Fields(line));
  return records;
}

bool IsLoopback(const std::string& family, const std::string& address) {
  if (family == "inet") return address.rfind("127.", 0) == 0;
  if (family == "inet6") return address == "::1" || address.rfind("::ffff:127.", 0) == 0;
  return true;  // unix sockets and the like
}

bool Within(const std::string& path, const std::string& folder) {
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

class ProgramFootprint : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tokora-footprint-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    home = root + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    watchLog = root + "/watch.txt";
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

  // Runs argv with HOME at the scratch home, the watch preloaded and the variables given (DISPLAY
  // and the program's inputs are not inherited); returns the wait status.
  int Run(const std::vector<std::string>& arguments, const std::vector<std::string>& variables) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string item(*entry);
      bool drop = false;
      for (const char* name : {"HOME=", "DISPLAY=", "LD_PRELOAD=", "ParamAction=", "ParamHashInfo=",
                               "TOKORA_SCREENSHOT_DIR=", "TOKORA_WATCH_", "ASAN_OPTIONS="})
        drop = drop || item.rfind(name, 0) == 0;
      if (!drop) environment.push_back(item);
    }
    environment.push_back("HOME=" + home);
    environment.push_back("TOKORA_WATCH_LOG=" + watchLog);
    environment.push_back(std::string("LD_PRELOAD=") + WATCH_PRELOAD);
    // A preloaded library comes before the sanitizer's runtime in a sanitizer build.
    const char* asan = getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                          "verify_asan_link_order=0");
    for (const std::string& variable : variables) environment.push_back(variable);
    std::vector<char*> envp;
    for (std::string& item : environment) envp.push_back(&item[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argumentTexts = arguments;
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
  }

  std::string root, home, watchLog;
};

struct FootprintCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> variables;
  const char* logName;  // the module name in the log file's name
};

void PrintTo(const FootprintCase& c, std::ostream* out) { *out << c.name; }

std::vector<FootprintCase> FootprintCases() {
  return {
      {"DesktopInstallingCertificates", {DESKTOP_APP, "--install-certificates"}, {}, "Tokora_Desktop"},
      {"DesktopListingCertificates", {DESKTOP_APP, "--list-certificates"}, {}, "Tokora_Desktop"},
      {"AuxErrorWithoutDisplay", {AUX_APP}, {"ParamAction=ERROR", "ParamHashInfo=7B7D"}, "Tokora_AUX"},
      {"AuxPushWithoutDisplay", {AUX_APP}, {"ParamAction=PUSH", "ParamHashInfo=3031"}, "Tokora_AUX"},
      {"TokenExtensionUpdating", {PIV_APP}, {"ParamAction=UPDATE"}, "Tokora_PIV"},
      {"ModuleLoadedByAHost", {STARTUP_HOST, PKCS11_LIB}, {}, "Tokora_PKCS11"},
  };
}

class ProgramFiles : public ProgramFootprint, public ::testing::WithParamInterface<FootprintCase> {};

// Every folder a program tries to make and every file it makes lie in the work folder (or are the
// "Downloads" folder that holds it): never the install folder, nothing elsewhere. The first run
// starts in an empty home (the program makes its work folder itself); the second with the log on.
// The watch refuses any connection outside loopback, so the built-in addresses go nowhere.
TEST_P(ProgramFiles, NothingIsMadeOutsideTheWorkFolder) {
  const FootprintCase& c = GetParam();
  const std::string work = home + "/Downloads/.Tokora";
  std::vector<std::string> variables = c.variables;
  variables.push_back("TOKORA_WATCH_BLOCK=1");
  Run(c.arguments, variables);
  ASSERT_FALSE(ReadFile(work + "/Tokora.conf").empty()) << "the program did not start";
  std::ofstream(work + "/Tokora.conf", std::ios::trunc)
      << "[Conex]\nCNX_ServiceDomain=localhost:1\n[Except]\nEXC_ReportAddress=https://127.0.0.1:1/request.php\n"
      << "[Log]\nLOG_Enabled=1\n";
  Run(c.arguments, variables);
  ASSERT_FALSE(ReadFile(work + "/Log/Linux-X64_" + std::string(c.logName) + ".log").empty()) << "no log";
  int made = 0;
  for (const auto& record : WatchRecords(watchLog)) {
    if (record.empty() || (record[0] != "mkdir" && record[0] != "create")) continue;
    ASSERT_GE(record.size(), 2u);
    const std::string& path = record[1];
    // Not even tried, whether or not it would succeed (as root it would).
    EXPECT_FALSE(Within(path, TOKORA_INSTALL_DIR)) << record[0] << " of the install folder: " << path;
    // A folder that already existed was not made ("mkdir -p" tries every level).
    if (record[0] == "mkdir" && (record.size() < 3 || record[2] != "0")) continue;
    ++made;
    EXPECT_TRUE(Within(path, work) || path == home + "/Downloads") << record[0] << " " << path;
  }
  EXPECT_GT(made, 0) << "the watch saw nothing made: " << ReadFile(watchLog);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramFiles, ::testing::ValuesIn(FootprintCases()),
                         [](const ::testing::TestParamInfo<FootprintCase>& row) { return row.param.name; });

}  // namespace

namespace {

// The desktop's certificate installation in a home that names no address (the built-in provider
// and report service), run as scripts/test.sh and scripts/demo.sh run programs: inside
// scripts/loopback-only.sh. The watch only looks: every connection it sees that leaves loopback
// must have failed, so nothing reached another machine. Where no namespace can be made, the
// guard is not there to prove: the test says so and is skipped.
TEST_F(ProgramFootprint, DesktopWithoutAddressesReachesNothingBeyondLoopback) {
  const std::string guardFile = root + "/guard.txt";
  const std::string inside = std::string("echo \"${TOKORA_NETWORK_GUARD:-}\" > '") + guardFile + "'; exec \"$@\"";
  const int status = Run({LOOPBACK_ONLY, "/bin/sh", "-c", inside, "sh", DESKTOP_APP, "--install-certificates"}, {});
  const std::string guard = ReadFile(guardFile);
  if (guard != "namespace\n") GTEST_SKIP() << "no network namespace can be made here (guard: " << guard << ")";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4) << "no provider is reachable: the installation fails";
  int lookups = 0;
  for (const auto& record : WatchRecords(watchLog)) {
    if (record.size() >= 3 && record[0] == "resolve") {
      // The built-in hosts: a lookup needs a name server, which only the network has.
      if (record[1] == "localhost" || record[1] == "(null)") continue;
      ++lookups;
      EXPECT_NE(record[2], "0") << "the name " << record[1] << " was resolved";
      continue;
    }
    if (record.empty() || (record[0] != "connect" && record[0] != "sendto" && record[0] != "sendmsg")) continue;
    ASSERT_GE(record.size(), 6u);
    if (IsLoopback(record[1], record[2])) continue;
    EXPECT_EQ(record[4], "-1") << record[0] << " to " << record[2] << " port " << record[3] << " went out";
  }
  // The program did try (the provider's host, the report service's): the guard is what stopped it.
  EXPECT_GT(lookups, 0) << ReadFile(watchLog);
}

}  // namespace

namespace {

// Every entry below folder, as "path" lines, sorted (nothing followed through links).
std::string Tree(const std::string& folder) {
  const std::string listing = folder + ".tree";
  std::system(("cd '" + folder + "' && find . | sort > '" + listing + "'").c_str());
  const std::string text = ReadFile(listing);
  std::remove(listing.c_str());
  return text;
}

struct HomelessCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> variables;
  bool outsideHost;  // a host program of the system's, not built with the sanitizers
};

#if defined(__SANITIZE_ADDRESS__)
// A sanitized module needs its run-time loaded first, which a host of the system's does not do.
constexpr bool kSanitizedModule = true;
#else
constexpr bool kSanitizedModule = false;
#endif

void PrintTo(const HomelessCase& c, std::ostream* out) { *out << c.name; }

std::vector<HomelessCase> HomelessCases() {
  return {
      {"AuxError", {AUX_APP}, {"ParamAction=ERROR", "ParamHashInfo=7B7D"}, false},
      {"ModuleUnderPkcs11Tool", {"/usr/bin/pkcs11-tool", "--module", PKCS11_LIB, "-L"}, {}, true},
      {"ModuleLoadedByAHost", {STARTUP_HOST, PKCS11_LIB}, {}, false},
      {"DesktopListingCertificates", {DESKTOP_APP, "--list-certificates"}, {}, false},
  };
}

enum class HomeKind { Missing, File };

void PrintTo(HomeKind kind, std::ostream* out) { *out << (kind == HomeKind::Missing ? "HomeMissing" : "HomeIsAFile"); }

class ProgramWithoutHome : public ProgramFootprint,
                           public ::testing::WithParamInterface<std::tuple<HomelessCase, HomeKind>> {};

// A HOME that names no folder (missing with its parents, or a file) makes nothing at all: no level
// of it, no work folder. The program goes on without its files and ends as it does in a home of
// its own.
TEST_P(ProgramWithoutHome, MakesNothingAndEndsAsWithAHome) {
  const HomelessCase& c = std::get<0>(GetParam());
  if (c.outsideHost && kSanitizedModule) GTEST_SKIP() << "the sanitized module runs in the project's own host only";
  if (access(c.arguments[0].c_str(), X_OK) != 0) GTEST_SKIP() << c.arguments[0] << " is not installed";
  const int withHome = Run(c.arguments, c.variables);
  ASSERT_TRUE(WIFEXITED(withHome)) << "status " << withHome;

  const std::string scratch = root + "/scratch";
  ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
  if (std::get<1>(GetParam()) == HomeKind::Missing) {
    home = scratch + "/x/a/b";
  } else {
    home = scratch + "/file";
    std::ofstream(home) << "not a folder\n";
  }
  const std::string before = Tree(scratch);
  const int without = Run(c.arguments, c.variables);
  EXPECT_EQ(Tree(scratch), before);
  ASSERT_TRUE(WIFEXITED(without)) << "status " << without;
  EXPECT_EQ(WEXITSTATUS(without), WEXITSTATUS(withHome));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramWithoutHome, ::testing::Combine(::testing::ValuesIn(HomelessCases()),
                                                     ::testing::Values(HomeKind::Missing, HomeKind::File)),
    [](const ::testing::TestParamInfo<std::tuple<HomelessCase, HomeKind>>& row) {
      std::ostringstream kind;
      PrintTo(std::get<1>(row.param), &kind);
      return std::string(std::get<0>(row.param).name) + "_" + kind.str();
    });

}  // namespace
