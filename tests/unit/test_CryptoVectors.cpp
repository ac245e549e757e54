// Known-answer tests from the published vector files (read at test time, see VectorFiles.h):
// NIST CAVP SHAVS short, long and Monte Carlo messages for SHA-1, SHA-224, SHA-256, SHA-384 and
// SHA-512; AESAVS known-answer and multi-block tests in ECB and CBC; TDES known-answer and
// multi-block tests in ECB and CBC; and the RFC 8017 RSASSA-PSS and PKCS#1 v1.5 signature
// examples. Hashes and AES run on both the accelerated and the portable code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CZeltaAES.h"
#include "CZeltaCPU.h"
#include "CZeltaDES.h"
#include "CZeltaRSA.h"
#include "CZeltaRSA_Internal.h"
#include "CZeltaSHA1.h"
#include "CZeltaSHA256.h"
#include "CZeltaSHA512.h"
#include "CryptoTestSupport.h"
#include "TZeltaCrypto.h"
#include "VectorFiles.h"

using cryptotest::Hex;
using vectors::Bytes;
using vectors::CavpRecord;

namespace {

// Every test expands this before reading any vector file, so with no vector folder configured the
// test is skipped with the missing-files message instead of failing.
#define SKIP_WITHOUT_VECTORS() \
  if (vectors::Root().empty()) GTEST_SKIP() << vectors::MissingMessage()

// Read failures and empty files are recorded as non-fatal expectations and an empty or partial
// list is still returned, so the caller's count of checked records then fails as well.
std::vector<CavpRecord> Records(const std::string& relative) {
  std::vector<CavpRecord> records;
  EXPECT_TRUE(vectors::ReadCavp(vectors::PathOf(relative), &records)) << relative;
  EXPECT_FALSE(records.empty()) << relative;
  return records;
}

// Digest with the module's functions of the family (no stream: lengths are free).
Bytes Sha(uint32_t variant, const uint8_t* data, size_t length) {
  // The variant is the digest length in bytes (20, 28, 32, 48 or 64). It both sizes the output and
  // selects the family. 28 and 48 set the truncated-variant flag of the SHA-256 and SHA-512
  // contexts, and any length other than 20, 28 or 32 goes to the SHA-512 branch.
  Bytes out(variant);
  bool ok = false;
  if (variant == 20) {
    CZeltaSHA1 c;
    // The `length == 0 ||` short circuit means an empty message never calls Update, so an empty
    // vector's data pointer is never handed to it. The SHA-1 Update takes a 32-bit length, hence
    // the cast.
    ok = CZeltaSHA1_Init(&c) && (length == 0 || CZeltaSHA1_Update(&c, data, static_cast<uint32_t>(length))) &&
         CZeltaSHA1_Final(&c, out.data());
  } else if (variant == 28 || variant == 32) {
    CZeltaSHA256 c;
    ok = CZeltaSHA256_Init(&c, variant == 28) && (length == 0 || CZeltaSHA256_Update(&c, data, length)) &&
         CZeltaSHA256_Final(&c, out.data());
  } else {
    CZeltaSHA512 c;
    ok = CZeltaSHA512_Init(&c, variant == 48) && (length == 0 || CZeltaSHA512_Update(&c, data, length)) &&
         CZeltaSHA512_Final(&c, out.data());
  }
  // This is EXPECT rather than ASSERT because the helper returns a value. On failure the output
  // buffer is still returned and the digest comparison fails too.
  EXPECT_TRUE(ok);
  return out;
}

// Runs the body once on the accelerated code and once on the portable code.
template <typename Body>
void OnBothPaths(Body body) {
  // The body runs first with acceleration on, then off. The trace names the path in any failure,
  // and an ASSERT inside the body only leaves the lambda, so the loop still reaches the second
  // run.
  for (bool accelerated : {true, false}) {
    SCOPED_TRACE(accelerated ? "accelerated" : "portable");
    CZeltaCPU_SetAccelerated(accelerated);
    body();
  }
  // Acceleration is switched back on after both runs, so later tests do not stay on the portable
  // code.
  CZeltaCPU_SetAccelerated(true);
}

// ---- SHAVS ----

struct ShaFile {
  const char* name;
  const char* prefix;  // file name without "ShortMsg.rsp" etc.
  // The digest length in bytes, passed unchanged to Sha.
  uint32_t variant;
};

const ShaFile kShaFiles[] = {
    {"Sha1", "hashes/SHA1/SHA1", 20},       {"Sha224", "hashes/SHA2/SHA224", 28}, {"Sha256", "hashes/SHA2/SHA256", 32},
    {"Sha384", "hashes/SHA2/SHA384", 48},   {"Sha512", "hashes/SHA2/SHA512", 64},
};

// Instantiated once per row of kShaFiles, named by its name field.
class CryptoVectorsSha : public ::testing::TestWithParam<ShaFile> {};

TEST_P(CryptoVectorsSha, ShortAndLongMessages) {
  SKIP_WITHOUT_VECTORS();
  const ShaFile& f = GetParam();
  // Both files of a variant are read and checked in the same test, each on both paths.
  for (const char* kind : {"ShortMsg.rsp", "LongMsg.rsp"}) {
    const std::vector<CavpRecord> records = Records(std::string(f.prefix) + kind);
    OnBothPaths([&] {
      size_t checked = 0;
      for (const CavpRecord& r : records) {
        // Records without a Len field carry no message to hash and are skipped.
        if (!r.Has("Len")) continue;
        SCOPED_TRACE(r.Name());
        // Len is in bits, so Len = 256 gives 32 bytes. For Len = 0 the file still lists a one-byte
        // Msg of 00, so only the first `bytes` bytes of Msg are hashed.
        const size_t bytes = std::stoul(r.Text("Len")) / 8;
        Bytes msg = r.Hex("Msg");
        // This keeps the hash from reading past the decoded message when Msg is shorter than Len
        // says.
        ASSERT_GE(msg.size(), bytes);
        EXPECT_EQ(Hex(Sha(f.variant, msg.data(), bytes)), r.Text("MD"));
        ++checked;
      }
      // The floor of 60 catches a file that parsed into only a handful of records.
      EXPECT_GT(checked, 60u);
    });
  }
}

// SHAVS Monte Carlo: MD[i] = H(MD[i-3] || MD[i-2] || MD[i-1]), 1000 steps per checkpoint.
TEST_P(CryptoVectorsSha, MonteCarlo) {
  SKIP_WITHOUT_VECTORS();
  const ShaFile& f = GetParam();
  const std::vector<CavpRecord> records = Records(std::string(f.prefix) + "Monte.rsp");
  OnBothPaths([&] {
    Bytes seed;
    size_t checked = 0;
    for (const CavpRecord& r : records) {
      // A Seed record opens the chain. Later MD records continue from it, never from an earlier
      // file.
      if (r.Has("Seed")) {
        seed = r.Hex("Seed");
        continue;
      }
      if (!r.Has("MD")) continue;
      SCOPED_TRACE(r.Name());
      // Each seed must be exactly one digest long, e.g. 20 bytes for SHA-1, since the window
      // concatenates three of them.
      ASSERT_EQ(seed.size(), f.variant);
      // All three window slots start as the seed, as SHAVS prescribes for the first step.
      Bytes md[3] = {seed, seed, seed};
      Bytes m;
      // i runs from 3 to 1002, which is exactly 1000 hashes per checkpoint.
      for (int i = 3; i < 1003; ++i) {
        m.clear();
        // m is the three digests in order, 3 × variant bytes, for example 60 bytes for SHA-1 or
        // 192 for SHA-512.
        for (const Bytes& part : md) m.insert(m.end(), part.begin(), part.end());
        // The window slides by one, so md[2] always holds the newest digest.
        md[0] = md[1];
        md[1] = md[2];
        md[2] = Sha(f.variant, m.data(), m.size());
      }
      // Each checkpoint's final digest is the seed of the next checkpoint. One wrong checkpoint
      // therefore breaks all later ones in the file.
      seed = md[2];
      ASSERT_EQ(Hex(seed), r.Text("MD"));
      ++checked;
    }
    // Each Monte Carlo file has exactly 100 checkpoints per seed.
    EXPECT_EQ(checked, 100u);
  });
}

// The row's name field becomes the test name suffix, e.g.
// Files/CryptoVectorsSha.MonteCarlo/Sha256.
INSTANTIATE_TEST_SUITE_P(Files, CryptoVectorsSha, ::testing::ValuesIn(kShaFiles),
                         [](const ::testing::TestParamInfo<ShaFile>& i) { return std::string(i.param.name); });

// ---- AESAVS ----

const char* const kAesFiles[] = {
    "GFSbox128", "GFSbox192", "GFSbox256", "KeySbox128", "KeySbox192", "KeySbox256", "VarKey128", "VarKey192",
    "VarKey256", "VarTxt128", "VarTxt192", "VarTxt256", "MMT128",    "MMT192",    "MMT256",
};

// The parameter is the file stem shared by the ECB and CBC files, e.g. "GFSbox128" gives
// ECBGFSbox128.rsp and CBCGFSbox128.rsp.
class CryptoVectorsAes : public ::testing::TestWithParam<const char*> {};

// Each record through the wrapper (as the system uses AES) and through the module's own CBC.
TEST_P(CryptoVectorsAes, EcbAndCbc) {
  SKIP_WITHOUT_VECTORS();
  for (const char* mode : {"ECB", "CBC"}) {
    const std::vector<CavpRecord> records =
        Records(std::string("ciphers/AES/") + mode + "/" + mode + GetParam() + ".rsp");
    const bool cbc = strcmp(mode, "CBC") == 0;
    OnBothPaths([&] {
      size_t checked = 0;
      for (const CavpRecord& r : records) {
        // Only records with a KEY are test cases; everything else in the file is skipped.
        if (!r.Has("KEY")) continue;
        SCOPED_TRACE(r.Name());
        // The section is ENCRYPT or DECRYPT; any section other than ENCRYPT is run as decryption.
        // The input and expected fields swap with the direction.
        const bool encrypt = r.section == "ENCRYPT";
        // ECB records have no IV. The decoded IV is only passed on when cbc is set.
        const Bytes key = r.Hex("KEY"), iv = r.Hex("IV");
        const Bytes in = r.Hex(encrypt ? "PLAINTEXT" : "CIPHERTEXT");
        const std::string expected = r.Text(encrypt ? "CIPHERTEXT" : "PLAINTEXT");
        TZeltaCrypto c;
        // The key length in bytes (16, 24 or 32) selects AES-128, -192 or -256. The last argument
        // is 1 to encrypt and 0 to decrypt.
        ASSERT_TRUE(c.Config(TCA_AES, key.data(), static_cast<uint8_t>(key.size()), encrypt ? 1 : 0));
        // CBC takes the record's 16-byte IV; ECB gets a null IV with length 0.
        ASSERT_TRUE(c.Compute(in.data(), in.size(), cbc ? TCM_CBC : TCM_ECB, cbc ? iv.data() : nullptr,
                              cbc ? 16 : 0));
        EXPECT_EQ(Hex(c.DataResult.FileData, c.DataResult.Count()), expected);
        if (cbc) {
          // CBC records are checked a second time through the module's own CBC routine, which must
          // give the same text as the wrapper.
          CZeltaAES ctx;
          ASSERT_EQ(CZeltaAES_Init(&ctx, key.data(), static_cast<uint8_t>(key.size()), encrypt ? 1 : 0), 0);
          Bytes out(in.size());
          ASSERT_EQ(CZeltaAES_ComputeCBC(&ctx, in.data(), in.size(), out.data(), iv.data(), nullptr), 0);
          EXPECT_EQ(Hex(out), expected);
        }
        ++checked;
      }
      // Each AESAVS file holds well over 10 records per mode, so a lower count means the file was
      // misread.
      EXPECT_GE(checked, 10u);
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CryptoVectorsAes, ::testing::ValuesIn(kAesFiles),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// ---- TDES ----

const char* const kTdesFiles[] = {"invperm", "permop", "subtab", "varkey", "vartext", "MMT1", "MMT2", "MMT3"};

class CryptoVectorsTdes : public ::testing::TestWithParam<const char*> {};

// Known-answer files give one key for all three (KEYs): checked as single DES and as triple DES.
// Multi-block files give KEY1..KEY3: checked with the 24-byte key and, when KEY3 = KEY1, the
// 16-byte two-key form.
TEST_P(CryptoVectorsTdes, EcbAndCbc) {
  SKIP_WITHOUT_VECTORS();
  for (const char* mode : {"ECB", "CBC"}) {
    const std::vector<CavpRecord> records =
        Records(std::string("ciphers/3DES/") + mode + "/T" + mode + GetParam() + ".rsp");
    const bool cbc = strcmp(mode, "CBC") == 0;
    // TDES is checked once, outside OnBothPaths, so it is not run on separate accelerated and
    // portable code.
    size_t checked = 0;
    for (const CavpRecord& r : records) {
      if (!r.Has("KEYs") && !r.Has("KEY1")) continue;
      SCOPED_TRACE(r.Name());
      const bool encrypt = r.section == "ENCRYPT";
      std::vector<Bytes> keys;
      // A single 8-byte key is checked as is (single DES) and as K‖K‖K, 24 bytes. Since
      // encrypt-decrypt-encrypt with three equal keys reduces to single DES, both forms must give
      // the listed answer.
      if (r.Has("KEYs")) {
        const Bytes k = r.Hex("KEYs");
        keys.push_back(k);
        Bytes triple = k;
        triple.insert(triple.end(), k.begin(), k.end());
        triple.insert(triple.end(), k.begin(), k.end());
        keys.push_back(triple);
      } else {
        const Bytes k1 = r.Hex("KEY1"), k2 = r.Hex("KEY2"), k3 = r.Hex("KEY3");
        Bytes three = k1;
        three.insert(three.end(), k2.begin(), k2.end());
        // two is copied before KEY3 is appended, so it holds K1‖K2 (16 bytes) while three becomes
        // K1‖K2‖K3 (24 bytes). Swapping these two lines would make both forms the same 24 bytes.
        Bytes two = three;
        three.insert(three.end(), k3.begin(), k3.end());
        keys.push_back(three);
        // The 16-byte form implies K3 = K1, so it is only tried when the record's KEY3 equals
        // KEY1.
        if (k3 == k1) keys.push_back(two);
      }
      const Bytes iv = r.Hex("IV");
      const Bytes in = r.Hex(encrypt ? "PLAINTEXT" : "CIPHERTEXT");
      for (const Bytes& key : keys) {
        TZeltaCrypto c;
        ASSERT_TRUE(c.Config(TCA_DES, key.data(), static_cast<uint8_t>(key.size()), encrypt ? 1 : 0));
        // The DES block and IV are 8 bytes.
        ASSERT_TRUE(c.Compute(in.data(), in.size(), cbc ? TCM_CBC : TCM_ECB, cbc ? iv.data() : nullptr, cbc ? 8 : 0));
        // The key length in the message tells whether the 8-, 16- or 24-byte form failed.
        EXPECT_EQ(Hex(c.DataResult.FileData, c.DataResult.Count()), r.Text(encrypt ? "CIPHERTEXT" : "PLAINTEXT"))
            << key.size() << "-byte key";
      }
      // A record counts once, however many key forms it was checked with.
      ++checked;
    }
    EXPECT_GE(checked, 10u);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CryptoVectorsTdes, ::testing::ValuesIn(kTdesFiles),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// ---- RFC 8017 signature examples ----

struct RsaKey : CZeltaRSA {
  // The CZeltaRSA base is zeroed before PrepareKey fills it. The destructor hands it to
  // CZeltaRSA_Clear when the key leaves scope, including when an ASSERT ends the test early.
  RsaKey() { memset(static_cast<CZeltaRSA*>(this), 0, sizeof(CZeltaRSA)); }
  ~RsaKey() { CZeltaRSA_Clear(this); }
};

void Import(CZeltaRSA* rsa, const vectors::RsaExampleKey& k, bool withPrivate) {
  // The bit count is the modulus length in bytes times 8. The 1025-bit example key has a 129-byte
  // modulus, so 1032 is passed, not 1025.
  const uint32_t bits = static_cast<uint32_t>(k.n.size() * 8);
  // The private form passes the CRT values (p, q, dp, dq, qinv) as well. The public form passes
  // only n and e.
  const TQVError ret =
      withPrivate
          ? CZeltaRSA_PrepareKey(rsa, bits, k.n.data(), (uint16_t)k.n.size(), k.e.data(), (uint16_t)k.e.size(),
                                 k.p.data(), (uint16_t)k.p.size(), k.q.data(), (uint16_t)k.q.size(), k.dp.data(),
                                 (uint16_t)k.dp.size(), k.dq.data(), (uint16_t)k.dq.size(), k.qinv.data(),
                                 (uint16_t)k.qinv.size())
          : CZeltaRSA_PrepareKey(rsa, bits, k.n.data(), (uint16_t)k.n.size(), k.e.data(), (uint16_t)k.e.size());
  // Being in a void helper, this ASSERT ends only Import, not the test.
  ASSERT_EQ(ret, CZELTARSA_OK);
  // keyLen must come out as the modulus length in bytes, since signature buffers are sized from
  // it.
  ASSERT_EQ(rsa->keyLen, k.n.size());
}

std::vector<vectors::RsaExampleKey> Examples(const char* relative) {
  std::vector<vectors::RsaExampleKey> keys;
  EXPECT_TRUE(vectors::ReadRsaExamples(vectors::PathOf(relative), &keys)) << relative;
  // The PKCS#1 v1.5 file must give 15 keys and the PSS file 10.
  EXPECT_EQ(keys.size(), relative == std::string("asymmetric/RSA/pkcs1v15sign-vectors.txt") ? 15u : 10u);
  return keys;
}

// The example's salt, handed to the encoder in place of a generator's.
bool ExampleSalt(void* argument, uint8_t* salt, uint16_t length) {
  // The salt must be exactly the length the encoder asks for. Otherwise it returns false and no
  // salt is written.
  const Bytes& s = *static_cast<const Bytes*>(argument);
  if (s.size() != length) return false;
  memcpy(salt, s.data(), length);
  return true;
}

// The RSA operation and TCA_SHA are combined into one mode value; PSS is added per call where
// needed.
const TZeltaCryptoCipherMode kSign = CZELTARSA_MODE_SIGN | TCA_SHA;
const TZeltaCryptoCipherMode kVerify = CZELTARSA_MODE_VERIFY | TCA_SHA;

// Keys of 1024 to 1031, 1536 and 2048 bits: the 1025-bit key (Example 2) has emBits = 1024, a
// multiple of 8, so its encoded message is k - 1 bytes.
TEST(CryptoVectorsRsa, PssSignatureExamples) {
  SKIP_WITHOUT_VECTORS();
  size_t checked = 0;
  for (const auto& key : Examples("asymmetric/RSA/pkcs-1v2-1d2-vec/pss-vect.txt")) {
    SCOPED_TRACE(key.name);
    RsaKey priv, pub;
    Import(&priv, key, true);
    Import(&pub, key, false);
    for (const auto& ex : key.examples) {
      SCOPED_TRACE(ex.name);
      // The SHA-1 digest of the message, 20 bytes, is what gets signed and verified, not the
      // message itself.
      const Bytes hash = Sha(20, ex.message.data(), ex.message.size());
      Bytes sig(key.n.size());
      uint16_t len = 0;
      // The example's salt replaces a generated one so the signature can be compared byte for
      // byte. The source is removed before the ASSERT, so a failed signing cannot leave it
      // installed.
      CZeltaRSA_SetPssSaltSource(ExampleSalt, const_cast<Bytes*>(&ex.salt));
      const TQVError signedCode = CZeltaRSA_SignVerify(&priv, kSign | CZELTARSA_MODE_PSS, hash.data(), 20, sig.data(), &len);
      CZeltaRSA_SetPssSaltSource(nullptr, nullptr);
      ASSERT_EQ(signedCode, CZELTARSA_OK);
      EXPECT_EQ(Hex(sig), Hex(ex.signature));
      // vlen goes in as the signature length (modulus bytes) and is reset before each verify call.
      uint16_t vlen = static_cast<uint16_t>(key.n.size());
      // A fresh copy of the example signature is handed over for each verify, because the call
      // receives a writable buffer.
      Bytes given = ex.signature;
      EXPECT_EQ(CZeltaRSA_SignVerify(&pub, kVerify | CZELTARSA_MODE_PSS, hash.data(), 20, given.data(), &vlen),
                CZELTARSA_OK);
      Bytes other = hash;
      // Flipping bit 0x20 of byte 7 of the digest must make a valid signature fail with a
      // mismatch, not some other error.
      other[7] ^= 0x20;
      vlen = static_cast<uint16_t>(key.n.size());
      given = ex.signature;
      EXPECT_EQ(CZeltaRSA_SignVerify(&pub, kVerify | CZELTARSA_MODE_PSS, other.data(), 20, given.data(), &vlen),
                CZELTARSA_ERR_MISMATCH);
      ++checked;
    }
  }
  // The PSS file has 60 examples across its 10 keys.
  EXPECT_EQ(checked, 60u);
}

TEST(CryptoVectorsRsa, Pkcs1v15SignatureExamples) {
  SKIP_WITHOUT_VECTORS();
  size_t checked = 0;
  for (const auto& key : Examples("asymmetric/RSA/pkcs1v15sign-vectors.txt")) {
    SCOPED_TRACE(key.name);
    RsaKey priv, pub;
    Import(&priv, key, true);
    Import(&pub, key, false);
    for (const auto& ex : key.examples) {
      SCOPED_TRACE(ex.name);
      const Bytes hash = Sha(20, ex.message.data(), ex.message.size());
      Bytes sig(key.n.size());
      uint16_t len = 0;
      ASSERT_EQ(CZeltaRSA_SignVerify(&priv, kSign, hash.data(), 20, sig.data(), &len), CZELTARSA_OK);
      EXPECT_EQ(Hex(sig), Hex(ex.signature));
      uint16_t vlen = static_cast<uint16_t>(key.n.size());
      Bytes given = ex.signature;
      EXPECT_EQ(CZeltaRSA_SignVerify(&pub, kVerify, hash.data(), 20, given.data(), &vlen), CZELTARSA_OK);
      given = ex.signature;
      // Flipping the lowest bit of the middle byte of the signature must give any code other than
      // OK.
      given[given.size() / 2] ^= 1;
      vlen = static_cast<uint16_t>(key.n.size());
      EXPECT_NE(CZeltaRSA_SignVerify(&pub, kVerify, hash.data(), 20, given.data(), &vlen), CZELTARSA_OK);
      ++checked;
    }
  }
  // The v1.5 file has 300 examples across its 15 keys.
  EXPECT_EQ(checked, 300u);
}

}  // namespace
