// The login decision and the approval against the stand-in, with the fake Tokora_AUX: a stored
// token is used without asking anyone; a silent call never prompts; a newer version stops before
// the approval and starts the update window, a failed version check stops before it and shows the
// error window (the provider's message, else the failed communication); each answer of the
// approval window gives its code, and every refusal but a closed window is followed by the error
// window with its text (started, not awaited).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KeyProviderFixture.h"
#include "LogCapture.h"

using keytest::Bytes;

namespace {

// Token state before the login: none, one valid for 3600 seconds, or one that expired 60 seconds
// ago.
enum Stored { NO_TOKEN, VALID_TOKEN, EXPIRED_TOKEN };

struct LoginCase {
  const char* name;
  bool silent;
  uint32_t dwFlags;
  Stored stored;
  bool newerVersion;
  const char* fault;        // "endpoint|fault" queued at the stand-in, or null
  const char* auxAnswer;    // the approval window's result code; null: it answers nothing
  // When the case's stored token is not the valid one, the fixture stages a fresh token for the
  // window to copy in on approval, so a token appears only if the approval happens.
  bool approvalWritesToken; // an approving window writes the token store
  uint32_t code;
  std::vector<const char*> actions;  // Tokora_AUX runs, in order
  const char* errorInfo;             // Info of the "ERROR" run (ISO-8859-1)
};

// ISO-8859-1 text, expected whenever the provider gives no message of its own.
const char kNoConnection[] = "Falha na comunica\xE7\xE3o com o servidor.";

// Silent rows, whether from the silent argument or MV_NCRYPT_SILENT_FLAG, start no window unless a
// valid token is stored. Refusal rows except ClosedByTheUser end with an ERROR run.
const LoginCase kLoginCases[] = {
    {"SilentWithoutToken", true, 0, NO_TOKEN, false, nullptr, "0", true, MV_NTE_SILENT_CONTEXT, {}, nullptr},
    {"SilentFlagWithoutToken", false, MV_NCRYPT_SILENT_FLAG, NO_TOKEN, false, nullptr, "0", true,
     MV_NTE_SILENT_CONTEXT, {}, nullptr},
    {"SilentWithExpiredToken", true, 0, EXPIRED_TOKEN, false, nullptr, "0", true, MV_NTE_SILENT_CONTEXT, {}, nullptr},
    {"SilentWithStoredToken", true, 0, VALID_TOKEN, false, nullptr, "0", true, MV_NTE_OK, {}, nullptr},
    {"StoredToken", false, 0, VALID_TOKEN, false, nullptr, "0", true, MV_NTE_OK, {}, nullptr},
    {"NewerVersion", false, 0, NO_TOKEN, true, nullptr, "0", true, MV_NTE_SYS_ERR, {"UPDATER"}, nullptr},
    {"VersionCheckFails", false, 0, NO_TOKEN, false, "version_check|{\"http_status\":500}", "0", true,
     MV_NTE_SYS_ERR, {"ERROR"}, kNoConnection},
    {"VersionCheckRefusedWithAMessage", false, 0, NO_TOKEN, false,
     "version_check|{\"envelope\":{\"status\":503,\"message\":\"Servi\xC3\xA7o em manuten\xC3\xA7\xC3\xA3o.\"}}",
     "0", true, MV_NTE_SYS_ERR, {"ERROR"}, "Servi\xE7o em manuten\xE7\xE3o."},
    {"VersionCheckRefusedWithoutAMessage", false, 0, NO_TOKEN, false,
     "version_check|{\"envelope\":{\"status\":503}}", "0", true, MV_NTE_SYS_ERR, {"ERROR"}, kNoConnection},
    {"AuthorisationFails", false, 0, NO_TOKEN, false, "authorize|{\"close\":true}", "0", true, MV_NTE_SYS_ERR,
     {"ERROR"}, kNoConnection},
    {"Approved", false, 0, EXPIRED_TOKEN, false, nullptr, "0", true, MV_NTE_OK, {"PUSH"}, nullptr},
    {"Refused", false, 0, NO_TOKEN, false, nullptr, "16", false, MV_NTE_USER_CANCELLED, {"PUSH", "ERROR"},
     "A solicita\xE7\xE3o foi rejeitada por outro dispositivo."},
    {"Expired", false, 0, NO_TOKEN, false, nullptr, "20", false, MV_NTE_USER_CANCELLED, {"PUSH", "ERROR"},
     "A solicita\xE7\xE3o expirou sem resposta."},
    {"ProviderLostDuringTheApproval", false, 0, NO_TOKEN, false, nullptr, "21", false, MV_NTE_SYS_ERR,
     {"PUSH", "ERROR"}, kNoConnection},
    {"ClosedByTheUser", false, 0, NO_TOKEN, false, nullptr, "19", false, MV_NTE_USER_CANCELLED, {"PUSH"}, nullptr},
    {"CertificateRevoked", false, 0, NO_TOKEN, false, nullptr, "50", false, MV_NTE_FAIL, {"PUSH", "ERROR"},
     "O certificado est\xE1 revogado ou fora da validade."},
    {"WindowWithoutData", false, 0, NO_TOKEN, false, nullptr, "17", false, MV_NTE_FAIL, {"PUSH", "ERROR"},
     "A solicita\xE7\xE3o foi cancelada por um erro interno [17]."},
    {"NoAnswer", false, 0, NO_TOKEN, false, nullptr, nullptr, false, MV_NTE_FAIL, {"PUSH", "ERROR"},
     "A solicita\xE7\xE3o foi cancelada por um erro interno [4]."},
};

// KeyLoginTest runs the table. KeyApprovalTest reuses the same fixture without parameters.
class KeyLoginTest : public keytest::KeyProviderTest, public ::testing::WithParamInterface<LoginCase> {};
class KeyApprovalTest : public keytest::KeyProviderTest {};

TEST_P(KeyLoginTest, DecidesAndApproves) {
  const LoginCase& c = GetParam();
  Bind("rsa2048");
  // The token store path is derived from the connection and the bound certificate, so the file the
  // fake copies in is the one that VerifyLogin reads.
  const std::string storePath = keytest::TokenStorePath(&Conex(), &certificate);
  ASSERT_FALSE(storePath.empty());
  std::string token;
  // StoreAccessToken takes a lifetime in seconds and returns the token text, which is kept both to
  // compare with the loaded token and to check that it never reaches the log.
  if (c.stored != NO_TOKEN) token = StoreAccessToken("rsa2048", c.stored == VALID_TOKEN ? 3600 : -60);
  if (c.approvalWritesToken && c.stored != VALID_TOKEN) {
    // What the approval window writes, kept aside until it "approves".
    token = StoreAccessToken("rsa2048");
    const std::string staged = env->Home() + "/approved_store.conf";
    // The fresh store is moved aside. An expired store is rewritten in its place when the case has
    // one, and OnApproveCopy puts the staged file back only when the window approves.
    ASSERT_EQ(0, rename(storePath.c_str(), staged.c_str()));
    if (c.stored == EXPIRED_TOKEN) StoreAccessToken("rsa2048", -60);
    aux->OnApproveCopy(staged, storePath);
  }
  if (c.newerVersion) {
    ASSERT_TRUE(Provider().SetNewVersion("99.0.0"));
  }
  if (c.fault) {
    std::string fault = c.fault;
    // Everything after the first bar is passed as the fault body, so the fault may itself hold
    // bars.
    size_t bar = fault.find('|');
    ASSERT_TRUE(Provider().PushFault(fault.substr(0, bar), fault.substr(bar + 1)));
  }
  aux->Answer(c.auxAnswer);
  ASSERT_TRUE(Provider().ClearRequestLog());
  // A kept result of an earlier operation.
  key.LastDataEncryptDecrypt.DataValue.Add("anterior");
  key.LastDataEncryptDecrypt.DataResult.Add("assinatura anterior");
  key.LastRequest.Valid = 1;

  {
    LogCapture log;
    EXPECT_EQ(c.code, key.VerifyLogin(c.silent, c.dwFlags));
    // Sent to install the newer version instead.
    EXPECT_EQ(c.newerVersion, log.Has("MsgSend=[OPEN_TOINSTALL]"));
    if (!token.empty()) {
      // The access token must not be written to the log in any case.
      EXPECT_FALSE(log.Has(token.c_str()));
    }
  }

  // Windows are started, not awaited, so the test waits until the expected number of runs is
  // recorded.
  std::vector<keytest::AuxRun> runs = aux->RunsWhenRecorded(c.actions.size());
  ASSERT_EQ(c.actions.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(c.actions[i], runs[i].Action) << i;
  if (!runs.empty() && runs[0].Action == "UPDATER") {
    // The update window asks the provider itself.
    EXPECT_FALSE(runs[0].HasData);
  } else if (!runs.empty() && runs[0].Action == "PUSH") {
    // The approval is asked for the certificate's serial number.
    ASSERT_TRUE(runs[0].HasData);
    // The approval is asked for the bound certificate's serial number, passed as the run's data.
    EXPECT_EQ(certificate.SerialNumber.Text(), std::string(runs[0].Data.begin(), runs[0].Data.end()));
  }
  // The error window is always the last run, and its Info must match the case's ISO-8859-1 text.
  if (c.errorInfo) ExpectErrorWindow(runs.back(), c.errorInfo);

  const bool silentOrStored = c.silent || c.dwFlags != 0 || c.stored == VALID_TOKEN;
  if (silentOrStored) {
    EXPECT_EQ(0u, AllRequests());
  }
  if (c.code == MV_NTE_OK) {
    EXPECT_EQ(1, Conex().TokenSign.HasToken);
    EXPECT_EQ(token, std::string(Conex().TokenSign.TokenValue.Text()));
    EXPECT_EQ(std::string("anterior"), key.LastDataEncryptDecrypt.DataValue.Text());
    // The token serves a signature.
    const Bytes digest = keytest::Digest(EVP_sha256(), "depois do login");
    TZeltaMemory in, out;
    keytest::SetMemory(&in, digest);
    ASSERT_EQ(MV_NTE_OK, key.EncryptDecryptHash(&in, &out, THT_SHA256, true, true));
    EXPECT_TRUE(keytest::VerifyDigest(publicKey.get(), RSA_PKCS1_PADDING, EVP_sha256(), digest, keytest::ToBytes(out)));
  } else {
    EXPECT_EQ(0, Conex().TokenSign.HasToken);
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataValue.Count());
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataResult.Count());
    EXPECT_EQ(0, key.LastRequest.Valid);
  }
  if (c.newerVersion) {
    EXPECT_EQ(1, mvClient->NewVersion);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyLoginTest, ::testing::ValuesIn(kLoginCases),
                         [](const ::testing::TestParamInfo<LoginCase>& row) { return row.param.name; });

TEST_F(KeyApprovalTest, UnboundKeyNeitherLogsInNorPrompts) {
  aux->Answer("0");
  key.LastDataEncryptDecrypt.DataValue.Add("anterior");
  // With no certificate bound, both entry points fail and no window starts, yet the kept result is
  // still cleared.
  EXPECT_EQ(MV_NTE_SYS_ERR, key.VerifyLogin(false, 0));
  EXPECT_EQ(MV_NTE_SYS_ERR, key.PromptUser(""));
  EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataValue.Count());
  EXPECT_TRUE(aux->Runs().empty());
  EXPECT_EQ(0u, AllRequests());
}

TEST_F(KeyApprovalTest, WithoutClientRootNothingIsAsked) {
  Bind("rsa2048");
  ROvuraVovozav* root = mvClient;
  mvClient = nullptr;
  aux->Answer("0");
  EXPECT_EQ(MV_NTE_SYS_ERR, key.VerifyLogin(false, 0));
  EXPECT_EQ(MV_NTE_SYS_ERR, key.PromptUser(""));
  // The client root is restored so the fixture finds it again afterwards.
  mvClient = root;
  EXPECT_TRUE(aux->Runs().empty());
}

TEST_F(KeyApprovalTest, AuxiliaryActionsAndTheirData) {
  Bind("rsa2048");
  struct Case {
    const char* name;
    const char* answer;
    // A captureless lambda converts to this function pointer, so the certificate reaches it as an
    // argument rather than through a capture.
    int (*call)(TMVProviderKey* key, TZeltaCertificate* certificate);
    int result;
    const char* action;  // null: nothing started
    bool hasData;
    std::string data;
  } cases[] = {
      {"Push", "16", [](TMVProviderKey* k, TZeltaCertificate* cert) { return k->ShowRequestPin(cert); }, 16, "PUSH",
       true, certificate.SerialNumber.Text()},
      {"PushWithoutCertificate", "0",
       [](TMVProviderKey* k, TZeltaCertificate*) { return k->ShowRequestPin(nullptr); }, 4, nullptr, false, ""},
      {"ActionWithoutData", "7",
       [](TMVProviderKey* k, TZeltaCertificate*) { return k->Call_InterfaceVisual("UPDATER", nullptr); }, 7,
       "UPDATER", false, ""},
      {"DataOfAnyBytes", "0",
       [](TMVProviderKey* k, TZeltaCertificate*) {
         TZeltaMemory data;
         const uint8_t bytes[] = {0x00, 0xFF, 0x0A, 0x7F};
         data.Add(bytes, sizeof(bytes));
         return k->Call_InterfaceVisual("ERROR", &data);
       },
       0, "ERROR", true, std::string("\x00\xFF\x0A\x7F", 4)},
      {"NoAnswerIsFour", nullptr,
       [](TMVProviderKey* k, TZeltaCertificate*) { return k->Call_InterfaceVisual("PUSH", nullptr); }, 4, "PUSH",
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the recorded runs before each case, so every case counts only its own runs.
    aux->Reset();
    aux->Answer(c.answer);
    // Each call returns the window's exit code. It returns 4 when the window answers nothing, and
    // also when ShowRequestPin gets no certificate, in which case nothing starts.
    EXPECT_EQ(c.result, c.call(&key, &certificate));
    std::vector<keytest::AuxRun> runs = aux->Runs();
    if (c.action == nullptr) {
      EXPECT_TRUE(runs.empty());
      continue;
    }
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(c.action, runs[0].Action);
    EXPECT_EQ(c.hasData, runs[0].HasData);
    EXPECT_EQ(c.data, std::string(runs[0].Data.begin(), runs[0].Data.end()));
  }

  // The error window's document, texts as given.
  aux->Reset();
  // With true as the first argument, ShowUpdate reads "1". The ISO-8859-1 title arrives in the
  // document as UTF-8, while quotes, newlines and backslashes come back unchanged after parsing.
  key.ShowMessageError(true, "T\xEDtulo \"citado\"", "Linha 1\nLinha 2 \\ fim");
  std::vector<keytest::AuxRun> runs = aux->RunsWhenRecorded(1);
  ASSERT_EQ(1u, runs.size());
  std::string text(runs[0].Data.begin(), runs[0].Data.end());
  TZeltaJSON document;
  ASSERT_TRUE(document.LoadFromMemory(text.c_str())) << text;
  EXPECT_EQ("1", conextest::Field(document, "ShowUpdate"));
  EXPECT_EQ("T\xC3\xADtulo \"citado\"", conextest::Field(document, "Titulo"));
  EXPECT_EQ("Linha 1\nLinha 2 \\ fim", conextest::Field(document, "Info"));

  // Without the program: 4, nothing recorded.
  aux->Reset();
  // Pointing TOKORA_BUNDLES_DIR at the scratch home leaves no program to start, so the call
  // returns 4 and records nothing.
  setenv("TOKORA_BUNDLES_DIR", env->Home().c_str(), 1);
  EXPECT_EQ(4, key.ShowRequestPin(&certificate));
  EXPECT_TRUE(aux->Runs().empty());
}

}  // namespace
