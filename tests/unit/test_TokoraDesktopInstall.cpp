// The desktop's certificate installation without a window, against the stand-in provider: a job
// that ends in time installs and lists the certificates; one that fails reports why; one that
// does not end within the wait is asked to stop and reported as not ended ("did not end"), and
// leaves the client root idle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ConexTestSupport.h"
#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TZeltaAppConfig.h"
#include "TZeltaCertificateProvider.h"
#include "TZeltaTypes.h"
#include "TokoraDesktopInstall.h"

namespace {

struct InstallCase {
  const char* name;
  const char* authorizeFault;  // queued for the desktop authorisation; null: none
  uint32_t waitMS;
  int result;
  const char* out;  // expected in standard output; null: nothing
  const char* err;  // expected in standard error; null: nothing
};

void PrintTo(const InstallCase& c, std::ostream* out) { *out << c.name; }

const InstallCase kInstallCases[] = {
    {"EndsInTime", nullptr, 60000, QVERR_SUCCESS, "installed certificates: 2\n", nullptr},
    {"Fails", "{\"http_status\":500}", 60000, QVERR_FAILURE, nullptr, "the certificate job failed: "},
    {"DoesNotEndWithinTheWait", "{\"delay\":2}", 200, QVERR_FAILURE, nullptr,
     "the certificate job did not end (last step 0)\n"},
};

class TokoraDesktopInstallTest : public ::testing::TestWithParam<InstallCase> {
 protected:
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(env->Provider().Reset());
    ASSERT_TRUE(TMVProduct_SetNames());
    ASSERT_TRUE(QVCONFIG->SetValue("EXC_ReportAddress", ""));
    const char* bundles = getenv("TOKORA_BUNDLES_DIR");
    hadBundles = bundles != nullptr;
    savedBundles = bundles ? bundles : "";
    // The real token container program publishes what the job installs.
    setenv("TOKORA_BUNDLES_DIR", TOKORA_TEST_BUNDLES_DIR, 1);
    savedWait = TZeltaCertificateProvider::RetryWaitMs;
    TZeltaCertificateProvider::RetryWaitMs = 1;
    TZeltaCertificateProvider::TokenServiceProbe = nullptr;
    root.reset(new ROvuraVovozav());
    ASSERT_TRUE(conextest::BuildIdentity(&root->Identify, conextest::MakeIdentity("estacao-instalacao")));
  }
  void TearDown() override {
    root.reset();
    TZeltaCertificateProvider::RetryWaitMs = savedWait;
    if (hadBundles)
      setenv("TOKORA_BUNDLES_DIR", savedBundles.c_str(), 1);
    else
      unsetenv("TOKORA_BUNDLES_DIR");
  }

  static ProviderTestEnv* env;
  std::unique_ptr<ROvuraVovozav> root;
  bool hadBundles = false;
  std::string savedBundles;
  uint32_t savedWait = 0;
};

ProviderTestEnv* TokoraDesktopInstallTest::env = nullptr;

TEST_P(TokoraDesktopInstallTest, ReportsHowTheCertificateJobEnded) {
  const InstallCase& c = GetParam();
  if (c.authorizeFault) {
    ASSERT_TRUE(env->Provider().PushFault("authorize", c.authorizeFault));
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int result = TokoraDesktop_InstallCertificatesOn(root.get(), c.waitMS);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, c.result);
  if (c.out) {
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
  } else {
    EXPECT_EQ(out, "");
  }
  if (c.err) {
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "");
  }
  // Whatever happened, the job has ended, its thread is joined and nothing of the call stays
  // registered on the root.
  EXPECT_EQ(root->JobActive.load(), 0u);
  EXPECT_FALSE(root->Thread.IsRunning());
  EXPECT_FALSE(root->HasFuncUpdateState());
}

INSTANTIATE_TEST_SUITE_P(Jobs, TokoraDesktopInstallTest, ::testing::ValuesIn(kInstallCases),
                         [](const ::testing::TestParamInfo<InstallCase>& row) { return std::string(row.param.name); });

}  // namespace
