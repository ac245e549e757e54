// The stand-in provider as the client's own HTTP and JSON code sees it: TLS with the run's CA
// under the client's host names, replies that the client's JSON reader takes, listed
// certificates that load, the simulated phone, a raw signature that OpenSSL verifies, faults and
// the request log; and the helper's own start and stop.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <signal.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "StandinProvider.h"
#include "TZeltaCertificate.h"
#include "TZeltaConexHTTP.h"
#include "TZeltaJSON.h"
#include "TZeltaMemory.h"

namespace {

// Prefix of every service path; Call appends the route under it.
const std::string kBase = "/Service/Microservice/";
const char kDna[] = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";

// EVP_DecodeBlock counts '=' padding as zero bytes. For example, "QQ==" returns 3, and the loop
// removes one byte per trailing '=' to leave 1. Invalid text gives an empty vector.
std::vector<uint8_t> Base64Decode(const std::string& text) {
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  if (length < 0) return {};
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --length;
  out.resize(static_cast<size_t>(length));
  return out;
}

// The size is 4 characters per started group of 3 bytes, plus the null EVP_EncodeBlock writes.
// Resizing to the returned length drops that null; for example, 512 bytes give 684 characters.
std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

// EMSA-PKCS1-v1_5 over SHA-256, as the client pads a hash for a key of keyBytes.
std::vector<uint8_t> Pkcs1Block(const std::string& message, size_t keyBytes) {
  static const uint8_t kDigestInfo[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                        0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest);
  std::vector<uint8_t> block = {0x00, 0x01};
  // The block is always keyBytes long. For 512: 2 + (512 - 19 - 32 - 3 = 458 bytes of 0xFF) + 1 +
  // 19 + 32 = 512. keyBytes must exceed 54.
  block.insert(block.end(), keyBytes - sizeof(kDigestInfo) - sizeof(digest) - 3, 0xFF);
  block.push_back(0x00);
  block.insert(block.end(), kDigestInfo, kDigestInfo + sizeof(kDigestInfo));
  block.insert(block.end(), digest, digest + sizeof(digest));
  return block;
}

// Returns false both when the key or context can't be made and when the signature fails, so false
// does not tell these apart. The unique_ptrs free everything on each path.
bool VerifyWithPublicKey(const std::string& publicKeyPem, const std::string& message, const std::vector<uint8_t>& sig) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())),
                                                BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

// A missing field reads as "", so comparisons fail plainly instead of dereferencing null.
std::string Value(TZeltaJSON& document, const char* name, uint64_t index = 0) {
  const char* value = document.GetValue(index, name);
  return value != nullptr ? value : "";
}

// One helper process serves the whole suite. Reset before each test clears state such as queued
// faults and tokens left by the previous test.
class StandinProviderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    provider = new StandinProvider();
    // The users' keys are made in the background; a control call waits for them, so the client's
    // requests below (5 s each) never wait on key generation on a loaded machine.
    if (provider->IsRunning()) provider->UserCertificatePem("rsa4096");
  }
  static void TearDownTestSuite() {
    delete provider;
    provider = nullptr;
  }
  void SetUp() override {
    // If the helper did not start, every test stops here with its error text.
    ASSERT_TRUE(provider->IsRunning()) << provider->ErrorText();
    ASSERT_TRUE(provider->Reset());
  }

  // One request through the client's HTTP object; reply is the parsed envelope.
  bool Call(bool isPost, const std::string& path, TZeltaJSON* body, TZeltaJSON* reply, const std::string& header = "",
            const std::string& host = "psccorvane.localhost") {
    // The extra header list is passed only when a header is given; otherwise Request gets null.
    TZeltaMemory extra;
    if (!header.empty()) extra.Add(header.c_str());
    if (body != nullptr) body->EncodeJSON();
    // host picks the name in the URL while the run's CA file is what the client trusts, so the
    // certificate check sees that host name.
    return http.Request(isPost, provider->Url(kBase + path, host).c_str(), body, reply,
                        header.empty() ? nullptr : &extra, provider->CAFile().c_str());
  }

  // The "content" of an envelope parsed into content; false unless status is 200.
  static bool Content(TZeltaJSON& reply, TZeltaJSON* content) {
    // The && skips parsing when status is not "200".
    return Value(reply, "status") == "200" && content->LoadFromMemory(reply.GetValue("content"));
  }

  // Gives the desktopauth content, used by tests as the Auth header value. Any failed call or
  // non-200 status gives "", which is how a refused host name shows up.
  std::string Authorize(const std::string& host = "psccorvane.localhost") {
    TZeltaJSON body, reply;
    body.Add("dna", kDna);
    if (!Call(true, "Authentication/api/authorization/desktopauth", &body, &reply, "", host)) return "";
    return Value(reply, "status") == "200" ? Value(reply, "content") : "";
  }

  static StandinProvider* provider;
  TZeltaConexHTTP http;
};

StandinProvider* StandinProviderTest::provider = nullptr;

TEST_F(StandinProviderTest, AuthorizationWorksOnEveryHostOfTheClient) {
  for (const char* host : {"psccorvane.localhost", "psccorvane-homologacao.localhost", "psccorvane-desenv.localhost"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(64u, Authorize(host).size());
  }
  // Same CA, a name outside the certificate: the client's peer check refuses it.
  EXPECT_TRUE(Authorize("other.localhost").empty());
}

// Expected rows: two with authority ids 1 and 2 that belong to no user, then the users rsa2048 and
// rsa4096. KeyLenght is in bytes: 256 for a 2048-bit key and 512 for 4096.
TEST_F(StandinProviderTest, CertificateListLoadsIntoCertificates) {
  TZeltaJSON reply, rows;
  ASSERT_TRUE(Call(false, "Certificate/api/certificate/list?dna=" + std::string(kDna), nullptr, &reply,
                   "Auth: " + Authorize()));
  ASSERT_TRUE(Content(reply, &rows));
  ASSERT_EQ(4u, rows.GetQtdArray());
  const char* roles[] = {"1", "2", "4", "4"};
  const char* users[] = {nullptr, nullptr, "rsa2048", "rsa4096"};
  const uint16_t keyBytes[] = {256, 256, 256, 512};
  for (uint64_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(roles[i], Value(rows, "certificateAuthorityId", i));
    std::string pem = Value(rows, "content", i);
    TZeltaCertificate certificate;
    ASSERT_TRUE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr));
    EXPECT_EQ(keyBytes[i], certificate.KeyLenght);
    if (users[i] != nullptr) {
      EXPECT_EQ(provider->UserSerial(users[i]), certificate.SerialNumber.Text());
      EXPECT_EQ(provider->UserCertificatePem(users[i]), pem);
    }
  }
}

// Flow: ask for a device code with the certificate's serial, approve it through the provider's
// control call, poll for the token, then sign.
TEST_F(StandinProviderTest, ApprovedCodeGivesAnAccessTokenWhoseSignatureVerifies) {
  const std::string serial = provider->UserSerial("rsa4096");
  ASSERT_FALSE(serial.empty());
  TZeltaJSON codeBody, codeReply, code;
  codeBody.Add("applicationName", "Not Defined");
  codeBody.Add("dna", kDna);
  codeBody.Add("serialNumber", serial.c_str());
  ASSERT_TRUE(Call(true, "DesktopOAuth/api/desktop/oauth/devicecode", &codeBody, &codeReply));
  ASSERT_TRUE(Content(codeReply, &code));
  ASSERT_TRUE(provider->Approve(Value(code, "code")));

  TZeltaJSON pollBody, pollReply, approval;
  pollBody.Add("code", Value(code, "code").c_str());
  ASSERT_TRUE(Call(true, "DesktopOAuth/api/desktop/oauth/token", &pollBody, &pollReply));
  ASSERT_TRUE(Content(pollReply, &approval));
  // The test expects 3 in the approval's status once the code is approved.
  EXPECT_EQ(3, approval.GetValue_Int("status"));
  const std::string token = Value(approval, "accessToken");
  ASSERT_FALSE(token.empty());

  const std::string message = "documento de teste";
  TZeltaJSON hashes, body, reply, content, signatures;
  hashes.UseScapeUnicode = 1;
  hashes.Add("id", "00112233445566778899AABBCCDDEEFF");
  hashes.Add("alias", "Janela de teste");
  // The client sends the padded block, not the bare digest. It is built for 512 bytes to match the
  // rsa4096 key, and the returned raw_signature must verify as an ordinary SHA-256 signature over
  // message.
  hashes.Add("hash", Base64Encode(Pkcs1Block(message, 512)).c_str());
  body.Add("certificate_alias", serial.c_str());
  body.Add("hashes", &hashes, true);
  ASSERT_TRUE(Call(true, "HSM/api/hsm/oauth/signature", &body, &reply, "Authorization: Bearer " + token));
  ASSERT_TRUE(Content(reply, &content));
  ASSERT_TRUE(signatures.LoadFromMemory(content.GetValue("signatures")));
  ASSERT_EQ(1u, signatures.GetQtdArray());
  EXPECT_EQ("00112233445566778899AABBCCDDEEFF", Value(signatures, "id"));
  std::vector<uint8_t> signature = Base64Decode(Value(signatures, "raw_signature"));
  ASSERT_EQ(512u, signature.size());
  EXPECT_TRUE(VerifyWithPublicKey(provider->UserPublicKeyPem("rsa4096"), message, signature));
  // An appended "." must fail, showing verification covers the message itself.
  EXPECT_FALSE(VerifyWithPublicKey(provider->UserPublicKeyPem("rsa4096"), message + ".", signature));

  // The access token is bound to its certificate and ends when the provider expires it.
  ASSERT_TRUE(provider->ExpireTokens());
  TZeltaJSON refused;
  ASSERT_TRUE(Call(true, "HSM/api/hsm/oauth/signature", &body, &refused, "Authorization: Bearer " + token));
  EXPECT_EQ("401", Value(refused, "status"));
}

// Faults queue per endpoint and are used in order. The 503 makes Call return false, the envelope
// fault returns status 500 with its message, and the third request gets the normal reply.
TEST_F(StandinProviderTest, FaultsAndRequestLog) {
  const std::string header = "Auth: " + Authorize();
  ASSERT_TRUE(provider->PushFault("devices", "{\"http_status\":503}"));
  ASSERT_TRUE(provider->PushFault("devices", "{\"envelope\":{\"status\":500,\"message\":\"falhou\"}}"));
  const std::string path = "Device/api/mobile/list?dna=" + std::string(kDna);
  TZeltaJSON first, second, third, rows;
  EXPECT_FALSE(Call(false, path, nullptr, &first, header));
  ASSERT_TRUE(Call(false, path, nullptr, &second, header));
  EXPECT_EQ("500", Value(second, "status"));
  EXPECT_EQ("falhou", Value(second, "message"));
  ASSERT_TRUE(Call(false, path, nullptr, &third, header));
  ASSERT_TRUE(Content(third, &rows));
  EXPECT_EQ("Pixel 7", Value(rows, "name"));

  // The log must record the faulted reply and show the Auth header as "***". It must not contain
  // the token, which substr(6) cuts from "Auth: ". It holds no desktopauth request, since it is
  // read for "devices" only.
  std::string log = provider->RequestLog("devices");
  EXPECT_NE(std::string::npos, log.find("\"http_status\": 503"));
  EXPECT_NE(std::string::npos, log.find("\"Auth\": \"***\""));
  EXPECT_EQ(std::string::npos, log.find(header.substr(6)));
  EXPECT_EQ(std::string::npos, log.find("desktopauth"));
}

// With association required, an unknown dna gets 403. Scanning the client's QR text, line end
// included, registers it, after which the same request gets 200. The record keeps the quotes in
// the host name escaped.
TEST_F(StandinProviderTest, AssociationByTheQrTextTheClientWrites) {
  const std::string dna(64, 'C');
  TZeltaJSON qr;
  ASSERT_TRUE(qr.Add("dna", dna.c_str()) && qr.Add("hostname", "mac \"da\" ana") && qr.Add("user", "ana") &&
              qr.EncodeJSON());
  ASSERT_TRUE(provider->RequireAssociation(true));
  TZeltaJSON body, refused, accepted;
  body.Add("dna", dna.c_str());
  ASSERT_TRUE(Call(true, "Authentication/api/authorization/desktopauth", &body, &refused));
  EXPECT_EQ("403", Value(refused, "status"));
  EXPECT_EQ(0u, Value(refused, "message").find("Computador n\xC3\xA3o associado."));

  // As a barcode reader gives it: the text and a line end.
  std::string record;
  ASSERT_TRUE(provider->ScanQr(std::string(qr.DataJSON.Text()) + "\n", &record)) << record;
  EXPECT_NE(std::string::npos, record.find("\"hostname\": \"mac \\\"da\\\" ana\"")) << record;
  ASSERT_TRUE(Call(true, "Authentication/api/authorization/desktopauth", &body, &accepted));
  EXPECT_EQ("200", Value(accepted, "status"));
  EXPECT_NE(std::string::npos, provider->ReceivedIdentities().find("\"authorize\": [\"" + dna + "\"]"));
  // A QR text without hostname is refused, and the record names the missing field.
  EXPECT_FALSE(provider->ScanQr("{\"dna\":\"abc\"}", &record));
  EXPECT_NE(std::string::npos, record.find("'hostname'")) << record;
}

TEST_F(StandinProviderTest, ReleaseSignatureVerifiesWithTheTestReleaseKey) {
  const uint64_t size = 100000;
  ASSERT_TRUE(provider->SetNewVersion("9.0.0", size));
  // "cut" is accepted as a release fault kind; the unknown kind "sideways" is refused.
  ASSERT_TRUE(provider->SetReleaseFault("{\"fault\":\"cut\",\"after\":1000}"));
  EXPECT_FALSE(provider->SetReleaseFault("{\"fault\":\"sideways\"}"));
  std::string version;
  ASSERT_TRUE(provider->Control("GET", "/version", "", &version));
  std::vector<uint8_t> signature = Base64Decode(LoopbackServer::JsonField(version, "signature"));
  std::ifstream keyFile(StandinProvider::ReleasePublicKeyFile());
  std::string publicKeyPem((std::istreambuf_iterator<char>(keyFile)), std::istreambuf_iterator<char>());
  // The file: the stand-in's pattern of size bytes, signed together with its version.
  std::string file(size, '\0');
  // Byte i is (i * 37 + 11) % 256: byte 0 is 11, byte 7 is 270 % 256 = 14.
  for (uint64_t i = 0; i < size; ++i) file[i] = static_cast<char>((i * 37 + 11) % 256);
  const auto bound = [&file](const std::string& versionText) {
    // The signed text is a fixed 14-byte label, a null, the version text, a null, then the file.
    // Changing the version, dropping the prefix or flipping one bit must each fail.
    return std::string("Tokora-release", 14) + '\0' + versionText + '\0' + file;
  };
  EXPECT_EQ(384u, signature.size());
  EXPECT_TRUE(VerifyWithPublicKey(publicKeyPem, bound("9.0.0"), signature));
  EXPECT_FALSE(VerifyWithPublicKey(publicKeyPem, bound("9.0.1"), signature));
  EXPECT_FALSE(VerifyWithPublicKey(publicKeyPem, file, signature));
  file[size / 2] ^= 1;
  EXPECT_FALSE(VerifyWithPublicKey(publicKeyPem, bound("9.0.0"), signature));
  // The file was rebuilt here, not downloaded, so the download list stays empty.
  EXPECT_EQ("[]", provider->VersionDownloads());
}

// Checks that options passed to the helper appear in /state and that the domain is localhost with
// its port. Bad control calls fail: an empty code, a fault for an unknown endpoint (status 400)
// and an unknown user.
TEST(StandinProviderHelper, ArgumentsControlErrorsAndStop) {
  pid_t pid = -1;
  {
    StandinProvider provider({"--auto-approve", "0.5", "--new-version", "9.0.0", "--polling-interval", "0"});
    ASSERT_TRUE(provider.IsRunning()) << provider.ErrorText();
    pid = provider.Pid();
    EXPECT_EQ("localhost:" + std::to_string(provider.Port()), provider.ServiceDomain());
    std::string reply;
    int status = 0;
    ASSERT_TRUE(provider.Control("GET", "/state", "", &reply, &status));
    EXPECT_EQ(200, status);
    EXPECT_NE(std::string::npos, reply.find("\"auto_approve\": 0.5")) << reply;
    EXPECT_NE(std::string::npos, reply.find("\"polling_interval\": 0")) << reply;
    EXPECT_NE(std::string::npos, reply.find("\"version\": \"9.0.0\"")) << reply;
    EXPECT_FALSE(provider.Approve("", 0));
    EXPECT_FALSE(provider.Control("POST", "/faults", "{\"endpoint\":\"nope\",\"fault\":{\"delay\":1}}", &reply, &status));
    EXPECT_EQ(400, status);
    EXPECT_TRUE(provider.UserSerial("nobody").empty());
  }
  // A process that has ended but was not waited for still accepts signal 0. ESRCH therefore shows
  // the destructor stopped the helper and reaped it.
  EXPECT_EQ(-1, kill(pid, 0));
  EXPECT_EQ(ESRCH, errno);
}

}  // namespace
