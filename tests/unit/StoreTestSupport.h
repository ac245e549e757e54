// Shared by the certificate-store, keychain and token-service tests: a scratch HOME (so the work
// folder is the test's own), a scratch bundle folder named by TOKORA_BUNDLES_DIR, a scripted token
// container program for the installation flow, fixture certificates loaded into lists, and small
// folder helpers. Everything is put back after each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CertTestSupport.h"
#include "LogCapture.h"
#include "SavedEnvironment.h"
#include "TLisTZeltaCertificate.h"
#include "TZeltaApp.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificateProvider.h"
#include "TZeltaRotPadroes.h"

namespace storetest {

namespace fs = std::filesystem;

// The provider folder name the product uses.
const char kCSP[] = "CertStore_Corvane";
// The token extension's identifier used by the tests.
const char kPIV[] = "br.com.corvane.tokora.piv";

inline bool Exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

inline unsigned Mode(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? static_cast<unsigned>(status.st_mode & 07777) : 0u;
}

// The entry names of a folder, sorted; empty when it cannot be read.
inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every folder and file under root with a mode other than 0700 (folders) or 0600 (files).
inline std::vector<std::string> LooseModes(const std::string& root) {
  std::vector<std::string> loose;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string path = it->path().string();
    if (it->is_symlink()) continue;
    unsigned expected = it->is_directory() ? 0700u : 0600u;
    if (Mode(path) != expected) loose.push_back(path);
  }
  return loose;
}

class StoreTest : public certtest::CertTest {
 public:
  void SetUp() override {
    // First, so that TearDown puts back what was there whatever fails below.
    Remember("HOME", &hadHome, &oldHome);
    Remember("TOKORA_BUNDLES_DIR", &hadBundles, &oldBundles);
    savedWait = TZeltaCertificateProvider::RetryWaitMs;
    CertTest::SetUp();
    char pattern[] = "/tmp/tokora_store_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    home = root + "/home";
    bundles = root + "/bundles";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(bundles.c_str(), 0700), 0);
    setenv("HOME", home.c_str(), 1);
    setenv("TOKORA_BUNDLES_DIR", bundles.c_str(), 1);
    TZeltaAPP_ConfigVarBuild(1);
    work = QVRP.myAPP_ModulePath;
    ASSERT_EQ(work, home + "/Downloads/.Tokora");
    ASSERT_TRUE(QVRP.CreatePath(work.c_str(), true));
    TZeltaCertificateProvider::RetryWaitMs = 1;
    TZeltaCertificateProvider::TokenServiceProbe = nullptr;
  }
  void TearDown() override {
    TZeltaCertificateProvider::RetryWaitMs = savedWait;
    TZeltaCertificateProvider::TokenServiceProbe = nullptr;
    Restore("TOKORA_BUNDLES_DIR", hadBundles, oldBundles);
    RestoreHome();
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
  void RestoreHome() {
    Restore("HOME", hadHome, oldHome);
    TZeltaAPP_ConfigVarBuild(1);
  }
  static void Restore(const char* name, bool had, const std::string& value) {
    if (had)
      setenv(name, value.c_str(), 1);
    else
      unsetenv(name);
  }

  std::string Store(const std::string& name) const { return work + "/" + kCSP + "/" + name; }
  std::string ContainerLog() const { return root + "/container.log"; }

  // A Tokora_PIV.app whose program notes each ParamAction it gets and answers resultCode.
  void ScriptContainer(int resultCode) {
    std::string bundle = bundles + "/Tokora_PIV.app/Contents/MacOS";
    fs::create_directories(bundle);
    std::string program = bundle + "/Tokora_PIV";
    std::ofstream(program) << "#!/bin/sh\n"
                           << "printf '%s\\n' \"$ParamAction\" >> '" << ContainerLog() << "'\n"
                           << "printf '[{\"ResultCode\":" << resultCode << "}]' > \"$QV_ENABLE_STDOUT\"\n";
    chmod(program.c_str(), 0700);
  }
  // The build's own bundle folder (with the real Tokora_PIV.app).
  static std::string BuildBundles() { return TOKORA_TEST_BUNDLES_DIR; }

  // The fixture NAME.pem loaded into a new certificate at the end of the list.
  static TZeltaCertificate* AddFixture(TLisTZeltaCertificate* list, const std::string& name) {
    TZeltaCertificate* certificate = list->AddNewCert();
    if (certificate && !certificate->LoadCert_FromFile(CERT_TYPE_X509_PEM, Path(name + ".pem").c_str(), nullptr))
      return nullptr;
    return certificate;
  }
  // The SHA-1 print of a fixture as the openssl CLI computes it (upper-case hex).
  static std::string Print(const std::string& name) {
    return certtest::OpenSSLQuery(Path(name + ".pem"), "-fingerprint -sha1");
  }

  std::string root, home, bundles, work;
  uint32_t savedWait = 0;

 private:
  static void Remember(const char* name, bool* had, std::string* value) {
    const char* current = getenv(name);
    *had = current != nullptr;
    *value = current ? current : "";
  }
  bool hadHome = false, hadBundles = false;
  std::string oldHome, oldBundles;
};

}  // namespace storetest
