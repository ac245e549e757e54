// The authorisation requests against the stand-in provider: the desktop authorisation, the device
// code (body members and their order, the window title escaped, "Not Defined" without a key), the
// approval polling (each phone answer, failed polls, the provider lost, the poll period, the cancel
// flag set by another thread or before the polling starts, a cancel while the provider holds the
// poll, an approval that arrives after a cancel), the lifetime stored with the token, a store that
// cannot be written, and a log free of tokens and codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "ProviderTestEnv.h"
#include "TMVConex.h"
#include "TMVIdentify.h"
#include "TMVProviderKey.h"
#include "TModAppConfig.h"
#include "TZeltaCertificate.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"

namespace fs = std::filesystem;

namespace {

// The title SetUp gives the key. The device code request sends it as applicationName, with ':'
// escaped.
const char kWindowTitle[] = "macOS: Firefox (Assinar)";
const char kDefaultMessage[] = "Ocorreu um erro interno. Tente novamente.";
const TQVError kUntouched = 12345;  // a result the polling must leave as it is

// Copies exactly Count bytes, so the memory need not end in a zero byte.
std::string Text(const TZeltaMemory& memory) { return std::string(memory.Text(), memory.Count()); }

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the rest of the first line that starts with "name=", or empty if no line does.
// "Token=abc" gives "abc", and "TokenX=..." does not match "Token".
std::string IniValue(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.compare(0, name.size() + 1, name + "=") == 0) return line.substr(name.size() + 1);
  return "";
}

// A member that is not there reads as an empty string rather than a null pointer.
std::string Member(TZeltaJSON& document, uint64_t index, const char* name) {
  const char* value = document.GetValue(index, name);
  return value ? value : "";
}

// One request as the stand-in logged it.
struct LoggedRequest {
  std::string bodyText;
  std::string applicationName, dna, serialNumber, code;
  // The arrival time the provider logged, in seconds; PollPeriodTest measures the gaps between
  // polls with it.
  double time = 0;
};

// Parses the provider's log for one endpoint as a JSON array, then parses each element's body as
// its own document for the four members. An empty or unparsable log gives no entries; a body that
// does not parse keeps only its text and time.
std::vector<LoggedRequest> Requests(StandinProvider& provider, const std::string& endpoint) {
  std::vector<LoggedRequest> requests;
  TZeltaJSON log;
  std::string text = provider.RequestLog(endpoint);
  if (text == "[]" || !log.LoadFromMemory(text.c_str())) return requests;
  for (uint64_t i = 0; i < log.GetQtdArray(); ++i) {
    LoggedRequest request;
    request.bodyText = Member(log, i, "body_text");
    request.time = atof(Member(log, i, "time").c_str());
    TZeltaJSON body;
    if (body.LoadFromMemory(Member(log, i, "body").c_str())) {
      request.applicationName = Member(body, 0, "applicationName");
      request.dna = Member(body, 0, "dna");
      request.serialNumber = Member(body, 0, "serialNumber");
      request.code = Member(body, 0, "code");
    }
    requests.push_back(request);
  }
  return requests;
}

// Request_TokenSign on its own thread, as the push-approval window runs it.
class PollWorker {
 public:
  // The thread starts in the constructor body, after every member including conex_ is initialised,
  // so the lambda never reads an uninitialised field.
  PollWorker(TMVConex* conex, TMVProviderKey* key, TMVIdentify* identity) : conex_(conex) {
    thread_ = std::thread([this, key, identity] {
      // returned and result are written by the worker and read by the test only after join;
      // finished is atomic because the test reads it while the worker runs.
      returned = conex_->Request_TokenSign(key, identity, &result);
      finished = true;
    });
  }
  // A worker still running here, for example after an ASSERT returned early, is stopped by the
  // cancel flag, so the destructor does not wait on an endless polling.
  ~PollWorker() {
    if (thread_.joinable()) {
      conex_->IsUserCloseWindow = 1;
      thread_.join();
    }
  }
  // Waits for the polling to end by itself; past the limit the cancel flag ends it and false is
  // returned.
  bool Join(double limitSeconds = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!finished && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool byItself = finished;
    if (!byItself) conex_->IsUserCloseWindow = 1;
    // The join also makes returned and result, written by the worker, visible to the test thread.
    thread_.join();
    return byItself;
  }

  std::atomic<bool> finished{false};
  bool returned = false;
  // Starts as kUntouched, so a test can tell whether the call wrote a result at all.
  TQVError result = kUntouched;

 private:
  TMVConex* conex_;
  std::thread thread_;
};

class ConexAuthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(Provider().Reset());
    // An interval of 0 keeps polls close together and the tests short; tests that need another
    // interval configure it again.
    ASSERT_TRUE(Provider().Configure("{\"polling_interval\":0}"));
    // The store lives under the work folder the global paths point at, so StoreFolder matches
    // where the connection writes.
    ASSERT_EQ(env->WorkFolder(), std::string(QVRP.myAPP_ModulePathConfig));
    std::error_code ignored;
    // Removes any store left by an earlier test, so store-file checks see only this test's writes.
    fs::remove_all(StoreFolder(), ignored);

    TZeltaDiskInfo disk{};
    snprintf(disk.DiskSerialNumber, sizeof(disk.DiskSerialNumber), "%s", "SN-AUTH-01");
    TZeltaCPUInfo cpu{};
    snprintf(cpu.CPU_Name, sizeof(cpu.CPU_Name), "%s", "Test CPU");
    // A fixed disk serial, CPU name, host and user make the identity, and so the DNA, the same in
    // every test.
    ASSERT_TRUE(identity.Update("host-auth", "user-auth", &disk, &cpu));
    dna = identity.IdentityHash.GetResultHexAscii();
    std::string pem = Provider().UserCertificatePem("rsa2048");
    ASSERT_TRUE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr));
    // The loaded certificate's serial must be the one the provider knows for rsa2048; the store
    // file name and the device code both depend on it.
    ASSERT_EQ(Provider().UserSerial("rsa2048"), Text(certificate.SerialNumber));
    key.KeyType = 1;
    key.ProcessControl.TitleParentWnd.Clear();
    // Cleared before Add, so the title is exactly kWindowTitle.
    key.ProcessControl.TitleParentWnd.Add(kWindowTitle);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(StoreFolder(), ignored);  // a regular file left by a test
    fs::remove_all(StoreFolder(), ignored);
  }

  static StandinProvider& Provider() { return env->Provider(); }
  std::string StoreFolder() const { return env->WorkFolder() + "/TokenSession"; }
  // The store file is named after the certificate's serial number plus ".conf".
  std::string StoreFile() const { return StoreFolder() + "/" + Text(certificate.SerialNumber) + ".conf"; }

  // The phone's answer to the connection's device code.
  bool Phone(const std::string& action, int status = 0) {
    // The phone answers for the code now held in the socket slot, so Request_TokenSocket must have
    // run first; JsonString escapes the code as a JSON string.
    std::string body = "{\"action\":\"" + action + "\",\"code\":" +
                       StandinProvider::JsonString(Text(conex.TokenSocket.TokenValue)) + ",\"wait\":10";
    if (status != 0) body += ",\"status\":" + std::to_string(status);
    body += "}";
    std::string reply;
    return Provider().Control("POST", "/phone", body, &reply);
  }

  // Rereads the whole log every 20 ms until it holds count requests. False after the deadline,
  // which callers turn into an assertion failure.
  bool WaitForRequests(const std::string& endpoint, size_t count, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Requests(Provider(), endpoint).size() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  static ProviderTestEnv* env;
  TMVConex conex;
  TMVIdentify identity;
  std::string dna;
  TZeltaCertificate certificate;
  TMVProviderKey key;
};

ProviderTestEnv* ConexAuthTest::env = nullptr;

// ---- desktop authorisation ---------------------------------------------------------------------

struct AuthorizeCase {
  const char* name;
  const char* fault;  // queued for the endpoint, or null
  int identityKind;   // 0 none, 1 built, 2 never built
  bool accepted;
  uint64_t codErro;
  const char* msgErro;
  // Authorize requests that reach the provider: 0 when the call refuses before the network.
  size_t requestsSent;
};

void PrintTo(const AuthorizeCase& c, std::ostream* out) { *out << c.name; }

// The slot starts with an older token, and only an accepted call leaves a token: the new one, 64
// characters. In TokenOver64KiB, 32769 bytes in hex are 65538 characters, two over 65536, so the
// token is refused while code 200 is kept. An answer past its limit keeps code 0.
const AuthorizeCase kAuthorizeCases[] = {
    {"Accepted", nullptr, 1, true, 200, nullptr, 1},
    {"RefusedByTheProvider", "{\"envelope\":{\"status\":401,\"message\":\"Acesso negado\"}}", 1, false, 401,
     "Acesso negado", 1},
    {"TransportFailure", "{\"http_status\":503}", 1, false, 0, kDefaultMessage, 1},
    {"SuccessWithoutToken", "{\"envelope\":{\"status\":200,\"content\":\"\"}}", 1, false, 200, nullptr, 1},
    // A token is at most 64 KiB (here 2 * 32769 hex digits); a larger answer stops at its limit.
    {"TokenOver64KiBIsRefused", "{\"token_bytes\":32769}", 1, false, 200, nullptr, 1},
    {"AnswerOverItsLimitIsRefused", "{\"oversize\":16777216}", 1, false, 0, kDefaultMessage, 1},
    {"NoIdentity", nullptr, 0, false, 0, kDefaultMessage, 0},
    {"IdentityNeverBuilt", nullptr, 2, false, 0, kDefaultMessage, 0},
};

class AuthorizeTest : public ConexAuthTest, public ::testing::WithParamInterface<AuthorizeCase> {};

TEST_P(AuthorizeTest, FillsTheSlotOnlyWithAGrantedToken) {
  const AuthorizeCase& c = GetParam();
  if (c.fault) {
    ASSERT_TRUE(Provider().PushFault("authorize", c.fault));
  }
  // The preset token shows that a failed request empties the slot rather than keeping the old
  // token.
  conex.TokenAuthentic.TokenValue.Add("token-of-before");
  conex.TokenAuthentic.HasToken = 1;
  TMVIdentify unbuilt;
  // identityKind 1 is the built fixture identity, 2 a default-constructed one, and 0 null.
  TMVIdentify* given = c.identityKind == 1 ? &identity : c.identityKind == 2 ? &unbuilt : nullptr;

  EXPECT_EQ(c.accepted, conex.Request_TokenAuthentication(given));
  EXPECT_EQ(c.accepted, conex.TokenAuthentic.HasToken != 0);
  EXPECT_EQ(c.codErro, conex.Request_CodErro);
  // Rows with a null msgErro do not check the message.
  if (c.msgErro) {
    EXPECT_EQ(c.msgErro, Text(conex.Request_MsgErro));
  }
  std::vector<LoggedRequest> sent = Requests(Provider(), "authorize");
  ASSERT_EQ(c.requestsSent, sent.size());
  if (!sent.empty()) {
    // The DNA sent is the fixture identity's hash in hex.
    EXPECT_EQ(dna, sent[0].dna);
  }
  if (c.accepted) {
    EXPECT_EQ(64u, conex.TokenAuthentic.TokenValue.Count());
    EXPECT_NE("token-of-before", Text(conex.TokenAuthentic.TokenValue));
  } else {
    EXPECT_EQ(0u, conex.TokenAuthentic.TokenValue.Count());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthorizeTest, ::testing::ValuesIn(kAuthorizeCases),
                         [](const ::testing::TestParamInfo<AuthorizeCase>& row) { return row.param.name; });

// ---- device code -------------------------------------------------------------------------------

struct DeviceCodeCase {
  const char* name;
  bool withKey;
  const char* applicationName;  // as the provider receives it
};

void PrintTo(const DeviceCodeCase& c, std::ostream* out) { *out << c.name; }

const DeviceCodeCase kDeviceCodeCases[] = {
    // Every byte of the title outside the plain set travels as its \u escape (the ':' here).
    {"WithKeySendsTheWindowTitleEscaped", true, "macOS\\u003a Firefox (Assinar)"},
    {"WithoutKeySendsNotDefined", false, "Not Defined"},
};

class DeviceCodeTest : public ConexAuthTest, public ::testing::WithParamInterface<DeviceCodeCase> {};

TEST_P(DeviceCodeTest, SendsTheMembersInOrderAndKeepsTheCode) {
  const DeviceCodeCase& c = GetParam();
  // An interval of 3, not the suite's 0, shows the slot keeps the interval the provider sent.
  ASSERT_TRUE(Provider().Configure("{\"polling_interval\":3}"));
  conex.IsUserCloseWindow = 1;  // a close left from an earlier approval
  ASSERT_TRUE(conex.Request_TokenSocket(c.withKey ? &key : nullptr, &identity, &certificate));
  // Request_TokenSocket clears the cancel flag, so a new approval does not stop at once.
  EXPECT_EQ(0, conex.IsUserCloseWindow.load());

  std::vector<LoggedRequest> sent = Requests(Provider(), "devicecode");
  ASSERT_EQ(1u, sent.size());
  const LoggedRequest& request = sent[0];
  EXPECT_EQ(c.applicationName, request.applicationName);
  EXPECT_EQ(dna, request.dna);
  EXPECT_EQ(Text(certificate.SerialNumber), request.serialNumber);
  // Only serialAt is asserted found. If applicationName or dna were absent, npos, the largest
  // value, would fail one of the two comparisons anyway.
  size_t application = request.bodyText.find("\"applicationName\"");
  size_t dnaAt = request.bodyText.find("\"dna\"");
  size_t serialAt = request.bodyText.find("\"serialNumber\"");
  ASSERT_NE(std::string::npos, serialAt) << request.bodyText;
  EXPECT_LT(application, dnaAt) << request.bodyText;
  EXPECT_LT(dnaAt, serialAt) << request.bodyText;

  // The slot holds the code the stand-in handed out for this certificate.
  std::string codes;
  // The provider lists the codes it issued; exactly one is expected, since SetUp reset the
  // provider.
  ASSERT_TRUE(Provider().Control("GET", "/codes", "", &codes));
  TZeltaJSON list;
  ASSERT_TRUE(list.LoadFromMemory(codes.c_str()));
  ASSERT_EQ(1u, list.GetQtdArray());
  EXPECT_EQ(Member(list, 0, "code"), Text(conex.TokenSocket.TokenValue));
  EXPECT_TRUE(conex.TokenSocket.HasToken);
  // ExpiresIn keeps the provider's value as text, "120".
  EXPECT_EQ("120", Text(conex.TokenSocket.ExpiresIn));
  EXPECT_EQ(3u, conex.TokenSocket.PollingInterval);
  EXPECT_EQ(&certificate, conex.TokenSocket.Certificate);
  // The request starts the slot's timer.
  EXPECT_TRUE(conex.TokenSocket.TimerToken.HasStarted());
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceCodeTest, ::testing::ValuesIn(kDeviceCodeCases),
                         [](const ::testing::TestParamInfo<DeviceCodeCase>& row) { return row.param.name; });

TEST_F(ConexAuthTest, DeviceCodeFailuresLeaveTheSlotEmpty) {
  TMVIdentify unbuilt;
  // A certificate never loaded, so it has no serial number.
  TZeltaCertificate noSerial;
  struct {
    const char* name;
    TMVIdentify* identity;
    TZeltaCertificate* certificate;
    const char* fault;
    const char* errorText;
    size_t requestsSent;
  } cases[] = {
      {"certificate unknown to the provider", &identity, &certificate,
       "{\"envelope\":{\"status\":404,\"message\":\"Certificado\",\"error\":\"certificate_not_found\"}}",
       "certificate_not_found", 1},
      {"transport failure", &identity, &certificate, "{\"http_status\":502}", "", 1},
      {"answer over its limit", &identity, &certificate, "{\"oversize\":1048576}", "", 1},
      {"answer without code", &identity, &certificate,
       "{\"envelope\":{\"status\":200,\"content\":{\"expiresIn\":120,\"pollingInterval\":1}}}", "", 1},
      {"no identity", nullptr, &certificate, nullptr, "", 0},
      {"identity without its QR text", &unbuilt, &certificate, nullptr, "", 0},
      {"no certificate", &identity, nullptr, nullptr, "", 0},
      {"certificate without serial", &identity, &noSerial, nullptr, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row clears the request log, so its count covers only that row.
    ASSERT_TRUE(Provider().ClearRequestLog());
    if (c.fault) {
      ASSERT_TRUE(Provider().PushFault("devicecode", c.fault));
    }
    // The preset code shows that every failure empties the slot, whether it happens before or
    // after the network.
    conex.TokenSocket.TokenValue.Add("code-of-before");
    conex.TokenSocket.HasToken = 1;
    EXPECT_FALSE(conex.Request_TokenSocket(&key, c.identity, c.certificate));
    EXPECT_FALSE(conex.TokenSocket.HasToken);
    EXPECT_EQ(0u, conex.TokenSocket.TokenValue.Count());
    // Only the first row sets ErrorText, from the provider's error member. The next row expects it
    // empty, so each call clears it before its own work.
    EXPECT_EQ(c.errorText, Text(conex.TokenSocket.ErrorText));
    EXPECT_EQ(c.requestsSent, Requests(Provider(), "devicecode").size());
  }
}

// ---- approval polling ----------------------------------------------------------------------------

struct PollCase {
  const char* name;
  const char* action;  // the phone's answer; "status" with phoneStatus
  int phoneStatus;
  const char* firstPollFault;  // the first poll fails this way, or null
  TQVError result;
};

void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

// Phone answers map to results: approve gives success, reject refused or expired, expire expired,
// and disable or an unknown status failure. A first poll that fails, at the transport or in the
// envelope, is tried again, so the phone's answer still decides.
const PollCase kPollCases[] = {
    {"ApprovedStoresTheToken", "approve", 0, nullptr, QVERR_SUCCESS},
    {"Rejected", "reject", 0, nullptr, QVERR_REFUSED_OR_EXPIRED},
    {"CodeExpired", "expire", 0, nullptr, QVERR_EXPIRED},
    {"CertificateDisabled", "disable", 0, nullptr, QVERR_FAILURE},
    {"UnknownStatus", "status", 7, nullptr, QVERR_FAILURE},
    {"FailedPollIsNotFatal", "approve", 0, "{\"http_status\":500}", QVERR_SUCCESS},
    {"FailedEnvelopeIsNotFatal", "reject", 0, "{\"envelope\":{\"status\":500,\"message\":\"falha\"}}",
     QVERR_REFUSED_OR_EXPIRED},
};

class PollStatusTest : public ConexAuthTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollStatusTest, PhoneAnswerGivesTheResult) {
  const PollCase& c = GetParam();
  // The device code comes first, and every poll sends it as "code".
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  if (c.firstPollFault) {
    ASSERT_TRUE(Provider().PushFault("token", c.firstPollFault));
  }
  PollWorker worker(&conex, &key, &identity);
  if (c.firstPollFault) {
    // Waiting for two polls means the faulty first poll has passed before the phone answers, so
    // the fault is not spent on the poll that carries the answer.
    ASSERT_TRUE(WaitForRequests("token", 2));
  }
  ASSERT_TRUE(Phone(c.action, c.phoneStatus));
  ASSERT_TRUE(worker.Join());

  // True for every phone answer in the table, failures included. The boolean says an answer was
  // read, and result carries which one.
  EXPECT_TRUE(worker.returned);
  EXPECT_EQ(c.result, worker.result);
  // Every poll carries the device code in its body.
  for (const LoggedRequest& poll : Requests(Provider(), "token"))
    EXPECT_EQ(Text(conex.TokenSocket.TokenValue), poll.code);
  bool approved = c.result == QVERR_SUCCESS;
  EXPECT_EQ(approved, conex.TokenSign.HasToken != 0);
  EXPECT_EQ(approved, fs::exists(StoreFile()));
  if (approved) {
    std::string token = Text(conex.TokenSign.TokenValue);
    EXPECT_EQ(64u, token.size());
    EXPECT_EQ(token, IniValue(ReadFile(StoreFile()), "Token"));
    // Another process reads what this one stored.
    TMVConex reader;
    // The reader has no state of its own, so the token can only come from the store file.
    ASSERT_TRUE(reader.LoadSessionToken(&certificate));
    EXPECT_EQ(token, Text(reader.TokenSign.TokenValue));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PollStatusTest, ::testing::ValuesIn(kPollCases),
                         [](const ::testing::TestParamInfo<PollCase>& row) { return row.param.name; });

// The provider lost while the polling waits: a refused connection ends it at once, three polls in
// a row without an answer end it; fewer, or failures the provider answered, are tried again.
struct LostCase {
  const char* name;
  std::vector<const char*> faults;  // of the polls, in order
  bool serviceDown;                 // connections are refused after the first poll
  const char* action;               // the phone's answer afterwards, or null
  TQVError result;
  size_t polls;                     // polls the provider saw (at least)
};

void PrintTo(const LostCase& c, std::ostream* out) { *out << c.name; }

// Each pushed fault is used by one poll, in order. kNoAnswer is a poll left unanswered,
// kAnsweredFailure one answered with HTTP 500, and kPending an answered poll that leaves the
// approval pending.
const char kNoAnswer[] = "{\"close\":true}";
const char kAnsweredFailure[] = "{\"http_status\":500}";
const char kPending[] = "{\"delay\":0}";

// ThreeUnansweredPolls stops at exactly three polls. Two unanswered, one answered and two
// unanswered never make three in a row, so a sixth poll sees the rejection. Four answered 500s are
// tried again, and the fifth poll sees the approval.
const LostCase kLostCases[] = {
    {"RefusedConnectionEndsIt", {}, true, nullptr, QVERR_SERVICE_UNREACHABLE, 1},
    {"ThreeUnansweredPollsEndIt", {kNoAnswer, kNoAnswer, kNoAnswer}, false, nullptr, QVERR_SERVICE_UNREACHABLE, 3},
    {"TwoUnansweredPollsAreTriedAgain", {kNoAnswer, kNoAnswer}, false, "approve", QVERR_SUCCESS, 3},
    {"AnAnswerStartsTheCountAgain", {kNoAnswer, kNoAnswer, kPending, kNoAnswer, kNoAnswer}, false, "reject",
     QVERR_REFUSED_OR_EXPIRED, 6},
    {"AnsweredFailuresAreTriedAgain", {kAnsweredFailure, kAnsweredFailure, kAnsweredFailure, kAnsweredFailure}, false,
     "approve", QVERR_SUCCESS, 5},
};

class ProviderLostTest : public ConexAuthTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(ProviderLostTest, PollingEndsOnlyWhenTheProviderIsGone) {
  const LostCase& c = GetParam();
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  for (const char* fault : c.faults) ASSERT_TRUE(Provider().PushFault("token", fault));
  PollWorker worker(&conex, &key, &identity);
  std::string reply;
  if (c.serviceDown) {
    ASSERT_TRUE(WaitForRequests("token", 1));
    // The service goes down only after the first poll reached it, so a later poll meets the
    // refused connection.
    ASSERT_TRUE(Provider().Control("POST", "/service", "{\"down\":true}", &reply));
  }
  if (c.action) {
    // The phone answers once every faulty poll has been sent, so the next poll carries its answer.
    ASSERT_TRUE(WaitForRequests("token", c.faults.size()));
    ASSERT_TRUE(Phone(c.action));
  }
  // Ends by itself, without the cancel.
  EXPECT_TRUE(worker.Join());
  if (c.serviceDown) {
    // The service is brought back up after the worker ended, so later tests find it running.
    ASSERT_TRUE(Provider().Control("POST", "/service", "{\"down\":false}", &reply));
  }
  EXPECT_EQ(c.result, worker.result);
  // returned is true only when a phone answer was read; an unreachable provider gives false.
  EXPECT_EQ(c.result == QVERR_SUCCESS || c.result == QVERR_REFUSED_OR_EXPIRED, worker.returned);
  // With the service down, the count is only a lower bound. When unanswered polls end the polling,
  // it must be exactly the table's count, with no extra poll after the third.
  EXPECT_GE(Requests(Provider(), "token").size(), c.polls);
  if (c.result == QVERR_SERVICE_UNREACHABLE && !c.serviceDown) {
    EXPECT_EQ(c.polls, Requests(Provider(), "token").size());
  }
  EXPECT_EQ(c.result == QVERR_SUCCESS, fs::exists(StoreFile()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProviderLostTest, ::testing::ValuesIn(kLostCases),
                         [](const ::testing::TestParamInfo<LostCase>& row) { return row.param.name; });

TEST_F(ConexAuthTest, PollingNeedsItsArgumentsAndADeviceCode) {
  TQVError result = kUntouched;
  EXPECT_FALSE(conex.Request_TokenSign(nullptr, &identity, &result));
  EXPECT_FALSE(conex.Request_TokenSign(&key, nullptr, &result));
  EXPECT_FALSE(conex.Request_TokenSign(&key, &identity, nullptr));
  EXPECT_FALSE(conex.Request_TokenSign(&key, &identity, &result));  // no device code yet
  // No refusal writes the result.
  EXPECT_EQ(kUntouched, result);
  EXPECT_TRUE(Requests(Provider(), "token").empty());
}

struct PeriodCase {
  const char* name;
  long long pollingInterval;
  double minimumGap;  // seconds between two polls
  uint64_t kept;      // the interval the slot keeps
};

void PrintTo(const PeriodCase& c, std::ostream* out) { *out << c.name; }

// An interval the approval window's time could not hold a second poll in (negative, huge) is the
// default, 0: the next poll half a second after each pending answer.
const PeriodCase kPeriodCases[] = {
    {"IntervalZeroPollsEveryHalfSecond", 0, 0.5, 0},
    {"IntervalOneAddsHalfASecond", 1, 1.5, 1},
    {"NegativeIntervalPollsEveryHalfSecond", -1, 0.5, 0},
    {"IntervalOfYearsPollsEveryHalfSecond", 1000000000000LL, 0.5, 0},
    {"IntervalPastTheWindowPollsEveryHalfSecond", 61, 0.5, 0},
};

class PollPeriodTest : public ConexAuthTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PollPeriodTest, NothingIsSentBetweenPolls) {
  const PeriodCase& c = GetParam();
  ASSERT_TRUE(Provider().Configure("{\"polling_interval\":" + std::to_string(c.pollingInterval) + "}"));
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  EXPECT_EQ(c.kept, conex.TokenSocket.PollingInterval);
  PollWorker worker(&conex, &key, &identity);
  // Three pending polls before the approval give at least three gaps to measure; the poll that
  // carries the approval makes four.
  ASSERT_TRUE(WaitForRequests("token", 3));
  ASSERT_TRUE(Phone("approve"));
  ASSERT_TRUE(worker.Join());
  EXPECT_EQ(QVERR_SUCCESS, worker.result);

  std::vector<LoggedRequest> polls = Requests(Provider(), "token");
  ASSERT_GE(polls.size(), 4u);
  // Arrival times wobble by the connection set-up; the period itself never shrinks.
  for (size_t i = 1; i < polls.size(); ++i) {
    SCOPED_TRACE(i);
    // A gap may fall up to 0.1 s short of the period and still pass.
    EXPECT_GE(polls[i].time - polls[i - 1].time, c.minimumGap - 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PollPeriodTest, ::testing::ValuesIn(kPeriodCases),
                         [](const ::testing::TestParamInfo<PeriodCase>& row) { return row.param.name; });

TEST_F(ConexAuthTest, CancelFromAnotherThreadEndsThePollingPromptly) {
  // An interval of 60 puts the worker to sleep between polls, so the cancel must interrupt the
  // wait itself.
  ASSERT_TRUE(Provider().Configure("{\"polling_interval\":60}"));
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  PollWorker worker(&conex, &key, &identity);
  ASSERT_TRUE(WaitForRequests("token", 1));
  // Let the answer reach the worker, which then waits for its next poll, due in 60.5 s.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto cancelled = std::chrono::steady_clock::now();
  conex.IsUserCloseWindow = 1;
  // Timed from the cancel: up to 10 s is allowed, far below the 60.5 s the wait would last.
  while (!worker.finished && std::chrono::steady_clock::now() - cancelled < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(worker.finished) << "the polling went on for 10 s after the cancel";
  worker.Join();
  EXPECT_TRUE(worker.returned);  // its one poll reached the provider
  // The cancel leaves no result.
  EXPECT_EQ(kUntouched, worker.result);
  EXPECT_EQ(1u, Requests(Provider(), "token").size());
  EXPECT_FALSE(conex.TokenSign.HasToken);
}

TEST_F(ConexAuthTest, CancelBeforeThePollingStartsIsKept) {
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  ASSERT_TRUE(Phone("approve"));
  conex.IsUserCloseWindow = 1;  // the window closed before its worker ran
  TQVError result = kUntouched;
  // Request_TokenSign does not reset a flag set before it, unlike Request_TokenSocket, and sends
  // no poll even though the approval is waiting.
  EXPECT_FALSE(conex.Request_TokenSign(&key, &identity, &result));
  EXPECT_EQ(1, conex.IsUserCloseWindow.load());
  EXPECT_EQ(kUntouched, result);
  EXPECT_TRUE(Requests(Provider(), "token").empty());
  EXPECT_FALSE(conex.TokenSign.HasToken);
  EXPECT_FALSE(fs::exists(StoreFile()));
}

TEST_F(ConexAuthTest, CancelStopsAPollTheProviderHolds) {
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  // The provider would answer after a minute; the request's own limit is 5 s.
  ASSERT_TRUE(Provider().PushFault("token", "{\"delay\":60}"));
  PollWorker worker(&conex, &key, &identity);
  ASSERT_TRUE(WaitForRequests("token", 1));
  conex.IsUserCloseWindow = 1;
  ASSERT_TRUE(worker.Join());
  // Stopped by the transfer's abort check (about once a second), not by the request's limit.
  EXPECT_EQ(1, conex.ConexHTTP.TransferAborted);
  // The held poll never got its answer, so the call returns false.
  EXPECT_FALSE(worker.returned);
  EXPECT_EQ(kUntouched, worker.result);
  EXPECT_EQ(1u, Requests(Provider(), "token").size());
}

TEST_F(ConexAuthTest, ApprovalArrivingAfterTheCancelStoresNothing) {
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  ASSERT_TRUE(Phone("approve"));
  // The poll that carries the approval is held by the provider while the window closes; whether
  // the cancel stops its transfer or its answer comes first, nothing is taken from it.
  ASSERT_TRUE(Provider().PushFault("token", "{\"delay\":1.5}"));
  PollWorker worker(&conex, &key, &identity);
  ASSERT_TRUE(WaitForRequests("token", 1));
  conex.IsUserCloseWindow = 1;
  ASSERT_TRUE(worker.Join());
  // Neither a result nor a stored token comes from the poll cut off by the cancel.
  EXPECT_EQ(kUntouched, worker.result);
  EXPECT_FALSE(conex.TokenSign.HasToken);
  EXPECT_FALSE(fs::exists(StoreFile()));
}

// ---- what the approval stores ----------------------------------------------------------------------

struct LifetimeCase {
  const char* name;
  const char* settings;  // stand-in settings, or null
  const char* fault;     // the poll's answer, or null for the phone's approval
  int32_t seconds;
  int64_t maxLifetime = -1;  // "CNX_TokenMaxLifetime" for the case; -1: as configured (a day)
};

void PrintTo(const LifetimeCase& c, std::ostream* out) { *out << c.name; }

// 59.9 is cut to 59, and 86401 or 1e30 becomes 86400. -5, 0, 0.5 and text fall back to 300. With
// the maximum set to 600, 7200 becomes 600; with it at 60, the 300 fallback is cut to 60; a
// setting of 0 is unusable, so the day applies.
const LifetimeCase kLifetimeCases[] = {
    {"FractionIsTruncated", "{\"token_ttl\":59.9}", nullptr, 59},
    {"TwoHours", "{\"token_ttl\":7200}", nullptr, 7200},
    {"MissingLifetimeIsFiveMinutes", nullptr,
     "{\"envelope\":{\"status\":200,\"content\":{\"status\":3,\"accessToken\":\"A1B2C3D4\",\"expiresIn\":300}}}",
     300},
    {"NullLifetimeIsFiveMinutes", nullptr,
     "{\"envelope\":{\"status\":200,\"content\":{\"status\":3,\"accessToken\":\"A1B2C3D4\",\"expiresIn\":300,"
     "\"expiresInSeconds\":null}}}",
     300},
    // Not a positive number of seconds: as if absent. Past the maximum: the maximum.
    {"HugeLifetimeIsOneDay", nullptr, "{\"approve\":true,\"lifetime\":1e30}", 86400},
    {"LifetimeJustPastOneDayIsOneDay", nullptr, "{\"approve\":true,\"lifetime\":86401}", 86400},
    {"OneDayIsKept", nullptr, "{\"approve\":true,\"lifetime\":86400}", 86400},
    {"NegativeLifetimeIsFiveMinutes", nullptr, "{\"approve\":true,\"lifetime\":-5}", 300},
    {"ZeroLifetimeIsFiveMinutes", nullptr, "{\"approve\":true,\"lifetime\":0}", 300},
    {"LessThanASecondIsFiveMinutes", nullptr, "{\"approve\":true,\"lifetime\":0.5}", 300},
    {"TextLifetimeIsFiveMinutes", nullptr, "{\"approve\":true,\"lifetime\":\"abc\"}", 300},
    {"SettingLowersTheMaximum", nullptr, "{\"approve\":true,\"lifetime\":7200}", 600, 600},
    {"DefaultNeverPassesTheMaximum", nullptr, "{\"approve\":true,\"lifetime\":-1}", 60, 60},
    {"UnusableSettingIsOneDay", nullptr, "{\"approve\":true,\"lifetime\":1e30}", 86400, 0},
};

class LifetimeTest : public ConexAuthTest, public ::testing::WithParamInterface<LifetimeCase> {};

TEST_P(LifetimeTest, TimerIsNowPlusTheLifetime) {
  const LifetimeCase& c = GetParam();
  if (c.settings) {
    ASSERT_TRUE(Provider().Configure(c.settings));
  }
  TModAppConfig* config = TModAppConfig_Global();
  ASSERT_NE(nullptr, config);
  // The suite expects a configured maximum of 86400, one day.
  const uint32_t configured = config->GetInt("CNX_TokenMaxLifetime");
  EXPECT_EQ(86400u, configured);
  if (c.maxLifetime >= 0) {
    ASSERT_TRUE(config->SetValue("CNX_TokenMaxLifetime", static_cast<uint32_t>(c.maxLifetime)));
  }
  // Restores the configured maximum in its destructor, so it runs even when an ASSERT below
  // returns early.
  struct Restore {
    TModAppConfig* config;
    uint32_t value;
    ~Restore() { config->SetValue("CNX_TokenMaxLifetime", value); }
  } restore{config, configured};
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  if (c.fault) {
    ASSERT_TRUE(Provider().PushFault("token", c.fault));
  }
  uint32_t before = static_cast<uint32_t>(time(nullptr));
  PollWorker worker(&conex, &key, &identity);
  if (!c.fault) {
    ASSERT_TRUE(Phone("approve"));
  }
  ASSERT_TRUE(worker.Join());
  uint32_t after = static_cast<uint32_t>(time(nullptr));

  ASSERT_EQ(QVERR_SUCCESS, worker.result);
  EXPECT_EQ(c.seconds, conex.TokenSign.ExpiresInSeconds);
  // Timer is an absolute time. The moments before and after the polling bound it: with before
  // 1000, after 1002 and 300 s, it must lie between 1300 and 1302.
  uint32_t timer = static_cast<uint32_t>(atoll(IniValue(ReadFile(StoreFile()), "Timer").c_str()));
  EXPECT_GE(timer, before + c.seconds);
  EXPECT_LE(timer, after + c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, LifetimeTest, ::testing::ValuesIn(kLifetimeCases),
                         [](const ::testing::TestParamInfo<LifetimeCase>& row) { return row.param.name; });

struct AccessTokenSizeCase {
  const char* name;
  const char* fault;  // the first poll's
  TQVError result;
  size_t stored;    // length of the token stored; 0: nothing stored
  const char* log;  // a line the refusal leaves, or null
};

void PrintTo(const AccessTokenSizeCase& c, std::ostream* out) { *out << c.name; }

// 32768 bytes in hex are 65536 characters, the most a token may have; 32769 give 65538 and are
// refused. 524288 bytes exceed the answer's own limit, and the token then stored is a normal
// 64-character one.
const AccessTokenSizeCase kAccessTokenSizeCases[] = {
    {"TokenOf64KiBIsStored", "{\"approve\":true,\"token_bytes\":32768}", QVERR_SUCCESS, 65536, nullptr},
    {"TokenOver64KiBIsRefused", "{\"approve\":true,\"token_bytes\":32769}", QVERR_FAILURE, 0,
     "Token de acesso acima do limite"},
    // Nothing of the answer is taken; the next poll brings the phone's own token.
    {"AnswerOverItsLimitIsNotTaken", "{\"approve\":true,\"token_bytes\":524288}", QVERR_SUCCESS, 64,
     "Resposta acima do limite"},
};

class AccessTokenSizeTest : public ConexAuthTest, public ::testing::WithParamInterface<AccessTokenSizeCase> {};

TEST_P(AccessTokenSizeTest, OnlyATokenThatFitsAHeaderIsStored) {
  const AccessTokenSizeCase& c = GetParam();
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  ASSERT_TRUE(Provider().PushFault("token", c.fault));
  LogCapture log;
  PollWorker worker(&conex, &key, &identity);
  // No phone answer is sent; each row's outcome comes from the pushed answer and the polls after
  // it.
  ASSERT_TRUE(worker.Join());
  EXPECT_EQ(c.result, worker.result);
  if (c.log) {
    EXPECT_TRUE(log.Has(c.log));
  }
  if (c.stored == 0) {
    EXPECT_FALSE(conex.TokenSign.HasToken);
    EXPECT_EQ(0u, conex.TokenSign.TokenValue.Count());
    EXPECT_FALSE(fs::exists(StoreFile()));
  } else {
    // The stored length matches both in memory and in the store file.
    EXPECT_EQ(c.stored, conex.TokenSign.TokenValue.Count());
    EXPECT_EQ(c.stored, IniValue(ReadFile(StoreFile()), "Token").size());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AccessTokenSizeTest, ::testing::ValuesIn(kAccessTokenSizeCases),
                         [](const ::testing::TestParamInfo<AccessTokenSizeCase>& row) { return row.param.name; });

TEST_F(ConexAuthTest, ApprovalThatCannotBeStoredFails) {
  // A regular file at the folder's path makes creating the store fail.
  std::ofstream(StoreFolder()) << "a file where the store's folder should be";
  ASSERT_TRUE(fs::is_regular_file(StoreFolder()));
  ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
  PollWorker worker(&conex, &key, &identity);
  ASSERT_TRUE(Phone("approve"));
  ASSERT_TRUE(worker.Join());
  // The approval was read, so returned is true. The result is still a failure, and the slot is
  // emptied: a token that cannot be stored is not kept in memory either.
  EXPECT_TRUE(worker.returned);
  EXPECT_EQ(QVERR_FAILURE, worker.result);
  EXPECT_FALSE(conex.TokenSign.HasToken);
  EXPECT_EQ(0u, conex.TokenSign.TokenValue.Count());
}

TEST_F(ConexAuthTest, LogOfAWholeApprovalHoldsNoTokenNorCode) {
  std::string log;
  {
    // The capture lives only in this block, so it has ended before the log is searched.
    LogCapture capture;
    ASSERT_TRUE(conex.Request_TokenAuthentication(&identity));
    ASSERT_TRUE(conex.Request_TokenSocket(&key, &identity, &certificate));
    PollWorker worker(&conex, &key, &identity);
    ASSERT_TRUE(Phone("approve"));
    ASSERT_TRUE(worker.Join());
    ASSERT_EQ(QVERR_SUCCESS, worker.result);
    log = capture.Text();
  }
  // The capture saw the whole approval, the HTTP exchanges included.
  EXPECT_NE(std::string::npos, log.find("A solicita\xC3\xA7\xC3\xA3o foi aprovada pelo cliente.")) << log;
  EXPECT_NE(std::string::npos, log.find("Setando expires_in_seconds=[300]")) << log;
  EXPECT_NE(std::string::npos, log.find("/oauth/token")) << log;
  const struct {
    const char* name;
    std::string value;
  } secrets[] = {
      {"authorisation token", Text(conex.TokenAuthentic.TokenValue)},
      {"device code", Text(conex.TokenSocket.TokenValue)},
      {"access token", Text(conex.TokenSign.TokenValue)},
  };
  for (const auto& secret : secrets) {
    SCOPED_TRACE(secret.name);
    // At least 16 characters, so the 12-character prefix below is a real part of the secret and
    // not the whole of it.
    ASSERT_GE(secret.value.size(), 16u);
    EXPECT_EQ(std::string::npos, log.find(secret.value));
    // Nor a recognisable part of it.
    EXPECT_EQ(std::string::npos, log.find(secret.value.substr(0, 12)));
  }
}

}  // namespace
