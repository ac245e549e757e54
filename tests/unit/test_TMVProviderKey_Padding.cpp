// The key's local work on real certificates (2048-bit unless said): the padding of every mode at
// the lengths around the key length (exact bytes; PSS checked by OpenSSL after the private-key
// operation), the DigestInfo prefix, the input check that callers run before the login and its
// agreement with the operation itself, the public-key operation and the signature check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CertTestSupport.h"
#include "KeyTestSupport.h"
#include "TMVProviderKey.h"
#include "TZeltaCertificate.h"
#include "TZeltaMutex.h"
#include "TZeltaRandom.h"
#include "TZeltaRotPadroes.h"

using keytest::Bytes;
using keytest::Concat;
using keytest::Pattern;
using keytest::Repeat;
using keytest::ToBytes;

namespace {

const size_t K = 256;

// Fixture that binds `key` to the "ee2048" certificate before each test. The other keys in this
// file (1024 and 4096 bits) are bound locally with the same `Bind` helper.
class KeyLocalTest : public certtest::CertTest {
 protected:
  void SetUp() override {
    CertTest::SetUp();
    Bind(&certificate, &key, "ee2048");
  }

  // Loads the PEM certificate, sets `KeyType` to 1 and stores only a pointer to it in the key. The
  // certificate must therefore outlive the key that points to it.
  static void Bind(TZeltaCertificate* cert, TMVProviderKey* target, const std::string& name) {
    ASSERT_TRUE(cert->LoadCert_FromFile(CERT_TYPE_X509_PEM, Path(name + ".pem").c_str(), nullptr)) << name;
    target->KeyType = 1;
    target->CertificateKey = cert;
  }
  // OpenSSL-side keys for the same name. They produce and check the raw RSA results independently
  // of the key under test.
  static keytest::KeyPtr PublicKey(const std::string& name) {
    return keytest::PublicKeyOfCertificatePem(keytest::ReadFile(Path(name + ".pem")));
  }
  static keytest::KeyPtr PrivateKey(const std::string& name) {
    return keytest::PrivateKeyPem(keytest::ReadFile(Path(name + ".key")));
  }

  // A finished operation, so that a failure afterwards has something to clear.
  void FillLastOperation() {
    // Uses 40 bytes under PKCS#1, which is far below the 245-byte limit, so the encrypt succeeds
    // and leaves a non-empty result in `LastDataEncryptDecrypt`.
    TZeltaMemory in, out;
    keytest::SetMemory(&in, Pattern(40, 90));
    key.KeyPadding = TKP_PAD_PKCS1;
    ASSERT_EQ(MV_NTE_OK, key.EncryptDecrypt(&in, &out, true, false, 0));
    ASSERT_GT(key.LastDataEncryptDecrypt.DataResult.Count(), 0u);
  }
  // After a refused call, all four recorded buffers of the last operation must be empty, including
  // the MD5 hash's result.
  void ExpectLastOperationCleared() {
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataValue.Count());
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataValuePadded.Count());
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataResult.Count());
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.hashMD5.DataResult.Count());
  }

  // Declared before `key`, so it is destroyed after `key` and the pointer `Bind` stores stays
  // valid for the key's whole life.
  TZeltaCertificate certificate;
  TMVProviderKey key;
};

// ---- padding ----

enum Check { FAILS, EXACT, RANDOM_TAIL, PSS_VERIFIES };

// One row per padding case. `sha` is the PSS hash variant's length in bytes (0 when none is
// given), `code` is the expected return, `check` selects how the padded block is judged, and
// `expected` builds the exact block for EXACT rows.
struct PaddingCase {
  const char* name;
  TKeyPadding padding;
  bool isEncrypt;
  size_t length;
  uint32_t sha;
  uint32_t code;
  Check check;
  Bytes (*expected)(const Bytes& data);
};

// With no padding, and on decrypt, the block is the data unchanged.
Bytes Same(const Bytes& d) { return d; }
Bytes Pkcs1(const Bytes& d) { return keytest::Pkcs1Type1(d, K); }
// Every pad byte equals the pad count, truncated to one byte. At 200 bytes that is 56 bytes of
// 0x38. At 0 bytes it is 256 pad bytes whose low byte is 0, so the whole block is zeros.
Bytes Pkcs5(const Bytes& d) { return Concat(d, Repeat(static_cast<uint8_t>((K - d.size()) & 0xFF), K - d.size())); }
// The data, then one 0x80 byte, then zeros up to K. At 250 bytes that is 0x80 and five zeros; at
// 255 bytes it is 0x80 alone.
Bytes Iso7816(const Bytes& d) { return Concat(Concat(d, {0x80}), Repeat(0x00, K - d.size() - 1)); }
// The data followed by zeros up to K. At 100 bytes that is 156 zero bytes.
Bytes Zeros(const Bytes& d) { return Concat(d, Repeat(0x00, K - d.size())); }

// The lengths sit around the key length for each mode. PKCS#1 takes at most K − 11 = 245 bytes, so
// 245 passes and 246 (ten left) fails. The other modes accept up to K − 1 bytes, except
// no-padding, which takes exactly K.
const PaddingCase kPaddingCases[] = {
    {"Pkcs1DigestInfoOfSha256", TKP_PAD_PKCS1, true, 51, 0, MV_NTE_OK, EXACT, Pkcs1},
    {"Pkcs1ElevenBytesLeft", TKP_PAD_PKCS1, true, 245, 0, MV_NTE_OK, EXACT, Pkcs1},
    {"Pkcs1TenBytesLeft", TKP_PAD_PKCS1, true, 246, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"Pkcs1KeyLengthMinusOne", TKP_PAD_PKCS1, true, K - 1, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"Pkcs1KeyLength", TKP_PAD_PKCS1, true, K, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"Pkcs1KeyLengthPlusOne", TKP_PAD_PKCS1, true, K + 1, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"Pkcs1EmptyData", TKP_PAD_PKCS1, true, 0, 0, MV_NTE_OK, EXACT, Pkcs1},
    {"NoneKeyLength", TKP_PAD_NONE, true, K, 0, MV_NTE_OK, EXACT, Same},
    {"NoneKeyLengthMinusOne", TKP_PAD_NONE, true, K - 1, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"NoneKeyLengthPlusOne", TKP_PAD_NONE, true, K + 1, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"DecryptUsesNoPaddingKeyLength", TKP_PAD_PKCS1, false, K, 0, MV_NTE_OK, EXACT, Same},
    {"DecryptUsesNoPaddingShorter", TKP_PAD_PKCS1, false, K - 1, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"Pkcs5OneByteLeft", TKP_PAD_PKCS5, true, K - 1, 0, MV_NTE_OK, EXACT, Pkcs5},
    {"Pkcs5FiftySixLeft", TKP_PAD_PKCS5, true, 200, 0, MV_NTE_OK, EXACT, Pkcs5},
    {"Pkcs5WholeKeyLeftKeepsLowByte", TKP_PAD_PKCS5, true, 0, 0, MV_NTE_OK, EXACT, Pkcs5},
    {"Pkcs5KeyLength", TKP_PAD_PKCS5, true, K, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"Pkcs5KeyLengthPlusOne", TKP_PAD_PKCS5, true, K + 1, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"Iso7816OneByteLeft", TKP_PAD_ISO7816, true, K - 1, 0, MV_NTE_OK, EXACT, Iso7816},
    {"Iso7816SixLeft", TKP_PAD_ISO7816, true, 250, 0, MV_NTE_OK, EXACT, Iso7816},
    {"Iso7816KeyLength", TKP_PAD_ISO7816, true, K, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"Iso7816KeyLengthPlusOne", TKP_PAD_ISO7816, true, K + 1, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"ZeroOneByteLeft", TKP_PAD_ZERO, true, K - 1, 0, MV_NTE_OK, EXACT, Zeros},
    {"ZeroManyLeft", TKP_PAD_ZERO, true, 100, 0, MV_NTE_OK, EXACT, Zeros},
    {"ZeroKeyLength", TKP_PAD_ZERO, true, K, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"ZeroKeyLengthPlusOne", TKP_PAD_ZERO, true, K + 1, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"RandomOneByteLeft", TKP_PAD_RANDOM, true, K - 1, 0, MV_NTE_OK, RANDOM_TAIL, nullptr},
    {"RandomFiftySixLeft", TKP_PAD_RANDOM, true, 200, 0, MV_NTE_OK, RANDOM_TAIL, nullptr},
    {"RandomKeyLength", TKP_PAD_RANDOM, true, K, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"RandomKeyLengthPlusOne", TKP_PAD_RANDOM, true, K + 1, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"PssSha1", TKP_PAD_PSS, true, 20, 20, MV_NTE_OK, PSS_VERIFIES, nullptr},
    {"PssSha224", TKP_PAD_PSS, true, 28, 28, MV_NTE_OK, PSS_VERIFIES, nullptr},
    {"PssSha256", TKP_PAD_PSS, true, 32, 32, MV_NTE_OK, PSS_VERIFIES, nullptr},
    {"PssSha384", TKP_PAD_PSS, true, 48, 48, MV_NTE_OK, PSS_VERIFIES, nullptr},
    {"PssSha512", TKP_PAD_PSS, true, 64, 64, MV_NTE_OK, PSS_VERIFIES, nullptr},
    // The encoder reads exactly the variant's length of hash: anything else is refused, not read past.
    {"PssDataShorterThanTheHash", TKP_PAD_PSS, true, 31, 32, MV_NTE_INVALID_PARAMETER, FAILS, nullptr},
    {"PssDigestInfoInsteadOfHash", TKP_PAD_PSS, true, 51, 32, MV_NTE_INVALID_PARAMETER, FAILS, nullptr},
    {"PssWithoutHashVariant", TKP_PAD_PSS, true, 32, 0, MV_NTE_FAIL, FAILS, nullptr},
    {"PssMd5LengthIsNoVariant", TKP_PAD_PSS, true, 16, 16, MV_NTE_FAIL, FAILS, nullptr},
    {"PssKeyLengthMinusOne", TKP_PAD_PSS, true, K - 1, 32, MV_NTE_INVALID_PARAMETER, FAILS, nullptr},
    {"PssKeyLength", TKP_PAD_PSS, true, K, 32, MV_NTE_FAIL, FAILS, nullptr},
    {"PssKeyLengthPlusOne", TKP_PAD_PSS, true, K + 1, 32, MV_NTE_FAIL, FAILS, nullptr},
    {"UnknownMode", static_cast<TKeyPadding>(7), true, 100, 0, MV_NTE_INVALID_PARAMETER, FAILS, nullptr},
};

// Combines the bound-key fixture with the table row, so each row runs against a fresh `ee2048`
// binding.
class KeyPaddingTable : public KeyLocalTest, public ::testing::WithParamInterface<PaddingCase> {};

TEST_P(KeyPaddingTable, PadsToTheKeyLengthOrRefuses) {
  const PaddingCase& c = GetParam();
  ASSERT_EQ(K, certificate.KeyLenght);
  const Bytes data = Pattern(c.length);
  TDataEncryptDecrypt item;
  keytest::SetMemory(&item.DataValue, data);
  // A stale value is put in the output first. FAILS rows expect it emptied and EXACT rows expect
  // an exact match, so the call must replace what was there, never append to it.
  item.DataValuePadded.Add("stale");
  ASSERT_EQ(c.code, key.EncryptDecryptPadding(&item, c.isEncrypt, c.padding, c.sha));
  const Bytes padded = ToBytes(item.DataValuePadded);
  // Padding must leave the input untouched in every case.
  EXPECT_EQ(data, ToBytes(item.DataValue));
  switch (c.check) {
    case FAILS:
      EXPECT_TRUE(padded.empty());
      break;
    case EXACT:
      EXPECT_EQ(keytest::Hex(c.expected(data)), keytest::Hex(padded));
      break;
    case RANDOM_TAIL: {
      // A random-padded block is always K bytes, and its leading bytes are the data unchanged.
      ASSERT_EQ(K, padded.size());
      EXPECT_EQ(data, Bytes(padded.begin(), padded.begin() + static_cast<long>(c.length)));
      // A second padding draws new bytes (56 equal random bytes by chance: never).
      TDataEncryptDecrypt again;
      keytest::SetMemory(&again.DataValue, data);
      ASSERT_EQ(MV_NTE_OK, key.EncryptDecryptPadding(&again, true, c.padding, 0));
      // With 255 bytes of data only one random byte follows, which repeats by chance one time in
      // 256. The comparison is therefore made only when more than eight random bytes are drawn.
      if (K - c.length > 8) {
        EXPECT_NE(padded, ToBytes(again.DataValuePadded));
      }
      break;
    }
    case PSS_VERIFIES: {
      ASSERT_EQ(K, padded.size());
      // 0xBC is the trailer byte that ends every PSS encoding.
      EXPECT_EQ(0xBC, padded.back());
      keytest::KeyPtr priv = PrivateKey("ee2048"), pub = PublicKey("ee2048");
      // The private-key operation is applied to the encoded block as-is. OpenSSL must then accept
      // the result as a PSS signature over the data, treated as a digest of the variant picked by
      // `sha`.
      Bytes signature = keytest::RawPrivate(priv.get(), padded);
      ASSERT_EQ(K, signature.size());
      EXPECT_TRUE(keytest::VerifyDigest(pub.get(), RSA_PKCS1_PSS_PADDING, keytest::MdForLength(c.sha), data, signature));
      // Salted: the same hash encodes differently each time.
      TDataEncryptDecrypt again;
      keytest::SetMemory(&again.DataValue, data);
      ASSERT_EQ(MV_NTE_OK, key.EncryptDecryptPadding(&again, true, c.padding, c.sha));
      EXPECT_NE(padded, ToBytes(again.DataValuePadded));
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyPaddingTable, ::testing::ValuesIn(kPaddingCases),
                         [](const ::testing::TestParamInfo<PaddingCase>& row) { return row.param.name; });

// A 1024-bit key is 128 bytes. A 64-byte salt next to a 64-byte hash plus the two fixed bytes
// would need 130, so the encoder must shorten the salt. `RSA_PSS_SALTLEN_AUTO` lets OpenSSL read
// the salt length back from the block. The 4096-bit key shows the large end.
TEST_F(KeyLocalTest, PssFitsSmallAndLargeKeys) {
  // 1024 bits with SHA-512 leaves too little room for a full salt: it is shortened, still valid.
  for (const char* name : {"ee1024", "ee4096"}) {
    SCOPED_TRACE(name);
    TZeltaCertificate cert;
    TMVProviderKey other;
    Bind(&cert, &other, name);
    TDataEncryptDecrypt item;
    const Bytes hash = Pattern(64, 7);
    keytest::SetMemory(&item.DataValue, hash);
    ASSERT_EQ(MV_NTE_OK, other.EncryptDecryptPadding(&item, true, TKP_PAD_PSS, 64));
    // The padded block follows each certificate's own key length (128 or 512 bytes), not K.
    ASSERT_EQ(cert.KeyLenght, item.DataValuePadded.Count());
    keytest::KeyPtr priv = PrivateKey(name), pub = PublicKey(name);
    Bytes signature = keytest::RawPrivate(priv.get(), ToBytes(item.DataValuePadded));
    EXPECT_TRUE(keytest::VerifyDigest(pub.get(), RSA_PKCS1_PSS_PADDING, EVP_sha512(), hash, signature,
                                      RSA_PSS_SALTLEN_AUTO));
  }
}

// The PSS salt is drawn from the process generator in QVRP: before the start seeds it there is no
// salt and no padded block.
TEST_F(KeyLocalTest, PssNeedsTheSeededProcessGenerator) {
  // A fresh context that has never been seeded. It is swapped into `QVRP` under its mutex, so no
  // other user of the generator sees a half-done swap.
  void* unseeded = TZeltaRandom_CreateContext();
  ASSERT_NE(unseeded, nullptr);
  void* seeded;
  {
    TZeltaMutexGuard hold(QVRP.Mutex);
    seeded = QVRP.RandomContext;
    QVRP.RandomContext = unseeded;
  }
  TDataEncryptDecrypt item;
  keytest::SetMemory(&item.DataValue, Pattern(32, 5));
  // Both results are captured before the seeded context is restored. The checks come after the
  // restore, so a failing expectation cannot leave the process generator replaced.
  const uint32_t withoutSeed = key.EncryptDecryptPadding(&item, true, TKP_PAD_PSS, 32);
  const uint64_t paddedWithoutSeed = item.DataValuePadded.Count();
  {
    TZeltaMutexGuard hold(QVRP.Mutex);
    QVRP.RandomContext = seeded;
  }
  // Freed only after the seeded context is back in `QVRP`, so the global never points at a freed
  // context.
  TZeltaRandom_FreeContext(unseeded);
  EXPECT_EQ(MV_NTE_FAIL, withoutSeed);
  EXPECT_EQ(0u, paddedWithoutSeed);
  // The same item, padded again once the seed is back, now gets a full K-byte block. The earlier
  // failure therefore left the item usable.
  EXPECT_EQ(MV_NTE_OK, key.EncryptDecryptPadding(&item, true, TKP_PAD_PSS, 32));
  EXPECT_EQ(K, item.DataValuePadded.Count());
}

TEST_F(KeyLocalTest, PaddingNeedsABoundKeyAndAnItem) {
  TDataEncryptDecrypt item;
  keytest::SetMemory(&item.DataValue, Pattern(32));
  // A missing item is reported as a parameter error, before any key check.
  EXPECT_EQ(MV_NTE_INVALID_PARAMETER, key.EncryptDecryptPadding(nullptr, true, TKP_PAD_PKCS1, 0));
  TMVProviderKey unbound;
  EXPECT_EQ(MV_NTE_NO_KEY, unbound.EncryptDecryptPadding(&item, true, TKP_PAD_PKCS1, 0));
  // A key type alone is not a binding: without `CertificateKey` the call still reports no key and
  // writes nothing.
  unbound.KeyType = 1;  // bound in name only
  EXPECT_EQ(MV_NTE_NO_KEY, unbound.EncryptDecryptPadding(&item, true, TKP_PAD_PKCS1, 0));
  EXPECT_EQ(0u, item.DataValuePadded.Count());
}

// ---- DigestInfo prefix ----

struct PrefixCase {
  const char* name;
  THashAlgType type;
  size_t length;
  // Empty for the no-hash and raw kinds, whose rows add nothing before the hash.
  const char* prefixHex;  // null: the call fails
  uint32_t code;
};

// The no-hash row accepts any length, even 300 bytes or none. Prefixed and raw rows accept only
// their hash's length: 20 or 33 bytes for SHA-256 is refused, and so is empty data for raw SHA-1.
const PrefixCase kPrefixCases[] = {
    {"NoneTakesAnyLength", THT_NONE, 300, "", MV_NTE_OK},
    {"NoneTakesEmptyData", THT_NONE, 0, "", MV_NTE_OK},
    {"Md2", THT_MD2, 16, "3020300C06082A864886F70D020205000410", MV_NTE_OK},
    {"Md5", THT_MD5, 16, "3020300C06082A864886F70D020505000410", MV_NTE_OK},
    {"Sha1", THT_SHA1, 20, "3021300906052B0E03021A05000414", MV_NTE_OK},
    {"Sha256", THT_SHA256, 32, "3031300D060960864801650304020105000420", MV_NTE_OK},
    {"Sha384", THT_SHA384, 48, "3041300D060960864801650304020205000430", MV_NTE_OK},
    {"Sha512", THT_SHA512, 64, "3051300D060960864801650304020305000440", MV_NTE_OK},
    {"RawSha1", THT_RAW_SHA1, 20, "", MV_NTE_OK},
    {"RawSha256", THT_RAW_SHA256, 32, "", MV_NTE_OK},
    {"RawSha512", THT_RAW_SHA512, 64, "", MV_NTE_OK},
    {"Sha256OfTwentyBytes", THT_SHA256, 20, nullptr, MV_NTE_INVALID_PARAMETER},
    {"Sha256OfThirtyThreeBytes", THT_SHA256, 33, nullptr, MV_NTE_INVALID_PARAMETER},
    {"RawSha1OfEmptyData", THT_RAW_SHA1, 0, nullptr, MV_NTE_INVALID_PARAMETER},
};

// No fixture: the row lookup and the prefix call are static and need no certificate or bound key.
class KeyPrefixTable : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(KeyPrefixTable, WritesThePrefixThenTheHash) {
  const PrefixCase& c = GetParam();
  const _str_HashPaddingOIDInfo* row = nullptr;
  ASSERT_EQ(MV_NTE_OK, TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(&row, c.type));
  const Bytes hash = Pattern(c.length, 40);
  TZeltaMemory in, out;
  keytest::SetMemory(&in, hash);
  // Failing rows must leave this text in place, which shows the output is written only on success.
  out.Add("untouched");
  ASSERT_EQ(c.code, TMVProviderKey::EncryptDecryptHashPaddingOID(&in, &out, row, true));
  if (c.prefixHex == nullptr) {
    EXPECT_EQ("untouched", std::string(out.Text()));
  } else {
    // On success the output is the row's prefix with the hash appended directly after it.
    EXPECT_EQ(keytest::Hex(Concat(keytest::FromHex(c.prefixHex), hash)), keytest::Hex(ToBytes(out)));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyPrefixTable, ::testing::ValuesIn(kPrefixCases),
                         [](const ::testing::TestParamInfo<PrefixCase>& row) { return row.param.name; });

TEST(KeyPrefix, RefusedCallsLeaveTheOutput) {
  const _str_HashPaddingOIDInfo* row = nullptr;
  ASSERT_EQ(MV_NTE_OK, TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(&row, THT_SHA256));
  TZeltaMemory in, out;
  keytest::SetMemory(&in, Pattern(32));
  out.Add("untouched");
  // The prefix is only written on encrypt: the same valid input with `isEncrypt` false is refused
  // with `MV_NTE_FAIL`. Each null argument is a parameter error. None of these calls touches the
  // output.
  EXPECT_EQ(MV_NTE_FAIL, TMVProviderKey::EncryptDecryptHashPaddingOID(&in, &out, row, false));
  EXPECT_EQ(MV_NTE_INVALID_PARAMETER, TMVProviderKey::EncryptDecryptHashPaddingOID(nullptr, &out, row, true));
  EXPECT_EQ(MV_NTE_INVALID_PARAMETER, TMVProviderKey::EncryptDecryptHashPaddingOID(&in, nullptr, row, true));
  EXPECT_EQ(MV_NTE_INVALID_PARAMETER, TMVProviderKey::EncryptDecryptHashPaddingOID(&in, &out, nullptr, true));
  EXPECT_EQ("untouched", std::string(out.Text()));
}

// ---- the input check and the operation agree ----

struct InputCase {
  const char* name;
  // A null name leaves the key unbound, which both the check and the operation must report as
  // `MV_NTE_NO_KEY`.
  const char* keyName;  // certificate of the key; null: an unbound key
  THashAlgType type;
  size_t length;
  TKeyPadding padding;
  bool isEncrypt;
  uint32_t code;
};

// Each row's code is expected from both `CheckSignInput` and `EncryptDecryptHash`. With no hash,
// PKCS#1 again takes K − 11 = 245 bytes but not 246. PSS accepts only the raw hash kinds: a
// prefixed SHA-256 is a parameter error and no hash is a failure. A hash kind on decrypt fails.
const InputCase kInputCases[] = {
    {"Sha256Pkcs1", "ee2048", THT_SHA256, 32, TKP_PAD_PKCS1, true, MV_NTE_OK},
    {"Sha512Pkcs1On1024Bits", "ee1024", THT_SHA512, 64, TKP_PAD_PKCS1, true, MV_NTE_OK},
    {"RawSha256Pss", "ee2048", THT_RAW_SHA256, 32, TKP_PAD_PSS, true, MV_NTE_OK},
    {"RawSha512PssOn1024Bits", "ee1024", THT_RAW_SHA512, 64, TKP_PAD_PSS, true, MV_NTE_OK},
    {"DigestOfWrongLength", "ee2048", THT_SHA256, 20, TKP_PAD_PKCS1, true, MV_NTE_INVALID_PARAMETER},
    {"Sha224HasNoRow", "ee2048", THT_SHA224, 28, TKP_PAD_PKCS1, true, MV_NTE_FAIL},
    {"RawSha224HasNoRow", "ee2048", THT_RAW_SHA224, 28, TKP_PAD_PSS, true, MV_NTE_FAIL},
    {"TypeOneIsNoHash", "ee2048", static_cast<THashAlgType>(1), 20, TKP_PAD_PKCS1, true, MV_NTE_FAIL},
    {"DataLongerThanTheKey", "ee2048", THT_NONE, K + 1, TKP_PAD_PKCS1, true, MV_NTE_FAIL},
    {"DataLeavingTenBytes", "ee2048", THT_NONE, K - 10, TKP_PAD_PKCS1, true, MV_NTE_FAIL},
    {"EmptyData", "ee2048", THT_NONE, 0, TKP_PAD_PKCS1, true, MV_NTE_OK},
    {"DataLeavingElevenBytes", "ee2048", THT_NONE, K - 11, TKP_PAD_PKCS1, true, MV_NTE_OK},
    {"PrefixedHashWithPss", "ee2048", THT_SHA256, 32, TKP_PAD_PSS, true, MV_NTE_INVALID_PARAMETER},
    {"NoHashWithPss", "ee2048", THT_NONE, 32, TKP_PAD_PSS, true, MV_NTE_FAIL},
    {"HashOnDecrypt", "ee2048", THT_SHA256, 32, TKP_PAD_PKCS1, false, MV_NTE_FAIL},
    {"UnboundKey", nullptr, THT_SHA256, 32, TKP_PAD_PKCS1, true, MV_NTE_NO_KEY},
};

// Binds its own certificate per row, because rows differ in key size or leave the key unbound.
class KeyInputCheck : public certtest::CertTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(KeyInputCheck, CheckGivesWhatTheOperationGives) {
  const InputCase& c = GetParam();
  TZeltaCertificate cert;
  TMVProviderKey key;
  if (c.keyName) {
    ASSERT_TRUE(cert.LoadCert_FromFile(CERT_TYPE_X509_PEM, Path(std::string(c.keyName) + ".pem").c_str(), nullptr));
    key.KeyType = 1;
    key.CertificateKey = &cert;
  }
  TZeltaMemory in, out;
  keytest::SetMemory(&in, Pattern(c.length));
  // The pre-login check runs first and must give the row's code on its own.
  EXPECT_EQ(c.code, key.CheckSignInput(&in, c.type, c.isEncrypt, c.padding));

  // The operation itself (public key, locally) gives the same answer.
  if (c.keyName) {
    // A successful operation first fills `LastDataEncryptDecrypt`, so the checks at 362–363 show
    // that a refused operation clears it. This is only possible when a key is bound.
    TZeltaMemory before, beforeOut;
    keytest::SetMemory(&before, Pattern(24, 200));
    key.KeyPadding = TKP_PAD_PKCS1;
    ASSERT_EQ(MV_NTE_OK, key.EncryptDecrypt(&before, &beforeOut, true, false, 0));
  }
  // `EncryptDecryptHash` takes its padding from the key's `KeyPadding` field rather than from an
  // argument, so the row's mode is set there.
  key.KeyPadding = c.padding;
  out.Add("untouched");
  EXPECT_EQ(c.code, key.EncryptDecryptHash(&in, &out, c.type, c.isEncrypt, false));
  if (c.code == MV_NTE_OK) {
    // A successful public-key operation always yields a result of the bound key's length.
    EXPECT_EQ(cert.KeyLenght, out.Count());
  } else {
    EXPECT_EQ("untouched", std::string(out.Text()));
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataValue.Count());
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataResult.Count());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyInputCheck, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& row) { return row.param.name; });

// The block check sees the data after any prefixing, so only its length, direction and padding
// count. On decrypt the padding is ignored and the length must be exactly K: PSS at K passes, and
// K − 1 fails. A PSS variant of 33 is no known hash and fails, while a 28-byte block with variant
// 32 is a parameter error.
TEST_F(KeyLocalTest, BlockCheckFollowsThePadding) {
  struct Case {
    const char* name;
    size_t length;
    bool isEncrypt;
    TKeyPadding padding;
    uint32_t sha;
    uint32_t code;
  } cases[] = {
      {"Pkcs1", 51, true, TKP_PAD_PKCS1, 0, MV_NTE_OK},
      {"PssSha224", 28, true, TKP_PAD_PSS, 28, MV_NTE_OK},
      {"PssLengthNotTheVariant", 28, true, TKP_PAD_PSS, 32, MV_NTE_INVALID_PARAMETER},
      {"PssOddVariant", 33, true, TKP_PAD_PSS, 33, MV_NTE_FAIL},
      {"RawOperationNeedsKeyLength", K - 1, false, TKP_PAD_PKCS1, 0, MV_NTE_FAIL},
      {"RawOperation", K, false, TKP_PAD_PSS, 0, MV_NTE_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory in;
    keytest::SetMemory(&in, Pattern(c.length));
    EXPECT_EQ(c.code, key.CheckSignInputBlock(&in, c.isEncrypt, c.padding, c.sha));
  }
  // Null input is a parameter error for both checks.
  EXPECT_EQ(MV_NTE_INVALID_PARAMETER, key.CheckSignInputBlock(nullptr, true, TKP_PAD_PKCS1, 0));
  EXPECT_EQ(MV_NTE_INVALID_PARAMETER, key.CheckSignInput(nullptr, THT_SHA256, true, TKP_PAD_PKCS1));
}

// ---- the public-key operation ----

TEST_F(KeyLocalTest, HashOperationPadsTheDigestInfoAndAppliesThePublicKey) {
  struct Case {
    const char* name;
    THashAlgType type;
    size_t length;
    const char* prefixHex;
  } cases[] = {
      {"CallerBuiltDigestInfo", THT_NONE, 51, ""},
      {"Md5", THT_MD5, 16, "3020300C06082A864886F70D020505000410"},
      {"Sha1", THT_SHA1, 20, "3021300906052B0E03021A05000414"},
      {"Sha256", THT_SHA256, 32, "3031300D060960864801650304020105000420"},
      {"Sha384", THT_SHA384, 48, "3041300D060960864801650304020205000430"},
      {"Sha512", THT_SHA512, 64, "3051300D060960864801650304020305000440"},
      {"RawSha1", THT_RAW_SHA1, 20, ""},
      {"RawSha256", THT_RAW_SHA256, 32, ""},
      {"RawSha384", THT_RAW_SHA384, 48, ""},
      {"RawSha512", THT_RAW_SHA512, 64, ""},
  };
  keytest::KeyPtr pub = PublicKey("ee2048");
  key.KeyPadding = TKP_PAD_PKCS1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes hash = Pattern(c.length, 3);
    // The expected block is the helper's PKCS#1 type-1 encoding of the prefix and hash at K bytes.
    // The raw and no-hash rows have no prefix, and the 51-byte input stands for a DigestInfo the
    // caller built itself.
    const Bytes block = keytest::Pkcs1Type1(Concat(keytest::FromHex(c.prefixHex), hash), K);
    TZeltaMemory in, out;
    keytest::SetMemory(&in, hash);
    ASSERT_EQ(MV_NTE_OK, key.EncryptDecryptHash(&in, &out, c.type, true, false));
    // The key records its padded block, which must match byte for byte. The output must equal
    // OpenSSL's raw public-key operation on that same block.
    EXPECT_EQ(keytest::Hex(block), keytest::Hex(ToBytes(key.LastDataEncryptDecrypt.DataValuePadded)));
    EXPECT_EQ(keytest::RawPublic(pub.get(), block), ToBytes(out));
    // The recorded `HashID` is expected to be 32 bytes for every row, whatever the hash length.
    EXPECT_EQ(32u, key.LastDataEncryptDecrypt.HashID.Count());
  }
}

TEST_F(KeyLocalTest, RefusedOperationsClearTheLastOneAndLeaveTheOutput) {
  struct Case {
    const char* name;
    uint32_t code;
    // Captureless lambdas convert to this plain function pointer. Each one can replace the input
    // or change `KeyPadding` before making its call.
    uint32_t (*call)(TMVProviderKey* key, TZeltaMemory* in, TZeltaMemory* out);
  } cases[] = {
      {"NoInput", MV_NTE_INVALID_PARAMETER,
       [](TMVProviderKey* k, TZeltaMemory*, TZeltaMemory* out) { return k->EncryptDecrypt(nullptr, out, true, false, 0); }},
      {"NoOutput", MV_NTE_INVALID_PARAMETER,
       [](TMVProviderKey* k, TZeltaMemory* in, TZeltaMemory*) { return k->EncryptDecrypt(in, nullptr, true, false, 0); }},
      {"HashNoOutput", MV_NTE_INVALID_PARAMETER,
       [](TMVProviderKey* k, TZeltaMemory* in, TZeltaMemory*) {
         return k->EncryptDecryptHash(in, nullptr, THT_SHA256, true, false);
       }},
      {"BlockTooLong", MV_NTE_FAIL,
       [](TMVProviderKey* k, TZeltaMemory* in, TZeltaMemory* out) {
         keytest::SetMemory(in, Pattern(K + 1));
         return k->EncryptDecrypt(in, out, true, false, 0);
       }},
      {"RawBlockNotKeyLength", MV_NTE_FAIL,
       [](TMVProviderKey* k, TZeltaMemory* in, TZeltaMemory* out) {
         keytest::SetMemory(in, Pattern(K - 1));
         return k->EncryptDecrypt(in, out, false, false, 0);
       }},
      {"UnknownPadding", MV_NTE_INVALID_PARAMETER,
       [](TMVProviderKey* k, TZeltaMemory* in, TZeltaMemory* out) {
         k->KeyPadding = static_cast<TKeyPadding>(9);
         return k->EncryptDecrypt(in, out, true, false, 0);
       }},
      {"BlockNotBelowTheModulus", MV_NTE_SYS_ERR,
       [](TMVProviderKey* k, TZeltaMemory* in, TZeltaMemory* out) {
         // K bytes of 0xFF are above any 2048-bit modulus, so the raw operation itself fails, with
         // `MV_NTE_SYS_ERR` rather than a length refusal.
         keytest::SetMemory(in, Repeat(0xFF, K));
         return k->EncryptDecrypt(in, out, false, false, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled before each case, so every case starts from a finished operation that its failure
    // must clear.
    FillLastOperation();
    TZeltaMemory in, out;
    keytest::SetMemory(&in, Pattern(32));
    out.Add("untouched");
    EXPECT_EQ(c.code, c.call(&key, &in, &out));
    EXPECT_EQ("untouched", std::string(out.Text()));
    ExpectLastOperationCleared();
    // Restores PKCS#1, which the "UnknownPadding" case replaced with an unknown mode, so it cannot
    // affect the next case's `FillLastOperation`.
    key.KeyPadding = TKP_PAD_PKCS1;
  }
}

// ---- the signature check ----

TEST_F(KeyLocalTest, SignatureCheck) {
  keytest::KeyPtr priv = PrivateKey("ee2048");
  const Bytes hash = keytest::Digest(EVP_sha256(), "documento assinado");
  // A correct SHA-256 PKCS#1 signature built entirely with OpenSSL and the helpers. The cases
  // below change one thing each against it.
  const Bytes block = keytest::Pkcs1Type1(Concat(keytest::DigestInfoPrefix(32), hash), K);
  const Bytes good = keytest::RawPrivate(priv.get(), block);
  const Bytes sha1Hash = keytest::Digest(EVP_sha1(), "documento assinado");
  const Bytes sha1Signature =
      keytest::RawPrivate(priv.get(), keytest::Pkcs1Type1(Concat(keytest::DigestInfoPrefix(20), sha1Hash), K));
  ASSERT_EQ(K, good.size());
  Bytes flipped = good;
  // One bit flipped inside the signature is enough for the rebuilt block to differ, so the check
  // reports a bad signature.
  flipped[100] ^= 0x01;
  struct Case {
    const char* name;
    Bytes hash;
    Bytes signature;
    THashAlgType type;
    TKeyPadding padding;
    uint32_t code;
  } cases[] = {
      {"Valid", hash, good, THT_SHA256, TKP_PAD_PKCS1, MV_NTE_OK},
      {"OtherHash", keytest::Digest(EVP_sha256(), "outro documento"), good, THT_SHA256, TKP_PAD_PKCS1,
       MV_NTE_BAD_SIGNATURE},
      {"AlteredSignature", hash, flipped, THT_SHA256, TKP_PAD_PKCS1, MV_NTE_BAD_SIGNATURE},
      {"SignatureOfTheSha1Encoding", hash, sha1Signature, THT_SHA256, TKP_PAD_PKCS1, MV_NTE_BAD_SIGNATURE},
      {"ValueNotBelowTheModulus", hash, Repeat(0xFF, K), THT_SHA256, TKP_PAD_PKCS1, MV_NTE_SYS_ERR},
      {"RawHashKindDiffers", hash, good, THT_RAW_SHA256, TKP_PAD_PKCS1, MV_NTE_BAD_SIGNATURE},
      {"ShortSignature", hash, Bytes(good.begin(), good.end() - 1), THT_SHA256, TKP_PAD_PKCS1, MV_NTE_FAIL},
      {"HashOfWrongLength", Bytes(hash.begin(), hash.begin() + 20), good, THT_SHA256, TKP_PAD_PKCS1,
       MV_NTE_INVALID_PARAMETER},
      {"HashKindWithoutRow", hash, good, THT_SHA224, TKP_PAD_PKCS1, MV_NTE_FAIL},
      // A salted encoding cannot be rebuilt for comparison.
      {"PssPadding", hash, good, THT_RAW_SHA256, TKP_PAD_PSS, MV_NTE_FAIL},
  };
  // "Valid" runs first and leaves a finished operation in the key. The failing cases after it then
  // check that the last operation is cleared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory plain, signature;
    keytest::SetMemory(&plain, c.hash);
    keytest::SetMemory(&signature, c.signature);
    // `VerifySignatureHash` reads the padding from the key's field, as `EncryptDecryptHash` does.
    key.KeyPadding = c.padding;
    // The check rebuilds the padded block from the given hash and kind and compares it with the
    // public-key result. A raw SHA-256 kind builds no prefix and so mismatches `good`. A 255-byte
    // signature fails, and a 20-byte SHA-256 hash is a parameter error.
    EXPECT_EQ(c.code, key.VerifySignatureHash(&plain, &signature, c.type));
    if (c.code != MV_NTE_OK) ExpectLastOperationCleared();
  }
  // Null inputs are refused as parameter errors.
  EXPECT_EQ(MV_NTE_INVALID_PARAMETER, key.VerifySignatureHash(nullptr, nullptr, THT_SHA256));
}

}  // namespace
