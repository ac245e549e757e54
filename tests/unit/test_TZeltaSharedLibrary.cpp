// Libraries opened at their first use instead of linked: libcurl's function table opened by name
// (refused when the library is missing or lacks a function), the load that runs once for all
// threads of a process, and a program whose libcurl cannot be used: its requests fail with the
// cause logged, and nothing crashes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TZeltaConexHTTP.h"
#include "TZeltaCurlLibrary.h"
#include "TZeltaMemory.h"
#include "TZeltaSharedLibrary.h"

extern char** environ;

namespace {

// ---- libcurl's table from a library name ----

struct OpenCase {
  const char* name;
  const char* soname;
  bool opens;
  const char* logged;  // when refused
};

const OpenCase kOpenCases[] = {
    {"MissingLibrary", "libtokora-no-such-library.so.1", false, "Falha ao carregar libtokora-no-such-library.so.1"},
    {"LibraryWithoutTheFunctions", "libc.so.6", false, "Funcao curl_global_init ausente em libc.so.6"},
    {"TheSystemLibcurl", "libcurl.so.4", true, nullptr},
};

class CurlLibraryOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(CurlLibraryOpen, OpensOnlyALibraryWithEveryFunction) {
  const OpenCase& c = GetParam();
  LogCapture log;
  TZeltaCurlLibrary library;
  memset(&library, 0xA5, sizeof(library));
  ASSERT_EQ(TZeltaCurlLibrary_Open(c.soname, &library), c.opens) << log.Text();
  if (!c.opens) {
    // Nothing is left open or half filled.
    EXPECT_EQ(library.Handle, nullptr);
    EXPECT_EQ(library.curl_global_init, nullptr);
    EXPECT_EQ(library.curl_mime_free, nullptr);
    EXPECT_TRUE(log.Has(c.logged)) << log.Text();
    return;
  }
  EXPECT_NE(library.Handle, nullptr);
#define EXPECT_FOUND(name) EXPECT_NE(library.name, nullptr) << #name;
  TZELTA_CURL_FUNCTIONS(EXPECT_FOUND)
#undef EXPECT_FOUND
  // The pointers are libcurl's own functions.
  EXPECT_STREQ(library.curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), "Timeout was reached");
  TZeltaSharedLibrary_Close(library.Handle);
}

INSTANTIATE_TEST_SUITE_P(Libraries, CurlLibraryOpen, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& tested) { return std::string(tested.param.name); });

// ---- once per process ----

struct CountedTable {
  void* Handle;
  int Value;
};

std::atomic<int> loads{0};

bool LoadCounted(CountedTable* table) {
  ++loads;
  // Long enough for the other threads to arrive while the first one loads.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  table->Value = 42;
  return true;
}

bool LoadRefused(CountedTable*) {
  ++loads;
  return false;
}

TEST(SharedLibraryOnce, ThreadsArrivingTogetherShareOneLoad) {
  loads = 0;
  TZeltaSharedLibraryOnce<CountedTable> once(LoadCounted);
  std::vector<const CountedTable*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&once, &seen, i] { seen[i] = once.Get(); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(loads.load(), 1);
  for (const CountedTable* table : seen) {
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, seen[0]);
    EXPECT_EQ(table->Value, 42);
  }
}

TEST(SharedLibraryOnce, AFailedLoadIsNotRepeatedAtEveryCall) {
  loads = 0;
  TZeltaSharedLibraryOnce<CountedTable> once(LoadRefused);
  EXPECT_EQ(once.Get(), nullptr);
  EXPECT_EQ(once.Get(), nullptr);
  EXPECT_EQ(loads.load(), 1);
}

// ---- a program whose libcurl cannot be used ----

const char kChildVariable[] = "TOKORA_CURL_LIBRARY_CHILD";

// Runs only inside the child started by the next test, whose libcurl.so.4 has no functions.
TEST(CurlLibraryChild, RequestsFailWithTheCauseLogged) {
  if (!getenv(kChildVariable)) GTEST_SKIP() << "runs in a child process only";
  LogCapture log;
  TZeltaConexHTTP http;
  for (int attempt = 0; attempt < 2; ++attempt) {
    TZeltaMemory reply;
    reply.Add("untouched");
    EXPECT_FALSE(http.Request(false, "http://127.0.0.1:9/", static_cast<TZeltaMemory*>(nullptr), &reply));
    EXPECT_EQ(std::string(reply.Text()), "untouched");
  }
  EXPECT_EQ(TZeltaCurlLibrary_Get(), nullptr);
  const std::string text = log.Text();
  // The cause once, the refused request each time.
  const std::string cause = "Funcao curl_global_init ausente em libcurl.so.4";
  EXPECT_NE(text.find(cause), std::string::npos) << text;
  EXPECT_EQ(text.find(cause, text.find(cause) + 1), std::string::npos) << text;
  size_t refused = 0;
  for (size_t at = text.find("Biblioteca HTTP indispon"); at != std::string::npos;
       at = text.find("Biblioteca HTTP indispon", at + 1))
    ++refused;
  EXPECT_EQ(refused, 2u) << text;
}

TEST(CurlLibrary, AProgramWhoseLibcurlIsUnusableFailsItsRequestsCleanly) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (strncmp(*entry, "LD_LIBRARY_PATH=", 16) != 0) environment.push_back(*entry);
  environment.push_back(std::string("LD_LIBRARY_PATH=") + TOKORA_FAKE_CURL_DIR);
  environment.push_back(std::string(kChildVariable) + "=1");
  std::vector<std::string> arguments = {program, "--gtest_filter=CurlLibraryChild.*"};
  std::vector<char*> argv, envp;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (its output is above)";
}

}  // namespace
