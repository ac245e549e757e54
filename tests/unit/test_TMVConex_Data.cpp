// The data requests against the stand-in provider: the certificate list (roles, progress, the
// association report through the loopback report service), the device list, the version check
// and download, and the stand-in's transport and envelope faults on each of these endpoints.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ConexTestSupport.h"
#include "LogCapture.h"
#include "LoopbackServer.h"
#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "TModAppConfig.h"
#include "TZeltaAppConfig.h"
#include "TZeltaCertificate.h"
#include "TZeltaConexHTTP.h"

using conextest::Field;
using conextest::JsonQuote;
using conextest::Text;

namespace {

// The generic error text expected wherever a case gives no message of its own: empty msgErro, a
// null msgErro in a fault, and transport failures. Successful certificate-list cases expect it
// too, so Request_MsgErro holds it even after success.
const char kDefaultMsg[] = "Ocorreu um erro interno. Tente novamente.";

// Reads a file's bytes whole. ReportsOn uses it to join two CA files into one bundle.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds the bytes a download is expected to deliver, for absolute indices from (inclusive) up to
// size (exclusive). Byte i is (i*37+11)%256, so index 0 gives 11, index 1 gives 48, and index
// 149000 gives 5513011%256 = 51. Because each byte depends only on its absolute index, a resumed
// download is checked against the tail of the same pattern. When from >= size the result is empty,
// as in the AtTheEnd case.
std::vector<uint8_t> PatternBytes(uint64_t from, uint64_t size) {
  std::vector<uint8_t> bytes;
  for (uint64_t i = from; i < size; ++i) bytes.push_back(static_cast<uint8_t>((i * 37 + 11) % 256));
  return bytes;
}

// Write callback for ConexHTTP. Param must point at a std::vector<uint8_t>, and every chunk is
// appended in arrival order.
int32_t CollectBytes(void* param, char* data, uint64_t length) {
  std::vector<uint8_t>* bytes = static_cast<std::vector<uint8_t>*>(param);
  bytes->insert(bytes->end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
  return 0;  // nothing kept in a reply buffer
}

class TMVConexDataTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env = new ProviderTestEnv();
    LoopbackServer::Options options;
    options.RouteModules.push_back("report_service.py");
    reports = new LoopbackServer(options);
  }
  // Deletes in the reverse order of creation and nulls the pointers so a later suite set-up starts
  // clean.
  static void TearDownTestSuite() {
    delete reports;
    reports = nullptr;
    delete env;
    env = nullptr;
  }

  // The order matters. The report server's record is reset first so ReportCount counts only this
  // test's reports. Reports are turned off before root exists. root must exist before
  // ResetProvider, which writes its token. The progress recorder is registered last.
  void SetUp() override {
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(reports->IsRunning()) << reports->ErrorText();
    ASSERT_EQ("{\"reset\": true}", ReportPost("/webinfo/reset", "{}"));
    ASSERT_NE(nullptr, TModAppConfig_Global());
    // The version check sends this as its installed version. VersionCheckAnswers expects "1.0.0"
    // in the query, and its SameVersion204 case offers the same number to get a 204.
    ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", "1.0.0"));
    ReportsOff();
    root.reset(new ROvuraVovozav());
    ASSERT_TRUE(conextest::BuildIdentity(&root->Identify, identity));
    ResetProvider();
    root->SetFuncUpdateState(&recorder, conextest::StateRecorder::Callback);
  }
  // The configuration is global (QVCONFIG), so a test that called ReportsOn would otherwise leave
  // the next test sending reports.
  void TearDown() override { ReportsOff(); }

  static StandinProvider& Provider() { return env->Provider(); }

  // A fresh stand-in (a reset also forgets every token) and a new authorisation token.
  void ResetProvider() {
    ASSERT_TRUE(Provider().Reset());
    authToken = Provider().IssueAuthorizationToken(dna);
    ASSERT_FALSE(authToken.empty());
    root->Conex.TokenAuthentic.Clear();
    root->Conex.TokenAuthentic.TokenValue.Add(authToken.c_str());
    root->Conex.TokenAuthentic.HasToken = 1;
  }
  static void ReportsOff() {
    QVCONFIG->SetValue("EXC_ReportAddress", "");
    QVCONFIG->SetValue("CNX_CAFile", Provider().CAFile().c_str());
  }
  // Reports go to the loopback report server over HTTPS. The report service is trusted through the
  // provider's CA setting, so that setting names a bundle of both test CAs (the stand-in's and the
  // report server's), as one CA file may hold several.
  static void ReportsOn() {
    // Overwritten each time. The temporary ofstream is destroyed, and so flushed and closed, at
    // the end of its statement, before the path is handed to CNX_CAFile.
    const std::string bundle = env->Home() + "/both-cas.pem";
    std::ofstream(bundle, std::ios::trunc) << ReadText(Provider().CAFile()) << ReadText(reports->CAFile());
    QVCONFIG->SetValue("CNX_CAFile", bundle.c_str());
    QVCONFIG->SetValue("EXC_ReportAddress", reports->HttpsUrl("/request.php").c_str());
  }

  // A separate TZeltaConexHTTP over the plain HTTP URL drives the report server's control paths,
  // so these calls do not depend on the CA setting. The reply's last byte is dropped as a
  // terminator; an empty reply gives an empty string. "transfer failed" cannot be mistaken for any
  // JSON answer.
  static std::string ReportTransfer(bool isPost, const std::string& path, const std::string& body) {
    TZeltaConexHTTP http;
    TZeltaMemory send, reply;
    send.Add(body.data(), body.size());
    if (!http.Request(isPost, reports->HttpUrl(path).c_str(), &send, &reply)) return "transfer failed";
    return std::string(reply.Text(), reply.Count() > 0 ? reply.Count() - 1 : 0);
  }
  static std::string ReportPost(const std::string& path, const std::string& body) {
    return ReportTransfer(true, path, body);
  }
  static std::string LastReport() { return ReportTransfer(false, "/webinfo/report", ""); }
  // The "count" field of the report record since the last reset; atoi gives 0 if the field is
  // absent.
  static int ReportCount() { return atoi(LoopbackServer::JsonField(LastReport(), "count").c_str()); }

  // The next answer of an endpoint: an envelope with this status, content (JSON text) and message.
  static bool NextEnvelope(const std::string& endpoint, int status, const std::string& contentJson,
                           const std::string& message = "Sucesso") {
    // Queues one answer for the endpoint. For example, status 200, content "[]" and message
    // "Sucesso" give {"envelope":{"status":200,"content":[],"message":"Sucesso"}}. contentJson is
    // inserted raw, so it must be valid JSON text; message is quoted.
    return Provider().PushFault(endpoint, "{\"envelope\":{\"status\":" + std::to_string(status) + ",\"content\":" +
                                              contentJson + ",\"message\":" + JsonQuote(message) + "}}");
  }
  static std::string CertRow(const std::string& pem, int role) {
    // One list row, such as {"content":"<pem>","certificateAuthorityId":4}. The cases use 1, 2 and
    // 4, the role numbers the list is expected to hold afterwards.
    return "{\"content\":" + JsonQuote(pem) + ",\"certificateAuthorityId\":" + std::to_string(role) + "}";
  }

  // The list holds one certificate before the request, so clearing and keeping both show.
  void PrefillCertificates() {
    // Leaves exactly one rsa2048 certificate. Callers keep the pointer to entry 0 and later
    // compare it to show the same object was kept, not rebuilt.
    root->ListCertServer.Clear();
    std::string pem = Provider().UserCertificatePem("rsa2048");
    TZeltaCertificate* old = root->ListCertServer.AddNewCert();
    ASSERT_NE(nullptr, old);
    ASSERT_TRUE(old->LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr));
  }

  static ProviderTestEnv* env;
  static LoopbackServer* reports;
  // Members initialise in declaration order, so identity must stay declared before dna, which is
  // computed from it.
  conextest::FixedIdentity identity = conextest::MakeIdentity("estacao-dados");
  std::string dna = conextest::ExpectedDna(identity);
  std::string authToken;
  conextest::StateRecorder recorder;
  std::unique_ptr<ROvuraVovozav> root;
};

// Definitions of the shared statics; SetUpTestSuite assigns them.
ProviderTestEnv* TMVConexDataTest::env = nullptr;
LoopbackServer* TMVConexDataTest::reports = nullptr;

// ---- certificate list ----

TEST_F(TMVConexDataTest, CertificateListLoadsEveryRoleAndReportsProgress) {
  // Captures log output for the check at the end that the token never appears.
  LogCapture log;
  ASSERT_TRUE(root->Conex.Request_ListCert(&root->ListCertServer, nullptr)) << Text(root->Conex.Request_MsgErro);
  TLisTZeltaCertificate& list = root->ListCertServer;
  ASSERT_EQ(4u, list.Count());
  const uint32_t roles[] = {CERT_ROLE_ROOT, CERT_ROLE_CA, CERT_ROLE_END_ENTITY, CERT_ROLE_END_ENTITY};
  for (unsigned long i = 0; i < 4; ++i) EXPECT_EQ(roles[i], list.Get(i)->CertTypeToSave) << i;
  EXPECT_EQ(Provider().UserSerial("rsa2048"), Text(list.Get(2)->SerialNumber));
  EXPECT_EQ(Provider().UserSerial("rsa4096"), Text(list.Get(3)->SerialNumber));
  EXPECT_EQ(200u, root->Conex.Request_CodErro);

  // One progress call per certificate, as (1, index, total): (1,0,4) through (1,3,4).
  ASSERT_EQ(4u, recorder.States.size());
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(std::make_tuple(1u, i, 4u), recorder.States[i]);

  TZeltaJSON requests, query, token;
  ASSERT_TRUE(conextest::LoadRequestLog(Provider(), "certificates", &requests));
  ASSERT_EQ(1u, requests.GetQtdArray());
  EXPECT_EQ("GET", Field(requests, "method"));
  ASSERT_TRUE(conextest::Nested(requests, "query", 0, &query));
  EXPECT_EQ(dna, Field(query, "dna"));
  ASSERT_TRUE(conextest::Nested(requests, "token", 0, &token));
  EXPECT_EQ("authorization", Field(token, "kind"));
  EXPECT_EQ("true", Field(token, "valid"));
  // The authorisation token never reaches the log in the clear.
  EXPECT_FALSE(log.Has(authToken.c_str()));
}

TEST_F(TMVConexDataTest, AssociationReportCarriesTheEndEntityRows) {
  // Without this the report address stays cleared and no report is counted.
  ReportsOn();
  ASSERT_TRUE(root->Conex.Request_ListCert(&root->ListCertServer, &root->Identify));
  // One report for the whole list, not one per certificate.
  ASSERT_EQ(1, ReportCount());
  const std::string report = LastReport();
  ASSERT_EQ("true", LoopbackServer::JsonField(report, "valid")) << report;
  EXPECT_EQ("2", LoopbackServer::JsonField(report, "type"));
  EXPECT_EQ("dna,APP_COD_CLIENTE,APP_NOME,APP_NOME_CLIENTE,content",
            LoopbackServer::JsonField(report, "content_members"));
  EXPECT_EQ(dna, LoopbackServer::JsonField(report, "content:dna"));
  EXPECT_EQ("0", LoopbackServer::JsonField(report, "content:APP_COD_CLIENTE"));
  EXPECT_EQ("Tokora", LoopbackServer::JsonField(report, "content:APP_NOME"));
  EXPECT_EQ("Corvane", LoopbackServer::JsonField(report, "content:APP_NOME_CLIENTE"));

  // Only the two end-entity certificates appear as rows. The first row's first key must be
  // SerialNumber, checked by the prefix test with rfind at position 0.
  const std::string rowsText = LoopbackServer::JsonField(report, "content:content");
  EXPECT_EQ(0u, rowsText.rfind("[{\"SerialNumber\":", 0)) << rowsText;
  TZeltaJSON rows;
  ASSERT_TRUE(rows.LoadFromMemory(rowsText.c_str())) << rowsText;
  ASSERT_EQ(2u, rows.GetQtdArray());
  for (uint64_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Rows 0 and 1 match list entries 2 and 3, the end entities.
    TZeltaCertificate* certificate = root->ListCertServer.Get(static_cast<unsigned long>(i + 2));
    EXPECT_EQ(Text(certificate->SerialNumber), Field(rows, "SerialNumber", i));
    EXPECT_EQ(Text(certificate->PrintSHA1), Field(rows, "PrintSHA1", i));
    EXPECT_EQ(Text(certificate->PrintSHA256), Field(rows, "PrintSHA256", i));
    EXPECT_EQ(Text(certificate->SubjectName), Field(rows, "SubjectName", i));
    EXPECT_EQ(certificate->DateNotAfter.GetDataHora(true, true, false), Field(rows, "DateNotAfter", i));
    EXPECT_EQ(certificate->DateNotBefore.GetDataHora(true, true, false), Field(rows, "DateNotBefore", i));
  }
}

TEST_F(TMVConexDataTest, FailedAssociationReportLeavesTheListResult) {
  ReportsOn();
  // Queues an answer for the next report: a document whose result is FALSE. "queued" of "1"
  // confirms one answer is waiting.
  ASSERT_EQ("1",
            LoopbackServer::JsonField(
                ReportPost("/webinfo/answers", "[{\"document\":{\"result\":\"FALSE\",\"result_msg\":\"recusado\"}}]"),
                "queued"));
  // The refused report is still sent and counted, yet the list request succeeds with all four
  // certificates.
  EXPECT_TRUE(root->Conex.Request_ListCert(&root->ListCertServer, nullptr));
  EXPECT_EQ(1, ReportCount());
  EXPECT_EQ(4u, root->ListCertServer.Count());
  ASSERT_EQ("1",
            LoopbackServer::JsonField(ReportPost("/webinfo/answers", "[{\"status\":500,\"body\":\"x\"}]"), "queued"));
  EXPECT_TRUE(root->Conex.Request_ListCert(&root->ListCertServer, nullptr));
  EXPECT_EQ(2, ReportCount());
}

TEST_F(TMVConexDataTest, CertificateListAnswers) {
  const std::string a = Provider().UserCertificatePem("rsa2048");
  const std::string b = Provider().UserCertificatePem("rsa4096");
  std::string pki;
  ASSERT_TRUE(Provider().Control("GET", "/pki", "", &pki));
  const std::string rootPem = LoopbackServer::JsonField(pki, "root_pem");
  const std::string caPem = LoopbackServer::JsonField(pki, "ca_pem");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  ASSERT_FALSE(rootPem.empty());
  ASSERT_FALSE(caPem.empty());
  struct Case {
    const char* name;
    int status;
    std::string content;  // JSON text of "content"
    std::string message;
    bool expected;
    // With keeps false, roles give the whole list afterwards. The failing SecondOfThree cases
    // expect an empty list: the prefilled entry is cleared and nothing partial is kept.
    std::vector<uint32_t> roles;  // of the list afterwards (its size is the count)
    bool keeps;                   // the list is left as it was (roles not looked at)
    int reports;                  // association reports sent
    std::string msgErro;          // empty: the generic text
  } cases[] = {
      {"ThreeRolesOneRow",
       200,
       "[" + CertRow(rootPem, 1) + "," + CertRow(caPem, 2) + "," + CertRow(a, 4) + "]",
       "Sucesso",
       true,
       {1, 2, 4},
       false,
       1,
       ""},
      {"CAListedAsCAGivesNoRow", 200, "[" + CertRow(caPem, 2) + "]", "Sucesso", true, {2}, false, 0, ""},
      // A label is believed only as far as the certificate bears it out.
      {"EndEntitiesLabelledRootAndCAAreEndEntities",
       200,
       "[" + CertRow(a, 1) + "," + CertRow(b, 2) + "]",
       "Sucesso",
       true,
       {4, 4},
       false,
       1,
       ""},
      {"CALabelledRootIsACA", 200, "[" + CertRow(caPem, 1) + "]", "Sucesso", true, {2}, false, 0, ""},
      {"SecondOfThreeWithoutContent",
       200,
       "[" + CertRow(a, 4) + ",{\"certificateAuthorityId\":4}," + CertRow(b, 4) + "]",
       "Sucesso",
       false,
       {},
       false,
       0,
       ""},
      {"SecondOfThreeNotACertificate",
       200,
       "[" + CertRow(a, 4) + "," + CertRow("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", 4) + "," +
           CertRow(b, 4) + "]",
       "Sucesso",
       false,
       {},
       false,
       0,
       ""},
      {"EmptyListSucceeds", 200, "[]", "Sucesso", true, {}, false, 0, ""},
      {"NullContentFails", 200, "null", "Sucesso", false, {}, true, 0, "Falha ao armazenar dados do 'Content'."},
      {"RefusedKeepsTheList",
       401,
       "null",
       "Token de autoriza\xC3\xA7\xC3\xA3o inv\xC3\xA1lido.",
       false,
       {},
       true,
       0,
       "Token de autoriza\xE7\xE3o inv\xE1lido."},
  };
  // Reports stay on for every case. In these cases a report is sent only when the resulting list
  // holds an end entity (role 4).
  ReportsOn();
  // ReportCount is cumulative, so each case checks the difference. ThreeRolesOneRow moves it from
  // 0 to 1; CAListedAsCAGivesNoRow leaves it at 1, a difference of 0.
  int reportsBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrefillCertificates();
    TZeltaCertificate* old = root->ListCertServer.Get(0);
    ASSERT_TRUE(NextEnvelope("certificates", c.status, c.content, c.message));
    EXPECT_EQ(c.expected, root->Conex.Request_ListCert(&root->ListCertServer, nullptr));
    if (c.keeps) {
      ASSERT_EQ(1u, root->ListCertServer.Count());
      EXPECT_EQ(old, root->ListCertServer.Get(0));
    } else {
      ASSERT_EQ(c.roles.size(), root->ListCertServer.Count());
      for (size_t i = 0; i < c.roles.size(); ++i) EXPECT_EQ(c.roles[i], root->ListCertServer.Get(i)->CertTypeToSave);
    }
    int now = ReportCount();
    EXPECT_EQ(c.reports, now - reportsBefore);
    reportsBefore = now;
    // The 401 case sends its message as UTF-8 and expects the single-byte ISO-8859-1 form in
    // Request_MsgErro.
    EXPECT_EQ(c.msgErro.empty() ? kDefaultMsg : c.msgErro, Text(root->Conex.Request_MsgErro));
  }
}

// ---- device list ----

TEST_F(TMVConexDataTest, DeviceListAnswers) {
  struct Case {
    const char* name;
    std::string devices;                             // stand-in setting; empty: its default device
    std::vector<std::vector<std::string>> expected;  // IMEI, Nome, DataAssociacao, Apelido
  } cases[] = {
      {"DefaultDevice", "", {{"356938035643809", "Pixel 7", "02/05/2024 10:15:00", "Celular de teste"}}},
      {"NamesInIso88591AndNullNickname",
       "[{\"imei\":\"111\",\"name\":\"Celular do Jo\\u00e3o\",\"associationDate\":\"2023-12-31T23:59:59\","
       "\"nickname\":null},{\"imei\":\"222\",\"name\":\"Tablet\",\"associationDate\":\"2024-01-01 08:00:00\","
       "\"nickname\":\"Sala de reuni\\u00e3o\"}]",
       {{"111", "Celular do Jo\xE3o", "31/12/2023 23:59:59", ""},
        {"222", "Tablet", "01/01/2024 08:00:00", "Sala de reuni\xE3o"}}},
      {"EmptyList", "[]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProvider();
    if (!c.devices.empty()) {
      ASSERT_TRUE(Provider().Configure("{\"devices\":" + c.devices + "}"));
    }
    root->ListDispositivos.Clear();
    // A prefilled device shows the list is replaced, not appended to. The recorder is cleared so
    // only this request's progress calls are counted.
    root->ListDispositivos.AddNewDisp()->SetInfo("antigo", nullptr, nullptr, nullptr);
    recorder.States.clear();

    ASSERT_TRUE(root->Conex.Request_ListDisp(&root->ListDispositivos)) << Text(root->Conex.Request_MsgErro);
    ASSERT_EQ(c.expected.size(), root->ListDispositivos.Count());
    ASSERT_EQ(c.expected.size(), recorder.States.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      TDispositivo* device = root->ListDispositivos.Get(i);
      EXPECT_EQ(c.expected[i][0], Text(device->IMEI));
      EXPECT_EQ(c.expected[i][1], Text(device->Nome));
      EXPECT_EQ(c.expected[i][2], Text(device->DataAssociacao));
      EXPECT_EQ(c.expected[i][3], Text(device->Apelido));
      EXPECT_EQ(std::make_tuple(1u, static_cast<uint32_t>(i), static_cast<uint32_t>(c.expected.size())),
                recorder.States[i]);
    }
    TZeltaJSON requests, query;
    ASSERT_TRUE(conextest::LoadRequestLog(Provider(), "devices", &requests));
    // The last logged request is this case's request.
    ASSERT_TRUE(conextest::Nested(requests, "query", requests.GetQtdArray() - 1, &query));
    EXPECT_EQ(dna, Field(query, "dna"));
  }

  // Another computer's token is refused: the list stays as it was.
  ASSERT_EQ(0u, root->ListDispositivos.Count());
  root->ListDispositivos.AddNewDisp();
  root->Conex.TokenAuthentic.TokenValue.Clear();
  // A token issued for another dna; the one device added above must survive the refusal.
  root->Conex.TokenAuthentic.TokenValue.Add(Provider().IssueAuthorizationToken("OUTRA").c_str());
  EXPECT_FALSE(root->Conex.Request_ListDisp(&root->ListDispositivos));
  EXPECT_EQ(401u, root->Conex.Request_CodErro);
  EXPECT_EQ(1u, root->ListDispositivos.Count());
}

// ---- version check and download ----

TEST_F(TMVConexDataTest, VersionCheckAnswers) {
  struct Case {
    const char* name;
    std::string offer;  // version the stand-in offers; empty: none
    std::string fault;  // fault for the check; empty: none
    bool expected;
    uint8_t flag;  // NewVersion afterwards (it starts at 7)
    uint64_t code;
    std::string msgErro;
  } cases[] = {
      {"NewerVersion", "9.0.0", "", true, 1, 200,
       "Existe uma nova vers\xE3o para o Tokora Desktop.\nPara realizar a atualiza\xE7\xE3o clique em \"Atualizar\""},
      {"NoOffer204", "", "", true, 0, 204, "Nenhuma nova vers\xE3o dispon\xEDvel."},
      {"SameVersion204", "1.0.0", "", true, 0, 204, "Nenhuma nova vers\xE3o dispon\xEDvel."},
      {"ProviderError500", "9.0.0", "{\"envelope\":{\"status\":500,\"message\":\"Servi\\u00e7o indispon\\u00edvel\"}}",
       false, 0, 500, "Servi\xE7o indispon\xEDvel"},
      {"TransportFailureKeepsFlag", "9.0.0", "{\"http_status\":503}", false, 7, 0, kDefaultMsg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProvider();
    if (!c.offer.empty()) {
      ASSERT_TRUE(Provider().SetNewVersion(c.offer, 1000));
    }
    if (!c.fault.empty()) {
      ASSERT_TRUE(Provider().PushFault("version_check", c.fault));
    }
    // 7 is never a value the check sets, so the transport-failure case shows the flag was left
    // untouched.
    root->NewVersion = 7;
    root->infoGetNewVersion.Clear();
    EXPECT_EQ(c.expected, root->Conex.Request_VersionCheck(&root->NewVersion, &root->infoGetNewVersion));
    EXPECT_EQ(c.flag, root->NewVersion);
    EXPECT_EQ(c.code, root->Conex.Request_CodErro);
    EXPECT_EQ(c.msgErro, Text(root->Conex.Request_MsgErro));
    // Only when a newer version is offered does the info object get its version and a hash.
    if (c.flag == 1) {
      EXPECT_EQ(c.offer, Field(root->infoGetNewVersion, "version"));
      EXPECT_FALSE(Field(root->infoGetNewVersion, "hash").empty());
    } else {
      EXPECT_FALSE(root->infoGetNewVersion.HasValue("version"));
    }
  }
  // Each case began with ResetProvider, and the log is expected to hold only the last case's
  // single request.
  TZeltaJSON requests, query;
  ASSERT_TRUE(conextest::LoadRequestLog(Provider(), "version_check", &requests));
  ASSERT_EQ(1u, requests.GetQtdArray());
  ASSERT_TRUE(conextest::Nested(requests, "query", 0, &query));
  // The query carries operatingSystem 1 and the installed version set in SetUp.
  EXPECT_EQ("1", Field(query, "operatingSystem"));
  EXPECT_EQ("1.0.0", Field(query, "version"));
}

TEST_F(TMVConexDataTest, VersionDownloadGoesToTheWriteFilter) {
  const uint64_t size = 150000;
  struct Case {
    const char* name;
    uint64_t skip;
    bool otherHash;
    bool expected;
  } cases[] = {
      {"WholeFile", 0, false, true},   {"Resume", 149000, false, true},
      {"AtTheEnd", size, false, true}, {"SkipPastTheEnd", size + 1, false, false},
      {"OtherHash", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProvider();
    ASSERT_TRUE(Provider().SetNewVersion("9.0.0", size));
    TZeltaJSON info;
    ASSERT_TRUE(root->Conex.Request_VersionCheck(&root->NewVersion, &info));
    if (c.otherHash) {
      info.Update("hash", "AAAAAAAAAAAAAAAAAAAAAA==");
    }
    std::vector<uint8_t> received;
    // The write callback is set only around the download and cleared right after, because received
    // is local to this iteration and would dangle otherwise.
    root->Conex.ConexHTTP.ParamWriteFunction = &received;
    root->Conex.ConexHTTP.WriteFunction = CollectBytes;
    bool result = root->Conex.Request_VersionDownload(nullptr, &info, c.skip);
    root->Conex.ConexHTTP.WriteFunction = nullptr;
    root->Conex.ConexHTTP.ParamWriteFunction = nullptr;
    EXPECT_EQ(c.expected, result);
    if (c.expected) {
      // Resume with skip 149000 expects the last 1000 bytes, starting with 51. AtTheEnd expects
      // nothing. SkipPastTheEnd (150001) fails.
      EXPECT_TRUE(PatternBytes(c.skip, size) == received) << received.size();
    }
    // Back to the API limits for the next request.
    EXPECT_EQ(5000, root->Conex.ConexHTTP.TimeOutMS);
    EXPECT_EQ(0, root->Conex.ConexHTTP.LowSpeedTimeS);

    TZeltaJSON requests, body;
    ASSERT_TRUE(conextest::LoadRequestLog(Provider(), "version_download", &requests));
    ASSERT_EQ(1u, requests.GetQtdArray());
    ASSERT_TRUE(conextest::Nested(requests, "body", 0, &body));
    // The body echoes skip, the hash from the check (or the replaced one), the dna and the system
    // name.
    EXPECT_EQ(std::to_string(c.skip), Field(body, "skip"));
    EXPECT_EQ(Field(info, "hash"), Field(body, "hash"));
    EXPECT_EQ(dna, Field(body, "dna"));
    EXPECT_EQ("macOS", Field(body, "System"));
  }
}

// ---- faults on every data endpoint ----

TEST_F(TMVConexDataTest, FaultsGiveAClearFailure) {
  struct Fault {
    const char* name;
    const char* json;
    const char* msgErro;  // null: the generic text
    bool download;        // also a failure for the download (whose body is the file itself)
  } faults[] = {
      {"DelayBeyondTimeOut", "{\"delay\":5.5}", nullptr, false},
      {"Close", "{\"close\":true}", nullptr, true},
      {"HttpStatus", "{\"http_status\":503}", nullptr, true},
      {"Envelope", "{\"envelope\":{\"status\":500,\"message\":\"Falha simulada\"}}", "Falha simulada", false},
      {"Malformed", "{\"malformed\":true}", nullptr, false},
      {"Truncated", "{\"truncated\":true}", nullptr, false},
      // Past the limit of any list or version answer: refused before it is read whole.
      {"PastItsLimit", "{\"oversize\":8388608}", nullptr, false},
  };
  struct Endpoint {
    const char* name;
    // Captureless lambdas, so they convert to plain function pointers.
    bool (*run)(ROvuraVovozav* root);
  } endpoints[] = {
      {"certificates", [](ROvuraVovozav* r) { return r->Conex.Request_ListCert(&r->ListCertServer, nullptr); }},
      {"devices", [](ROvuraVovozav* r) { return r->Conex.Request_ListDisp(&r->ListDispositivos); }},
      {"version_check",
       [](ROvuraVovozav* r) { return r->Conex.Request_VersionCheck(&r->NewVersion, &r->infoGetNewVersion); }},
      {"version_download",
       [](ROvuraVovozav* r) {
         // Only the queued fault matters here; the hash is never valid.
         TZeltaJSON info;
         info.Add("hash", "x");
         return r->Conex.Request_VersionDownload(nullptr, &info, 0);
       }},
  };
  // Set once, so the version endpoints have an offer. The provider is not reset inside the loops,
  // so the token stays valid throughout.
  ASSERT_TRUE(Provider().SetNewVersion("9.0.0", 1000));
  for (const Endpoint& endpoint : endpoints) {
    for (const Fault& fault : faults) {
      bool isDownload = std::string(endpoint.name) == "version_download";
      // The download runs only the faults marked for it, Close and HttpStatus.
      if (isDownload && !fault.download) continue;
      SCOPED_TRACE(std::string(endpoint.name) + "/" + fault.name);
      // Each fault is queued for exactly the next call to its endpoint.
      ASSERT_TRUE(Provider().PushFault(endpoint.name, fault.json));
      // Refilled every time so the count check holds. For the non-certificate endpoints it shows
      // they leave the certificate list alone.
      PrefillCertificates();
      EXPECT_FALSE(endpoint.run(root.get()));
      EXPECT_EQ(fault.msgErro ? fault.msgErro : kDefaultMsg, Text(root->Conex.Request_MsgErro));
      EXPECT_EQ(1u, root->ListCertServer.Count());  // nothing half-replaced
    }
  }
}

}  // namespace
