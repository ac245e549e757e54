// The C host signs through the module in a home provisioned as a user's: the stand-in provider,
// the users' certificates installed in the "MY" store by the real desktop program, and either an
// access token in the token store or the push approval on the stand-in's phone (the real
// Tokora_AUX, or its stand-in for a closed window). OpenSSL checks every signature against the
// user's certificate, and the stand-in's request log shows what reached the signature service.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostProcess.h"
#include "LoopbackServer.h"
#include "StandinProvider.h"

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr ParseCertificate(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509Ptr certificate(bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr, X509_free);
  BIO_free(bio);
  return certificate;
}

// The bytes the PKCS#1 v1.5 signature covers, recovered with the certificate's public key; empty
// when the signature is not one of that key or not as long as its modulus.
std::string Recover(const std::string& certificatePem, const std::string& signature) {
  X509Ptr certificate = ParseCertificate(certificatePem);
  EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
  if (!key || static_cast<size_t>(EVP_PKEY_get_size(key)) != signature.size()) return "";
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
  std::string recovered(signature.size(), '\0');
  size_t length = recovered.size();
  bool ok = context && EVP_PKEY_verify_recover_init(context) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_verify_recover(context, reinterpret_cast<unsigned char*>(&recovered[0]), &length,
                                    reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) == 1;
  EVP_PKEY_CTX_free(context);
  return ok ? recovered.substr(0, length) : "";
}

size_t ModulusBytes(const std::string& certificatePem) {
  X509Ptr certificate = ParseCertificate(certificatePem);
  EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
  return key ? static_cast<size_t>(EVP_PKEY_get_size(key)) : 0;
}

// CKA_ID of the user's objects: the serial in upper-case hex, two digits a byte.
std::string KeyIdOf(const std::string& certificatePem) {
  X509Ptr certificate = ParseCertificate(certificatePem);
  if (!certificate) return "";
  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate.get()), nullptr);
  char* hex = serial ? BN_bn2hex(serial) : nullptr;
  std::string id = hex ? hex : "";
  OPENSSL_free(hex);
  BN_free(serial);
  return id;
}

std::string Bytes(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + 1) & 0xFF);
  return bytes;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// One stand-in and one provisioned home for the suite; each test starts without a stored token
// and with an empty request log.
class Pkcs11HostSigning : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    provider_ = new StandinProvider();
    if (!provider_->IsRunning()) {
      setupError_ = "stand-in provider: " + provider_->ErrorText();
      return;
    }
    for (const char* user : {"rsa2048", "rsa4096"})
      if (provider_->UserCertificatePem(user).empty()) setupError_ = std::string("no certificate of ") + user;
    char pattern[] = "/tmp/tokora_pkcs11sign_XXXXXX";
    if (!mkdtemp(pattern)) {
      setupError_ = "mkdtemp failed";
      return;
    }
    home_ = pattern;
    work_ = home_ + "/Downloads/.Tokora";
    std::filesystem::create_directories(work_);
    chmod((home_ + "/Downloads").c_str(), 0700);
    chmod(work_.c_str(), 0700);
    WriteFile(work_ + "/Tokora.conf", provider_->HomeSettings() + "[Log]\nLOG_Enabled=1\n");
    // The certificates reach the store as after an association: the desktop program's own job.
    HostProcess desktop({TOKORA_DESKTOP, "--install-certificates"}, Environment(), home_ + "/install-errors.txt");
    const int status = desktop.Wait(180);
    if (status != 0) setupError_ = "certificate installation: " + std::to_string(status) + "\n" + desktop.Errors();
  }

  static void TearDownTestSuite() {
    delete provider_;
    provider_ = nullptr;
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

  void SetUp() override {
    ASSERT_TRUE(setupError_.empty()) << setupError_;
    std::error_code ignored;
    std::filesystem::remove_all(work_ + "/TokenSession", ignored);
    ASSERT_TRUE(provider_->ClearRequestLog());
  }

  // Environment of the programs: the home, the bundle folder (the real Tokora_AUX unless the
  // stand-in is asked for), PATH and the sanitizers' options.
  static std::vector<std::string> Environment(const char* fakeAuxResult = nullptr) {
    std::vector<std::string> environment = InheritedEnvironment();
    environment.push_back("HOME=" + home_);
    environment.push_back("LANG=C.UTF-8");
    if (fakeAuxResult) {
      environment.push_back(std::string("TOKORA_BUNDLES_DIR=") + TOKORA_FAKE_AUX_BUNDLES);
      environment.push_back(std::string("TOKORA_FAKE_AUX_RESULT=") + fakeAuxResult);
      environment.push_back("TOKORA_FAKE_AUX_RECORD=" + home_ + "/aux-runs.txt");
    } else {
      environment.push_back(std::string("TOKORA_BUNDLES_DIR=") + TOKORA_BUNDLES);
    }
    return environment;
  }

  static std::string Path(const std::string& name) { return home_ + "/" + name; }
  std::string Certificate(const std::string& user) { return provider_->UserCertificatePem(user); }
  std::string KeyId(const std::string& user) { return KeyIdOf(Certificate(user)); }

  // An access token of the user in the token store: signatures need no approval.
  void StoreToken(const std::string& user) {
    const std::string token = provider_->IssueAccessToken(user);
    ASSERT_FALSE(token.empty());
    StoreTokenText(user, token);
  }

  // Any token text in the user's token store, valid here for an hour.
  void StoreTokenText(const std::string& user, const std::string& token) {
    ASSERT_TRUE(WriteFile(Path(user + ".pem"), Certificate(user)));
    ASSERT_TRUE(WriteFile(Path("token.txt"), token + "\n"));
    HostProcess store({TOKORA_STORE_TOKEN, Path(user + ".pem"), "3600"}, Environment(), Path("store-errors.txt"),
                      Path("token.txt"));
    const int status = store.Wait(60);
    unlink(Path("token.txt").c_str());
    ASSERT_EQ(0, status) << store.Errors();
  }

  std::vector<std::string> HostArguments(const char* mode, const std::string& user, const std::string& data,
                                         const std::vector<std::string>& more) {
    EXPECT_TRUE(WriteFile(Path("data.bin"), data));
    std::vector<std::string> argv = {PKCS11_HOST, mode, PKCS11_MODULE, KeyId(user), Path("data.bin")};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  }

  // The signature in file covers data under the user's certificate.
  void ExpectSignature(const std::string& user, const std::string& data, const std::string& file) {
    const std::string signature = ReadFile(file);
    EXPECT_EQ(ModulusBytes(Certificate(user)), signature.size());
    EXPECT_EQ(data, Recover(Certificate(user), signature)) << "the signature does not verify";
  }

  // Requests the stand-in received at an endpoint ("": all of them).
  size_t Requests(const std::string& endpoint) { return Count(provider_->RequestLog(endpoint), "\"seq\""); }
  size_t SignatureRequests() { return Requests("signature"); }

  bool PendingOnPhone() {
    std::string codes;
    return provider_->Control("GET", "/codes", "", &codes) && codes.find("\"pending\"") != std::string::npos;
  }

  static StandinProvider* provider_;
  static std::string home_;
  static std::string work_;
  static std::string setupError_;
};

StandinProvider* Pkcs11HostSigning::provider_ = nullptr;
std::string Pkcs11HostSigning::home_;
std::string Pkcs11HostSigning::work_;
std::string Pkcs11HostSigning::setupError_;

// ---- with a stored access token ----

struct StoredCase {
  const char* name;
  const char* user;
  size_t dataLength;  // 0: the longest input the key takes (k - 11)
};

const StoredCase kStoredCases[] = {
    {"Rsa2048DigestInfoSized", "rsa2048", 51},
    {"Rsa2048LongestInput", "rsa2048", 0},
    {"Rsa4096OneByte", "rsa4096", 1},
};

class StoredTokenSigning : public Pkcs11HostSigning, public ::testing::WithParamInterface<StoredCase> {};

// Refused inits and inputs never reach the provider; the one signature does, once, and verifies.
TEST_P(StoredTokenSigning, RefusalsThenOneSignatureThatVerifies) {
  const StoredCase& c = GetParam();
  StoreToken(c.user);
  const std::string data = Bytes(c.dataLength ? c.dataLength : ModulusBytes(Certificate(c.user)) - 11, 3);
  HostProcess host(HostArguments("sign", c.user, data, {Path("signature.bin")}), Environment(), Path("host.txt"));
  EXPECT_EQ(0, host.Wait()) << host.Errors();
  ExpectSignature(c.user, data, Path("signature.bin"));
  // With the token at hand nothing else is asked of the provider.
  EXPECT_EQ(1u, SignatureRequests()) << provider_->RequestLog("signature");
  EXPECT_EQ(1u, Requests("")) << provider_->RequestLog();
}

INSTANTIATE_TEST_SUITE_P(Users, StoredTokenSigning, ::testing::ValuesIn(kStoredCases),
                         [](const ::testing::TestParamInfo<StoredCase>& row) { return row.param.name; });

// With the debug log on at every level and every header field, a thousand signatures in one
// session: the log grows by the same amount for each (its indentation returns at the end of each
// call whatever was logged inside), no line gets long, and no secret of the road reaches it.
TEST_F(Pkcs11HostSigning, DebugLogGrowsLinearlyOverAThousandSignatures) {
  const std::string conf = work_ + "/Tokora.conf";
  const std::string log = work_ + "/Log/Linux-X64_Tokora_PKCS11.log";
  ASSERT_TRUE(WriteFile(conf, provider_->HomeSettings() +
                                  "[Log]\nLOG_Enabled=1\nLOG_Level=4294967295\nLOG_HeadInfo=255\n"));
  unlink(log.c_str());
  const std::string token = provider_->IssueAccessToken("rsa2048", 3600);
  ASSERT_FALSE(token.empty());
  StoreTokenText("rsa2048", token);
  const int count = 1000;
  ASSERT_TRUE(WriteFile(Path("data.bin"), Bytes(51, 4)));
  HostProcess host({PKCS11_HOST, "repeat", PKCS11_MODULE, KeyId("rsa2048"), Path("data.bin"), std::to_string(count),
                    log, Path("sizes.txt")},
                   Environment(), Path("host.txt"));
  const int status = host.Wait(900);
  // The home's usual settings again, whatever happened.
  WriteFile(conf, provider_->HomeSettings() + "[Log]\nLOG_Enabled=1\n");
  ASSERT_EQ(0, status) << host.Errors();
  EXPECT_EQ(static_cast<size_t>(count), SignatureRequests());

  std::vector<long long> sizes;
  std::istringstream lines(ReadFile(Path("sizes.txt")));
  for (std::string line; std::getline(lines, line);) sizes.push_back(std::stoll(line));
  ASSERT_EQ(sizes.size(), static_cast<size_t>(count) + 1);
  const double first = static_cast<double>(sizes[100] - sizes[0]) / 100;
  const double last = static_cast<double>(sizes[count] - sizes[count - 100]) / 100;
  EXPECT_GT(first, 0);
  EXPECT_LE(std::abs(last - first), 0.10 * first) << "bytes per signature: first 100 " << first << ", last 100 " << last;

  const std::string text = ReadFile(log);
  size_t longest = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  EXPECT_LT(longest, 400u);
  printf("debug log: %.0f bytes per signature over the first 100, %.0f over the last 100; longest line %zu\n", first,
         last, longest);
  EXPECT_EQ(text.find(token), std::string::npos) << "the access token is in the log";
  // The replies are in the log, their signatures masked.
  size_t shown = 0;
  const std::string member = "\"raw_signature\":\"";
  for (size_t at = text.find(member); at != std::string::npos; at = text.find(member, at + 1), ++shown)
    EXPECT_EQ(text.compare(at + member.size(), 3, "***"), 0) << text.substr(at, 80);
  EXPECT_GE(shown, static_cast<size_t>(count));
}

TEST_F(Pkcs11HostSigning, TwoThreadsSignAtOnceInSessionsOfTheirOwn) {
  StoreToken("rsa2048");
  const std::string data = Bytes(35, 9), other = Bytes(35, 10);
  ASSERT_TRUE(WriteFile(Path("other.bin"), other));
  HostProcess host(HostArguments("threads", "rsa2048", data, {Path("other.bin"), Path("one.bin"), Path("two.bin")}),
                   Environment(), Path("host.txt"));
  EXPECT_EQ(0, host.Wait()) << host.Errors();
  ExpectSignature("rsa2048", data, Path("one.bin"));
  ExpectSignature("rsa2048", other, Path("two.bin"));
  EXPECT_EQ(2u, SignatureRequests());
}

// ---- without a stored token: the push approval ----

struct PushCase {
  const char* name;
  const char* phone;          // the stand-in phone's answer (real Tokora_AUX), or null
  const char* fakeAuxResult;  // the Tokora_AUX stand-in's result, or null
  CK_RV expected;
};

// Tokora_AUX answers 16 for a refused request, 20 for one nobody answered in time and 19 for a
// closed window; the module passes each on as CKR_FUNCTION_CANCELED.
const PushCase kPushCases[] = {
    {"ApprovedOnThePhone", "approve", nullptr, CKR_OK},
    {"RefusedOnThePhone", "reject", nullptr, CKR_FUNCTION_CANCELED},
    {"ExpiredOnThePhone", "expire", nullptr, CKR_FUNCTION_CANCELED},
    {"WindowClosed", nullptr, "19", CKR_FUNCTION_CANCELED},
};

class PushSigning : public Pkcs11HostSigning, public ::testing::WithParamInterface<PushCase> {};

TEST_P(PushSigning, SignatureOnlyAfterTheApproval) {
  const PushCase& c = GetParam();
  const std::string data = Bytes(51, 5);
  unlink(Path("aux-runs.txt").c_str());
  HostProcess host(HostArguments("push", "rsa2048", data, {Path("signature.bin"), std::to_string(c.expected)}),
                   Environment(c.fakeAuxResult), Path("host.txt"));
  ASSERT_GT(host.Pid(), 0);
  if (c.phone) {
    EXPECT_TRUE(provider_->Answer(c.phone, "", 60)) << "no request reached the phone";
  }
  EXPECT_EQ(0, host.Wait()) << host.Errors();
  if (c.expected == CKR_OK) {
    ExpectSignature("rsa2048", data, Path("signature.bin"));
    EXPECT_EQ(1u, SignatureRequests());
  } else {
    EXPECT_EQ(0u, SignatureRequests()) << provider_->RequestLog("signature");
  }
  if (c.fakeAuxResult) {
    // The approval was asked for the user's certificate.
    EXPECT_EQ(0u, ReadFile(Path("aux-runs.txt")).find("PUSH\t")) << ReadFile(Path("aux-runs.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, PushSigning, ::testing::ValuesIn(kPushCases),
                         [](const ::testing::TestParamInfo<PushCase>& row) { return row.param.name; });

// While one thread waits in C_Sign for the phone, the entries without the module lock answer and
// a locking one waits; after the approval both finish and the signature verifies.
TEST_F(Pkcs11HostSigning, OtherThreadsWhileASignatureWaitsForThePhone) {
  const std::string data = Bytes(51, 7);
  const std::string go = Path("go"), done = Path("done");
  unlink(go.c_str());
  unlink(done.c_str());
  HostProcess host(HostArguments("parallel", "rsa2048", data, {Path("signature.bin"), go, done}), Environment(),
                   Path("host.txt"));
  ASSERT_GT(host.Pid(), 0);
  auto waitFor = [](const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  };
  EXPECT_TRUE(waitFor([&] { return PendingOnPhone(); }, 120)) << "no request reached the phone";
  ASSERT_TRUE(WriteFile(go, "go\n"));
  EXPECT_TRUE(waitFor([&] { return access(done.c_str(), F_OK) == 0; }, 120)) << "the host did not get through";
  EXPECT_TRUE(provider_->Approve("", 30));
  EXPECT_EQ(0, host.Wait()) << host.Errors();
  ExpectSignature("rsa2048", data, Path("signature.bin"));
  EXPECT_EQ(1u, SignatureRequests());
}

// ---- the token objects of both installed certificates ----

TEST_F(Pkcs11HostSigning, ObjectsOfTwoInstalledCertificates) {
  ASSERT_TRUE(WriteFile(Path("rsa2048.pem"), Certificate("rsa2048")));
  ASSERT_TRUE(WriteFile(Path("rsa4096.pem"), Certificate("rsa4096")));
  HostProcess host({OBJECTS_HOST, PKCS11_MODULE, Path("rsa2048.pem"), Path("rsa4096.pem")}, Environment(),
                   Path("host.txt"));
  EXPECT_EQ(0, host.Wait()) << host.Errors();
  EXPECT_EQ(0u, SignatureRequests());
}

// ---- what the provider answers, checked by the host's result and what is kept ----

enum AnswerProgram { HOST_SIGNS, DESKTOP_INSTALLS };
enum AnswerStored { NO_TOKEN, REFUSED_TOKEN, VALID_TOKEN };

struct AnswerCase {
  const char* name;
  AnswerProgram program;
  AnswerStored stored;                // the token store before (HOST_SIGNS)
  std::vector<std::string> faults;    // "endpoint|fault", queued in order
  const char* settings;               // the stand-in's settings, or null
  CK_RV expected;                     // the host's C_Sign (HOST_SIGNS); the desktop program ends with 0
  int lifetimeStored;                 // HOST_SIGNS: -1 no token stored afterwards, 0 the token stored before
                                      // is kept, N a new token stored for N seconds
  size_t deviceCodes, signatures;     // requests the stand-in received
  const char* labelled;               // DESKTOP_INSTALLS: the certificate the list labels by the fault
  const char* storeOfIt;              // and the store it lands in
  const char* logText;                // a line the programs' debug logs hold, or null
};

const char kUnauthorized[] = "signature|{\"envelope\":{\"status\":401,\"message\":\"Token expirado\"}}";

const AnswerCase kAnswerCases[] = {
    // A stored token the provider refuses leaves the store; one approval, the signature once more.
    {"RefusedStoredTokenGivesWayToOneApproval", HOST_SIGNS, REFUSED_TOKEN, {"token|{\"approve\":true}"}, nullptr,
     CKR_OK, 300, 1, 2, nullptr, nullptr, "Token salvo removido"},
    {"SecondRefusalFailsAndKeepsNothing", HOST_SIGNS, VALID_TOKEN,
     {kUnauthorized, kUnauthorized, "token|{\"approve\":true}"}, nullptr, CKR_FUNCTION_FAILED, -1, 1, 2, nullptr,
     nullptr, "Token de acesso recusado"},
    // Lifetimes: not a positive number of seconds is the default; none is stored past a day.
    {"HugeLifetimeIsStoredForOneDay", HOST_SIGNS, NO_TOKEN, {"token|{\"approve\":true,\"lifetime\":1e30}"},
     nullptr, CKR_OK, 86400, 1, 1, nullptr, nullptr, "expiresInSeconds acima do maximo"},
    {"NegativeLifetimeIsFiveMinutes", HOST_SIGNS, NO_TOKEN, {"token|{\"approve\":true,\"lifetime\":-5}"}, nullptr,
     CKR_OK, 300, 1, 1, nullptr, nullptr, "expiresInSeconds invalido"},
    // Polling intervals that would outlast the approval window: the phone's answer is still seen.
    {"NegativePollingIntervalStillSeesTheApproval", HOST_SIGNS, NO_TOKEN,
     {"devicecode|{\"polling_interval\":-1}"}, "{\"auto_approve\":1.5}", CKR_OK, 300, 1, 1, nullptr, nullptr,
     "pollingInterval fora do limite"},
    {"HugePollingIntervalStillSeesTheApproval", HOST_SIGNS, NO_TOKEN,
     {"devicecode|{\"polling_interval\":1000000000000}"}, "{\"auto_approve\":1.5}", CKR_OK, 300, 1, 1, nullptr,
     nullptr, "pollingInterval fora do limite"},
    // Sizes: refused before they are stored or used.
    {"AccessTokenOver64KiBIsNotStored", HOST_SIGNS, NO_TOKEN, {"token|{\"approve\":true,\"token_bytes\":32769}"},
     nullptr, CKR_FUNCTION_FAILED, -1, 1, 0, nullptr, nullptr, "Token de acesso acima do limite"},
    {"AuthorisationAnswerOfSixteenMiBIsRefused", HOST_SIGNS, NO_TOKEN, {"authorize|{\"oversize\":16777216}"},
     nullptr, CKR_FUNCTION_FAILED, -1, 0, 0, nullptr, nullptr, "Resposta acima do limite"},
    {"SignatureAnswerPastItsLimitKeepsTheToken", HOST_SIGNS, VALID_TOKEN, {"signature|{\"oversize\":1048576}"},
     nullptr, CKR_FUNCTION_FAILED, 0, 0, 1, nullptr, nullptr, "Resposta acima do limite"},
    // Certificates are stored by what they are, whatever the label.
    {"EndEntityLabelledRootStaysWithTheEndEntities", DESKTOP_INSTALLS, NO_TOKEN,
     {"certificates|{\"roles\":{\"rsa2048\":1}}"}, nullptr, CKR_OK, -1, 0, 0, "rsa2048", "MY",
     "Certificado nao confere com o certificateAuthorityId=[1]"},
    {"EndEntityLabelledCAStaysWithTheEndEntities", DESKTOP_INSTALLS, NO_TOKEN,
     {"certificates|{\"roles\":{\"rsa4096\":2}}"}, nullptr, CKR_OK, -1, 0, 0, "rsa4096", "MY",
     "Certificado nao confere com o certificateAuthorityId=[2]"},
    {"CALabelledRootIsStoredAsCA", DESKTOP_INSTALLS, NO_TOKEN, {"certificates|{\"roles\":{\"ca\":1}}"}, nullptr,
     CKR_OK, -1, 0, 0, "ca", "CA", "Certificado nao confere com o certificateAuthorityId=[1]"},
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class ProviderAnswers : public Pkcs11HostSigning, public ::testing::WithParamInterface<AnswerCase> {
 protected:
  // Upper-case hex SHA-1 of a PEM certificate's DER: the name of its store and keychain files.
  static std::string Print(const std::string& pem) {
    X509Ptr certificate = ParseCertificate(pem);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate.get(), EVP_sha1(), digest, &length) != 1) return "";
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
      text.push_back(digits[digest[i] >> 4]);
      text.push_back(digits[digest[i] & 15]);
    }
    return text;
  }
  // The stores ("MY", "CA", "ROOT") that hold a file named by the print.
  std::vector<std::string> StoresHolding(const std::string& print) {
    std::vector<std::string> stores;
    std::error_code ignored;
    for (const auto& provider : std::filesystem::directory_iterator(work_, ignored)) {
      for (const char* store : {"MY", "CA", "ROOT"})
        if (std::filesystem::exists(provider.path() / store / (print + ".crt"))) stores.push_back(store);
    }
    return stores;
  }
  std::string CertificateOf(const std::string& name) {
    if (name != "ca" && name != "root") return Certificate(name);
    std::string pki;
    if (!provider_->Control("GET", "/pki", "", &pki)) return "";
    return LoopbackServer::JsonField(pki, name == "ca" ? "ca_pem" : "root_pem");
  }
  // Every debug log of the programs in the home, joined.
  std::string Logs() {
    std::string text;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(work_ + "/Log", ignored))
      text += ReadFile(entry.path().string());
    return text;
  }
  // The token store files of the home: name -> "Token" and "Timer".
  std::vector<std::pair<std::string, std::string>> StoredTokens() {
    std::vector<std::pair<std::string, std::string>> tokens;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(work_ + "/TokenSession", ignored)) {
      if (entry.path().extension() != ".conf") continue;  // the writers' lock file
      const std::string text = ReadFile(entry.path().string());
      auto value = [&text](const std::string& name) {
        size_t at = text.find("\n" + name + "=");
        if (at == std::string::npos) return std::string();
        at += name.size() + 2;
        return text.substr(at, text.find('\n', at) - at);
      };
      tokens.emplace_back(value("Token"), value("Timer"));
    }
    return tokens;
  }
};

TEST_P(ProviderAnswers, HostResultAndWhatIsKept) {
  const AnswerCase& c = GetParam();
  ASSERT_TRUE(provider_->Reset());
  std::error_code ignored;
  std::filesystem::remove_all(work_ + "/Log", ignored);
  if (c.settings) {
    ASSERT_TRUE(provider_->Configure(c.settings));
  }
  std::string before;
  if (c.stored == REFUSED_TOKEN) {
    before = std::string(64, 'D');  // never issued: the provider answers 401
    StoreTokenText("rsa2048", before);
  } else if (c.stored == VALID_TOKEN) {
    before = provider_->IssueAccessToken("rsa2048");
    StoreTokenText("rsa2048", before);
  }
  for (const std::string& fault : c.faults) {
    const size_t bar = fault.find('|');
    ASSERT_TRUE(provider_->PushFault(fault.substr(0, bar), fault.substr(bar + 1))) << fault;
  }
  ASSERT_TRUE(provider_->ClearRequestLog());

  if (c.program == DESKTOP_INSTALLS) {
    HostProcess desktop({TOKORA_DESKTOP, "--install-certificates"}, Environment(), Path("install-errors.txt"));
    EXPECT_EQ(0, desktop.Wait(180)) << desktop.Errors();
    const std::string print = Print(CertificateOf(c.labelled));
    ASSERT_FALSE(print.empty());
    EXPECT_EQ(std::vector<std::string>{c.storeOfIt}, StoresHolding(print));
    // Only a root or CA goes into the keychain.
    const bool authority = std::string(c.storeOfIt) != "MY";
    EXPECT_EQ(authority, std::filesystem::exists(work_ + "/Keychain/" + print + ".der"));
  } else {
    const std::string data = Bytes(51, 11);
    const uint32_t start = static_cast<uint32_t>(time(nullptr));
    HostProcess host(HostArguments("push", "rsa2048", data, {Path("signature.bin"), std::to_string(c.expected)}),
                     Environment(), Path("host.txt"));
    EXPECT_EQ(0, host.Wait()) << host.Errors();
    const uint32_t end = static_cast<uint32_t>(time(nullptr));
    if (c.expected == CKR_OK) ExpectSignature("rsa2048", data, Path("signature.bin"));

    const auto tokens = StoredTokens();
    if (c.lifetimeStored < 0) {
      EXPECT_TRUE(tokens.empty()) << "a token is stored";
    } else {
      ASSERT_EQ(1u, tokens.size());
      const std::string& token = tokens[0].first;
      const uint32_t timer = static_cast<uint32_t>(std::stoll(tokens[0].second));
      if (c.lifetimeStored == 0) {
        EXPECT_EQ(before, token);
      } else {
        EXPECT_NE(before, token);
        EXPECT_EQ(64u, token.size());
        EXPECT_GE(timer, start + static_cast<uint32_t>(c.lifetimeStored));
        EXPECT_LE(timer, end + static_cast<uint32_t>(c.lifetimeStored));
      }
    }
  }
  EXPECT_EQ(c.deviceCodes, Requests("devicecode")) << provider_->RequestLog("devicecode");
  EXPECT_EQ(c.signatures, SignatureRequests()) << provider_->RequestLog("signature");
  const std::string logs = Logs();
  if (c.logText) {
    EXPECT_NE(std::string::npos, logs.find(c.logText)) << "no \"" << c.logText << "\" in the logs";
  }
  // No token reaches a log in the clear.
  if (!before.empty()) {
    EXPECT_EQ(std::string::npos, logs.find(before));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProviderAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase>& row) { return row.param.name; });

}  // namespace
