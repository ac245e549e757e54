// The token extension driven as a second process: Tokora_PIV serves the token driver in a home
// where the certificates were installed, signs through the stand-in provider, and every
// signature is checked with OpenSSL against the user's certificate.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PivTestHome.h"

namespace {

// Drives Tokora_PIV end to end through the shared PivTestHome. Each fixture test takes the home,
// resets it, writes inputs into the root and runs the tool with --algorithms or one or more --sign
// argument groups. The algorithm test parses one whitespace-separated line per algorithm and
// checks each row against the expected tables; the signature cases build the input in one of four
// forms, store an access token first and verify the output with the public key of the user's
// certificate. The refused and approval cases check the exit status, the per-request lines, the
// Tokora_AUX record and the provider's request counts, and SharedHomeEnvironment's TearDown frees
// the home after the last test.
class SharedHomeEnvironment : public ::testing::Environment {
 public:
  // Runs once after every test has finished, so the temporary root and the provider live across
  // all suites.
  void TearDown() override { PivTestHome::DestroyShared(); }
};

::testing::Environment* const sharedHome = ::testing::AddGlobalTestEnvironment(new SharedHomeEnvironment);

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Returns a null key when the PEM holds no certificate; X509_get_pubkey takes its own reference,
// so freeing the certificate here leaves the key valid.
KeyPtr PublicKeyOf(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_PKEY* key = certificate ? X509_get_pubkey(certificate) : nullptr;
  X509_free(certificate);
  return KeyPtr(key, EVP_PKEY_free);
}

// One-shot hash of the data; the length follows the function, 32 bytes for SHA-256.
std::string Digest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), out, &length, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), length);
}

// Seeded, so the same bytes come on every run; only the low byte of each 32-bit output is used.
std::string RandomBytes(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// The DigestInfo of a SHA-256 digest (RFC 8017, 9.2 note 1).
std::string DigestInfoSHA256(const std::string& digest) {
  static const unsigned char kPrefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                          0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  return std::string(reinterpret_cast<const char*>(kPrefix), sizeof(kPrefix)) + digest;
}

// The signature of a digest with the padding (and, for PSS, any salt length).
bool VerifyDigest(EVP_PKEY* key, const EVP_MD* md, bool pss, const std::string& digest, const std::string& signature) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key, nullptr),
                                                                      EVP_PKEY_CTX_free);
  // With a signature digest set, PKCS#1 v1.5 verification expects the DigestInfo of md around the
  // digest, so digest must be the hash made with md, never the message.
  if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), md) != 1)
    return false;
  // Only for PSS: the automatic salt length accepts whatever length the signer used.
  if (pss && EVP_PKEY_CTX_set_rsa_pss_saltlen(context.get(), RSA_PSS_SALTLEN_AUTO) != 1) return false;
  return EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
}

// What the public key gives back from the signature with the padding removed (or none).
std::string Recover(EVP_PKEY* key, int padding, const std::string& signature) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key, nullptr),
                                                                      EVP_PKEY_CTX_free);
  // The buffer starts at the key's size, the most verify_recover can return; with RSA_NO_PADDING
  // the whole block comes back, leading zero byte included.
  std::string out(EVP_PKEY_size(key), '\0');
  size_t length = out.size();
  if (!context || EVP_PKEY_verify_recover_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) != 1 ||
      EVP_PKEY_verify_recover(context.get(), reinterpret_cast<unsigned char*>(&out[0]), &length,
                              reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) != 1)
    return "";
  // Trimmed to the recovered length, e.g. the 19 + 32 = 51 bytes of a SHA-256 DigestInfo under
  // PKCS#1 padding.
  out.resize(length);
  return out;
}

class PivTest : public ::testing::Test {
 protected:
  // An ASSERT failing here skips the body, so no test runs on a home that failed setup; Reset
  // gives every test an empty token store, aux record and provider log.
  void SetUp() override {
    home = PivTestHome::Shared();
    ASSERT_TRUE(home->Ready()) << home->ErrorText();
    ASSERT_TRUE(home->Reset());
  }

  // "--sign" arguments of one request.
  std::vector<std::string> Sign(const std::string& keyID, const std::string& algorithm, const std::string& input,
                                const std::string& output) const {
    // One request: instance, key, algorithm constant, input path, output path. Groups can be
    // joined in one run, as the approval test does.
    return {"--sign", home->InstanceID(), keyID, algorithm, input, output};
  }

  PivTestHome* home = nullptr;
};

// ---- the algorithm table ----

struct AlgorithmAnswer {
  // Fields in the order of the output columns; CipherMode is the only one written in hex.
  int Supported, HashType;
  unsigned CipherMode;
  int Digest, Padding, Sign, Decrypt, KeyExchange;
};

std::map<std::string, AlgorithmAnswer> ParseTable(const std::string& text, size_t* lines) {
  std::map<std::string, AlgorithmAnswer> table;
  std::istringstream in(text);
  *lines = 0;
  for (std::string line; std::getline(in, line);) {
    // Every line is counted, also one that fails to parse; a repeated name keeps its last row.
    ++*lines;
    std::istringstream fields(line);
    std::string name, mode;
    AlgorithmAnswer answer{};
    fields >> name >> answer.Supported >> answer.HashType >> mode >> answer.Digest >> answer.Padding >> answer.Sign >>
        answer.Decrypt >> answer.KeyExchange;
    // The fourth column is hexadecimal: "4030" becomes 0x4030.
    answer.CipherMode = static_cast<unsigned>(std::stoul(mode, nullptr, 16));
    table[name] = answer;
  }
  return table;
}

struct TableRow {
  const char* Name;
  unsigned CipherMode;
  int Digest, Padding, HashType;
};

// The rows the token signs with, as the key object and the local hash take them.
const TableRow kSupportedRows[] = {
    {"RSASignatureRaw", 0x8000, 0, 0, 0},
    {"RSASignatureDigestPKCS1v15Raw", 0x8000, 0, 4, 0},
    {"RSASignatureDigestPKCS1v15SHA1", 0x4030, 20, 4, 4},
    {"RSASignatureDigestPKCS1v15SHA256", 0x4030, 32, 4, 6},
    {"RSASignatureDigestPKCS1v15SHA384", 0x4030, 48, 4, 7},
    {"RSASignatureDigestPKCS1v15SHA512", 0x4030, 64, 4, 8},
    {"RSASignatureMessagePKCS1v15SHA1", 0x4030, 20, 5, 4},
    {"RSASignatureMessagePKCS1v15SHA256", 0x4030, 32, 5, 6},
    {"RSASignatureMessagePKCS1v15SHA384", 0x4030, 48, 5, 7},
    {"RSASignatureMessagePKCS1v15SHA512", 0x4030, 64, 5, 8},
    {"RSASignatureDigestPSSSHA1", 0x5030, 20, 6, 9},
    {"RSASignatureDigestPSSSHA256", 0x5030, 32, 6, 11},
    {"RSASignatureDigestPSSSHA384", 0x5030, 48, 6, 12},
    {"RSASignatureDigestPSSSHA512", 0x5030, 64, 6, 13},
    {"RSASignatureMessagePSSSHA1", 0x5030, 20, 7, 9},
    {"RSASignatureMessagePSSSHA256", 0x5030, 32, 7, 11},
    {"RSASignatureMessagePSSSHA384", 0x5030, 48, 7, 12},
    {"RSASignatureMessagePSSSHA512", 0x5030, 64, 7, 13},
};

// Refused before anyone is asked: the provider path has no DigestInfo for SHA-224. The hash kind
// is still reported.
const std::pair<const char*, int> kSha224Rows[] = {{"RSASignatureDigestPKCS1v15SHA224", 5},
                                                   {"RSASignatureMessagePKCS1v15SHA224", 5},
                                                   {"RSASignatureDigestPSSSHA224", 10},
                                                   {"RSASignatureMessagePSSSHA224", 10}};

const char* const kRefusedNames[] = {
    "ECIESEncryptionStandardX963SHA1AESGCM", "ECIESEncryptionStandardX963SHA224AESGCM",
    "ECIESEncryptionStandardX963SHA256AESGCM", "ECIESEncryptionStandardX963SHA384AESGCM",
    "ECIESEncryptionStandardX963SHA512AESGCM", "ECIESEncryptionStandardVariableIVX963SHA224AESGCM",
    "ECIESEncryptionStandardVariableIVX963SHA256AESGCM", "ECIESEncryptionStandardVariableIVX963SHA384AESGCM",
    "ECIESEncryptionStandardVariableIVX963SHA512AESGCM", "ECIESEncryptionCofactorVariableIVX963SHA224AESGCM",
    "ECIESEncryptionCofactorVariableIVX963SHA256AESGCM", "ECIESEncryptionCofactorVariableIVX963SHA384AESGCM",
    "ECIESEncryptionCofactorVariableIVX963SHA512AESGCM", "ECIESEncryptionCofactorX963SHA1AESGCM",
    "ECIESEncryptionCofactorX963SHA224AESGCM", "ECIESEncryptionCofactorX963SHA256AESGCM",
    "ECIESEncryptionCofactorX963SHA384AESGCM", "ECIESEncryptionCofactorX963SHA512AESGCM",
    "ECDSASignatureRFC4754", "ECDSASignatureDigestX962", "ECDSASignatureDigestX962SHA1",
    "ECDSASignatureDigestX962SHA224", "ECDSASignatureDigestX962SHA256", "ECDSASignatureDigestX962SHA384",
    "ECDSASignatureDigestX962SHA512", "ECDSASignatureMessageX962SHA1", "ECDSASignatureMessageX962SHA224",
    "ECDSASignatureMessageX962SHA256", "ECDSASignatureMessageX962SHA384", "ECDSASignatureMessageX962SHA512",
    "ECDHKeyExchangeCofactor", "ECDHKeyExchangeStandard", "ECDHKeyExchangeCofactorX963SHA1",
    "ECDHKeyExchangeStandardX963SHA1", "ECDHKeyExchangeCofactorX963SHA224", "ECDHKeyExchangeCofactorX963SHA256",
    "ECDHKeyExchangeCofactorX963SHA384", "ECDHKeyExchangeCofactorX963SHA512", "ECDHKeyExchangeStandardX963SHA224",
    "ECDHKeyExchangeStandardX963SHA256", "ECDHKeyExchangeStandardX963SHA384", "ECDHKeyExchangeStandardX963SHA512",
    "RSAEncryptionPKCS1", "RSAEncryptionOAEPSHA1", "RSAEncryptionOAEPSHA224", "RSAEncryptionOAEPSHA256",
    "RSAEncryptionOAEPSHA384", "RSAEncryptionOAEPSHA512", "RSAEncryptionOAEPSHA1AESGCM",
    "RSAEncryptionOAEPSHA224AESGCM", "RSAEncryptionOAEPSHA256AESGCM", "RSAEncryptionOAEPSHA384AESGCM",
    "RSAEncryptionOAEPSHA512AESGCM"};

// "RSASignatureRaw" becomes "kSecKeyAlgorithmRSASignatureRaw", the spelling the table lines carry
// and the --sign groups pass.
std::string Constant(const char* name) { return std::string("kSecKeyAlgorithm") + name; }

TEST_F(PivTest, AlgorithmTableAcceptsTheRsaSignatureRowsAndRefusesTheRest) {
  const std::string unknown = "kSecKeyAlgorithmNoSuchAlgorithm";
  // The unknown name is passed as an extra argument and must come back as one more row.
  PivRun run = home->RunPiv({"--algorithms", home->InstanceID(), unknown});
  ASSERT_EQ(0, run.Status) << run.Out << run.Err;
  size_t lines = 0;
  std::map<std::string, AlgorithmAnswer> table = ParseTable(run.Out, &lines);
  // 23 rows are named in this test: the 18 supported, the raw encryption row and the 4 SHA-224
  // rows; with the 53 refused names and the unknown one that makes 77 lines.
  ASSERT_EQ(23u + 53u + 1u, lines) << run.Out;
  // Keeps the refused list in step with the 53 in the line count above.
  ASSERT_EQ(53u, sizeof(kRefusedNames) / sizeof(kRefusedNames[0]));

  // Each supported row must be offered for signing only, with exactly the mode, digest, padding
  // and hash values listed for it.
  for (const TableRow& row : kSupportedRows) {
    SCOPED_TRACE(row.Name);
    ASSERT_TRUE(table.count(Constant(row.Name)));
    const AlgorithmAnswer& answer = table[Constant(row.Name)];
    EXPECT_EQ(1, answer.Supported);
    EXPECT_EQ(row.CipherMode, answer.CipherMode);
    EXPECT_EQ(row.Digest, answer.Digest);
    EXPECT_EQ(row.Padding, answer.Padding);
    EXPECT_EQ(row.HashType, answer.HashType);
    EXPECT_EQ(1, answer.Sign);
    EXPECT_EQ(0, answer.Decrypt);
    EXPECT_EQ(0, answer.KeyExchange);
  }
  // The raw encryption row keeps its place in the table, but a private-key operation under an
  // encryption name is a decryption: the session does not sign with it.
  const AlgorithmAnswer& encryption = table[Constant("RSAEncryptionRaw")];
  EXPECT_EQ(1, encryption.Supported);
  EXPECT_EQ(0x8000u, encryption.CipherMode);
  EXPECT_EQ(0, encryption.Padding);
  EXPECT_EQ(0, encryption.Sign);

  // Rows are looked up with operator[]; a missing one reads as all zeros and fails the hash check.
  for (const auto& row : kSha224Rows) {
    SCOPED_TRACE(row.first);
    const AlgorithmAnswer& answer = table[Constant(row.first)];
    EXPECT_EQ(0, answer.Supported);
    EXPECT_EQ(row.second, answer.HashType);
    EXPECT_EQ(0, answer.Sign);
  }
  for (const char* name : kRefusedNames) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(table.count(Constant(name)));
    const AlgorithmAnswer& answer = table[Constant(name)];
    EXPECT_EQ(0, answer.Supported);
    EXPECT_EQ(0, answer.HashType);
    // No operation may be offered for a refused name.
    EXPECT_EQ(0, answer.Sign + answer.Decrypt + answer.KeyExchange);
  }
  ASSERT_TRUE(table.count(unknown));
  EXPECT_EQ(0, table[unknown].Supported);
  EXPECT_EQ(0, table[unknown].Sign);
}

// ---- signatures ----

enum SignKind { MESSAGE, DIGEST, DIGEST_INFO_RAW, RAW };

// Md is called on each use and is null for the raw cases, which hash nothing; User picks both the
// certificate and the key id.
struct SignCase {
  const char* Name;
  const char* Algorithm;
  SignKind Kind;
  const EVP_MD* (*Md)();
  bool Pss;
  const char* User;
};

// Each algorithm is signed with the rsa2048 key; rsa4096 adds one PSS and one raw case on the
// larger modulus.
const SignCase kSignCases[] = {
    {"MessagePkcs1Sha1", "RSASignatureMessagePKCS1v15SHA1", MESSAGE, EVP_sha1, false, "rsa2048"},
    {"MessagePkcs1Sha256", "RSASignatureMessagePKCS1v15SHA256", MESSAGE, EVP_sha256, false, "rsa2048"},
    {"MessagePkcs1Sha384", "RSASignatureMessagePKCS1v15SHA384", MESSAGE, EVP_sha384, false, "rsa2048"},
    {"MessagePkcs1Sha512", "RSASignatureMessagePKCS1v15SHA512", MESSAGE, EVP_sha512, false, "rsa2048"},
    {"MessagePssSha1", "RSASignatureMessagePSSSHA1", MESSAGE, EVP_sha1, true, "rsa2048"},
    {"MessagePssSha256", "RSASignatureMessagePSSSHA256", MESSAGE, EVP_sha256, true, "rsa2048"},
    {"MessagePssSha384", "RSASignatureMessagePSSSHA384", MESSAGE, EVP_sha384, true, "rsa2048"},
    {"MessagePssSha512", "RSASignatureMessagePSSSHA512", MESSAGE, EVP_sha512, true, "rsa2048"},
    {"DigestPkcs1Sha1", "RSASignatureDigestPKCS1v15SHA1", DIGEST, EVP_sha1, false, "rsa2048"},
    {"DigestPkcs1Sha256", "RSASignatureDigestPKCS1v15SHA256", DIGEST, EVP_sha256, false, "rsa2048"},
    {"DigestPkcs1Sha384", "RSASignatureDigestPKCS1v15SHA384", DIGEST, EVP_sha384, false, "rsa2048"},
    {"DigestPkcs1Sha512", "RSASignatureDigestPKCS1v15SHA512", DIGEST, EVP_sha512, false, "rsa2048"},
    {"DigestPssSha1", "RSASignatureDigestPSSSHA1", DIGEST, EVP_sha1, true, "rsa2048"},
    {"DigestPssSha256", "RSASignatureDigestPSSSHA256", DIGEST, EVP_sha256, true, "rsa2048"},
    {"DigestPssSha384", "RSASignatureDigestPSSSHA384", DIGEST, EVP_sha384, true, "rsa2048"},
    {"DigestPssSha512", "RSASignatureDigestPSSSHA512", DIGEST, EVP_sha512, true, "rsa2048"},
    {"DigestInfoPkcs1Raw", "RSASignatureDigestPKCS1v15Raw", DIGEST_INFO_RAW, EVP_sha256, false, "rsa2048"},
    {"Raw", "RSASignatureRaw", RAW, nullptr, false, "rsa2048"},
    {"MessagePssSha512Rsa4096", "RSASignatureMessagePSSSHA512", MESSAGE, EVP_sha512, true, "rsa4096"},
    {"RawRsa4096", "RSASignatureRaw", RAW, nullptr, false, "rsa4096"},
};

// gtest prints only the name when it reports a parameter, instead of a byte dump of the struct.
void PrintTo(const SignCase& c, std::ostream* os) { *os << c.Name; }

class PivSignature : public PivTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(PivSignature, SignsWithTheStoredTokenAndOpenSslVerifies) {
  const SignCase& c = GetParam();
  KeyPtr key = PublicKeyOf(home->CertificatePem(c.User));
  ASSERT_NE(nullptr, key.get());
  // Bytes of the modulus, e.g. 256 for a 2048-bit key; both the raw input and the signature must
  // have this length.
  const size_t keyLength = static_cast<size_t>(EVP_PKEY_size(key.get()));
  // The seed is fixed, so each case's message is reproducible yet differs by its name.
  const std::string message = "Contrato de teste " + std::string(c.Name) + RandomBytes(300, 7);
  std::string input;
  switch (c.Kind) {
    case MESSAGE: input = message; break;
    case DIGEST: input = Digest(c.Md(), message); break;
    case DIGEST_INFO_RAW: input = DigestInfoSHA256(Digest(EVP_sha256(), message)); break;
    // A zero first byte followed by keyLength - 1 random bytes gives a full block, 256 bytes for a
    // 2048-bit key.
    case RAW: input = std::string(1, '\0') + RandomBytes(keyLength - 1, 11); break;  // below the modulus
  }
  // A stored token lets the request sign without an approval, which the empty aux record below
  // confirms.
  ASSERT_TRUE(home->StoreToken(c.User));
  // Reset removes these files before the next case; the output path is not created here.
  std::string in = home->WriteFile("input", input), out = home->Root() + "/signature";
  PivRun run = home->RunPiv(Sign(home->KeyID(c.User), Constant(c.Algorithm), in, out));
  ASSERT_EQ(0, run.Status) << run.Out << run.Err;
  std::string signature = PivTestHome::ReadFile(out);
  ASSERT_EQ(keyLength, signature.size());

  switch (c.Kind) {
    case MESSAGE:
    case DIGEST:
      // Message and digest cases are both checked against the hash of the message, so a digest
      // case signs its input as it stands.
      EXPECT_TRUE(VerifyDigest(key.get(), c.Md(), c.Pss, Digest(c.Md(), message), signature));
      break;
    case DIGEST_INFO_RAW:
      // This case's input already is a DigestInfo, so the PKCS#1 payload recovered must equal the
      // input.
      EXPECT_EQ(input, Recover(key.get(), RSA_PKCS1_PADDING, signature));
      break;
    case RAW:
      // With no padding the recovered block must be the input byte for byte.
      EXPECT_EQ(input, Recover(key.get(), RSA_NO_PADDING, signature));
      break;
  }
  EXPECT_TRUE(home->AuxRuns().empty());
  // Exactly one call to the signature endpoint per signing run.
  EXPECT_EQ(1u, home->ProviderRequests("signature"));
}

INSTANTIATE_TEST_SUITE_P(Algorithms, PivSignature, ::testing::ValuesIn(kSignCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// ---- requests refused before anyone is asked ----

struct RefusedCase {
  const char* Name;
  const char* KeyID;  // null: the rsa2048 key
  // A full algorithm constant, or a text the tool does not know.
  std::string Algorithm;
  size_t InputLength;  // 0: an empty input
  int Error;           // the framework's error; 0 when the session gave nothing
};

// The lengths miss what each algorithm needs: 31 is one short of a SHA-256 digest, 32 is half a
// SHA-512 digest, 255 one short of a 2048-bit block, and 250 exceeds the 256 - 11 = 245 bytes
// PKCS#1 v1.5 padding leaves for data in a 2048-bit key.
const RefusedCase kRefusedCases[] = {
    {"DigestOneByteShort", nullptr, Constant("RSASignatureDigestPKCS1v15SHA256"), 31, 0},
    {"DigestOfAnotherHash", nullptr, Constant("RSASignatureDigestPSSSHA512"), 32, 0},
    {"DigestEmpty", nullptr, Constant("RSASignatureDigestPKCS1v15SHA1"), 0, 0},
    {"RawShorterThanTheKey", nullptr, Constant("RSASignatureRaw"), 255, 0},
    {"DigestInfoTooLongToPad", nullptr, Constant("RSASignatureDigestPKCS1v15Raw"), 250, 0},
    {"UnknownKeyID", "0BADC0DE", Constant("RSASignatureMessagePKCS1v15SHA256"), 64, -6},
    {"CertificateItemIsNoKey", "KEY:", Constant("RSASignatureMessagePKCS1v15SHA256"), 64, -6},
    {"Sha224Message", nullptr, Constant("RSASignatureMessagePKCS1v15SHA224"), 64, -1},
    {"Sha224Digest", nullptr, Constant("RSASignatureDigestPSSSHA224"), 28, -1},
    {"RawEncryption", nullptr, Constant("RSAEncryptionRaw"), 256, -1},
    {"Ecdsa", nullptr, Constant("ECDSASignatureMessageX962SHA256"), 64, -1},
    {"UnknownAlgorithm", nullptr, "kSecKeyAlgorithmNoSuchAlgorithm", 64, -1},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

class PivRefused : public PivTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PivRefused, GivesNothingAndAsksNoApproval) {
  const RefusedCase& c = GetParam();
  std::string keyID = c.KeyID ? c.KeyID : home->KeyID("rsa2048");
  // "KEY:" is expanded to "KEY:" followed by the real key id.
  if (keyID == "KEY:") keyID += home->KeyID("rsa2048");
  std::string in = home->WriteFile("input", RandomBytes(c.InputLength, 3)), out = home->Root() + "/signature";
  // No stored token: an approval would be asked, and granted, if the request got that far.
  PivRun run = home->RunPiv(Sign(keyID, c.Algorithm, in, out), PivAux::Approve("rsa2048"));
  // Exit status 4 with a single request line whose Result is 0; Error must match the case, and the
  // output must be absent or empty.
  EXPECT_EQ(4, run.Status) << run.Out << run.Err;
  std::vector<PivRun::Request> requests = run.Requests();
  ASSERT_EQ(1u, requests.size()) << run.Out;
  EXPECT_EQ(0, requests[0].Result);
  EXPECT_EQ(c.Error, requests[0].Error);
  EXPECT_TRUE(PivTestHome::ReadFile(out).empty());
  EXPECT_TRUE(home->AuxRuns().empty());
  // Neither the version check nor the signature endpoint may have been called.
  EXPECT_EQ(0u, home->ProviderRequests("version_check"));
  EXPECT_EQ(0u, home->ProviderRequests("signature"));
}

INSTANTIATE_TEST_SUITE_P(Requests, PivRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// A key item of the token whose id is no stored certificate's serial number: the key is not
// found in the store, and nothing is asked.
TEST_F(PivTest, KeyItemWithoutStoredCertificateIsRefused) {
  // The published configuration is edited in place and restored right after the run, before any
  // check, so a failing assertion cannot leave the altered file for later tests.
  const std::string file = home->TokenConfigFile();
  const std::string original = PivTestHome::ReadFile(file);
  const std::string keyID = home->KeyID("rsa2048");
  // The leading newline anchors the match at a line start and the trailing space stops a longer id
  // from matching.
  size_t at = original.find("\nkey " + keyID + " ");
  ASSERT_NE(std::string::npos, at);
  size_t end = original.find('\n', at + 1);
  std::string stray = original.substr(at + 1, end - at - 1);
  // Offset 4 skips "key ": "key <id> ..." becomes "key 0BADC0DE ..." with the other fields,
  // certificate hex included, kept.
  stray.replace(4, keyID.size(), "0BADC0DE");
  {
    std::ofstream(file, std::ios::trunc) << original << stray << "\n";
  }
  std::string in = home->WriteFile("input", "mensagem"), out = home->Root() + "/signature";
  PivRun run = home->RunPiv(Sign("0BADC0DE", Constant("RSASignatureMessagePKCS1v15SHA256"), in, out),
                            PivAux::Approve("rsa2048"));
  { std::ofstream(file, std::ios::trunc) << original; }
  EXPECT_EQ(4, run.Status) << run.Out << run.Err;
  std::vector<PivRun::Request> requests = run.Requests();
  ASSERT_EQ(1u, requests.size()) << run.Out;
  EXPECT_EQ(0, requests[0].Result);
  EXPECT_EQ(0, requests[0].Error);  // the session gave nothing, and sets no error
  EXPECT_TRUE(home->AuxRuns().empty());
  EXPECT_EQ(0u, home->ProviderRequests("signature"));
}

// ---- approval ----

struct ApprovalCase {
  const char* Name;
  // Concurrent adds --concurrent to the run; Requests is the number of sign groups.
  bool Concurrent;
  size_t Requests;
};

const ApprovalCase kApprovalCases[] = {
    {"TwoInTurn", false, 2},
    {"TwoThreadsAtOnce", true, 2},
    {"FourThreadsAtOnce", true, 4},
};

void PrintTo(const ApprovalCase& c, std::ostream* os) { *os << c.Name; }

class PivApproval : public PivTest, public ::testing::WithParamInterface<ApprovalCase> {};

// The first signature asks for the approval; the access token it leaves serves the others, also
// those that came at the same time on other threads and waited for the lock.
TEST_P(PivApproval, SignaturesWithinTheTokensLifetimeAskOnce) {
  const ApprovalCase& c = GetParam();
  KeyPtr key = PublicKeyOf(home->CertificatePem("rsa2048"));
  ASSERT_NE(nullptr, key.get());
  // Requests alternate: even ones use PKCS#1 v1.5, odd ones PSS, which the verification loop
  // mirrors with i % 2 == 1.
  const char* algorithms[] = {"RSASignatureMessagePKCS1v15SHA256", "RSASignatureMessagePSSSHA256"};
  std::vector<std::string> arguments;
  std::vector<std::string> messages, outputs;
  for (size_t i = 0; i < c.Requests; ++i) {
    messages.push_back("documento " + std::to_string(i));
    outputs.push_back(home->Root() + "/signature" + std::to_string(i));
    std::vector<std::string> one = Sign(home->KeyID("rsa2048"), Constant(algorithms[i % 2]),
                                        home->WriteFile("input" + std::to_string(i), messages[i]), outputs[i]);
    arguments.insert(arguments.end(), one.begin(), one.end());
  }
  if (c.Concurrent) arguments.push_back("--concurrent");
  // No token is stored beforehand, so the first request must ask; Approve answers "0" and has the
  // user's access token copied into the token store.
  PivRun run = home->RunPiv(arguments, PivAux::Approve("rsa2048"));
  ASSERT_EQ(0, run.Status) << run.Out << run.Err;
  for (size_t i = 0; i < c.Requests; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(VerifyDigest(key.get(), EVP_sha256(), i % 2 == 1, Digest(EVP_sha256(), messages[i]),
                             PivTestHome::ReadFile(outputs[i])));
  }
  std::vector<std::string> aux = home->AuxRuns();
  // One aux start for all requests, concurrent or not; rfind from position 0 is a starts-with test
  // for the PUSH action.
  ASSERT_EQ(1u, aux.size());
  EXPECT_EQ(0u, aux[0].rfind("PUSH\t", 0)) << aux[0];
  // Every request still reaches the signature endpoint, one call each.
  EXPECT_EQ(c.Requests, home->ProviderRequests("signature"));
}

INSTANTIATE_TEST_SUITE_P(Tokens, PivApproval, ::testing::ValuesIn(kApprovalCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// The approval window closed by the user: nothing is signed, nothing reaches the signature
// service.
TEST_F(PivTest, ApprovalClosedByTheUserSignsNothing) {
  std::string in = home->WriteFile("input", "mensagem"), out = home->Root() + "/signature";
  // The aux answers "19" and copies no token, so no access token reaches the store.
  PivRun run = home->RunPiv(Sign(home->KeyID("rsa2048"), Constant("RSASignatureMessagePSSSHA256"), in, out),
                            PivAux::Answer("19"));
  // Exit status 4 as for refused requests, but here the approval was asked once.
  EXPECT_EQ(4, run.Status) << run.Out << run.Err;
  std::vector<std::string> aux = home->AuxRuns();
  ASSERT_EQ(1u, aux.size());
  EXPECT_EQ(0u, aux[0].rfind("PUSH\t", 0)) << aux[0];
  EXPECT_TRUE(PivTestHome::ReadFile(out).empty());
  EXPECT_EQ(0u, home->ProviderRequests("signature"));
}

}  // namespace
