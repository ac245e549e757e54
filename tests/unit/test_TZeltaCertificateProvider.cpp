// The token-service check (a scripted service, and the real one with and without the extension's
// program), extension registration and the token service's answer, the token container program's
// start and answer, the bundle folder, and the installations this platform does not have.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "TZeltaKeyChainPlatform.h"
#include "TZeltaPluginKit.h"

namespace {

using namespace storetest;

// The scripted service: answers in order, then the last answer again.
std::vector<int32_t> scriptedAnswers;
// Each probe appends the id it was asked for, with null recorded as "(null)". The vector's size is
// also the probe number that ScriptedService uses to pick its answer, so a test must clear it
// before the check runs.
std::vector<std::string> probedTokenIds;

// Probe number n gets scriptedAnswers[n-1], and every probe past the end gets the last entry
// again. For example, {NOT_FOUND, NOT_FOUND, SUCCESS} answers NOT_FOUND to probes 1 and 2 and
// SUCCESS to probe 3 and any later one. scriptedAnswers must hold at least one answer.
int32_t ScriptedService(const char* tokenId) {
  probedTokenIds.push_back(tokenId ? tokenId : "(null)");
  // The index is zero-based and taken after the push, so the first probe reads index 0.
  size_t at = probedTokenIds.size() - 1;
  return scriptedAnswers[at < scriptedAnswers.size() ? at : scriptedAnswers.size() - 1];
}

// The search resumes one character past each match, so overlapping matches are counted: "aaa" with
// needle "aa" gives 2. The log lines checked here cannot overlap themselves, so this is the plain
// number of times the line was logged.
size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Shared by the provider tests: the token id the check is expected to probe, and the path of the
// registration marker under the work folder.
class TokenService : public StoreTest {
 protected:
  // The extension name, a colon, then the instance name "Tokora". Every probe made by
  // CheckServiceSmartCard is expected to carry exactly this id.
  std::string TokenId() const { return std::string(kPIV) + ":Tokora"; }
  // The file that a successful registration leaves behind. The tests check its mode and whether it
  // exists.
  std::string Marker() const { return work + "/PluginKit/Tokora_PIV.registration"; }
};

// One scripted run: the answers the service gives, whether the check ends as answered, and how
// many probes and registration attempts it is expected to make.
struct ScriptedCase {
  const char* name;
  std::vector<int32_t> answers;
  bool answered;
  size_t probes;
  size_t registrations;
};

class ScriptedTokenService : public TokenService, public ::testing::WithParamInterface<ScriptedCase> {};

// Each NOT_FOUND answer leads to a registration attempt and a wait of RetryWaitMs, up to five
// probes in all. SUCCESS and UNIMPLEMENTED end the check as answered, and any other status ends it
// as refused.
TEST_P(ScriptedTokenService, RegistersWhileTheTokenIsNotFound) {
  const ScriptedCase& c = GetParam();
  scriptedAnswers = c.answers;
  probedTokenIds.clear();
  // Routes every probe of the check to the scripted answers instead of the real token service.
  TZeltaCertificateProvider::TokenServiceProbe = ScriptedService;
  // A short wait keeps the test quick while the elapsed time still shows that each registration
  // was followed by its wait.
  TZeltaCertificateProvider::RetryWaitMs = 20;
  LogCapture log;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TZeltaCertificateProvider::CheckServiceSmartCard(kPIV), c.answered) << log.Text();
  auto elapsed = std::chrono::steady_clock::now() - start;

  // The number of probes shows where the retry loop stopped. Every probe must use the same
  // extension-and-instance id.
  EXPECT_EQ(probedTokenIds.size(), c.probes);
  for (const std::string& id : probedTokenIds) {
    EXPECT_EQ(id, TokenId());
  }
  // Each registration attempt logs this line once, so its count equals the number of attempts.
  EXPECT_EQ(Count(log.Text(), "Tentando iniciar o serviço PIV"), c.registrations) << log.Text();
  // Successive attempts log a counter that counts down from 4: two registrations log 4 and then 3.
  for (size_t i = 0; i < c.registrations; ++i)
    EXPECT_TRUE(log.Has(("Tentando iniciar o serviço PIV, CanTryRegister=[" + std::to_string(4 - i) + "]").c_str()));
  // Every registration is followed by its wait.
  EXPECT_GE(elapsed, std::chrono::milliseconds(20 * c.registrations));
  // Reproduces the answer that the final probe got, mirroring how ScriptedService repeats its last
  // entry. For NotFoundFiveTimes, probes=5 and answers.size()=1, giving index 0 (NOT_FOUND). For
  // OtherStatusAfterARegistration, min(2,2)-1=1, giving ZSEC_PARAM.
  int32_t lastAnswer = c.answers[std::min(c.probes, c.answers.size()) - 1];
  // The SecItemAdd failure line is expected only when the check fails on a status other than
  // NOT_FOUND. Running out of retries on NOT_FOUND fails without that line.
  bool refusedByStatus = !c.answered && lastAnswer != ZSEC_ITEM_NOT_FOUND;
  EXPECT_EQ(log.Has("Falha na SecItemAdd da CheckServiceSmartCard, osResult="), refusedByStatus) << log.Text();
}

// AnswersAtTheLastProbe gets four NOT_FOUNDs and then UNIMPLEMENTED, so it makes 5 probes but only
// 4 registrations. NotFoundFiveTimes registers after its fifth probe too, hence 5 and 5.
// DUPLICATE_ITEM and other statuses stop at the first probe without registering.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptedTokenService,
    ::testing::Values(
        ScriptedCase{"AnswersAtOnce", {ZSEC_SUCCESS}, true, 1, 0},
        ScriptedCase{"UnimplementedCountsAsAnswer", {ZSEC_UNIMPLEMENTED}, true, 1, 0},
        ScriptedCase{"NotFoundFiveTimes", {ZSEC_ITEM_NOT_FOUND}, false, 5, 5},
        ScriptedCase{
            "AnswersAfterTwoRegistrations", {ZSEC_ITEM_NOT_FOUND, ZSEC_ITEM_NOT_FOUND, ZSEC_SUCCESS}, true, 3, 2},
        ScriptedCase{
            "AnswersAtTheLastProbe",
            {ZSEC_ITEM_NOT_FOUND, ZSEC_ITEM_NOT_FOUND, ZSEC_ITEM_NOT_FOUND, ZSEC_ITEM_NOT_FOUND, ZSEC_UNIMPLEMENTED},
            true,
            5,
            4},
        ScriptedCase{"OtherStatusAfterARegistration", {ZSEC_ITEM_NOT_FOUND, ZSEC_PARAM}, false, 2, 1},
        ScriptedCase{"OtherStatusAtOnce", {ZSEC_IO}, false, 1, 0},
        ScriptedCase{"DuplicateIsNoAnswer", {ZSEC_DUPLICATE_ITEM}, false, 1, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// With a container program in the bundle folder, the real service refuses the id until the
// extension is registered. One registration is then enough.
TEST_F(TokenService, RealServiceAnswersOnceTheExtensionIsRegistered) {
  ScriptContainer(0);
  // Before any registration, the real service reports NOT_FOUND for the token id.
  ASSERT_EQ(TZeltaPluginKit::TokenServiceStatus(TokenId().c_str()), ZSEC_ITEM_NOT_FOUND);
  LogCapture log;
  EXPECT_TRUE(TZeltaCertificateProvider::CheckServiceSmartCard(kPIV)) << log.Text();
  EXPECT_EQ(Count(log.Text(), "Tentando iniciar o serviço PIV"), 1u);
  // The marker is written owner-only (0600) inside an owner-only folder (0700).
  EXPECT_EQ(Mode(Marker()), 0600u);
  EXPECT_EQ(Mode(work + "/PluginKit"), 0700u);

  // Registered now: the next check answers without registering.
  LogCapture again;
  // The marker persists between checks, so the second check is answered at its first probe.
  EXPECT_TRUE(TZeltaCertificateProvider::CheckServiceSmartCard(kPIV));
  EXPECT_FALSE(again.Has("Tentando iniciar o serviço PIV"));
}

// No ScriptContainer call here, so the bundle has no program and every registration is refused.
// That gives five attempts, five waits of 20 ms (at least 100 ms in all), and no marker.
TEST_F(TokenService, RealServiceWithoutTheExtensionsProgramGivesUp) {
  TZeltaCertificateProvider::RetryWaitMs = 20;
  LogCapture log;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TZeltaCertificateProvider::CheckServiceSmartCard(kPIV));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Count(log.Text(), "Tentando iniciar o serviço PIV"), 5u) << log.Text();
  EXPECT_EQ(Count(log.Text(), "Extensao sem programa"), 5u) << log.Text();
  EXPECT_GE(elapsed, std::chrono::milliseconds(100));
  EXPECT_FALSE(Exists(Marker()));
}

// A null extension name is refused before any probe, and the name is logged as "(nil)".
TEST_F(TokenService, CheckNeedsTheExtensionName) {
  LogCapture log;
  EXPECT_FALSE(TZeltaCertificateProvider::CheckServiceSmartCard(nullptr));
  EXPECT_TRUE(log.Has("Parametro invalido, ProviderNamePIV=[(nil)]")) << log.Text();
}

// Registration needs a non-empty identifier and a bundle folder ending in ".app" that holds the
// extension's program. A trailing slash on the path is accepted. The service then answers for any
// instance of a registered extension, but only while its marker is intact and its program is
// present.
TEST_F(TokenService, TheServiceAnswersOnlyForRegisteredExtensionsWithTheirProgram) {
  ScriptContainer(0);
  const std::string bundle = bundles + "/Tokora_PIV.app";
  struct Registration {
    const char* name;
    std::string bundle;
    const char* identifier;
    int status;
  };
  const Registration registrations[] = {
      {"NoIdentifier", bundle, nullptr, 1},
      {"EmptyIdentifier", bundle, "", 1},
      {"NoBundlePath", "", kPIV, 1},
      {"NotABundle", bundles + "/Tokora_PIV", kPIV, 1},
      {"BundleWithoutProgram", bundles + "/Other.app", kPIV, 1},
      {"Registered", bundle, kPIV, 0},
      {"RegisteredWithTrailingSlash", bundle + "/", kPIV, 0},
  };
  for (const Registration& r : registrations) {
    SCOPED_TRACE(r.name);
    // An empty bundle string in the table stands for a null path.
    EXPECT_EQ(TZeltaPluginKit::AddExtension(r.bundle.empty() ? nullptr : r.bundle.c_str(), r.identifier), r.status);
  }
  std::vector<TZeltaPluginRegistration> found;
  ASSERT_TRUE(TZeltaPluginKit::Registrations(&found));
  // "Registered" and "RegisteredWithTrailingSlash" name the same bundle, so two successful adds
  // leave one registration.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Identifier, kPIV);

  struct Answer {
    const char* tokenId;
    int32_t status;
  };
  const std::string registered = TokenId();
  const std::string otherInstance = std::string(kPIV) + ":Other";
  const std::string noInstance = std::string(kPIV) + ":";
  // Only the part before the colon is matched, and the instance must be non-empty. "kPIV:Other" is
  // answered, while a missing colon, an empty instance, an empty or other extension, and null all
  // get NOT_FOUND.
  const Answer answers[] = {
      {registered.c_str(), ZSEC_SUCCESS},
      {otherInstance.c_str(), ZSEC_SUCCESS},
      {"other.extension:Tokora", ZSEC_ITEM_NOT_FOUND},
      {kPIV, ZSEC_ITEM_NOT_FOUND},
      {":Tokora", ZSEC_ITEM_NOT_FOUND},
      {noInstance.c_str(), ZSEC_ITEM_NOT_FOUND},
      {nullptr, ZSEC_ITEM_NOT_FOUND},
  };
  for (const Answer& a : answers) {
    EXPECT_EQ(TZeltaPluginKit::TokenServiceStatus(a.tokenId), a.status) << a.tokenId;
  }

  // A damaged marker counts as no registration.
  certtest::WriteFile(Marker(), "TokoraPluginKit 1\nidentifier\n");
  {
    LogCapture log;
    // A marker that cannot be parsed is logged and treated as absent.
    EXPECT_EQ(TZeltaPluginKit::TokenServiceStatus(registered.c_str()), ZSEC_ITEM_NOT_FOUND);
    EXPECT_TRUE(log.Has("Registro de extensao danificado")) << log.Text();
  }
  // The program gone, the service no longer answers.
  ASSERT_EQ(TZeltaPluginKit::AddExtension(bundle.c_str(), kPIV), 0);
  // Removing the program after a successful registration shows that the service checks for the
  // program on each query, not only at registration.
  ASSERT_EQ(unlink((bundle + "/Contents/MacOS/Tokora_PIV").c_str()), 0);
  EXPECT_EQ(TZeltaPluginKit::TokenServiceStatus(registered.c_str()), ZSEC_ITEM_NOT_FOUND);
  // Removing the registration.
  ScriptContainer(0);
  // Once the program is back, the query is answered again, so the registration survived the
  // program's absence.
  EXPECT_EQ(TZeltaPluginKit::TokenServiceStatus(registered.c_str()), ZSEC_SUCCESS);
  EXPECT_EQ(TZeltaPluginKit::RemoveExtension(bundle.c_str()), 0);
  // Removing a registration that is already gone still returns 0.
  EXPECT_EQ(TZeltaPluginKit::RemoveExtension(bundle.c_str()), 0);
  EXPECT_EQ(TZeltaPluginKit::TokenServiceStatus(registered.c_str()), ZSEC_ITEM_NOT_FOUND);
}

// ---- the token container program ----------------------------------------------------------------

struct ContainerCase {
  const char* name;
  bool install;
  // Any value of 0 or more is the exit status of the scripted program that ScriptContainer places
  // in the bundle folder.
  int programResult;  // -1: no program in the bundle folder
  bool ok;
  // What the program wrote to the container log: the action word and a newline, or nothing when no
  // program ran.
  const char* recorded;
  // An empty string means no failure line is expected.
  const char* logged;
};

class ContainerStart : public TokenService, public ::testing::WithParamInterface<ContainerCase> {};

// InstallSmartCard runs the container program with UPDATE and UninstallSmartCard runs it with
// REMOVE. A non-zero exit, or no program at all, makes the call return false and log the action
// together with the bundle path.
TEST_P(ContainerStart, PassesTheActionAndTakesTheProgramsAnswer) {
  const ContainerCase& c = GetParam();
  if (c.programResult >= 0) ScriptContainer(c.programResult);
  LogCapture log;
  bool ok = c.install ? TZeltaCertificateProvider::InstallSmartCard(nullptr)
                      : TZeltaCertificateProvider::UninstallSmartCard(nullptr);
  EXPECT_EQ(ok, c.ok) << log.Text();
  EXPECT_EQ(certtest::ReadFile(ContainerLog()), c.recorded);
  // Tests for an empty string.
  if (*c.logged) {
    // The failure line ends with the full bundle path, built from the bundles folder and
    // "Tokora_PIV.app".
    std::string line = std::string(c.logged) + ", FILEPATH_APP_PIV=[" + bundles + "/Tokora_PIV.app]";
    EXPECT_TRUE(log.Has(line.c_str())) << log.Text();
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ContainerStart,
                         ::testing::Values(ContainerCase{"UpdateDone", true, 0, true, "UPDATE\n", ""},
                                           ContainerCase{"UpdateFailed", true, 4, false, "UPDATE\n",
                                                         "Falha no retorno da chamada do PIV para UPDATE"},
                                           ContainerCase{"UpdateWithoutProgram", true, -1, false, "",
                                                         "Falha no retorno da chamada do PIV para UPDATE"},
                                           ContainerCase{"RemoveDone", false, 0, true, "REMOVE\n", ""},
                                           ContainerCase{"RemoveFailed", false, 2, false, "REMOVE\n",
                                                         "Falha no retorno da chamada do PIV para REMOVE"}),
                         [](const auto& row) { return std::string(row.param.name); });

// TOKORA_BUNDLES_DIR is used only when it holds an absolute path. If it is empty, unset or
// relative, TOKORA_INSTALL_DIR is used instead. Either way the bundle name gets ".app" appended,
// and a null or empty name fails.
TEST_F(TokenService, BundleFolderFromTheEnvironmentElseTheInstallFolder) {
  struct Case {
    const char* name;
    const char* folder;  // null: unset
    const char* bundle;
    bool ok;
    std::string path;
  };
  const Case cases[] = {
      {"FromTheEnvironment", "/some/where", "Tokora_PIV", true, "/some/where/Tokora_PIV.app"},
      {"EmptyVariable", "", "Tokora_PIV", true, std::string(TOKORA_INSTALL_DIR) + "/Tokora_PIV.app"},
      {"Unset", nullptr, "Tokora_AUX", true, std::string(TOKORA_INSTALL_DIR) + "/Tokora_AUX.app"},
      // Which program starts must not depend on the current folder: a relative one is ignored.
      {"RelativeFolderIgnored", "build/bundles", "Tokora_AUX", true, std::string(TOKORA_INSTALL_DIR) + "/Tokora_AUX.app"},
      {"DotFolderIgnored", "./x", "Tokora_PIV", true, std::string(TOKORA_INSTALL_DIR) + "/Tokora_PIV.app"},
      {"NoName", "/some/where", nullptr, false, ""},
      {"EmptyName", "/some/where", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder)
      setenv("TOKORA_BUNDLES_DIR", c.folder, 1);
    else
      unsetenv("TOKORA_BUNDLES_DIR");
    TZeltaMemory path;
    // The pre-filled "old" shows that the path is replaced rather than appended to, since the
    // result must equal the expected path exactly.
    path.Add("old");
    LogCapture log;
    EXPECT_EQ(QVRP.GetPathBundle(c.bundle, &path), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(path.Text()), c.path);
    }
    // Only a set, non-empty value that does not start with '/' counts as relative. "./x" is logged
    // as ignored, while "" falls back silently.
    const bool relative = c.folder && *c.folder && *c.folder != '/';
    EXPECT_EQ(log.Has("TOKORA_BUNDLES_DIR relativo ignorado"), relative) << log.Text();
  }
  // A null output buffer is refused.
  EXPECT_FALSE(QVRP.GetPathBundle("Tokora_PIV", nullptr));
}

// Each of the four calls returns false and logs its own name, quoted and followed by a newline.
TEST(CertificateProviderNotAvailable, EachInstallationLogsItsName) {
  struct Case {
    const char* name;
    bool (*call)();
  };
  const Case cases[] = {
      {"InstallCSP", TZeltaCertificateProvider::InstallCSP},
      {"UninstallCSP", TZeltaCertificateProvider::UninstallCSP},
      {"InstallProvider", TZeltaCertificateProvider::InstallProvider},
      {"UninstallProvider", TZeltaCertificateProvider::UninstallProvider},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_TRUE(log.Has((std::string("Implementar Rotain '") + c.name + "'\n").c_str())) << log.Text();
  }
}

}  // namespace
