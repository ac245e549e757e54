// Runs the C host against the module in a scratch home, as a host application would load it: an
// empty certificate store, logging on, so the module's own log is read back too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "HostProcess.h"

namespace {

// No provider here: every address on a loopback port where nothing listens (the "Except" section
// last, so a test may add to it).
const char kLoopbackAddresses[] =
    "[Conex]\nCNX_ServiceDomain=localhost:1\n[Except]\nEXC_ReportAddress=https://127.0.0.1:1/request.php\n";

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
    std::ofstream(work + "/Tokora.conf") << kLoopbackAddresses << "[Log]\nLOG_Enabled=1\n";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }

  // The host's exit status (its failure count); its error output goes to *errors.
  int RunHost(const std::vector<std::string>& arguments, std::string* errors) {
    std::vector<std::string> argv = {PKCS11_HOST};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = InheritedEnvironment();
    environment.push_back("HOME=" + home);
    HostProcess host(argv, environment, home + "/host-errors.txt");
    const int status = host.Wait();
    *errors = host.Errors();
    return status;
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

// Exceptions thrown inside entries (the host's operator new fails on demand): each entry answers
// its code, logs why, and leaves the module lock free. The log keeps error lines only, without
// line header and without the crash report's copy, so that writing it makes no allocation of its
// own that the armed failure could hit.
TEST_F(Pkcs11Host, ExceptionsInsideEntriesAnswerACodeAndFreeTheLock) {
  std::ofstream(work + "/Tokora.conf") << kLoopbackAddresses << "EXC_ReportEnabled=0\n"
                                       << "[Log]\nLOG_Enabled=1\nLOG_Level=268435464\nLOG_HeadInfo=0\n";
  std::string errors;
  EXPECT_EQ(0, RunHost({"frame", PKCS11_MODULE}, &errors)) << errors;
  const std::string log = ReadFile(work + "/Log/Linux-X64_Tokora_PKCS11.log");
  for (const char* entry : {"internalC_OpenSession", "internalC_FindObjectsInit"}) {
    EXPECT_NE(std::string::npos, log.find(std::string("Falha de alocação de memória em ") + entry)) << log;
    EXPECT_NE(std::string::npos, log.find(std::string("Exceção em ") + entry + ": injected failure")) << log;
  }
}

// What a host maps with the module: neither libcurl (opened at the first request) nor libqrencode
// (only the desktop draws QR symbols), directly or through another library.
TEST(Pkcs11ModuleLibraries, NeitherTheHttpNorTheQrLibraryIsLinked) {
  for (const char* command : {"readelf -d ", "ldd "}) {
    FILE* pipe = popen((command + std::string(PKCS11_MODULE)).c_str(), "r");
    ASSERT_NE(nullptr, pipe) << command;
    std::string listed;
    char line[512];
    while (fgets(line, sizeof(line), pipe)) listed += line;
    EXPECT_EQ(0, pclose(pipe)) << command << listed;
    EXPECT_NE(std::string::npos, listed.find("libcrypto")) << command << listed;
    EXPECT_EQ(std::string::npos, listed.find("libcurl")) << command << listed;
    EXPECT_EQ(std::string::npos, listed.find("libqrencode")) << command << listed;
  }
}

}  // namespace
