// The product start and stop in this process (names, globals, the stop's order) and the small
// process-wide services: the single-instance hook and the installed version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KeyTestSupport.h"
#include "LogCapture.h"
#include "ProviderTestSupport.h"
#include "SavedEnvironment.h"
#include "TZeltaIPC.h"

namespace {

using providertest::ProductTest;

class TMVProductStartTest : public ProductTest {};

TEST_F(TMVProductStartTest, NamesAreSetAfreshOnEveryStart) {
  TModAppConfig* config = TModAppConfig_Global();
  for (int start = 1; start <= 2; ++start) {
    ASSERT_TRUE(TMVProduct_SetNames());
    EXPECT_STREQ(config->APP_NOME_MODULO.Text(), "tokora_unit_tests") << "start " << start;
    EXPECT_STREQ(config->APP_NOME_SHOW.Text(), "Tokora tokora_unit_tests") << "start " << start;
    // The firm name of the branding block follows the prefix with no separator.
    EXPECT_STREQ(config->MV_CSP_NAME.Text(), "CertStore_Corvane") << "start " << start;
    EXPECT_STREQ(config->MV_PIV_NAME.Text(), TOKORA_PIV_BUNDLE_ID) << "start " << start;
  }
  TZeltaAPP_ConfigDestroy();
  EXPECT_FALSE(TMVProduct_SetNames());
}

TEST_F(TMVProductStartTest, StartCreatesTheGlobalsOnceAndTheStopFreesThemInReverseOrder) {
  ASSERT_EQ(mvResource, nullptr);
  ASSERT_EQ(mvClient, nullptr);
  ASSERT_EQ(mvProvider, nullptr);
  TMVProduct_Start();
  ASSERT_NE(mvResource, nullptr);
  ASSERT_NE(mvClient, nullptr);
  ASSERT_NE(mvProvider, nullptr);
  EXPECT_EQ(ipcServer, nullptr);
  EXPECT_GT(mvClient->Identify.IdentityHash.DataResult.Count(), 0u) << "the computer's identity is built";
  EXPECT_EQ(mvClient->Conex.Owner, mvClient);
  EXPECT_FALSE(mvClient->Thread.IsRunning());
  EXPECT_EQ(mvProvider->QtdProvSession, 0u);

  TMVResource* resource = mvResource;
  ROvuraVovozav* client = mvClient;
  TMVProvider* provider = mvProvider;
  TMVProduct_Start();
  EXPECT_EQ(mvResource, resource);
  EXPECT_EQ(mvClient, client);
  EXPECT_EQ(mvProvider, provider);

  // A server that some start made is freed too.
  ipcServer = new TZeltaIPC("test");
  LogCapture log;
  TMVProduct_Destroy();
  EXPECT_EQ(ipcServer, nullptr);
  EXPECT_EQ(mvProvider, nullptr);
  EXPECT_EQ(mvClient, nullptr);
  EXPECT_EQ(mvResource, nullptr);
  const std::string text = log.Text();
  size_t ipc = text.find("ipcServer=[0x"), prov = text.find("mvProvider=[0x"), cli = text.find("mvClient=[0x"),
         res = text.find("mvResource=[0x");
  ASSERT_NE(ipc, std::string::npos) << text;
  ASSERT_NE(res, std::string::npos) << text;
  EXPECT_LT(ipc, prov);
  EXPECT_LT(prov, cli);
  EXPECT_LT(cli, res);

  // A stop without a start has nothing to free.
  TMVProduct_Destroy();
  EXPECT_EQ(mvClient, nullptr);
}

TEST(TMVAppGlobal, VersionFieldsTwoAndThree) {
  struct Case {
    const char* version;
    int32_t major, minor;
  } cases[] = {
      {"2.0.4", 0, 4}, {"2", 0, 0},     {"1.9.12", 9, 12}, {"3.1", 1, 0},
      {"", 0, 0},      {"1..7", 0, 7},  {nullptr, 0, 0},   {"10.20.30.40", 20, 30},
  };
  for (const Case& c : cases) {
    int32_t major = -1, minor = -1;
    mvAppGlobal_ParseVersionInt(c.version, &major, &minor);
    EXPECT_EQ(major, c.major) << (c.version ? c.version : "(null)");
    EXPECT_EQ(minor, c.minor) << (c.version ? c.version : "(null)");
  }
}

TEST_F(TMVProductStartTest, VersionInfo) {
  ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", "2.0.4"));
  const char* first = mvAppGlobal_GetVersionInfo();
  EXPECT_STREQ(first, "2.0.4");
  EXPECT_STREQ(mvAppGlobal_GetVersionInfo(), "2.0.4");
  ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", "2.1"));
  EXPECT_STREQ(mvAppGlobal_GetVersionInfo(), "2.1") << "copied again on every call";

  // Without both pointers nothing is read or cached.
  int32_t major = -1, minor = -1;
  ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", "2.0.4"));
  mvAppGlobal_GetVersionInfoInt(nullptr, &minor);
  mvAppGlobal_GetVersionInfoInt(&major, nullptr);
  EXPECT_EQ(major, -1);
  EXPECT_EQ(minor, -1);
  // The first full call reads the version; later calls give the same pair.
  mvAppGlobal_GetVersionInfoInt(&major, &minor);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 4);
  ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", "7.8.9"));
  mvAppGlobal_GetVersionInfoInt(&major, &minor);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 4);
}

TEST(TMVAppGlobal, CheckInstanceStartsTheUpdateWindowForAnInstallation) {
  const std::string scratch = ::testing::TempDir();
  {
    keytest::FakeAux aux(scratch);
    LogCapture log;
    // Other messages only log.
    EXPECT_EQ(mvAppGlobal_CheckInstance(1, nullptr), 1u);
    EXPECT_EQ(mvAppGlobal_CheckInstance(0, "OUTRA"), 1u);
    EXPECT_TRUE(aux.Runs().empty());
    // Started, not awaited: the fake answers nothing and ends by itself.
    EXPECT_EQ(mvAppGlobal_CheckInstance(0, "OPEN_TOINSTALL"), 1u);
    EXPECT_TRUE(log.Has("SetProcessIPC=[0] MsgSend=[OPEN_TOINSTALL]\n")) << log.Text();
    std::vector<keytest::AuxRun> runs = aux.RunsWhenRecorded(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Action, "UPDATER");
    EXPECT_FALSE(runs[0].HasData);
  }
  // Without the program there is nothing to start.
  SavedEnvironment bundles("TOKORA_BUNDLES_DIR");
  setenv("TOKORA_BUNDLES_DIR", scratch.c_str(), 1);
  EXPECT_EQ(mvAppGlobal_CheckInstance(0, "OPEN_TOINSTALL"), 0u);
}

}  // namespace
