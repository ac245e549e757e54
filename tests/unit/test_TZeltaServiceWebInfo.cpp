// The report service against the loopback server's report endpoint, which deciphers every
// envelope with OpenSSL on its own: the report document and its MD5, the settings, the answer
// (Base64 values, malformed answers), the worker-thread request, the crash report, the previous
// run's crash block sent at the next start, the usage history and the serial-number request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "LoopbackServer.h"
#include "TZeltaApp.h"
#include "TZeltaAppConfig.h"
#include "TZeltaConexHTTP.h"
#include "TZeltaDateTime.h"
#include "TZeltaException.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaServiceWebInfo.h"

// The process environment, copied by RunStartupApp into the child's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The ResultMessage the service leaves when the exchange fails or the reply is not a usable
// answer. The bytes are kept exactly as the service produces them.
const char kErrorRequest[] = "Erro requisi\xE7\xE3o com servidor";
// The group of the provider's "Conex" settings (the product configuration's number).
const int32_t kConexGroup = 10;

// A missing file reads as empty text, because nothing is inserted from a filebuf that failed to
// open.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the file, or truncates it, and writes the text as raw bytes.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// True when stat succeeds, whatever the kind of file.
bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// EVP_EncodeBlock writes 4 characters per 3 input bytes, with '=' padding, followed by a NUL. The
// buffer makes room for the NUL, and the returned length excludes it. For example, 8 bytes produce
// 12 characters.
std::string Base64(const std::string& bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(length));
}

// Returns the MD5 digest as uppercase hex, two digits per byte, 32 digits in all.
std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(digits[digest[i] >> 4]);
    hex.push_back(digits[digest[i] & 15]);
  }
  return hex;
}

// Takes exactly Count() bytes, so embedded NUL bytes such as those in the binary echo are kept.
std::string Text(const TZeltaMemory& memory) { return std::string(memory.Text(), memory.Count()); }

// A JSON string literal of ISO-8859-1 text (every byte as \u00XX when not plain ASCII).
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  char escape[8];
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7F) {
      snprintf(escape, sizeof(escape), "\\u%04x", c);
      out += escape;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

template <typename Predicate>
bool WaitFor(Predicate done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class ServiceWebInfoTest : public ::testing::Test {
 protected:
  // One loopback server serves the whole suite. Its report routes come from report_service.py.
  static void SetUpTestSuite() {
    LoopbackServer::Options options;
    options.RouteModules.push_back("report_service.py");
    server = new LoopbackServer(options);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  // HOME is a scratch folder, so the work folder is <scratch>/Downloads/.Tokora; the
  // configuration points the report service at the loopback server.
  void SetUp() override {
    ASSERT_TRUE(server->IsRunning()) << server->ErrorText();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the folder's path.
    char pattern[] = "/tmp/tokora_webinfo_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Home = pattern;
    const char* home = getenv("HOME");
    SavedHome = home ? home : "";
    // HOME is changed before TZeltaAPP_ConfigVarBuild runs, because the test expects the work
    // folder derived from the new HOME.
    setenv("HOME", Home.c_str(), 1);
    // The time-zone offset and the global configuration are saved here, for TearDown to put back.
    SavedOffset = QVRP.TimeZoneUTC_Sec;
    SavedConfig = QVCONFIG;
    TZeltaAPP_ConfigVarBuild(1);
    Work = Home + "/Downloads/.Tokora";
    Pending = Work + "/Log/crash-pending.txt";
    // Each test gets a fresh configuration object; the saved one returns in TearDown.
    QVCONFIG = new TZeltaAppConfig();
    // The provider's CA setting, which the report service trusts too: here the loopback server's.
    QVCONFIG->SetGrupoName(kConexGroup, "Conex");
    QVCONFIG->SetPathVariable(kConexGroup, "CNX_CAFile", "");
    QVCONFIG->SetValue("CNX_CAFile", server->CAFile().c_str());
    Host = "127.0.0.1:" + std::to_string(server->HttpsPort());
    // The report address points at the loopback server's HTTPS port.
    QVCONFIG->SetValue("EXC_ReportAddress", ("https://" + Host).c_str());
    QVCONFIG->SaveConfig(0);
    fs::create_directories(Work + "/Log");
    // Resets the endpoint's recorded reports. The exact reply also proves that the server and the
    // route are up.
    ASSERT_EQ(Post("/webinfo/reset", "{}"), "{\"reset\": true}");
  }
  void TearDown() override {
    // The program's stop: a sender started by a case is joined before its settings go.
    TZeltaServiceWebInfo_StopPendingCrashReport();
    // The configuration is deleted only after the pending sender has stopped.
    delete QVCONFIG;
    QVCONFIG = SavedConfig;
    QVRP.ExceptionLog.Clear();
    QVRP.myAPP_NoUsageReport = 0;
    QVRP.TimeZoneUTC_Sec = SavedOffset;
    setenv("HOME", SavedHome.c_str(), 1);
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing in TearDown.
    fs::remove_all(Home, ignored);
  }

  // Reaches the server's control routes over plain HTTP, with a 20 s timeout. A failed transfer
  // returns the text "transfer failed", which matches no expected field.
  static std::string Transfer(bool isPost, const std::string& path, const std::string& body) {
    TZeltaConexHTTP http;
    http.TimeOutMS = 20000;
    TZeltaMemory send, reply;
    send.Add(body.data(), body.size());
    if (!http.Request(isPost, server->HttpUrl(path).c_str(), &send, &reply)) return "transfer failed";
    // The reply's last counted byte is left out of the text; an empty reply gives "".
    return std::string(reply.Text(), reply.Count() > 0 ? reply.Count() - 1 : 0);
  }
  static std::string Post(const std::string& path, const std::string& body) { return Transfer(true, path, body); }
  // One recorded report as a flat JSON object (the last one by default).
  static std::string Report(int index = -1) {
    // A negative index asks for the last report; otherwise the report at that index.
    return Transfer(false, index < 0 ? "/webinfo/report" : "/webinfo/report?index=" + std::to_string(index), "");
  }
  // atoi gives 0 when the count field is missing or is not a number.
  static int ReportCount() { return atoi(LoopbackServer::JsonField(Report(), "count").c_str()); }
  static std::string Field(const std::string& report, const std::string& name) {
    return LoopbackServer::JsonField(report, name);
  }
  static bool Has(const std::string& report, const std::string& name) {
    return LoopbackServer::HasJsonField(report, name);
  }
  static void QueueAnswer(const std::string& answer) {
    // The next report is answered with this answer instead of the default one. An ASSERT inside a
    // helper returns only from the helper, not from the test.
    ASSERT_EQ(Field(Post("/webinfo/answers", answer), "queued"), "1") << answer;
  }

  // Runs the start-up test program with HOME at the scratch folder; returns its wait status.
  int RunStartupApp(const std::vector<std::string>& variables) {
    // The child's environment is the current one with HOME replaced by the scratch folder,
    // followed by the extra variables.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      std::string item(*entry);
      if (item.rfind("HOME=", 0) != 0) environment.push_back(item);
    }
    environment.push_back("HOME=" + Home);
    for (const std::string& variable : variables) environment.push_back(variable);
    std::vector<char*> envp;
    // The pointers point into environment, which no longer changes size, so they stay valid
    // through posix_spawn.
    for (std::string& item : environment) envp.push_back(&item[0]);
    envp.push_back(nullptr);
    std::string path = TOKORA_STARTUP_APP;
    char* argv[] = {&path[0], nullptr};
    // The crash block also goes to standard error: keep it out of the test output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error is opened on /dev/null in the child only.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A spawn failure returns -1 instead of a wait status.
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  // A real crash block: the start-up test program crashes inside a traced function.
  std::string RealCrashBlock() {
    // The program is expected to die by a signal after writing Log/crash.txt under the work
    // folder.
    int status = RunStartupApp({"STARTUP_TEST_CRASH=1"});
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    return ReadFile(Work + "/Log/crash.txt");
  }

  // Shared by every test; created in SetUpTestSuite.
  static LoopbackServer* server;
  std::string Home, SavedHome, Work, Pending, Host;
  int32_t SavedOffset = 0;
  TZeltaAppConfig* SavedConfig = nullptr;
};

LoopbackServer* ServiceWebInfoTest::server = nullptr;

// ---- the envelope and the report document ----

TEST_F(ServiceWebInfoTest, EnvelopeDecipheredByTheServiceMatchesTheReportDocument) {
  TZeltaServiceWebInfo service;
  TZeltaJSON content, result;
  // A UTF-8 byte pair and embedded quotes exercise the escaping along the way to the service.
  content.Add("Campo", "valor \xC3\xA7 \"aspas\"");
  content.Add("Numero", 7);
  // TWI_Certificate_Association arrives at the service as type 2.
  ASSERT_TRUE(service.Request(TWI_Certificate_Association, &content, &result)) << Text(service.ResultMessage);

  const std::string report = Report();
  // "valid" means the service deciphered the envelope and parsed the report.
  ASSERT_EQ(Field(report, "valid"), "true") << report;
  EXPECT_EQ(Field(report, "type"), "2");
  EXPECT_EQ(Field(report, "content_type"), "application/json");
  // The report members, in the exact order they are sent, with the caller's content last.
  EXPECT_EQ(Field(report, "report_members"),
            "CodReport,APP_ModuleVersion,APP_ProductVersion,APP_ModuleName,APP_ModuleDesc,APP_ModulePath,"
            "APP_ModulePathConfig,APP_ProductCode,APP_ProductName,APP_TitleShow,APP_BuildBinaryExt,"
            "APP_BuildIsDebug,APP_InstanceFileName,APP_InstanceFileVersion,PC_HostName,PC_UserName,PC_WorkGroup,"
            "PC_Version_OS,PC_UniqueQVID,CNF_AppPath,CNF_RTC_TimeZone_Hour,CNF_LOG_Enabled,content");

  // The envelope: compact, members in order, the check value the MD5 of the report text.
  const std::string envelope = Field(report, "envelope");
  const std::string reportText = Field(report, "report_text");
  // The envelope starts with the request type and then the enciphered report as a string.
  EXPECT_EQ(envelope.rfind("{\"reqType\":2,\"reqValue\":\"", 0), 0u) << envelope;
  EXPECT_EQ(envelope.find_first_of(" \n\t"), std::string::npos);
  // reqCheck must be the uppercase hex MD5 of the deciphered report text.
  EXPECT_EQ(Field(envelope, "reqCheck"), Md5Hex(reportText));
  EXPECT_EQ(Field(report, "check_ok"), "true");
  EXPECT_EQ(reportText.rfind("{\"CodReport\":\"", 0), 0u) << reportText;

  TZeltaRotPadroes& rp = QVRP;
  TZeltaMemory machineId;
  // The SHA form of the machine id, turned into hex below: 32 bytes, 64 hex digits.
  ASSERT_TRUE(rp.myPC_UniqueQVID(TCA_SHA, true, &machineId));
  TZeltaMemory machineIdHex;
  machineIdHex.AddToHexAscii(machineId.FileData, machineId.Count(), 0, false);
  const struct {
    const char* name;
    std::string expected;
  } members[] = {
      {"CodReport", Text(service.ReportCode)},
      {"APP_ModuleVersion", rp.myAPP_ModuleVersion},
      {"APP_ModuleName", rp.myAPP_ModuleName},
      {"APP_ModulePath", Work},
      {"APP_ProductCode", rp.myAPP_ProductCode},
      {"APP_TitleShow", rp.myAPP_TitleShow},
      {"APP_BuildIsDebug", "0"},
      {"PC_HostName", rp.myPC_HostName()},
      {"PC_UserName", rp.myPC_UserName()},
      {"PC_UniqueQVID", machineIdHex.Text()},
      {"CNF_AppPath", Work},
      {"CNF_RTC_TimeZone_Hour", "-3"},
      {"CNF_LOG_Enabled", "0"},
  };
  for (const auto& member : members) {
    EXPECT_EQ(Field(report, std::string("report:") + member.name), member.expected) << member.name;
  }
  EXPECT_EQ(Field(report, "report:PC_UniqueQVID").size(), 64u);
  EXPECT_EQ(Field(report, "content_text"), Text(content.DataJSONPlain));
  EXPECT_EQ(Field(report, "content:Campo"), "valor \xC3\xA7 \"aspas\"");
  EXPECT_EQ(Field(report, "content:Numero"), "7");

  // The default answer echoes the report code and returns it in the result document.
  EXPECT_EQ(service.ReportCode.Count() >= 6, true);
  // The default answer returns the report code as result_echo, and a result document holding
  // CodReport.
  EXPECT_EQ(Text(service.ResultEcho), Text(service.ReportCode));
  ASSERT_NE(result.GetValue("CodReport"), nullptr);
  EXPECT_STREQ(result.GetValue("CodReport"), service.ReportCode.Text());
  EXPECT_EQ(service.ResultMessage.Count(), 0u);
}

TEST_F(ServiceWebInfoTest, WithoutConfigurationTheReportHasNoConfigurationMembersAndTheBuiltInKey) {
  TZeltaAppConfig* config = QVCONFIG;
  // The configuration is absent only while the service is constructed, which is when it reads its
  // settings.
  QVCONFIG = nullptr;
  TZeltaServiceWebInfo service;
  QVCONFIG = config;
  // Without a configuration, the service uses the built-in address and records that it has no
  // configuration.
  EXPECT_STREQ(service.ServiceAddress.Text(), ZWEBINFO_DEFAULT_ADDRESS);
  EXPECT_EQ(service.HasConfig, 0);
  // Kept off the network: the loopback server stands in for the built-in host.
  service.ServiceAddress.Clear();
  service.ServiceAddress.Add(("https://" + Host + "/request.php").c_str());
  service.CAFile.Add(server->CAFile().c_str());
  TZeltaJSON content;
  content.Add("A", "1");
  ASSERT_TRUE(service.Request(TWI_App_Except_Report, &content, nullptr));
  const std::string report = Report();
  EXPECT_EQ(Field(report, "valid"), "true") << report;
  // With no configuration, no CNF_ member is sent.
  EXPECT_EQ(Field(report, "report_members").find("CNF_"), std::string::npos);
  // TWI_App_Except_Report arrives as type 9000.
  EXPECT_EQ(Field(report, "type"), "9000");
}

TEST_F(ServiceWebInfoTest, EnvelopeKeyAndHostComeFromTheSettings) {
  const std::string otherKey = "00112233445566778899AABBCCDDEEFF";
  struct Case {
    const char* name;
    std::string configKey;   // EXC_ReportKey
    std::string serviceKey;  // the key the service deciphers with
    std::string address;     // EXC_ReportAddress ("" keeps the loopback server)
    bool accepted;
    bool reachesService;
  } cases[] = {
      {"OtherKeyOnBothSides", otherKey, otherKey, "", true, true},
      {"OtherKeyOnOurSideOnly", otherKey, ZWEBINFO_DEFAULT_KEY_HEX, "", false, true},
      {"MalformedKeyFallsBackToTheBuiltIn", "XYZ", ZWEBINFO_DEFAULT_KEY_HEX, "", true, true},
      {"AddressWithAQueryIsRefused", ZWEBINFO_DEFAULT_KEY_HEX, ZWEBINFO_DEFAULT_KEY_HEX,
       "https://" + Host + "/request.php?x=", false, false},
      {"AddressWithCredentialsIsRefused", ZWEBINFO_DEFAULT_KEY_HEX, ZWEBINFO_DEFAULT_KEY_HEX,
       "https://user@" + Host + "/request.php", false, false},
      {"AddressOtherThanHttpsIsRefused", ZWEBINFO_DEFAULT_KEY_HEX, ZWEBINFO_DEFAULT_KEY_HEX, "file:///etc/passwd", false,
       false},
      // The identity would cross the network in the clear: nothing is sent, not even to loopback.
      {"PlainHttpIsRefused", ZWEBINFO_DEFAULT_KEY_HEX, ZWEBINFO_DEFAULT_KEY_HEX,
       "http://127.0.0.1:" + std::to_string(server->HttpPort()) + "/request.php", false, false},
      {"PlainHttpInCapitalsIsRefused", ZWEBINFO_DEFAULT_KEY_HEX, ZWEBINFO_DEFAULT_KEY_HEX,
       "HTTP://127.0.0.1:" + std::to_string(server->HttpPort()) + "/request.php", false, false},
      // A certificate from the trusted CA for another host name: the peer is not the service.
      {"CertificateOfAnotherHostIsRefused", ZWEBINFO_DEFAULT_KEY_HEX, ZWEBINFO_DEFAULT_KEY_HEX,
       "https://127.0.0.1:" + std::to_string(server->HttpsWrongNamePort()) + "/request.php", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tells the server which key to decipher with for this case.
    Post("/webinfo/reset", "{\"key\":\"" + c.serviceKey + "\"}");
    QVCONFIG->SetValue("EXC_ReportKey", c.configKey.c_str());
    // An empty address in the case keeps the loopback server's HTTPS address.
    QVCONFIG->SetValue("EXC_ReportAddress", (c.address.empty() ? "https://" + Host : c.address).c_str());
    // A new service per case, because the settings are read at construction.
    TZeltaServiceWebInfo service;
    TZeltaJSON content;
    content.Add("Case", c.name);
    EXPECT_EQ(service.Request(TWI_App_Except_Report, &content, nullptr), c.accepted);
    // A refused address sends nothing, while a key mismatch still delivers a report, which the
    // server records but rejects.
    EXPECT_EQ(ReportCount(), c.reachesService ? 1 : 0);
    if (c.accepted) {
      EXPECT_EQ(Field(Report(), "content:Case"), c.name);
    }
    if (!c.reachesService) {
      EXPECT_EQ(Text(service.ResultMessage), kErrorRequest);
    }
    // The service's refusal reaches the caller as the result message.
    if (c.reachesService && !c.accepted) {
      EXPECT_NE(service.ResultMessage.Count(), 0u);
    }
  }
}

// Peers are verified with the provider's CA setting: without it (the system's bundle) the loopback
// server's test CA is not trusted and nothing reaches it; a refused http address says so in the log.
TEST_F(ServiceWebInfoTest, ServiceIsTrustedOnlyThroughTheProvidersCASetting) {
  // With an empty CA setting the system bundle is used. It does not hold the loopback server's
  // test CA, so the TLS handshake fails and no report arrives.
  QVCONFIG->SetValue("CNX_CAFile", "");
  {
    TZeltaServiceWebInfo service;
    EXPECT_EQ(service.CAFile.Count(), 0u);
    TZeltaJSON content;
    content.Add("A", "1");
    EXPECT_FALSE(service.Request(TWI_App_Except_Report, &content, nullptr));
    EXPECT_EQ(ReportCount(), 0);
  }
  QVCONFIG->SetValue("CNX_CAFile", server->CAFile().c_str());
  // The CA is valid again, but the address is plain http; it is refused before any connection, and
  // the log says why.
  QVCONFIG->SetValue("EXC_ReportAddress", ("http://127.0.0.1:" + std::to_string(server->HttpPort())).c_str());
  LogCapture log;
  TZeltaServiceWebInfo service;
  EXPECT_STREQ(service.CAFile.Text(), server->CAFile().c_str());
  TZeltaJSON content;
  content.Add("A", "1");
  EXPECT_FALSE(service.Request(TWI_App_Except_Report, &content, nullptr));
  EXPECT_TRUE(log.Has("EXC_ReportAddress sem TLS recusado, apenas https")) << log.Text();
  EXPECT_EQ(ReportCount(), 0);
}

// A preference file of an earlier version holds the built-in address of its time (plain HTTP):
// it is read as today's built-in address, never used as it stands.
TEST_F(ServiceWebInfoTest, FormerBuiltInAddressStandsForTheHttpsOne) {
  // The former built-in address is swapped for the current one when the service is constructed.
  QVCONFIG->SetValue("EXC_ReportAddress", ZWEBINFO_FORMER_DEFAULT_ADDRESS);
  TZeltaServiceWebInfo service;
  EXPECT_STREQ(service.ServiceAddress.Text(), ZWEBINFO_DEFAULT_ADDRESS);
  EXPECT_EQ(std::string(ZWEBINFO_DEFAULT_ADDRESS).rfind("https://", 0), 0u);
}

TEST_F(ServiceWebInfoTest, EmptyAddressSendsNoReport) {
  // An empty address means no report is sent and the request fails.
  QVCONFIG->SetValue("EXC_ReportAddress", "");
  TZeltaServiceWebInfo service;
  TZeltaJSON content;
  content.Add("A", "1");
  EXPECT_FALSE(service.Request(TWI_App_Except_Report, &content, nullptr));
  EXPECT_EQ(ReportCount(), 0);
}

TEST_F(ServiceWebInfoTest, EnvelopeIVComesFromTheSettings) {
  // The service deciphers with the built-in vector: another one on our side garbles the report.
  QVCONFIG->SetValue("EXC_ReportIV", "0001020304050607");
  TZeltaServiceWebInfo service;
  TZeltaJSON content;
  content.Add("A", "1");
  EXPECT_FALSE(service.Request(TWI_App_Except_Report, &content, nullptr));
  // Restoring the built-in vector needs a new service, which reads the setting when it is
  // constructed.
  QVCONFIG->SetValue("EXC_ReportIV", ZWEBINFO_IV_HEX);
  TZeltaServiceWebInfo restored;
  EXPECT_TRUE(restored.Request(TWI_App_Except_Report, &content, nullptr));
}

// ---- the answer ----

struct AnswerCase {
  // Each case's name becomes the name of its test instance.
  const char* name;
  std::string answer;  // queued answer: {"document": ..} or {"status": .., "body": ..}
  bool ok;
  std::string message;
  std::string echo;
  // valueMember and valueText name one member of the decoded result_value and its text.
  const char* valueMember;  // member expected in the result document, or null for an empty one
  const char* valueText;
};

std::vector<AnswerCase> AnswerCases() {
  // result_value carries a Base64-encoded JSON document.
  const std::string value = Base64("{\"NumeroSerie\":\"123\",\"Outro\":5}");
  // An 8-byte echo with a NUL and a 0xFF byte, to show that result_echo is decoded as binary.
  const std::string echo = std::string("eco\0bin\xFF", 8);
  return {
      {"FullAnswer",
       "{\"document\":{\"result\":\"TRUE\",\"result_msg\":\"ok\",\"result_echo\":\"" + Base64(echo) +
           "\",\"result_value\":\"" + value + "\"}}",
       true, "ok", echo, "NumeroSerie", "123"},
      {"LowerCaseTrue", "{\"document\":{\"result\":\"true\"}}", true, "", "", nullptr, nullptr},
      {"LiteralTrue", "{\"document\":{\"result\":true,\"result_value\":null}}", true, "", "", nullptr, nullptr},
      {"ResultFalseWithMessage", "{\"document\":{\"result\":\"FALSE\",\"result_msg\":\"recusado\"}}", false,
       "recusado", "", nullptr, nullptr},
      {"MissingResult", "{\"document\":{\"result_msg\":\"sem result\"}}", false, "sem result", "", nullptr, nullptr},
      {"NotJson", "{\"status\":200,\"body\":\"<html>no</html>\"}", false, kErrorRequest, "", nullptr, nullptr},
      {"Status500", "{\"status\":500,\"body\":\"{\\\"result\\\":\\\"TRUE\\\"}\"}", false, kErrorRequest, "", nullptr,
       nullptr},
      {"EchoNotBase64", "{\"document\":{\"result\":\"TRUE\",\"result_echo\":\"@@@\"}}", false,
       "Erro decode result_echo", "", nullptr, nullptr},
      {"ValueNotBase64", "{\"document\":{\"result\":\"TRUE\",\"result_value\":\"a!b=\"}}", false,
       "Erro decode result_value", "", nullptr, nullptr},
      {"ValueNotJson", "{\"document\":{\"result\":\"TRUE\",\"result_value\":\"" + Base64("not json") + "\"}}", false,
       "Erro decode result_value", "", nullptr, nullptr},
      // The service writes its texts in ISO-8859-1: the bytes come through as they are.
      {"MessageInIso88591",
       "{\"status\":200,\"body\":" + JsonString("{\"result\":\"FALSE\",\"result_msg\":\"inv\xE1lido\"}") + "}", false,
       "inv\xE1lido", "", nullptr, nullptr},
  };
}

// Gives each answer case the same fixture and server as the other tests.
class ServiceWebInfoAnswer : public ServiceWebInfoTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ServiceWebInfoAnswer, IsReadIntoResultMessageEchoAndDocument) {
  const AnswerCase& c = GetParam();
  QueueAnswer(c.answer);
  TZeltaServiceWebInfo service;
  // Left-overs of an earlier request must not survive.
  service.ResultEcho.Add("old");
  service.ResultMessage.Add("old");
  TZeltaJSON content, result;
  content.Add("X", "1");
  result.Add("Stale", "1");
  EXPECT_EQ(service.Request(TWI_App_Except_Report, &content, &result), c.ok);
  EXPECT_EQ(Text(service.ResultMessage), c.message);
  EXPECT_EQ(Text(service.ResultEcho), c.echo);
  // The stale member must be gone from the result, whatever the outcome.
  EXPECT_EQ(result.GetValueJSON(0, "Stale"), nullptr);
  if (c.valueMember != nullptr) {
    ASSERT_NE(result.GetValue(c.valueMember), nullptr);
    EXPECT_STREQ(result.GetValue(c.valueMember), c.valueText);
  } else {
    // With no value expected, the result document must be empty, including after a failure.
    EXPECT_EQ(result.GetQtdArray(), 0u);
  }
}

// Test instances are named after each case's name.
INSTANTIATE_TEST_SUITE_P(Table, ServiceWebInfoAnswer, ::testing::ValuesIn(AnswerCases()),
                         [](const ::testing::TestParamInfo<AnswerCase>& i) { return std::string(i.param.name); });

TEST_F(ServiceWebInfoTest, ValueIsIgnoredWithoutAResultDocumentAndRefusedConnectionFails) {
  // With no result document passed, result_value is never decoded, so invalid Base64 does not fail
  // the request.
  QueueAnswer("{\"document\":{\"result\":\"TRUE\",\"result_value\":\"not base64 !\"}}");
  TZeltaServiceWebInfo service;
  TZeltaJSON content;
  content.Add("X", "1");
  EXPECT_TRUE(service.Request(TWI_App_Except_Report, &content, nullptr));

  // Nothing listens on the port any more.
  service.ServiceAddress.Clear();
  // Port 1 on loopback refuses the connection, which gives the request-error message.
  service.ServiceAddress.Add("https://127.0.0.1:1/request.php");
  EXPECT_FALSE(service.Request(TWI_App_Except_Report, &content, nullptr));
  EXPECT_EQ(Text(service.ResultMessage), kErrorRequest);
}

// ---- the worker-thread request ----

TEST_F(ServiceWebInfoTest, RequestInThreadBlocksTheCallerUntilTheWorkerSignals) {
  // The server holds its answer for 500 ms, so the caller is still waiting while it is checked.
  QueueAnswer("{\"delay_ms\":500,\"document\":{\"result\":\"TRUE\",\"result_value\":\"" +
              Base64("{\"Valor\":\"42\"}") + "\"}}");
  TZeltaServiceWebInfo service;
  TZeltaJSON content, result;
  content.Add("X", "1");
  std::atomic<int> outcome{-1};
  const auto start = std::chrono::steady_clock::now();
  // outcome stays −1 until RequestInThread returns.
  std::thread caller([&] { outcome = service.RequestInThread(TWI_App_Except_Report, &content, &result) ? 1 : 0; });
  // The caller sits in the semaphore while the worker's request is answered late.
  EXPECT_TRUE(WaitFor([&] { return service.Semaphore.Waiting() == 1 || outcome != -1; }, 20));
  // Still −1 here shows the caller is blocked until the worker signals.
  EXPECT_EQ(outcome.load(), -1);
  caller.join();
  // The call cannot return before the delayed answer arrives.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(outcome.load(), 1);
  EXPECT_EQ(service.Running.load(), 0);
  EXPECT_EQ(service.Semaphore.Waiting(), 0u);
  ASSERT_NE(result.GetValue("Valor"), nullptr);
  EXPECT_STREQ(result.GetValue("Valor"), "42");

  // Again and again on the same object, back to back: each request waits for its own worker and
  // finds the worker free even though the last one signalled before its thread ended.
  QueueAnswer("{\"document\":{\"result\":\"FALSE\",\"result_msg\":\"segunda\"}}");
  EXPECT_FALSE(service.RequestInThread(TWI_App_Except_Report, &content, &result));
  EXPECT_EQ(Text(service.ResultMessage), "segunda");
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(service.RequestInThread(TWI_App_Except_Report, &content, &result)) << i;
  // 1 delayed request, 1 refused request and 20 accepted requests give 22 reports.
  EXPECT_EQ(ReportCount(), 22);
}

// The flag read by the blocking thread; the test sets it to let that thread end.
std::atomic<bool> releaseBlocker{false};

// Polls the flag every 5 ms, so the service's worker stays busy until it is released.
void* BlockUntilReleased(void*) {
  while (!releaseBlocker.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return nullptr;
}

TEST_F(ServiceWebInfoTest, RequestInThreadFailsWhenTheWorkerCannotStart) {
  TZeltaServiceWebInfo service;
  releaseBlocker = false;
  // The worker is occupied by another function, so RequestInThread cannot start its own worker.
  ASSERT_TRUE(service.Worker.Start(BlockUntilReleased, nullptr));
  ASSERT_TRUE(WaitFor([&] { return service.Worker.IsRunning(); }, 20));
  TZeltaJSON content;
  // The request fails without sending anything and leaves Running at 0.
  EXPECT_FALSE(service.RequestInThread(TWI_App_Except_Report, &content, nullptr));
  EXPECT_EQ(service.Running.load(), 0);
  EXPECT_EQ(ReportCount(), 0);
  // The blocking thread is released and has ended before the service goes out of scope.
  releaseBlocker = true;
  ASSERT_TRUE(WaitFor([&] { return !service.Worker.IsRunning(); }, 20));
}

// ---- the crash report ----

TEST_F(ServiceWebInfoTest, CrashReportCarriesTheFrameAndTheCrashLogMemory) {
  TZeltaExceptionCall frame{};
  frame.ExceptionCode = 11;
  // The largest values must come through in full decimal: 2^32−1 is 4294967295 and 2^64−1 is
  // 18446744073709551615.
  frame.ExceptionFlags = 0xFFFFFFFFu;
  frame.ExceptionAddress = ~static_cast<uint64_t>(0);
  frame.FileName = "/src/modulo.cpp";
  frame.FuncName = "Funcao";
  frame.LineNumber = 77;
  struct Case {
    const char* name;
    uint32_t memSize;
    const TZeltaExceptionCall* frame;
    const char* answer;
    const char* logFile;  // null: no "LogFile"
  } cases[] = {
      {"FrameAndLog", 10240, &frame, nullptr, "linha 1\nlinha 2\n"},
      {"MemSizeZeroSendsNoLog", 0, &frame, nullptr, nullptr},
      {"NoFrame", 10240, nullptr, nullptr, "linha 1\nlinha 2\n"},
      {"FailedSendStillTrue", 10240, &frame, "{\"status\":500,\"body\":\"erro\"}", "linha 1\nlinha 2\n"},
  };
  // The exception log is sent as LogFile whenever EXC_ReportMemSize is not 0.
  QVRP.ExceptionLog.Add("linha 1\nlinha 2\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Post("/webinfo/reset", "{}");
    if (c.answer) QueueAnswer(c.answer);
    QVCONFIG->SetValue("EXC_ReportMemSize", c.memSize);
    TZeltaServiceWebInfo service;
    // The report call returns true even when the service answers 500.
    EXPECT_TRUE(service.Execute_App_Except_Report(1, EXC_HaveAllocatedButDontHaveInUse, c.frame));
    const std::string report = Report();
    ASSERT_EQ(Field(report, "valid"), "true") << report;
    EXPECT_EQ(Field(report, "type"), "9000");
    EXPECT_EQ(Field(report, "content:ShowWindow"), "1");
    // EXC_HaveAllocatedButDontHaveInUse is sent as state 2.
    EXPECT_EQ(Field(report, "content:StateOfExceptionCall"), "2");
    EXPECT_EQ(Field(report, "content:ReportMemSize"), std::to_string(c.memSize));
    EXPECT_EQ(Has(report, "content:LogFile"), c.logFile != nullptr);
    if (c.logFile) {
      EXPECT_EQ(Field(report, "content:LogFile"), c.logFile);
    }
    // Frame members are present only when a frame is passed.
    EXPECT_EQ(Has(report, "content:ExceptionCode"), c.frame != nullptr);
    if (c.frame) {
      // Member order: the frame's members, then LogFile when it is present, then ReportMemSize
      // last.
      EXPECT_EQ(Field(report, "content_members"),
                "ShowWindow,StateOfExceptionCall,ExceptionCode,ExceptionFlags,ExceptionAddress,File,Function,Line" +
                    std::string(c.logFile ? ",LogFile" : "") + ",ReportMemSize");
      EXPECT_EQ(Field(report, "content:ExceptionCode"), "11");
      EXPECT_EQ(Field(report, "content:ExceptionFlags"), "4294967295");
      EXPECT_EQ(Field(report, "content:ExceptionAddress"), "18446744073709551615");
      EXPECT_EQ(Field(report, "content:File"), "/src/modulo.cpp");
      EXPECT_EQ(Field(report, "content:Function"), "Funcao");
      EXPECT_EQ(Field(report, "content:Line"), "77");
    }
  }
}

// ---- the previous run's crash block ----

TEST_F(ServiceWebInfoTest, PendingCrashBlockIsSentOnceAndThenDeleted) {
  const std::string block = RealCrashBlock();
  ASSERT_NE(block.find("CrashInsideTracedFunction"), std::string::npos) << block;
  // The block is renamed to the pending name under which the next start would find it.
  ASSERT_EQ(rename((Work + "/Log/crash.txt").c_str(), Pending.c_str()), 0);

  // false sends in the calling thread, so the result and the file deletion can be seen on return.
  EXPECT_TRUE(TZeltaServiceWebInfo_SendPendingCrashReport(false));
  EXPECT_FALSE(Exists(Pending));
  const std::string report = Report();
  ASSERT_EQ(Field(report, "valid"), "true") << report;
  EXPECT_EQ(Field(report, "type"), "9000");
  EXPECT_EQ(Field(report, "content:LogFile"), block);
  EXPECT_EQ(Field(report, "content:Function"), "CrashInsideTracedFunction");
  EXPECT_NE(Field(report, "content:File").find("startup_app.cpp"), std::string::npos);
  const std::string line = Field(report, "content:Line");
  // The reported line number must be the one written in the block's LineNumber line.
  EXPECT_NE(block.find("LineNumber..........:[" + line + "]"), std::string::npos) << line;
  EXPECT_EQ(Field(report, "content:ExceptionCode"), std::to_string(SIGSEGV));
  EXPECT_EQ(Field(report, "content:ExceptionFlags"), "4294967295");
  EXPECT_EQ(Field(report, "content:ExceptionAddress"), "18446744073709551615");
  EXPECT_EQ(Field(report, "content:StateOfExceptionCall"), "1");
  EXPECT_EQ(Field(report, "content:ShowWindow"), "1");
  EXPECT_EQ(Field(report, "content:ReportMemSize"), "10240");

  // Sent once: nothing is left for a second call.
  EXPECT_FALSE(TZeltaServiceWebInfo_SendPendingCrashReport(false));
  EXPECT_EQ(ReportCount(), 1);
}

TEST_F(ServiceWebInfoTest, PendingCrashBlockIsKeptUnlessTheServiceTookIt) {
  const std::string block = "######## Ocorreu um Exception\n######## FuncName............:[F]\n";
  struct Case {
    const char* name;
    const char* fileText;  // null: no file
    uint32_t reportEnabled;
    const char* answer;
    bool sent;
    bool attempted;
  } cases[] = {
      {"NoFile", nullptr, 1, nullptr, false, false},
      {"EmptyFile", "", 1, nullptr, false, false},
      {"ReportsOff", block.c_str(), 0, nullptr, false, false},
      {"Status500", block.c_str(), 1, "{\"status\":500,\"body\":\"erro\"}", false, true},
      {"ResultFalse", block.c_str(), 1, "{\"document\":{\"result\":\"FALSE\"}}", false, true},
      {"Accepted", block.c_str(), 1, nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Post("/webinfo/reset", "{}");
    // Removes the pending file left by the previous case.
    unlink(Pending.c_str());
    if (c.fileText) WriteFile(Pending, c.fileText);
    if (c.answer) QueueAnswer(c.answer);
    // With EXC_ReportEnabled set to 0, nothing is attempted even when a block exists.
    QVCONFIG->SetValue("EXC_ReportEnabled", c.reportEnabled);
    EXPECT_EQ(TZeltaServiceWebInfo_SendPendingCrashReport(false), c.sent);
    EXPECT_EQ(ReportCount(), c.attempted ? 1 : 0);
    // The file remains whenever it existed and the service did not accept it; a 500 and result
    // FALSE both keep it.
    EXPECT_EQ(Exists(Pending), c.fileText != nullptr && !c.sent);
    if (c.attempted) {
      EXPECT_EQ(Field(Report(), "content:LogFile"), block);
    }
  }
}

TEST_F(ServiceWebInfoTest, PendingCrashBlockReplacedDuringTheSendIsKept) {
  WriteFile(Pending, "######## bloco antigo\n");
  // The one-second delay leaves time to replace the file while the sender waits for the answer.
  QueueAnswer("{\"delay_ms\":1000,\"document\":{\"result\":\"TRUE\"}}");
  std::atomic<int> sent{-1};
  std::thread sender([&] { sent = TZeltaServiceWebInfo_SendPendingCrashReport(false) ? 1 : 0; });
  // One recorded report means the block was read and sent, and the answer is still pending.
  ASSERT_TRUE(WaitFor([] { return ReportCount() == 1; }, 20));
  WriteFile(Pending, "######## bloco novo\n");
  sender.join();
  EXPECT_EQ(sent.load(), 1);
  // After the acceptance, the newer block is still there, because only the block that was sent is
  // removed.
  EXPECT_EQ(ReadFile(Pending), "######## bloco novo\n");
}

TEST_F(ServiceWebInfoTest, PendingCrashBlockSentFromAWorkerNeedsNothingOfTheStart) {
  const std::string block = "######## StateOfExceptionCall:[0x2]\n######## FuncName............:[G]\n";
  WriteFile(Pending, block);
  QueueAnswer("{\"delay_ms\":300,\"document\":{\"result\":\"TRUE\"}}");
  // true sends from a worker and returns without waiting for the answer.
  ASSERT_TRUE(TZeltaServiceWebInfo_SendPendingCrashReport(true));
  // The stop may free the configuration at once: the worker took its settings with it.
  delete QVCONFIG;
  QVCONFIG = nullptr;
  EXPECT_TRUE(WaitFor([&] { return !Exists(Pending); }, 30));
  const std::string report = Report();
  EXPECT_EQ(Field(report, "count"), "1");
  EXPECT_EQ(Field(report, "content:LogFile"), block);
  // The state comes from the block's "0x2" and is sent as decimal 2.
  EXPECT_EQ(Field(report, "content:StateOfExceptionCall"), "2");
  EXPECT_FALSE(Has(report, "content:Function"));  // the block shows no frame
}

TEST_F(ServiceWebInfoTest, ApplicationStartDoesNotWaitForTheReportService) {
  WriteFile(Pending, "######## bloco pendente\n");
  // The service would answer only after the program is long gone.
  QueueAnswer("{\"delay_ms\":30000,\"document\":{\"result\":\"TRUE\"}}");
  const auto start = std::chrono::steady_clock::now();
  int status = RunStartupApp({"STARTUP_TEST_RESULT=0"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // No crash at the stop with the worker still waiting, and the block stays for a later start.
  EXPECT_EQ(ReadFile(Work + "/Log/crash.txt"), "");
  // The send was never accepted, so the block stays for a later start.
  EXPECT_EQ(ReadFile(Pending), "######## bloco pendente\n");
}

// ---- the usage history ----

std::string Today() {
  // The current date, in the form the usage history uses to key its days.
  TZeltaDateTime now;
  now.Update_FromRTC();
  return now.GetDataHoraSql(true, false, false);
}

TEST_F(ServiceWebInfoTest, UsageHistoryUploadsAtMostOnceADayExceptInstallAndUninstall) {
  const std::string module = QVRP.myAPP_ModuleName;
  const std::string day = Today();
  TZeltaServiceWebInfo service;
  ASSERT_TRUE(service.Execute_App_Software_Usage(TUI_Open));
  ASSERT_EQ(ReportCount(), 1);
  std::string report = Report();
  EXPECT_EQ(Field(report, "type"), "9999");
  // Type 9999 carries the history under the module's name: per day, a count per event.
  EXPECT_EQ(Field(report, "content:" + module), "[{\"" + day + "\":[{\"TUI_Open\":1}]}]");

  // A second Open within 24 hours of the upload is only stored.
  ASSERT_TRUE(service.Execute_App_Software_Usage(TUI_Open));
  EXPECT_EQ(ReportCount(), 1);  // within 24 hours of the last upload
  // Install uploads anyway, together with the stored Open; the earlier upload had emptied the
  // history.
  ASSERT_TRUE(service.Execute_App_Software_Usage(TUI_Install));
  ASSERT_EQ(ReportCount(), 2);
  EXPECT_EQ(Field(Report(), "content:" + module), "[{\"" + day + "\":[{\"TUI_Open\":1,\"TUI_Install\":1}]}]");
  ASSERT_TRUE(service.Execute_App_Software_Usage(TUI_Uninstall));
  EXPECT_EQ(ReportCount(), 3);

  // The store keeps text only: the time in full and the history as hex.
  const std::string conf = ReadFile(Work + "/Tokora.conf");
  const size_t at = conf.find("AppUseDate=");
  ASSERT_NE(at, std::string::npos) << conf;
  // AppUseDate is stored as a decimal number, not a formatted date.
  const uint64_t stored = strtoull(conf.c_str() + at + strlen("AppUseDate="), nullptr, 10);
  EXPECT_GT(stored, 1700000000000ull);
  EXPECT_NE(conf.find("AppUse=\n"), std::string::npos) << conf;  // emptied after the upload
}

TEST_F(ServiceWebInfoTest, UsageHistoryAccumulatesUntilAnUploadSucceeds) {
  const std::string module = QVRP.myAPP_ModuleName;
  const std::string day = Today();
  TZeltaServiceWebInfo service;
  QueueAnswer("{\"status\":500,\"body\":\"erro\"}");
  // The upload fails with a 500, yet the call still returns true, and no upload time is recorded.
  EXPECT_TRUE(service.Execute_App_Software_Usage(TUI_Open));
  EXPECT_EQ(ReportCount(), 1);
  const std::string conf = ReadFile(Work + "/Tokora.conf");
  EXPECT_EQ(conf.find("AppUseDate="), std::string::npos);
  const size_t at = conf.find("AppUse=");
  ASSERT_NE(at, std::string::npos);
  // The text after "AppUse=" (7 characters), up to the end of the line.
  const std::string hex = conf.substr(at + 7, conf.find('\n', at) - at - 7);
  EXPECT_FALSE(hex.empty());
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
  // Every 8-byte DES block is 16 hex digits, so the stored hex has a length that is a multiple of
  // 16.
  EXPECT_EQ(hex.size() % 16, 0u);  // whole DES blocks

  // With no recorded upload time, the next Open uploads at once and carries both counts.
  ASSERT_TRUE(service.Execute_App_Software_Usage(TUI_Open));
  EXPECT_EQ(ReportCount(), 2);
  EXPECT_EQ(Field(Report(), "content:" + module), "[{\"" + day + "\":[{\"TUI_Open\":2}]}]");
}

TEST_F(ServiceWebInfoTest, UsageHistoryIsNeverUploadedByTheLibraryBuilds) {
  // With myAPP_NoUsageReport set, events are stored but never sent, not even Install.
  QVRP.myAPP_NoUsageReport = 1;
  TZeltaServiceWebInfo service;
  EXPECT_TRUE(service.Execute_App_Software_Usage(TUI_Install));
  EXPECT_TRUE(service.Execute_App_Software_Usage(TUI_Open));
  EXPECT_EQ(ReportCount(), 0);
  const std::string conf = ReadFile(Work + "/Tokora.conf");
  EXPECT_NE(conf.find("AppUse="), std::string::npos);
  // The stored history is not empty, since nothing was uploaded to empty it.
  EXPECT_EQ(conf.find("AppUse=\n"), std::string::npos);
}

// ---- the serial-number request ----

TEST_F(ServiceWebInfoTest, SerialNumberRequestNeedsEverySerialMember) {
  const std::string full =
      "{\"NumeroSerie\":\"S1\",\"VersionHardware\":\"H\",\"VersionFirmware\":\"F\",\"ModInicializa\":\"M\","
      "\"KeyFirmUpdate\":\"K\",\"KeyFirmUpdateAlg\":\"A\"}";
  // Lacks four of the six serial members, so the answer counts as invalid.
  const std::string partial = "{\"NumeroSerie\":\"S1\",\"VersionHardware\":\"H\"}";
  struct Case {
    const char* name;
    std::string answer;
    bool ok;
    std::string message;
  } cases[] = {
      {"Complete", "{\"document\":{\"result\":\"TRUE\",\"result_value\":\"" + Base64(full) + "\"}}", true, ""},
      {"MemberMissing", "{\"document\":{\"result\":\"TRUE\",\"result_value\":\"" + Base64(partial) + "\"}}", false,
       "Dados de retorno inv\xE1lido"},
      {"ServiceMessage",
       "{\"document\":{\"result\":\"TRUE\",\"result_msg\":\"aviso\",\"result_value\":\"" + Base64(full) + "\"}}",
       false, "aviso"},
      {"Refused", "{\"document\":{\"result\":\"FALSE\"}}", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Post("/webinfo/reset", "{}");
    QueueAnswer(c.answer);
    TZeltaServiceWebInfo service;
    TZeltaJSON info, result;
    info.Add("Modelo", "X1");
    // Hardware number, emulator flag, product code and firmware build, with info sent as
    // DataInfoProduto; the report is type 100.
    EXPECT_EQ(service.Execute_Manufacture_GetSerialNumber("HW-9", 1, "QKV17", 123456u, &info, &result), c.ok);
    EXPECT_EQ(Text(service.ResultMessage), c.message);
    const std::string report = Report();
    EXPECT_EQ(Field(report, "type"), "100");
    EXPECT_EQ(Field(report, "content_members"),
              "NumeroHardware,IsEmulator,FirmVersionBuild,CodProduto,DataInfoProduto");
    EXPECT_EQ(Field(report, "content:NumeroHardware"), "HW-9");
    EXPECT_EQ(Field(report, "content:IsEmulator"), "1");
    EXPECT_EQ(Field(report, "content:FirmVersionBuild"), "123456");
    // The info document arrives as a JSON array holding one object.
    EXPECT_EQ(Field(report, "content:DataInfoProduto"), "[{\"Modelo\":\"X1\"}]");
  }

  // Without a result document nothing is asked.
  Post("/webinfo/reset", "{}");
  TZeltaServiceWebInfo service;
  // With no result document, the call returns true without sending a request.
  EXPECT_TRUE(service.Execute_Manufacture_GetSerialNumber("HW-9", 0, "QKV17", 1u, nullptr, nullptr));
  EXPECT_EQ(ReportCount(), 0);
}

}  // namespace
