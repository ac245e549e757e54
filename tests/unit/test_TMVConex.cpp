// The provider connection's common parts: the answer envelope on literal documents, the token
// checks, the outcome reset, the URL forms, the progress reports through the client root, and
// the requests that must stop before the network (missing tokens, parameters or configuration).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "ConexTestSupport.h"
#include "LogCapture.h"
#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "TLisTZeltaCertificate.h"
#include "TMVConex.h"
#include "TMVDispositivo.h"
#include "TMVSignHash.h"
#include "TModAppConfig.h"
#include "TZeltaAppConfig.h"

using conextest::Field;
using conextest::Text;

namespace {

// The text Request_Clear leaves in Request_MsgErro. Rows whose check sets no message of its own
// expect it, the success rows among them, so a match shows the check left the reset text alone.
const char kDefaultMsg[] = "Ocorreu um erro interno. Tente novamente.";

// ---- the envelope, on literal answers ----

struct EnvelopeCase {
  // Also the row's test-name suffix through the instantiation's generator and PrintTo, so it must
  // be a valid identifier and unique in the table.
  const char* name;
  const char* answer;  // the provider's answer as received; null: no answer document
  bool withContent;    // a content document is given to the check
  bool expected;
  uint64_t code;        // Request_CodErro afterwards
  const char* message;  // Request_MsgErro afterwards (ISO-8859-1)
  const char* member;   // with withContent and success: a member of the parsed content ...
  const char* value;    // ... and its value
};

const EnvelopeCase kEnvelopeCases[] = {
    {"NoAnswerDocument", nullptr, true, false, 0, kDefaultMsg, nullptr, nullptr},
    {"NoStatus", "{\"content\":\"x\",\"message\":\"falhou\"}", true, false, 0, "'Status' n\xE3o informado.", nullptr,
     nullptr},
    {"NullStatusCountsAsMissing", "{\"status\":null,\"message\":\"falhou\"}", false, false, 0,
     "'Status' n\xE3o informado.", nullptr, nullptr},
    {"SuccessParsesObjectContent", "{\"status\":200,\"content\":{\"code\":\"abc\",\"n\":3},\"message\":\"Sucesso\"}",
     true, true, 200, kDefaultMsg, "code", "abc"},
    {"SuccessParsesArrayContent", "{\"status\":200,\"content\":[{\"id\":\"1\"},{\"id\":\"2\"}]}", true, true, 200,
     kDefaultMsg, "id", "1"},
    {"SuccessWithTextContentAndNoContentDocument", "{\"status\":200,\"content\":\"token\"}", false, true, 200,
     kDefaultMsg, nullptr, nullptr},
    {"SuccessWithUnparsableContent", "{\"status\":200,\"content\":\"token\"}", true, false, 200,
     "Falha ao armazenar dados do 'Content'.", nullptr, nullptr},
    {"SuccessWithoutContent", "{\"status\":200,\"message\":\"Sucesso\"}", true, false, 200,
     "Falha ao armazenar dados do 'Content'.", nullptr, nullptr},
    {"NoContent204KeepsMessage", "{\"status\":204,\"content\":null,\"message\":\"Nenhuma nova vers\xC3\xA3o.\"}", true,
     false, 204, "Nenhuma nova vers\xE3o.", nullptr, nullptr},
    {"ErrorMessageShownInIso88591", "{\"status\":404,\"message\":\"Certificado n\xC3\xA3o encontrado.\"}", false, false,
     404, "Certificado n\xE3o encontrado.", nullptr, nullptr},
    {"ErrorMessageEscapedInJson", "{\"status\":401,\"message\":\"Token inv\\u00e1lido\"}", false, false, 401,
     "Token inv\xE1lido", nullptr, nullptr},
    {"CharacterWithoutIsoFormBecomesQuestionMark", "{\"status\":500,\"message\":\"Valor \xE2\x82\xAC 10\"}", false,
     false, 500, "Valor ? 10", nullptr, nullptr},
    {"ErrorWithoutMessage", "{\"status\":401}", false, false, 401, "'Message' n\xE3o informada.", nullptr, nullptr},
    {"ErrorWithNullMessage", "{\"status\":401,\"content\":null,\"message\":null}", false, false, 401,
     "'Message' n\xE3o informada.", nullptr, nullptr},
    {"HsmFailureShowsBrowserText",
     "{\"status\":500,\"message\":\"5008 - Ocorreu um erro ao executar o encrypt no HSM.\"}", false, false, 500,
     "5008: este navegador n\xE3o \xE9 compat\xEDvel.\nFavor tentar novamente no Google Chrome.", nullptr, nullptr},
    {"OtherHsmTextShownAsSent", "{\"status\":500,\"message\":\"5008 - Ocorreu outro erro.\"}", false, false, 500,
     "5008 - Ocorreu outro erro.", nullptr, nullptr},
};

// gtest finds this by argument-dependent lookup in the same namespace, so failure output names the
// row instead of dumping the struct's bytes.
void PrintTo(const EnvelopeCase& c, std::ostream* out) { *out << c.name; }

class EnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {};

// Each row builds its own connection, so no outcome carries over between rows.
TEST_P(EnvelopeTest, CheckReturn) {
  const EnvelopeCase& c = GetParam();
  TMVConex conex;
  conex.Request_Clear();
  // Request_Clear first, then a code no row expects. A row that still reads 77 afterwards shows a
  // path that never wrote Request_CodErro.
  conex.Request_CodErro = 77;
  TZeltaJSON answer, content;
  if (c.answer != nullptr) {
    // A literal that does not parse is a table error, not a connection error, so the row stops
    // here and prints the text.
    ASSERT_TRUE(answer.LoadFromMemory(c.answer)) << c.answer;
  }
  // A stale document from an earlier answer must not survive a new one.
  content.Add("stale", "yes");

  // Rows without an answer or without content pass null pointers, so the check's null handling is
  // exercised as well.
  bool result = conex.Request_CheckReturn(c.answer ? &answer : nullptr, c.withContent ? &content : nullptr);
  EXPECT_EQ(c.expected, result);
  // With no answer document, the row only expects false and the default message, so the code is
  // not compared.
  if (c.answer != nullptr) {
    EXPECT_EQ(c.code, conex.Request_CodErro);
  }
  EXPECT_EQ(std::string(c.message), Text(conex.Request_MsgErro));
  // Only success rows name a member. The array row expects "1", the first element's id. The stale
  // member being gone shows the content document was emptied before parsing.
  if (c.member != nullptr) {
    EXPECT_EQ(c.value, Field(content, c.member));
    EXPECT_FALSE(content.HasValue("stale"));
  }
}

// The lambda turns each row's name into the test suffix, for example
// ProviderAnswers/EnvelopeTest.CheckReturn/NoStatus.
INSTANTIATE_TEST_SUITE_P(ProviderAnswers, EnvelopeTest, ::testing::ValuesIn(kEnvelopeCases),
                         [](const ::testing::TestParamInfo<EnvelopeCase>& row) { return row.param.name; });

// ---- token checks and the outcome reset ----

struct TokenCase {
  const char* name;
  // Which tokens the call is asked to verify, in the order of Request_CheckTokenCode's three
  // flags.
  bool askAuthentic, askSocket, askSign;
  // Which slots hold a token before the call.
  bool hasAuthentic, hasSocket, hasSign;
  bool expected;
};

// True only when at least one token is asked and every asked token is held; held tokens that are
// not asked do not count. SignMissing asks socket and sign and holds socket but not sign, so it is
// false even though authentic is held.
const TokenCase kTokenCases[] = {
    {"NothingAskedIsFalseEvenWithTokens", false, false, false, true, true, true, false},
    {"NothingAskedNothingHeld", false, false, false, false, false, false, false},
    {"AuthenticHeld", true, false, false, true, false, false, true},
    {"AuthenticMissing", true, false, false, false, true, true, false},
    {"SocketAndSignHeld", false, true, true, false, true, true, true},
    {"SignMissing", false, true, true, true, true, false, false},
    {"SocketMissing", false, true, true, true, false, true, false},
    {"AllHeld", true, true, true, true, true, true, true},
    {"OneOfThreeMissing", true, true, true, true, true, false, false},
};

// A plain loop instead of a parameterised suite. SCOPED_TRACE names the failing row, and a new
// connection per row keeps slots from carrying over.
TEST(TMVConexTokens, CheckTokenCode) {
  for (const TokenCase& c : kTokenCases) {
    SCOPED_TRACE(c.name);
    TMVConex conex;
    conex.TokenAuthentic.HasToken = c.hasAuthentic;
    conex.TokenSocket.HasToken = c.hasSocket;
    conex.TokenSign.HasToken = c.hasSign;
    EXPECT_EQ(c.expected, conex.Request_CheckTokenCode(c.askAuthentic, c.askSocket, c.askSign));
  }
}

TEST(TMVConexTokens, SlotClearEmptiesTheTokenButKeepsItsCertificate) {
  TMVConexToken slot;
  TZeltaCertificate certificate;
  slot.TokenValue.Add("segredo");
  slot.ExpiresIn.Add("300");
  slot.PollingInterval = 5;
  slot.ExpiresInSeconds = 300;
  slot.HasToken = 1;
  // The certificate pointer is only borrowed: Clear must keep it, while everything describing the
  // token itself returns to zero or empty.
  slot.Certificate = &certificate;
  slot.Clear();
  EXPECT_EQ(0, slot.HasToken);
  EXPECT_EQ(0u, slot.TokenValue.Count());
  EXPECT_EQ(0u, slot.ExpiresIn.Count());
  EXPECT_EQ(0u, slot.PollingInterval);
  EXPECT_EQ(0, slot.ExpiresInSeconds);
  EXPECT_EQ(&certificate, slot.Certificate);
}

TEST(TMVConexTokens, RequestClearResetsOutcomeCancelFlagAndDeviceCodeError) {
  TMVConex conex;
  // A new connection starts with code 0.
  EXPECT_EQ(0u, conex.Request_CodErro);
  conex.Request_CodErro = 500;
  conex.Request_MsgErro.Add("antiga");
  conex.IsUserCloseWindow = 1;
  // The device code's error text is part of a request's outcome and is cleared; the sign slot's
  // value and flag are set to show they are not.
  conex.TokenSocket.ErrorText.Add("invalid_request");
  conex.TokenSign.TokenValue.Add("token");
  conex.TokenSign.HasToken = 1;
  EXPECT_TRUE(conex.Request_Clear());
  EXPECT_EQ(0u, conex.Request_CodErro);
  EXPECT_EQ(kDefaultMsg, Text(conex.Request_MsgErro));
  EXPECT_EQ(0, conex.IsUserCloseWindow.load());
  EXPECT_EQ(0u, conex.TokenSocket.ErrorText.Count());
  // Tokens are not part of a request's outcome.
  EXPECT_EQ(1, conex.TokenSign.HasToken);
  EXPECT_EQ("token", Text(conex.TokenSign.TokenValue));

  // Every request starts from a clean outcome, even one refused before the network.
  conex.IsUserCloseWindow = 1;
  conex.Request_CodErro = 9;
  // A null list is refused without a request. The flag and the code set just before are still
  // reset, so Request_ListDisp clears its outcome before it checks its parameter.
  EXPECT_FALSE(conex.Request_ListDisp(nullptr));
  EXPECT_EQ(0, conex.IsUserCloseWindow.load());
  EXPECT_EQ(0u, conex.Request_CodErro);
}

// ---- progress reports through the client root ----

TEST(TMVConexStates, ReportsReachTheRootCallbackAndItsAnswerStaysThere) {
  ROvuraVovozav root;
  // The root makes itself its connection's owner. That link is the path by which the connection's
  // reports reach the root's callback.
  EXPECT_EQ(&root, root.Conex.Owner);
  EXPECT_EQ(0, root.NewVersion);
  EXPECT_TRUE(root.UpdateState(TMVJobState::Progress, 0, 1));  // no callback: go on

  // Records each call as a tuple of state and two parameters, and answers with its Answer member.
  conextest::StateRecorder recorder;
  root.SetFuncUpdateState(&recorder, conextest::StateRecorder::Callback);
  LogCapture log;
  // Progress reaches the callback as state 1 and CertJobEnded as 5, per the recorded tuples below.
  EXPECT_TRUE(root.Conex.UpdateState(TMVJobState::Progress, 2, 3));
  recorder.Answer = 0;
  EXPECT_TRUE(root.Conex.UpdateState(TMVJobState::Progress, 0xFFFFFFFFu, 7));  // the connection ignores the answer
  EXPECT_FALSE(root.UpdateState(TMVJobState::CertJobEnded, 0, 0));  // the root gives it back
  ASSERT_EQ(3u, recorder.States.size());
  EXPECT_EQ(std::make_tuple(1u, 2u, 3u), recorder.States[0]);
  EXPECT_EQ(std::make_tuple(1u, 0xFFFFFFFFu, 7u), recorder.States[1]);
  EXPECT_EQ(std::make_tuple(5u, 0u, 0u), recorder.States[2]);
  // The call is logged with its parameters as unsigned decimals, so 0xFFFFFFFF appears as
  // 4294967295.
  EXPECT_TRUE(log.Has("Chamando a rotina 'funcUpdateState'")) << log.Text();
  EXPECT_TRUE(log.Has("Param1=[4294967295]")) << log.Text();

  // A null function with a context set counts as no callback. The root goes on with true, and
  // nothing more is recorded.
  root.SetFuncUpdateState(&recorder, nullptr);
  EXPECT_TRUE(root.UpdateState(TMVJobState::Progress, 0, 1));
  EXPECT_EQ(3u, recorder.States.size());

  // Without an owner the connection has no callback to reach and reports true.
  TMVConex alone;
  EXPECT_TRUE(alone.UpdateState(TMVJobState::Progress, 0, 1));
}

// ---- with the product configuration and the stand-in provider ----

class TMVConexEnvTest : public ::testing::Test {
 protected:
  // One environment for the whole suite, shared through the static pointer. Each test resets the
  // provider in SetUp instead of starting a new one.
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(env->Provider().Reset());
    ASSERT_NE(nullptr, TModAppConfig_Global());
    // Tests below change these values, so each test starts from the same ones.
    ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", "1.0.0"));
    ASSERT_TRUE(QVCONFIG->SetValue("EXC_ReportAddress", ""));
    // A new root per test, so tokens and outcomes do not leak. Its identity is built from the same
    // fixed identity whose DNA the dna member holds.
    root.reset(new ROvuraVovozav());
    ASSERT_TRUE(conextest::BuildIdentity(&root->Identify, identity));
  }

  // Every slot filled, as after a complete approval.
  void FillTokens(TZeltaCertificate* certificate) {
    TMVConex& conex = root->Conex;
    // The authorisation token is issued by the provider for this fixture's DNA.
    conex.TokenAuthentic.TokenValue.Add(env->Provider().IssueAuthorizationToken(dna).c_str());
    conex.TokenAuthentic.HasToken = 1;
    conex.TokenSocket.TokenValue.Add("CODE");
    conex.TokenSocket.Certificate = certificate;
    conex.TokenSocket.HasToken = 1;
    // An access token the provider issues for its rsa2048 key.
    conex.TokenSign.TokenValue.Add(env->Provider().IssueAccessToken("rsa2048").c_str());
    conex.TokenSign.HasToken = 1;
  }

  static ProviderTestEnv* env;
  // Members are initialised in declaration order, so identity exists before dna is derived from
  // it.
  conextest::FixedIdentity identity = conextest::MakeIdentity("estacao-conex");
  std::string dna = conextest::ExpectedDna(identity);
  std::unique_ptr<ROvuraVovozav> root;
};

ProviderTestEnv* TMVConexEnvTest::env = nullptr;

TEST_F(TMVConexEnvTest, UrlForms) {
  TMVIdentify other;
  conextest::FixedIdentity otherId = conextest::MakeIdentity("outra-estacao");
  ASSERT_TRUE(conextest::BuildIdentity(&other, otherId));
  TMVConex alone;  // no owner
  // The base is taken as given; the connection appends only the query.
  const std::string base = "https://psccorvane.localhost/Service/x";

  struct UrlCase {
    const char* name;
    TMVConex* conex;
    const char* base;
    bool versionForm;
    TMVIdentify* identity;
    const char* version;   // VersionInstall, or null to keep "1.0.0"
    std::string expected;  // empty: null URL
  } cases[] = {
      {"OwnersIdentity", &root->Conex, base.c_str(), false, nullptr, nullptr, base + "?dna=" + dna},
      {"GivenIdentityWins", &root->Conex, base.c_str(), false, &other, nullptr,
       base + "?dna=" + conextest::ExpectedDna(otherId)},
      {"GivenIdentityWithoutOwner", &alone, base.c_str(), false, &other, nullptr,
       base + "?dna=" + conextest::ExpectedDna(otherId)},
      {"NoIdentityAnywhere", &alone, base.c_str(), false, nullptr, nullptr, ""},
      {"NullBase", &root->Conex, nullptr, false, nullptr, nullptr, ""},
      {"EmptyBase", &root->Conex, "", true, nullptr, nullptr, ""},
      {"VersionForm", &alone, base.c_str(), true, nullptr, nullptr, base + "?operatingSystem=1&version=1.0.0"},
      {"VersionEscaped", &alone, base.c_str(), true, nullptr, "2.0 beta/x&y=1#z",
       base + "?operatingSystem=1&version=2.0%20beta%2Fx%26y%3D1%23z"},
      {"VersionNonAscii", &alone, base.c_str(), true, nullptr, "vers\xC3\xA3o",
       base + "?operatingSystem=1&version=vers%C3%A3o"},
  };
  // VersionInstall is set per row because the version form reads it from the configuration at call
  // time.
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", c.version ? c.version : "1.0.0"));
    // The identity passed in wins over the owner's; the owner's is used only when none is given;
    // with neither, or with a null or empty base, the URL is null. In the escaped row each
    // reserved byte becomes %XX: space %20, '/' %2F, '&' %26, '=' %3D, '#' %23, and '.' stays.
    // UTF-8 bytes are escaped one by one, C3 A3 to %C3%A3.
    const char* url = c.conex->Request_FormatURL(c.base, c.versionForm, c.identity);
    if (c.expected.empty()) {
      EXPECT_EQ(nullptr, url);
    } else {
      ASSERT_NE(nullptr, url);
      EXPECT_EQ(c.expected, url);
    }
  }

  // An identity never built gives no URL (an empty identity would reach the provider).
  TMVIdentify empty;
  EXPECT_EQ(nullptr, alone.Request_FormatURL(base.c_str(), false, &empty));

  // The version form needs the configuration.
  TZeltaAppConfig* saved = QVCONFIG;
  // EXPECT rather than ASSERT keeps the restore on the next line reachable, so later tests never
  // see a null configuration.
  QVCONFIG = nullptr;
  EXPECT_EQ(nullptr, alone.Request_FormatURL(base.c_str(), true));
  QVCONFIG = saved;
}

// Each request of the connection, run with whatever the test set up; false from the request.
struct RequestKind {
  const char* name;
  const char* tokenLog;  // operation named in the missing-token log
  // One signature for every request. Each adapter ignores the arguments its request does not take.
  bool (*run)(TMVConex* conex, ROvuraVovozav* root, TDataEncryptDecrypt* item);
};

bool RunListCert(TMVConex* conex, ROvuraVovozav* root, TDataEncryptDecrypt*) {
  return conex->Request_ListCert(&root->ListCertServer, nullptr);
}
bool RunListDisp(TMVConex* conex, ROvuraVovozav* root, TDataEncryptDecrypt*) {
  return conex->Request_ListDisp(&root->ListDispositivos);
}
bool RunVersionCheck(TMVConex* conex, ROvuraVovozav* root, TDataEncryptDecrypt*) {
  return conex->Request_VersionCheck(&root->NewVersion, &root->infoGetNewVersion);
}
// The document carries a hash member, since a download without one is refused on that ground alone
// (NullParametersAreRefused). With it, the request reaches its token or configuration check.
bool RunVersionDownload(TMVConex* conex, ROvuraVovozav* root, TDataEncryptDecrypt*) {
  TZeltaJSON info;
  info.Add("hash", "c29tZWhhc2g=");
  return conex->Request_VersionDownload(&root->Identify, &info, 0);
}
bool RunSign(TMVConex* conex, ROvuraVovozav*, TDataEncryptDecrypt* item) {
  return conex->Request_EncryptDecrypt(item, true, "Teste");
}

// tokenLog must match the operation name the connection writes in its missing-token log line.
const RequestKind kRequests[] = {
    {"ListCert", "Request_ListCert", RunListCert},
    {"ListDisp", "Request_ListDisp", RunListDisp},
    {"VersionCheck", "Request_VersionCheck", RunVersionCheck},
    {"VersionDownload", "Request_VersionDownload", RunVersionDownload},
    {"Sign", "Request_EncryptDecrypt", RunSign},
};

TEST_F(TMVConexEnvTest, RequestsWithoutTheirTokensStopBeforeTheNetwork) {
  TZeltaCertificate certificate;
  std::string pem = env->Provider().UserCertificatePem("rsa2048");
  // A real certificate in the socket slot leaves the removed token as the only reason left for a
  // refusal.
  ASSERT_TRUE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr));
  TDataEncryptDecrypt item;
  item.DataValue.Add("abc");
  // A 256-byte block, the size of an RSA-2048 modulus, as the padded data to sign.
  std::vector<uint8_t> block = conextest::Pkcs1Block("abc", 256);
  item.DataValuePadded.Add(block.data(), block.size());

  for (const RequestKind& request : kRequests) {
    SCOPED_TRACE(request.name);
    // A new root each round, since a request may change its connection's state.
    root.reset(new ROvuraVovozav());
    ASSERT_TRUE(conextest::BuildIdentity(&root->Identify, identity));
    FillTokens(&certificate);
    // The authorisation token opens the data services; the signature needs the other two.
    TMVConex& conex = root->Conex;
    // Comparing the function pointer selects the sign request. It loses the sign token, and every
    // other request loses the authorisation token.
    if (request.run == RunSign) {
      conex.TokenSign.Clear();
    } else {
      conex.TokenAuthentic.Clear();
    }
    LogCapture log;
    EXPECT_FALSE(request.run(&conex, root.get(), &item));
    EXPECT_TRUE(log.Has((std::string("Erro ao Verificar o TOKEN na ") + request.tokenLog).c_str())) << log.Text();
    // The refusal leaves the default message from the request's own reset.
    EXPECT_EQ(kDefaultMsg, Text(conex.Request_MsgErro));
  }
  // No request reached the provider in any of the five rounds, so every refusal happened before a
  // connection.
  EXPECT_EQ(0u, conextest::RequestCount(env->Provider(), ""));
}

TEST_F(TMVConexEnvTest, RequestsWithoutConfigurationFailCleanly) {
  TZeltaCertificate certificate;
  std::string pem = env->Provider().UserCertificatePem("rsa2048");
  ASSERT_TRUE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr));
  // All tokens are present, so the missing configuration is the only reason left for the failures
  // below.
  FillTokens(&certificate);
  TDataEncryptDecrypt item;
  item.DataValue.Add("abc");
  std::vector<uint8_t> block = conextest::Pkcs1Block("abc", 256);
  item.DataValuePadded.Add(block.data(), block.size());

  TZeltaAppConfig* saved = QVCONFIG;
  // QVCONFIG is assignable here. It is restored after the loop, which holds only EXPECTs, so the
  // restore always runs.
  QVCONFIG = nullptr;
  for (const RequestKind& request : kRequests) {
    SCOPED_TRACE(request.name);
    LogCapture log;
    EXPECT_FALSE(request.run(&root->Conex, root.get(), &item));
    EXPECT_TRUE(log.Has("Configuracao do produto ausente")) << log.Text();
  }
  QVCONFIG = saved;
  // A failed sign request must not mark the item as signed.
  EXPECT_FALSE(item.IsSigned);
  EXPECT_EQ(0u, conextest::RequestCount(env->Provider(), ""));
}

TEST_F(TMVConexEnvTest, EveryRequestTrustsOnlyTheConfiguredCA) {
  TZeltaCertificate certificate;
  std::string pem = env->Provider().UserCertificatePem("rsa2048");
  ASSERT_TRUE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr));
  FillTokens(&certificate);
  TDataEncryptDecrypt item;
  item.DataValue.Add("abc");
  std::vector<uint8_t> block = conextest::Pkcs1Block("abc", 256);
  item.DataValuePadded.Add(block.data(), block.size());

  // Kept as a string copy because the configured value is overwritten below.
  const std::string configured = QVCONFIG->GetChar("CNX_CAFile");
  const struct {
    const char* name;
    std::string caFile;
  } cases[] = {
      // A CA file that cannot be read: refused before any connection.
      {"MissingCAFile", env->Home() + "/nao-existe.pem"},
      // Empty: the system's bundle, which does not know the stand-in's CA.
      {"SystemBundle", ""},
  };
  // Every request runs under each CA setting, and none may succeed.
  for (const auto& c : cases) {
    ASSERT_TRUE(QVCONFIG->SetValue("CNX_CAFile", c.caFile.c_str()));
    for (const RequestKind& request : kRequests) {
      SCOPED_TRACE(std::string(c.name) + "/" + request.name);
      EXPECT_FALSE(request.run(&root->Conex, root.get(), &item));
    }
  }
  // With the CA restored, the count is still zero, and a device list then succeeds. This shows the
  // CA setting, not a broken setup, blocked the earlier rounds.
  ASSERT_TRUE(QVCONFIG->SetValue("CNX_CAFile", configured.c_str()));
  EXPECT_EQ(0u, conextest::RequestCount(env->Provider(), ""));
  EXPECT_TRUE(RunListDisp(&root->Conex, root.get(), &item));
}

TEST_F(TMVConexEnvTest, NullParametersAreRefused) {
  TZeltaCertificate certificate;
  // Only the certificate's address is stored in the socket slot.
  FillTokens(&certificate);
  TMVConex& conex = root->Conex;
  uint8_t flag = 0;
  TZeltaJSON document;
  // The calls run while the array is initialised, left to right, before any expectation; results
  // are compared afterwards.
  const struct {
    const char* name;
    bool result;
  } cases[] = {
      {"ListCert", conex.Request_ListCert(nullptr, &root->Identify)},
      {"ListDisp", conex.Request_ListDisp(nullptr)},
      {"VersionCheckFlag", conex.Request_VersionCheck(nullptr, &document)},
      {"VersionCheckDocument", conex.Request_VersionCheck(&flag, nullptr)},
      {"VersionDownloadDocument", conex.Request_VersionDownload(&root->Identify, nullptr, 0)},
      {"VersionDownloadWithoutHash", conex.Request_VersionDownload(&root->Identify, &document, 0)},
      {"SignList", conex.Request_EncryptDecrypt(static_cast<TListSignHash*>(nullptr), true, "x")},
      {"SignItem", conex.Request_EncryptDecrypt(static_cast<TDataEncryptDecrypt*>(nullptr), true, "x")},
      {"ReportContent", conex.Report_InfoAssociarCert(nullptr, &root->Identify)},
      {"ReportIdentity", conex.Report_InfoAssociarCert(&document, nullptr)},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.result) << c.name;
  EXPECT_EQ(0u, conextest::RequestCount(env->Provider(), ""));
}

}  // namespace
