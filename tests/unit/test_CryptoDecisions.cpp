// Settled behaviours of the cryptography module where it departs from its first design: the PSS
// encoded-message length for moduli of 8m + 1 bits, a fresh PSS salt from a generator, the
// bounded redraw of P in key generation, 16-bit hash-stream lengths refused rather than cut,
// whole-file hashing past 4 GiB, strict Base64 decoding, and PSS verification that clears the
// bits above emBits before it looks for the 0x01 separator.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CZeltaBase64.h"
#include "CZeltaBigNum.h"
#include "CZeltaCrypto.h"
#include "CZeltaRNG.h"
#include "CZeltaRSA.h"
#include "CZeltaRSA_Internal.h"
#include "CryptoTestSupport.h"
#include "TZeltaCrypto.h"
#include "TZeltaFile.h"
#include "TZeltaRotPadroes.h"

namespace fs = std::filesystem;
using cryptotest::Hex;
typedef std::vector<uint8_t> Bytes;

namespace {

// An OpenSSL key of any size with its parts, imported into a module context on request.
struct TestKey {
  EVP_PKEY* pkey = nullptr;
  Bytes n, e, p, q, dp, dq, qp;
  ~TestKey() { EVP_PKEY_free(pkey); }
};

Bytes Part(EVP_PKEY* pkey, const char* name) {
  BIGNUM* b = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(pkey, name, &b), 1) << name;
  Bytes v(BN_num_bytes(b));
  BN_bn2bin(b, v.data());
  BN_free(b);
  return v;
}

void MakeKey(TestKey* key, unsigned bits) {
  key->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
  ASSERT_NE(key->pkey, nullptr);
  key->n = Part(key->pkey, OSSL_PKEY_PARAM_RSA_N);
  key->e = Part(key->pkey, OSSL_PKEY_PARAM_RSA_E);
  key->p = Part(key->pkey, OSSL_PKEY_PARAM_RSA_FACTOR1);
  key->q = Part(key->pkey, OSSL_PKEY_PARAM_RSA_FACTOR2);
  key->dp = Part(key->pkey, OSSL_PKEY_PARAM_RSA_EXPONENT1);
  key->dq = Part(key->pkey, OSSL_PKEY_PARAM_RSA_EXPONENT2);
  key->qp = Part(key->pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
}

// A module key context released at the end of the scope.
struct Rsa : CZeltaRSA {
  Rsa() { memset(static_cast<CZeltaRSA*>(this), 0, sizeof(CZeltaRSA)); }
  ~Rsa() { CZeltaRSA_Clear(this); }
};

void Import(CZeltaRSA* rsa, const TestKey& key, bool withPrivate) {
  const uint32_t bits = static_cast<uint32_t>(key.n.size() * 8);
  const TQVError ret =
      withPrivate ? CZeltaRSA_PrepareKey(rsa, bits, key.n.data(), (uint16_t)key.n.size(), key.e.data(),
                                         (uint16_t)key.e.size(), key.p.data(), (uint16_t)key.p.size(), key.q.data(),
                                         (uint16_t)key.q.size(), key.dp.data(), (uint16_t)key.dp.size(),
                                         key.dq.data(), (uint16_t)key.dq.size(), key.qp.data(),
                                         (uint16_t)key.qp.size())
                  : CZeltaRSA_PrepareKey(rsa, bits, key.n.data(), (uint16_t)key.n.size(), key.e.data(),
                                         (uint16_t)key.e.size());
  ASSERT_EQ(ret, CZELTARSA_OK);
}

// A public context whose modulus has exactly the given number of bits (PSS reads nothing else).
void FakeModulus(CZeltaRSA* rsa, unsigned bits) {
  Bytes n((bits + 7) / 8, 0xC5);
  const unsigned top = bits - 8 * (static_cast<unsigned>(n.size()) - 1);  // bits used in byte 0
  n[0] = static_cast<uint8_t>((0xC5 | 0x80) >> (8 - top));
  const uint8_t e[] = {1, 0, 1};
  ASSERT_EQ(CZeltaRSA_PrepareKey(rsa, static_cast<uint32_t>(n.size() * 8), n.data(), (uint16_t)n.size(), e, 3),
            CZELTARSA_OK);
}

bool OpenSslVerifiesPss(EVP_PKEY* pkey, const EVP_MD* md, const Bytes& hash, const Bytes& sig, int saltLen) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
  bool ok = EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(ctx, md) == 1 && EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, saltLen) == 1 &&
            EVP_PKEY_verify(ctx, sig.data(), sig.size(), hash.data(), hash.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

// Salt source for the tests: the bytes of a vector, repeated.
bool FixedSalt(void* argument, uint8_t* salt, uint16_t length) {
  const Bytes& source = *static_cast<const Bytes*>(argument);
  for (uint16_t i = 0; i < length; ++i) salt[i] = source[i % source.size()];
  return true;
}

class SaltScope {
 public:
  explicit SaltScope(const Bytes& salt) { CZeltaRSA_SetPssSaltSource(FixedSalt, const_cast<Bytes*>(&salt)); }
  ~SaltScope() { CZeltaRSA_SetPssSaltSource(nullptr, nullptr); }
};

// A generator seeded from the kernel, as a caller hands one in (the module has none of its own).
// The seed stays alive with it: the generator reads it again when it reseeds.
struct KernelSeededGenerator {
  uint8_t seed[64];
  CZeltaRNG rng;
  KernelSeededGenerator() {
    EXPECT_EQ(getrandom(seed, sizeof(seed), 0), static_cast<ssize_t>(sizeof(seed)));
    EXPECT_EQ(CZeltaRNG_Init(&rng, seed, sizeof(seed), nullptr, nullptr), 1);
  }
};

const TZeltaCryptoCipherMode kSignPss = CZELTARSA_MODE_SIGN | CZELTARSA_MODE_PSS | TCA_SHA;
const TZeltaCryptoCipherMode kVerifyPss = CZELTARSA_MODE_VERIFY | CZELTARSA_MODE_PSS | TCA_SHA;

}  // namespace

// ---- PSS encoded-message length ----

// 1033 bits: k = 130, emBits = 1032, emLen = 129. With SHA-512 the salt is
// min(64, emLen - 64 - 2) = 63 bytes; a salt computed from k would be 64.
TEST(CryptoDecisionPss, EncodedMessageIsOneByteShorterForModuliOf8mPlus1Bits) {
  TestKey key;
  MakeKey(&key, 1033);
  ASSERT_EQ(key.n.size(), 130u);
  Rsa priv;
  Import(&priv, key, true);
  KernelSeededGenerator generator;
  priv.Generator = &generator.rng;
  for (int round = 0; round < 4; ++round) {
    Bytes hash(64);
    for (size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<uint8_t>(round * 31 + i);
    Bytes sig(130);
    uint16_t len = 0;
    ASSERT_EQ(CZeltaRSA_SignVerify(&priv, kSignPss, hash.data(), 64, sig.data(), &len), CZELTARSA_OK);
    EXPECT_TRUE(OpenSslVerifiesPss(key.pkey, EVP_sha512(), hash, sig, 63)) << round;
    EXPECT_FALSE(OpenSslVerifiesPss(key.pkey, EVP_sha512(), hash, sig, 64)) << round;
    uint16_t vlen = 130;
    EXPECT_EQ(CZeltaRSA_SignVerify(&priv, kVerifyPss, hash.data(), 64, sig.data(), &vlen), CZELTARSA_OK);
  }
}

TEST(CryptoDecisionPss, EncoderZeroFillsTheBlockItself) {
  Rsa pub;
  FakeModulus(&pub, 2048);
  const Bytes salt(32, 0x5C), hash(32, 0x17);
  SaltScope scope(salt);
  Bytes clean(256, 0), dirty(256, 0xEE);
  ASSERT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, clean.data(), nullptr), CZELTARSA_OK);
  ASSERT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, dirty.data(), nullptr), CZELTARSA_OK);
  EXPECT_EQ(Hex(clean), Hex(dirty));
}

// ---- PSS salt ----

TEST(CryptoDecisionPss, SaltComesFromAGenerator) {
  Rsa pub;
  FakeModulus(&pub, 2048);
  const Bytes hash(32, 0x42);
  // The caller's generator: every encoding differs and verifies.
  KernelSeededGenerator seeded;
  pub.Generator = &seeded.rng;
  Bytes a(256), b(256);
  ASSERT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, a.data(), nullptr), CZELTARSA_OK);
  ASSERT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, b.data(), nullptr), CZELTARSA_OK);
  EXPECT_NE(Hex(a), Hex(b));
  EXPECT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x3030, hash.data(), 32, a.data(), nullptr), CZELTARSA_OK);
  EXPECT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x3030, hash.data(), 32, b.data(), nullptr), CZELTARSA_OK);

  // A generator handed in through CZeltaRSA_Init: equal seeds, equal salts.
  uint8_t entropy[64];
  for (int i = 0; i < 64; ++i) entropy[i] = static_cast<uint8_t>(3 * i + 1);
  CZeltaRNG g1, g2;
  ASSERT_EQ(CZeltaRNG_Init(&g1, entropy, 64, nullptr, nullptr), 1);
  ASSERT_EQ(CZeltaRNG_Init(&g2, entropy, 64, nullptr, nullptr), 1);
  Rsa other;
  FakeModulus(&other, 2048);
  ASSERT_EQ(CZeltaRSA_Init(&pub, &g1, 0, 2048, 0), CZELTARSA_OK);
  ASSERT_EQ(CZeltaRSA_Init(&other, &g2, 0, 2048, 0), CZELTARSA_OK);
  ASSERT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, a.data(), nullptr), CZELTARSA_OK);
  ASSERT_EQ(CZeltaRSA_PaddingPSS(&other, 0x5030, hash.data(), 32, b.data(), nullptr), CZELTARSA_OK);
  EXPECT_EQ(Hex(a), Hex(b));
  // The salt is the generator's next 32 bytes, visible in the unmasked block.
  CZeltaRNG g3;
  ASSERT_EQ(CZeltaRNG_Init(&g3, entropy, 64, nullptr, nullptr), 1);
  uint8_t expected[32];
  ASSERT_EQ(CZeltaRNG_Random(&g3, expected, 32, 0), 1);
  CZeltaCrypto stream;
  ASSERT_EQ(CZeltaCrypto_Init(&stream), 0);
  ASSERT_EQ(CZeltaCrypto_ConfigHash(&stream, TCA_SHA, TCA_SHA256), 0);
  Bytes db(a.begin(), a.begin() + 223);
  ASSERT_EQ(CZeltaRSA_PaddingMGF(&stream, db.data(), 223, a.data() + 223, 32), CZELTARSA_OK);
  EXPECT_EQ(Hex(Bytes(db.end() - 32, db.end())), Hex(expected, 32));
  EXPECT_EQ(db[190], 0x01);
}

TEST(CryptoDecisionPss, NoSaltWithoutASeededGenerator) {
  Rsa pub;
  FakeModulus(&pub, 2048);
  const Bytes hash(32, 0x42);
  Bytes em(256);
  // No generator handed in: the module has none to fall back on.
  EXPECT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, em.data(), nullptr), CZELTARSA_ERR_NOT_ALLOWED);
  // A zero-filled generator, as before the program seeds its own.
  CZeltaRNG unseeded;
  memset(&unseeded, 0, sizeof(unseeded));
  pub.Generator = &unseeded;
  EXPECT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, em.data(), nullptr), CZELTARSA_ERR_NOT_ALLOWED);
}

// ---- PSS verification ----

// With emBits = 2047 the top bit of the first DB byte belongs to the mask; a verifier that does
// not clear it after unmasking finds no 0x01 separator in about half of all valid encodings.
TEST(CryptoDecisionPss, VerificationClearsTheBitsAboveEmBits) {
  Rsa pub;
  FakeModulus(&pub, 2048);
  const Bytes hash(32, 0x33);
  int topBitCases = 0;
  for (int i = 0; i < 64 && topBitCases < 8; ++i) {
    const Bytes salt(32, static_cast<uint8_t>(i));
    SaltScope scope(salt);
    Bytes em(256);
    ASSERT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, em.data(), nullptr), CZELTARSA_OK);
    // The mask's first byte: MGF1(H) over one byte.
    CZeltaCrypto stream;
    ASSERT_EQ(CZeltaCrypto_Init(&stream), 0);
    ASSERT_EQ(CZeltaCrypto_ConfigHash(&stream, TCA_SHA, TCA_SHA256), 0);
    uint8_t mask = 0;
    ASSERT_EQ(CZeltaRSA_PaddingMGF(&stream, &mask, 1, em.data() + 223, 32), CZELTARSA_OK);
    if ((mask & 0x80) == 0) continue;
    ++topBitCases;
    EXPECT_LT(em[0], 0x80);
    EXPECT_EQ(CZeltaRSA_PaddingPSS(&pub, 0x3030, hash.data(), 32, em.data(), nullptr), CZELTARSA_OK) << i;
  }
  EXPECT_EQ(topBitCases, 8);
}

// ---- key generation ----

namespace {

// Seeds a generator from a 64-byte buffer made of one byte value (the buffer stays alive).
struct SeededGenerator {
  uint8_t entropy[64];
  CZeltaRNG rng;
  explicit SeededGenerator(uint8_t seed) {
    for (int i = 0; i < 64; ++i) entropy[i] = static_cast<uint8_t>(seed + 13 * i);
    EXPECT_EQ(CZeltaRNG_Init(&rng, entropy, 64, nullptr, nullptr), 1);
  }
};

uint64_t Mod(const mpi* X, int64_t m) {
  uint64_t r = 0;
  EXPECT_EQ(mpi_mod_int(&r, X, m), 0);
  return r;
}

}  // namespace

TEST(CryptoDecisionKeyGen, DrawsPAgainWhenItSharesAFactorWithE) {
  // A seed whose first 512-bit prime is 1 mod 3: with E = 3 that P fits no Q.
  int found = -1;
  for (int seed = 0; seed < 64 && found < 0; ++seed) {
    SeededGenerator g(static_cast<uint8_t>(seed));
    mpi X;
    mpi_init(&X);
    ASSERT_EQ(mpi_gen_prime(nullptr, &X, 512, 0, &g.rng), 0);
    if (Mod(&X, 3) == 1) found = seed;
    mpi_free(&X);
  }
  ASSERT_GE(found, 0);

  const RSAGenParam param = {0, 3};
  {
    SeededGenerator g(static_cast<uint8_t>(found));
    Rsa key;
    mpi D;
    mpi_init(&D);
    ASSERT_EQ(CZeltaRSA_GeneratePrivateKey(&key, &g.rng, 1024, &D, param), CZELTARSA_OK);
    EXPECT_EQ(Mod(&key.P, 3), 2u);
    EXPECT_EQ(Mod(&key.Q, 3), 2u);
    EXPECT_EQ(mpi_bitlen(&key.N), 1024u);
    mpi_free(&D);
  }
  // With a single draw allowed the same seed gives up instead of searching for ever.
  CZeltaRSA_SetGenMaxDraws(1);
  {
    SeededGenerator g(static_cast<uint8_t>(found));
    Rsa key;
    mpi D;
    mpi_init(&D);
    EXPECT_EQ(CZeltaRSA_GeneratePrivateKey(&key, &g.rng, 1024, &D, param), CZELTARSA_ERR_KEY_PARAM);
    mpi_free(&D);
  }
  CZeltaRSA_SetGenMaxDraws(0);
}

// ---- hash-stream lengths ----

TEST(CryptoDecisionHashStream, LengthsBeyond16BitsAreRefusedNotCut) {
  const Bytes big(65537, 0x61);
  CZeltaCrypto stream;
  ASSERT_EQ(CZeltaCrypto_Init(&stream), 0);
  ASSERT_EQ(CZeltaCrypto_ConfigHash(&stream, TCA_SHA, TCA_SHA256), 0);
  ASSERT_EQ(CZeltaCrypto_DataAdd(&stream, "abc", 3), 0);
  EXPECT_EQ(CZeltaCrypto_DataAdd(&stream, big.data(), 65536), ZCRYPTO_INVALID_ARGUMENT);  // low bits 0
  EXPECT_EQ(CZeltaCrypto_DataAdd(&stream, big.data(), 65537), ZCRYPTO_INVALID_ARGUMENT);  // low bits 1
  uint8_t digest[32];
  ASSERT_EQ(CZeltaCrypto_Compute(&stream, digest), 0);
  EXPECT_EQ(Hex(digest, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The largest length that fits is taken whole.
  ASSERT_EQ(CZeltaCrypto_DataClear(&stream), 0);
  ASSERT_EQ(CZeltaCrypto_DataAdd(&stream, big.data(), 65535), 0);
  ASSERT_EQ(CZeltaCrypto_Compute(&stream, digest), 0);
  TZeltaCrypto reference;
  ASSERT_TRUE(reference.Config(TCA_SHA256));
  ASSERT_TRUE(reference.Compute(big.data(), 65535, 0, nullptr, 0));
  EXPECT_EQ(Hex(digest, 32), Hex(reference.DataResult.FileData, 32));
}

// ---- whole files past 4 GiB ----

#if defined(__SANITIZE_ADDRESS__)
#define CRYPTO_DECISIONS_SANITIZED 1
#else
#define CRYPTO_DECISIONS_SANITIZED 0
#endif

// A sparse file of 4 GiB + 5 bytes: a 32-bit size would hash 5 bytes (or none).
TEST(CryptoDecisionFileHash, FilesOf4GiBAndMoreAreHashedWhole) {
  if (CRYPTO_DECISIONS_SANITIZED) GTEST_SKIP() << "reads 4 GiB: too slow under the sanitizers";
  // Holes read fastest from memory-backed /dev/shm where there is one.
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                          : fs::temp_directory_path();
  std::string folder = (base / "zelta_cd_XXXXXX").string();
  ASSERT_NE(mkdtemp(&folder[0]), nullptr);
  const std::string path = folder + "/sparse.bin";
  const uint64_t size = (uint64_t(1) << 32) + 5;
  {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, static_cast<off_t>(size - 5), SEEK_SET), 0);
    ASSERT_EQ(fwrite("tail!", 1, 5, f), 5u);
    fclose(f);
  }
  TZeltaFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "rb"));
  // A large stdio buffer keeps the 4 GiB read to a few thousand system calls.
  ASSERT_EQ(setvbuf(file.Stream, nullptr, _IOFBF, 1 << 20), 0);
  TZeltaCrypto c;
  ASSERT_TRUE(c.Config(TCA_SHA, TCA_SHA1));
  EXPECT_EQ(c.ComputeFileHash(&file), 0);
  file.Close();
  fs::remove_all(folder);

  // The same content from memory: 4 GiB of zeros, then the tail.
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestInit_ex(md, EVP_sha1(), nullptr), 1);
  const Bytes zeros(1 << 20, 0);
  for (int i = 0; i < 4096; ++i) EVP_DigestUpdate(md, zeros.data(), zeros.size());
  EVP_DigestUpdate(md, "tail!", 5);
  uint8_t expected[20];
  unsigned int n = 0;
  EVP_DigestFinal_ex(md, expected, &n);
  EVP_MD_CTX_free(md);
  EXPECT_EQ(Hex(c.DataResult.FileData, c.DataResult.Count()), Hex(expected, 20));
}

// ---- Base64 ----

TEST(CryptoDecisionBase64, CharactersOutsideTheAlphabetAreRefused) {
  struct Case {
    const char* name;
    const char* text;
    const char* decoded;  // null: refused
  } cases[] = {
      {"Plain", "Zm9vYmFy", "foobar"},
      {"Padded", "Zg==", "f"},
      {"LineEnds", "Zm9v\r\nYmFy\n", "foobar"},
      {"Blanks", " Zm9v\tYm E=", "fooba"},
      {"Punctuation", "Zm!v", nullptr},
      {"Underscore", "Zm9_", nullptr},
      {"HighByte", "Zm9\xC3", nullptr},
      {"PadInsideAGroup", "Z=9v", nullptr},
      {"DataAfterPad", "Zg==Zm9v", nullptr},
      {"ThreePads", "Zg===", nullptr},
      {"OnlyPads", "====", nullptr},
      {"NotAMultipleOf4", "Zm9vYmE", nullptr},
      {"OnlyBlanks", " \r\n ", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const size_t length = strlen(k.text);
    const uint64_t size = BASE64_Decode(k.text, length, nullptr);
    std::vector<uint8_t> out(16, '#');
    const uint64_t written = BASE64_Decode(k.text, length, out.data());
    EXPECT_EQ(size, written);
    if (k.decoded == nullptr) {
      EXPECT_EQ(written, 0u);
      EXPECT_EQ(out[0], '#') << "nothing is written";
    } else {
      ASSERT_EQ(written, strlen(k.decoded));
      EXPECT_EQ(std::string(out.begin(), out.begin() + written), k.decoded);
      EXPECT_EQ(out[written], '#');
    }
  }
  // A NUL byte inside the text is outside the alphabet too.
  EXPECT_EQ(BASE64_Decode("Zm9v\0mFy", 8, nullptr), 0u);
}
