// Runs the C host against the module in a scratch home, as a host application would load it: an
// empty certificate store, logging on, so the module's own log is read back too.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Pkcs11Host : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tokora_pkcs11host_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    home = pattern;
    work = home + "/Downloads/.Tokora";
    std::filesystem::create_directories(work);
    chmod((home + "/Downloads").c_str(), 0700);
    chmod(work.c_str(), 0700);
    std::ofstream(work + "/Tokora.conf") << "[Log]\nLOG_Enabled=1\n";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }

  // The host's exit status (its failure count); its error output goes to *errors.
  int RunHost(const std::vector<std::string>& arguments, std::string* errors) {
    std::string errorFile = home + "/host-errors.txt";
    std::vector<std::string> all = {PKCS11_HOST};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"HOME=" + home};
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = getenv(keep)) environment.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    *errors = ReadFile(errorFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  std::string home;
  std::string work;
};

TEST_F(Pkcs11Host, FunctionListLibrarySlotTokenSessionsAndReload) {
  std::string errors;
  EXPECT_EQ(0, RunHost({"check", PKCS11_MODULE}, &errors)) << errors;
  const std::string log = ReadFile(work + "/Log/Linux-X64_Tokora_PKCS11.log");
  // The instance was made at each load with the type sizes of this platform.
  EXPECT_NE(std::string::npos,
            log.find("SIZEOF: CK_BYTE=[1] CK_CHAR=[1] CK_UTF8CHAR=[1] CK_BBOOL=[1] CK_ULONG=[8] CK_LONG=[8] "
                     "CK_FLAGS=[8]"))
      << log.substr(0, 4000);
  // The random bytes the host drew never reach the log: only the buffer's address is traced.
  EXPECT_FALSE(std::regex_search(log, std::regex("RandomData[^=]"))) << "random bytes logged";
}

}  // namespace
