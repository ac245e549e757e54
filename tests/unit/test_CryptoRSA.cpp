// RSA functions (CZeltaRSA_*) against OpenSSL as an independent reference. Map:
//   OpenSSL side    reference keys (made once; odd sizes from two primes), sign/verify/crypt helpers
//   Our side        seeded generator, self-clearing key context, import helper
//   Key import      CZeltaRSA_PrepareKey, CZeltaRSA_Init
//   Raw operations  public and CRT private operation, bad inputs, abort hook
//   PKCS#1 v1.5     signatures per hash and size, each field of the block, encryption blocks (0x8008)
//   EMSA-PSS        both directions over many messages, layout, odd modulus sizes, errors
//   MGF1, private exponent and key generation
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <sys/random.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CZeltaRSA.h"
#include "CryptoTestSupport.h"

using cryptotest::Hex;
using Bytes = std::vector<uint8_t>;

namespace {

// ---------------------------------------------------------------------------------------------
// OpenSSL side

struct PkeyDeleter {
  // These deleters let unique_ptr free OpenSSL keys, contexts and big numbers, so each temporary
  // is released on scope exit, including when an ASSERT leaves a test early.
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PctxDeleter {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using Pctx = std::unique_ptr<EVP_PKEY_CTX, PctxDeleter>;
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

// Writes the number in big-endian bytes with no leading zeros. A zero number gives an empty
// vector, and a modulus gives exactly k bytes because its top byte is non-zero.
Bytes BnBytes(const BIGNUM* b) {
  Bytes v(BN_num_bytes(b));
  BN_bn2bin(b, v.data());
  return v;
}

// Left-pads with zero bytes to exactly len. BN_bn2binpad returns -1 when the number needs more
// than len bytes, so the expectation reports a value too long for the width.
Bytes BnPadded(const BIGNUM* b, size_t len) {
  Bytes v(len);
  EXPECT_EQ((int)len, BN_bn2binpad(b, v.data(), (int)len));
  return v;
}

// One OpenSSL key with its parts as big-endian bytes.
struct RefKey {
  // Owns the OpenSSL key. It stays null when generation or import failed, and Key reports that on
  // every use.
  Pkey pkey;
  // Bit count of the modulus. An odd size such as 2049 is kept as is and is not rounded to bytes.
  size_t bits = 0;
  // Byte length of n: for 2049 bits this is 257, for 2048 it is 256.
  size_t k = 0;
  // Minimal big-endian parts: dp and dq are d reduced mod p-1 and q-1, and qp is the inverse of q
  // mod p (OpenSSL's first CRT coefficient).
  Bytes n, e, d, p, q, dp, dq, qp;
};

// Reads one named RSA parameter as a BIGNUM, converts it and frees the copy. The parameter name is
// streamed into the failure message so a missing part is identified.
Bytes Part(EVP_PKEY* pkey, const char* name) {
  BIGNUM* b = nullptr;
  EXPECT_EQ(1, EVP_PKEY_get_bn_param(pkey, name, &b)) << name;
  Bytes v = BnBytes(b);
  BN_free(b);
  return v;
}

// Returns a key object even when OpenSSL fails. Then bits stays 0 and the parts stay empty, so
// Key's expectations report the failure.
RefKey* MakeRefKey(size_t bits) {
  auto* key = new RefKey;
  key->pkey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits));
  if (!key->pkey) return key;
  key->bits = bits;
  key->n = Part(key->pkey.get(), OSSL_PKEY_PARAM_RSA_N);
  // k is taken from the modulus bytes rather than bits / 8, so it matches what the module computes
  // as keyLen.
  key->k = key->n.size();
  key->e = Part(key->pkey.get(), OSSL_PKEY_PARAM_RSA_E);
  key->d = Part(key->pkey.get(), OSSL_PKEY_PARAM_RSA_D);
  key->p = Part(key->pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
  key->q = Part(key->pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
  key->dp = Part(key->pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1);
  key->dq = Part(key->pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2);
  key->qp = Part(key->pkey.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  return key;
}

// A key of an odd size (OpenSSL only makes moduli of an even bit count): two primes of the given
// sizes with their top two bits set, the other parts computed with OpenSSL's arithmetic.
RefKey* MakeRefKeyFromPrimes(size_t pBits, size_t qBits) {
  // Builds the key by hand because it needs a modulus with an odd bit count. The BN_CTX and every
  // BIGNUM are released before return: the BIGNUMs through Bn, the context explicitly.
  auto* key = new RefKey;
  BN_CTX* ctx = BN_CTX_new();
  Bn p(BN_new()), q(BN_new()), n(BN_new()), e(BN_new()), d(BN_new()), p1(BN_new()), q1(BN_new()), l(BN_new()),
      g(BN_new()), dp(BN_new()), dq(BN_new()), qp(BN_new());
  // e is fixed at 65537, so the loop below only redraws the primes.
  BN_set_word(e.get(), 65537);
  // Redraws both primes until gcd(e, (p-1)(q-1)) = 1; otherwise e has no inverse. Checking the
  // product is enough because it has the same prime factors as the lcm.
  do {
    BN_generate_prime_ex(p.get(), (int)pBits, 0, nullptr, nullptr, nullptr);
    BN_generate_prime_ex(q.get(), (int)qBits, 0, nullptr, nullptr, nullptr);
    BN_sub(p1.get(), p.get(), BN_value_one());
    BN_sub(q1.get(), q.get(), BN_value_one());
    BN_mul(l.get(), p1.get(), q1.get(), ctx);
    BN_gcd(g.get(), e.get(), l.get(), ctx);
  } while (!BN_is_one(g.get()));
  BN_mul(n.get(), p.get(), q.get(), ctx);
  // Divides (p-1)(q-1) by gcd(p-1, q-1) to get lcm(p-1, q-1). d is therefore the inverse mod the
  // lcm, the same form ReferenceD computes.
  BN_gcd(g.get(), p1.get(), q1.get(), ctx);
  BN_div(l.get(), nullptr, l.get(), g.get(), ctx);
  BN_mod_inverse(d.get(), e.get(), l.get(), ctx);
  // CRT exponents: each is d reduced modulo one prime minus one.
  BN_mod(dp.get(), d.get(), p1.get(), ctx);
  BN_mod(dq.get(), d.get(), q1.get(), ctx);
  // The coefficient is q^-1 mod p, which is what OpenSSL expects under COEFFICIENT1 with p as
  // FACTOR1.
  BN_mod_inverse(qp.get(), q.get(), p.get(), ctx);
  // Hands all eight parts to OpenSSL as a key pair, so its sign, verify and crypt helpers work on
  // this key like on a generated one.
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, p.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, q.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qp.get());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* fctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* raw = nullptr;
  // If fromdata_init fails, raw stays null, pkey ends up empty and Key reports the failure.
  if (EVP_PKEY_fromdata_init(fctx) == 1) EVP_PKEY_fromdata(fctx, &raw, EVP_PKEY_KEYPAIR, params);
  EVP_PKEY_CTX_free(fctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_CTX_free(ctx);
  key->pkey.reset(raw);
  // bits comes from the product. With both primes' top two bits set, (p, q) of 1025 and 1024 bits
  // gives at least 1.5 * 1.5 * 2^2047 > 2^2048, so exactly 2049 bits.
  key->bits = (size_t)BN_num_bits(n.get());
  key->n = BnBytes(n.get());
  key->k = key->n.size();
  key->e = BnBytes(e.get());
  key->d = BnBytes(d.get());
  key->p = BnBytes(p.get());
  key->q = BnBytes(q.get());
  key->dp = BnBytes(dp.get());
  key->dq = BnBytes(dq.get());
  key->qp = BnBytes(qp.get());
  return key;
}

// Keys are made once per program: 4096-bit generation is slow.
const RefKey& Key(size_t bits) {
  // The map is reached through a reference to a heap object that is never destroyed. The keys
  // therefore live for the whole run, and each size is generated at most once, failures included.
  static std::map<size_t, RefKey*>& keys = *new std::map<size_t, RefKey*>;
  auto it = keys.find(bits);
  if (it == keys.end()) {
    // Odd sizes split into a prime one bit longer and one of half the size: 2049 gives primes of
    // 1025 and 1024 bits. Even sizes use OpenSSL's own generation.
    RefKey* made = bits % 2 ? MakeRefKeyFromPrimes(bits / 2 + 1, bits / 2) : MakeRefKey(bits);
    it = keys.emplace(bits, made).first;
    // Checked only when the key is first made: a hand-built product of the wrong size would show
    // up here.
    EXPECT_EQ(bits, made->bits);
  }
  // Checked on every call, so each test that uses a failed size reports it, not only the first
  // one.
  EXPECT_NE(nullptr, it->second->pkey.get()) << "OpenSSL could not make a " << bits << "-bit key";
  return *it->second;
}

// Picks the digest by its output length. Any length not listed, 64 included, selects SHA-512.
const EVP_MD* MdFor(size_t hLen) {
  switch (hLen) {
    case 16: return EVP_md5();
    case 20: return EVP_sha1();
    case 28: return EVP_sha224();
    case 32: return EVP_sha256();
    case 48: return EVP_sha384();
    default: return EVP_sha512();
  }
}

// Digests into a buffer of the largest size, then shrinks it to the length OpenSSL reports.
Bytes Digest(const EVP_MD* md, const Bytes& msg) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  EXPECT_EQ(1, EVP_Digest(msg.data(), msg.size(), out.data(), &len, md, nullptr));
  out.resize(len);
  return out;
}

// A fresh context for each operation, so padding and digest settings never carry from one call to
// the next.
Pctx NewCtx(const RefKey& key) { return Pctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr)); }

Bytes RefSign(const RefKey& key, int padding, const Bytes& hash, int saltLen = RSA_PSS_SALTLEN_DIGEST) {
  Pctx ctx = NewCtx(key);
  EXPECT_EQ(1, EVP_PKEY_sign_init(ctx.get()));
  EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding));
  EXPECT_EQ(1, EVP_PKEY_CTX_set_signature_md(ctx.get(), MdFor(hash.size())));
  if (padding == RSA_PKCS1_PSS_PADDING) {
    EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), saltLen));
  }
  // len starts as the buffer size and is replaced by the length OpenSSL wrote.
  size_t len = key.k;
  Bytes sig(len);
  EXPECT_EQ(1, EVP_PKEY_sign(ctx.get(), sig.data(), &len, hash.data(), hash.size()));
  sig.resize(len);
  return sig;
}

// AUTO makes OpenSSL read the salt length from the encoding, so signatures with any salt length
// pass. A number makes the check strict, which the short-key test uses for 62 against 61.
bool RefVerify(const RefKey& key, int padding, const Bytes& hash, const Bytes& sig,
               int saltLen = RSA_PSS_SALTLEN_AUTO) {
  Pctx ctx = NewCtx(key);
  EXPECT_EQ(1, EVP_PKEY_verify_init(ctx.get()));
  EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding));
  EXPECT_EQ(1, EVP_PKEY_CTX_set_signature_md(ctx.get(), MdFor(hash.size())));
  if (padding == RSA_PKCS1_PSS_PADDING) {
    EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), saltLen));
  }
  // Any result other than 1, a refusal or an error, counts as not verified.
  return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), hash.data(), hash.size()) == 1;
}

// Public-key operation (encrypt) or private-key operation (decrypt) with the given padding.
Bytes RefCrypt(const RefKey& key, bool publicOp, int padding, const Bytes& in) {
  // publicOp chooses encrypt (public key) or decrypt (private key). With RSA_NO_PADDING this is
  // plain x^e or x^d mod n over exactly k bytes.
  Pctx ctx = NewCtx(key);
  EXPECT_EQ(1, publicOp ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get()));
  EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding));
  size_t len = key.k;
  Bytes out(len);
  int ok = publicOp ? EVP_PKEY_encrypt(ctx.get(), out.data(), &len, in.data(), in.size())
                    : EVP_PKEY_decrypt(ctx.get(), out.data(), &len, in.data(), in.size());
  EXPECT_EQ(1, ok);
  // On failure the result is empty, so the hex comparison in the caller fails visibly instead of
  // comparing a half-filled buffer.
  out.resize(ok == 1 ? len : 0);
  return out;
}

// Public-key recovery of a type-1 block (the "public decrypt" of PKCS#1 v1.5).
Bytes RefRecover(const RefKey& key, const Bytes& sig) {
  // Runs the public operation and strips a type-1 block, returning the data that was padded with
  // the private key.
  Pctx ctx = NewCtx(key);
  EXPECT_EQ(1, EVP_PKEY_verify_recover_init(ctx.get()));
  EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING));
  size_t len = key.k;
  Bytes out(len);
  EXPECT_EQ(1, EVP_PKEY_verify_recover(ctx.get(), out.data(), &len, sig.data(), sig.size()));
  out.resize(len);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Our side

struct Rng {
  // The entropy lives in the struct next to the generator it seeds, for the same reason
  // SaltGenerator keeps its seed static.
  uint8_t entropy[64];
  CZeltaRNG rng;
  explicit Rng(uint8_t seed = 1) {
    // A fixed pattern from the seed makes runs repeatable: seed 1 gives 17, 20, 23, and so on (17
    // + 3i mod 256). Rng(3), Rng(21) and Rng(22) each get a stream of their own.
    for (size_t i = 0; i < sizeof(entropy); i++) entropy[i] = (uint8_t)(seed * 17 + i * 3);
    EXPECT_EQ(1, CZeltaRNG_Init(&rng, entropy, sizeof(entropy), nullptr, nullptr));
  }
};

// The generator a caller hands the module for PSS salts: one for the program, seeded from the
// kernel (its seed stays alive, as the generator reads it again when it reseeds).
CZeltaRNG* SaltGenerator() {
  // Static so the seed outlives the lambda and stays with the generator for the whole run.
  static uint8_t seed[64];
  // The lambda runs once, at the first call, so every imported context shares the same generator.
  static CZeltaRNG* generator = [] {
    static CZeltaRNG rng;
    // getrandom with flags 0 blocks until the kernel pool is ready and returns the number of bytes
    // written.
    EXPECT_EQ(getrandom(seed, sizeof(seed), 0), static_cast<ssize_t>(sizeof(seed)));
    EXPECT_EQ(1, CZeltaRNG_Init(&rng, seed, sizeof(seed), nullptr, nullptr));
    return &rng;
  }();
  return generator;
}

// A key context that releases its numbers.
struct Rsa {
  // The module's context. It is passed to the C functions through the overloaded & below.
  CZeltaRSA ctx;
  // Zeroed before any call, so HasPrepare starts at 0 and an unused wrapper can be cleared without
  // touching stray pointers.
  Rsa() { memset(&ctx, 0, sizeof(ctx)); }
  // Releases the numbers however the test ends, including through a failed ASSERT.
  ~Rsa() { CZeltaRSA_Clear(&ctx); }
  // Copying is removed: two wrappers would clear the same numbers twice.
  Rsa(const Rsa&) = delete;
  Rsa& operator=(const Rsa&) = delete;
  // Unary & yields the inner context, so &rsa can be passed wherever a CZeltaRSA* is expected.
  // std::addressof would be needed to get the wrapper's own address.
  CZeltaRSA* operator&() { return &ctx; }
};

// Prepares a context from a reference key: with withPrivate the five CRT parts are added, without
// it only n and e. The declared size is k * 8, so a 2049-bit key is declared as 2056 bits.
void Import(CZeltaRSA* rsa, const RefKey& key, bool withPrivate) {
  TQVError ret;
  if (withPrivate) {
    ret = CZeltaRSA_PrepareKey(rsa, (uint32_t)key.k * 8, key.n.data(), (uint16_t)key.n.size(), key.e.data(),
                               (uint16_t)key.e.size(), key.p.data(), (uint16_t)key.p.size(), key.q.data(),
                               (uint16_t)key.q.size(), key.dp.data(), (uint16_t)key.dp.size(), key.dq.data(),
                               (uint16_t)key.dq.size(), key.qp.data(), (uint16_t)key.qp.size());
  } else {
    ret = CZeltaRSA_PrepareKey(rsa, (uint32_t)key.k * 8, key.n.data(), (uint16_t)key.n.size(), key.e.data(),
                               (uint16_t)key.e.size());
  }
  // An ASSERT in this void helper returns from Import only; the calling test goes on after a
  // reported failure.
  ASSERT_EQ(CZELTARSA_OK, ret);
  // keyLen counts the modulus's significant bytes, so it must equal the reference key's k.
  ASSERT_EQ(key.k, rsa->keyLen);
  // Every imported context gets the shared salt generator, so PSS signing works without a call to
  // CZeltaRSA_Init.
  rsa->Generator = SaltGenerator();
}

// A value below N: random bytes with the top byte cleared.
Bytes BelowModulus(std::mt19937& gen, size_t k) {
  // With byte 0 zero, the value is below 2^(8(k-1)), while N's non-zero top byte puts N at or
  // above that bound, so the value is always a valid input.
  Bytes v = cryptotest::RandomBytes(gen, k);
  v[0] = 0;
  return v;
}

// ORs the hash family flag into the mode. Only MD5 is told apart by its 16-byte length; every
// other length selects TCA_SHA. The hash length itself is passed separately to the call.
TZeltaCryptoCipherMode Word(uint32_t bits, size_t hLen) {
  return bits | (hLen == 16 ? TCA_MD5 : TCA_SHA);
}

// ---------------------------------------------------------------------------------------------
// Key import and init

TEST(CryptoRSAKey, PrepareKeyChecksAndLengths) {
  const RefKey& key = Key(2048);
  Rsa rsa;
  const uint8_t* n = key.n.data();
  const uint8_t* e = key.e.data();
  // Null context, modulus or exponent are refused before any length is looked at.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PrepareKey(nullptr, 2048, n, 256, e, 3));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PrepareKey(&rsa, 2048, nullptr, 256, e, 3));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PrepareKey(&rsa, 2048, n, 256, nullptr, 3));
  // a modulus or exponent longer than the key size
  Bytes longer(257, 0x01);
  // A 257-byte modulus for a 2048-bit key, then a 256-byte modulus against a declared 1024 bits,
  // then a 257-byte exponent: each is longer than the key size allows.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PrepareKey(&rsa, 2048, longer.data(), 257, e, 3));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PrepareKey(&rsa, 1024, n, 256, e, 3));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PrepareKey(&rsa, 2048, n, 256, longer.data(), 257));
  // None of the refused calls marks the context prepared.
  EXPECT_EQ(0, rsa.ctx.HasPrepare);

  Import(&rsa, key, false);
  EXPECT_EQ(1, rsa.ctx.HasPrepare);
  // 256 modulus bytes are held in 32 limbs, eight bytes each.
  EXPECT_EQ(32u, rsa.ctx.N.n);
  // Only n and e were given, so P compares equal to zero.
  EXPECT_EQ(0, mpi_cmp_int(&rsa.ctx.P, 0));  // optional parts absent
  CZeltaRSA_Clear(&rsa);
  EXPECT_EQ(0, rsa.ctx.HasPrepare);
  // Clear frees N's limb array and resets the prepared flag, so the same wrapper can be prepared
  // again below.
  EXPECT_EQ(nullptr, rsa.ctx.N.p);

  // leading zero bytes of the modulus do not count: exactly one here, whatever the key made for
  // this run holds in its second byte
  Bytes lead(256, 0);
  // Byte 0 stays zero and bytes 1 to 255 come from the key. Setting the top bit of byte 1 keeps it
  // non-zero; if the key held 0 there, two zero bytes would give keyLen 254.
  memcpy(lead.data() + 1, key.n.data() + 1, 255);
  lead[1] |= 0x80;
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PrepareKey(&rsa, 2048, lead.data(), 256, e, 3));
  // keyLen follows the value's own bytes, 255, not the declared 2048 bits.
  EXPECT_EQ(255, rsa.ctx.keyLen);
  CZeltaRSA_Clear(&rsa);
  // parts given with length 0 are skipped
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PrepareKey(&rsa, 2048, n, 256, e, 3, key.p.data(), 0));
  EXPECT_EQ(0u, rsa.ctx.P.n);
}

TEST(CryptoRSAKey, InitChecksPreparationBitsAndUsedSizes) {
  const RefKey& key = Key(2048);
  Rng r;
  Rsa rsa;
  // The arguments here are context, generator, private flag, bit size and encode flag, as the
  // checks on IsPrivateKey and Encode after a successful call show.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_Init(nullptr, &r.rng, 0, 2048, 0));
  // An unprepared context is refused before its parameters are checked.
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED, CZeltaRSA_Init(&rsa, &r.rng, 0, 2048, 0));
  Import(&rsa, key, true);
  // 3072 bits against a prepared 2048-bit key is refused at once, while 4096 below is accepted.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_Init(&rsa, &r.rng, 0, 3072, 0));
  // The size passes while the context is unused, because no cached numbers exist yet to clash with
  // it.
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&rsa, &r.rng, 1, 4096, 1));  // sizes checked only once used
  EXPECT_EQ(&r.rng, rsa.ctx.Generator);
  EXPECT_EQ(1, rsa.ctx.IsPrivateKey);
  EXPECT_EQ(1, rsa.ctx.Encode);
  // a public operation fills the R^2 mod N cache and marks the context used
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&rsa, &r.rng, 0, 2048, 0));
  std::mt19937 gen(1);
  Bytes in = BelowModulus(gen, key.k), out(key.k);
  uint16_t len = 0;
  // The raw public operation over a value below N succeeds and sets Used.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&rsa, CZELTARSA_MODE_RAW, in.data(), (uint16_t)in.size(), out.data(), &len));
  EXPECT_EQ(1, rsa.ctx.Used);
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&rsa, &r.rng, 0, 2048, 0));
  // Once the caches exist, a different size is refused with KEY_NUMBERS, while the size they were
  // built for still passes.
  EXPECT_EQ(CZELTARSA_ERR_KEY_NUMBERS, CZeltaRSA_Init(&rsa, &r.rng, 0, 4096, 0));
  // the CRT caches are filled only by a private operation
  EXPECT_EQ(CZELTARSA_ERR_KEY_NUMBERS, CZeltaRSA_Init(&rsa, &r.rng, 1, 2048, 0));
  Bytes hash(32, 0x42);
  // This signing runs the private operation and fills the CRT caches, so a private Init for 2048
  // passes next and one for 1024 does not.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_SignVerify(&rsa, 0x4030, hash.data(), 32, out.data(), &len));
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&rsa, &r.rng, 1, 2048, 0));
  EXPECT_EQ(CZELTARSA_ERR_KEY_NUMBERS, CZeltaRSA_Init(&rsa, &r.rng, 1, 1024, 0));
  // Start succeeds on a context that is prepared and has been used.
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_Start(&rsa));
}

// ---------------------------------------------------------------------------------------------
// Raw operations

class CryptoRSARaw : public ::testing::TestWithParam<size_t> {};

TEST_P(CryptoRSARaw, PublicAndPrivateMatchReference) {
  // Runs once per key size in the instantiation below; the keys come from the shared cache.
  const RefKey& key = Key(GetParam());
  Rng r;
  Rsa pub, priv;
  Import(&pub, key, false);
  Import(&priv, key, true);
  // The private flag is set only on priv. pub stays public as imported.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&priv, &r.rng, 1, (uint32_t)key.bits, 0));
  // Seeding from the key size gives each size its own reproducible inputs.
  std::mt19937 gen((unsigned)key.bits);
  for (int i = 0; i < 4; i++) {
    Bytes in = BelowModulus(gen, key.k);
    // Rounds 1 and 2 replace the random value with 0 and 1. Rounds 0 and 3 keep random values.
    if (i == 1) in.assign(key.k, 0);  // zero and one are their own powers
    if (i == 2) {
      in.assign(key.k, 0);
      in.back() = 1;
    }
    Bytes out(key.k);
    uint16_t len = 0;
    ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, in.data(), (uint16_t)key.k, out.data(), &len));
    EXPECT_EQ(key.k, len);
    // Our public operation must equal OpenSSL's x^e mod n over exactly k bytes.
    EXPECT_EQ(Hex(RefCrypt(key, true, RSA_NO_PADDING, in)), Hex(out)) << i;
    Bytes back(key.k);
    // The private operation on the public result must give back the input, which checks the CRT
    // path against the public one.
    ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&priv, CZELTARSA_MODE_RAW, out.data(), (uint16_t)key.k, back.data(), &len));
    EXPECT_EQ(Hex(in), Hex(back)) << i;
    // The private operation on the plain input must also equal OpenSSL's x^d mod n, so both
    // directions are checked against the reference.
    EXPECT_EQ(Hex(RefCrypt(key, false, RSA_NO_PADDING, in)),
              Hex([&] {
                Bytes o(key.k);
                uint16_t l = 0;
                EXPECT_EQ(CZELTARSA_OK,
                          CZeltaRSA_Compute(&priv, CZELTARSA_MODE_RAW, in.data(), (uint16_t)key.k, o.data(), &l));
                return o;
              }()));
  }
  // in place
  Bytes buf = BelowModulus(gen, key.k);
  Bytes expect = RefCrypt(key, true, RSA_NO_PADDING, buf);
  uint16_t len = 0;
  // Input and output share one buffer, so the operation must read all of its input before writing
  // the result.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, buf.data(), (uint16_t)key.k, buf.data(), &len));
  EXPECT_EQ(Hex(expect), Hex(buf));
}

// Names each instance after its size, for example 2048, in place of a running index.
INSTANTIATE_TEST_SUITE_P(Sizes, CryptoRSARaw, ::testing::Values(1024, 2048, 4096),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::to_string(i.param); });

TEST(CryptoRSARawErrors, BadInputsAndMissingParts) {
  const RefKey& key = Key(2048);
  Rng r;
  Rsa pub, unprepared;
  Import(&pub, key, false);
  // 0x11 fill with the top byte non-zero: still below this modulus, so only the argument under
  // test fails.
  Bytes in(key.k, 0x11), out(key.k);
  uint16_t len = 0;
  // A null context, input, output or length pointer each gives PARAM.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_Compute(nullptr, CZELTARSA_MODE_RAW, in.data(), 256, out.data(), &len));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, nullptr, 256, out.data(), &len));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, in.data(), 256, nullptr, &len));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, in.data(), 256, out.data(), nullptr));
  // An unprepared context is refused with NOT_ALLOWED, not with PARAM.
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED,
            CZeltaRSA_Compute(&unprepared, CZELTARSA_MODE_RAW, in.data(), 256, out.data(), &len));
  // exactly keyLen bytes
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, in.data(), 255, out.data(), &len));
  // input not below N
  Bytes big(key.k, 0xFF);
  // All 0xFF is above N and N itself is equal to N: both refused, so inputs must be strictly below
  // the modulus.
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, big.data(), 256, out.data(), &len));
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED,
            CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, key.n.data(), 256, out.data(), &len));
  // Used stays 0: the refusals happen before any computation fills a cache.
  EXPECT_EQ(0, pub.ctx.Used);
  // private operation without the CRT parts
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&pub, &r.rng, 1, 2048, 0));
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, in.data(), 256, out.data(), &len));
}

// The abort hook at the head of the key context reaches the big-number multiplications.
bool Refuse(void*) { return false; }

TEST(CryptoRSARawErrors, AbortHookStopsThePrivateOperation) {
  const RefKey& key = Key(1024);
  Rng r;
  Rsa priv;
  Import(&priv, key, true);
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&priv, &r.rng, 1, 1024, 0));
  // The hook holds a pointer to the enable flag, so the test switches it later by writing the
  // local variable. The flag must outlive every call made with the context.
  uint8_t enable = 1;
  priv.ctx.Hook.Enable = &enable;
  priv.ctx.Hook.Callback = Refuse;
  Bytes in(key.k, 0x01), out(key.k);
  in[0] = 0;
  uint16_t len = 0;
  // The callback returns false, and the private operation stops with NOT_ALLOWED.
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED, CZeltaRSA_Compute(&priv, CZELTARSA_MODE_RAW, in.data(), (uint16_t)key.k, out.data(), &len));
  enable = 0;
  // With the flag cleared, the same call completes, which shows the refusal came from the hook and
  // not from the input.
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&priv, CZELTARSA_MODE_RAW, in.data(), (uint16_t)key.k, out.data(), &len));
}

// ---------------------------------------------------------------------------------------------
// PKCS#1 v1.5 signatures

struct Pkcs15Case {
  // Test name, used for the instance name and by PrintTo.
  const char* name;
  // Key size, passed to Key.
  size_t bits;
  // Digest length. It selects both the OpenSSL digest and the module's hash word.
  size_t hLen;
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const Pkcs15Case& c, std::ostream* os) { *os << c.name; }

class CryptoRSAPkcs15 : public ::testing::TestWithParam<Pkcs15Case> {};

TEST_P(CryptoRSAPkcs15, SignaturesEqualReferenceAndVerifyBothWays) {
  const Pkcs15Case& c = GetParam();
  const RefKey& key = Key(c.bits);
  Rsa priv, pub;
  Import(&priv, key, true);
  Import(&pub, key, false);
  // Seeded per case so each size and hash draws different messages, the same on every run.
  std::mt19937 gen((unsigned)(c.bits + c.hLen));
  for (int i = 0; i < 3; i++) {
    // Messages of 40, 41 and 42 bytes.
    Bytes hash = Digest(MdFor(c.hLen), cryptotest::RandomBytes(gen, 40 + i));
    Bytes sig(key.k);
    uint16_t len = 0;
    // priv needs no Init to sign: Import has already prepared it with all private parts.
    ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_SignVerify(&priv, Word(CZELTARSA_MODE_SIGN, c.hLen), hash.data(),
                                                 (uint16_t)hash.size(), sig.data(), &len));
    EXPECT_EQ(key.k, len);
    // the v1.5 signature is deterministic: byte-equal to OpenSSL's
    EXPECT_EQ(Hex(RefSign(key, RSA_PKCS1_PADDING, hash)), Hex(sig));
    EXPECT_TRUE(RefVerify(key, RSA_PKCS1_PADDING, hash, sig));
    // For verify the length argument carries the signature length in, and a successful check sets
    // it to 0.
    uint16_t vlen = (uint16_t)key.k;
    // The OpenSSL signature is checked in its own right, not just the byte-equal copy of ours.
    Bytes ref = RefSign(key, RSA_PKCS1_PADDING, hash);
    EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_SignVerify(&pub, Word(CZELTARSA_MODE_VERIFY, c.hLen), hash.data(),
                                                 (uint16_t)hash.size(), ref.data(), &vlen));
    EXPECT_EQ(0, vlen);
  }
}

// MD5 and SHA-1 appear only with 1024-bit keys; SHA-512 appears with 2048 and 4096.
const Pkcs15Case kPkcs15Cases[] = {
    {"MD5_1024", 1024, 16},     {"SHA1_1024", 1024, 20},    {"SHA224_2048", 2048, 28},
    {"SHA256_2048", 2048, 32},  {"SHA384_2048", 2048, 48},  {"SHA512_2048", 2048, 64},
    {"SHA256_4096", 4096, 32},  {"SHA512_4096", 4096, 64},
};

INSTANTIATE_TEST_SUITE_P(Table, CryptoRSAPkcs15, ::testing::ValuesIn(kPkcs15Cases),
                         [](const ::testing::TestParamInfo<Pkcs15Case>& i) { return std::string(i.param.name); });

TEST(CryptoRSAPkcs15Errors, BadPaddingHashesAndWords) {
  const RefKey& key = Key(2048);
  Rsa priv, pub;
  Import(&priv, key, true);
  Import(&pub, key, false);
  Bytes hash = Digest(EVP_sha256(), cryptotest::Bytes("message"));
  Bytes sig = RefSign(key, RSA_PKCS1_PADDING, hash);
  const TZeltaCryptoCipherMode verify = CZELTARSA_MODE_VERIFY | TCA_SHA;
  // len carries the signature length into each verify; a refused check leaves it at 256, as
  // checked below.
  uint16_t len = 256;

  // a different hash: the block is well formed, the hash differs
  Bytes other = hash;
  other[5] ^= 1;
  // A correct block with another hash gives MISMATCH, which is kept apart from a malformed block.
  EXPECT_EQ(CZELTARSA_ERR_MISMATCH, CZeltaRSA_SignVerify(&pub, verify, other.data(), 32, sig.data(), &len));
  EXPECT_EQ(256, len);
  // a signature over SHA-1 checked as SHA-256: the DigestInfo differs
  Bytes sha1 = Digest(EVP_sha1(), cryptotest::Bytes("message"));
  Bytes sig1 = RefSign(key, RSA_PKCS1_PADDING, sha1);
  // A SHA-1 DigestInfo where a SHA-256 one is expected fails as ENCODING, before any hash is
  // compared.
  EXPECT_EQ(CZELTARSA_ERR_ENCODING, CZeltaRSA_SignVerify(&pub, verify, hash.data(), 32, sig1.data(), &len));
  // a damaged signature
  Bytes bad = sig;
  // One bit changed in the signature scrambles the whole recovered block, so the result is
  // ENCODING, not MISMATCH.
  bad[100] ^= 0x40;
  EXPECT_EQ(CZELTARSA_ERR_ENCODING, CZeltaRSA_SignVerify(&pub, verify, hash.data(), 32, bad.data(), &len));
  // wrong signature length
  len = 255;
  // A signature length one byte short of k is refused with DATA_LEN.
  EXPECT_EQ(CZELTARSA_ERR_DATA_LEN, CZeltaRSA_SignVerify(&pub, verify, hash.data(), 32, sig.data(), &len));
  len = 256;
  // hash lengths without a DigestInfo, hash algorithms without one
  Bytes out(256);
  EXPECT_EQ(CZELTARSA_ERR_HASH_ALG,
            CZeltaRSA_SignVerify(&priv, CZELTARSA_MODE_SIGN | TCA_SHA, hash.data(), 40, out.data(), &len));
  EXPECT_EQ(CZELTARSA_ERR_HASH_ALG,
            CZeltaRSA_SignVerify(&priv, CZELTARSA_MODE_SIGN | 0x40, hash.data(), 32, out.data(), &len));
  EXPECT_EQ(CZELTARSA_ERR_HASH_ALG,
            CZeltaRSA_SignVerify(&priv, CZELTARSA_MODE_SIGN | TCA_MD5, hash.data(), 32, out.data(), &len));
  // neither sign nor verify
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED, CZeltaRSA_SignVerify(&priv, TCA_SHA, hash.data(), 32, out.data(), &len));
  // Null pointers are refused with PARAM before the kind of key is looked at.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_SignVerify(&priv, verify, nullptr, 32, out.data(), &len));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_SignVerify(&priv, verify, hash.data(), 32, out.data(), nullptr));
  // signing needs the private parts
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED,
            CZeltaRSA_SignVerify(&pub, CZELTARSA_MODE_SIGN | TCA_SHA, hash.data(), 32, out.data(), &len));
}

// The checks on a block, one broken field at a time, in the order the block is read.
TEST(CryptoRSAPkcs15Errors, VerifiesEachFieldOfTheBlock) {
  // CZeltaRSA_PaddingPKCS15 is called directly here, so the bytes checked are the block itself,
  // with no RSA operation in between.
  const RefKey& key = Key(1024);
  Rsa pub;
  Import(&pub, key, false);
  Bytes hash = Digest(EVP_sha256(), cryptotest::Bytes("abc"));
  const TZeltaCryptoCipherMode sign = CZELTARSA_MODE_SIGN | TCA_SHA;
  const TZeltaCryptoCipherMode verify = CZELTARSA_MODE_VERIFY | TCA_SHA;
  Bytes good(key.k);
  uint16_t len = 0;
  // Builds the type-1 block for the hash in plain; good holds 00 01 FF ... 00 DigestInfo hash.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPKCS15(&pub, sign, hash.data(), 32, good.data(), &len));
  EXPECT_EQ(key.k, len);
  // With k = 128: the 0xFF run has 128 - 3 - 19 - 32 = 74 bytes at indices 2 to 75, so the
  // separator is at 76 and the DigestInfo fills 77 to 95.
  const size_t psEnd = key.k - 3 - 19 - 32 + 2;  // index of the 0x00 after the 0xFF run
  EXPECT_EQ(0x00, good[0]);
  EXPECT_EQ(0x01, good[1]);
  EXPECT_EQ(0xFF, good[psEnd - 1]);
  EXPECT_EQ(0x00, good[psEnd]);
  struct Case {
    const char* name;
    size_t pos;
    TQVError result;
  } cases[] = {
      {"LeadingByte", 0, CZELTARSA_ERR_ENCODING},  {"BlockType", 1, CZELTARSA_ERR_ENCODING},
      {"FirstFF", 2, CZELTARSA_ERR_ENCODING},      {"LastFF", psEnd - 1, CZELTARSA_ERR_ENCODING},
      {"Separator", psEnd, CZELTARSA_ERR_ENCODING}, {"DigestInfo", psEnd + 5, CZELTARSA_ERR_ENCODING},
      {"Hash", key.k - 1, CZELTARSA_ERR_MISMATCH},
  };
  for (const auto& c : cases) {
    Bytes block = good;
    // Flipping the low bit turns 0x00 into 0x01, 0x01 into 0x00 and 0xFF into 0xFE, so each case
    // breaks exactly one field.
    block[c.pos] ^= 0x01;
    EXPECT_EQ(c.result, CZeltaRSA_PaddingPKCS15(&pub, verify, hash.data(), 32, block.data(), &len)) << c.name;
  }
  // The unbroken block passes, so each refusal above came from its own field.
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPKCS15(&pub, verify, hash.data(), 32, good.data(), &len));
  // too short a key for the DigestInfo and hash: SHA-512 in a 512-bit key leaves fewer than 8 0xFF bytes
  Bytes n64(64, 0xC3);
  Rsa small;
  uint8_t e[] = {1, 0, 1};
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PrepareKey(&small, 512, n64.data(), 64, e, 3));
  Bytes h64(64, 0x42), out(64);
  EXPECT_EQ(CZELTARSA_ERR_DATA_LEN, CZeltaRSA_PaddingPKCS15(&small, sign, h64.data(), 64, out.data(), &len));
  // The plain raw mode names no padding operation and is refused.
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED, CZeltaRSA_PaddingPKCS15(&small, CZELTARSA_MODE_RAW, h64.data(), 64, out.data(), &len));
}

// ---------------------------------------------------------------------------------------------
// PKCS#1 v1.5 encryption blocks (word 0x8008)

TEST(CryptoRSAPkcs15Encryption, PublicEncodeAndPrivateDecodeMatchReference) {
  // Covers the encryption blocks both ways against OpenSSL, from an empty message up to the
  // longest one, plus the length and generator refusals.
  const RefKey& key = Key(2048);
  Rng r(3);
  Rsa enc, dec;
  Import(&enc, key, false);
  Import(&dec, key, true);
  // Through the RAW_PKCS15 mode, the public context with Encode set pads and encrypts. The private
  // context with Encode clear decrypts and strips the block.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&enc, &r.rng, 0, 2048, 1));
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&dec, &r.rng, 1, 2048, 0));
  for (size_t msgLen : {0u, 1u, 100u, 245u}) {  // 245 = k - 11, the longest
    Bytes msg(msgLen + 1);  // one spare byte: an empty message still has an address
    for (size_t i = 0; i < msgLen; i++) msg[i] = (uint8_t)(i * 7 + 1);
    Bytes ct(key.k);
    uint16_t len = 0;
    // The length argument is msgLen, so the spare byte is not encrypted.
    ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&enc, CZELTARSA_MODE_RAW_PKCS15, msg.data(), (uint16_t)msgLen,
                                              ct.data(), &len));
    msg.resize(msgLen);
    EXPECT_EQ(key.k, len);
    // OpenSSL decryption is compared only for non-empty messages.
    if (msgLen > 0) {
      EXPECT_EQ(Hex(msg), Hex(RefCrypt(key, false, RSA_PKCS1_PADDING, ct))) << msgLen;
    }
    // the type-2 block: 00 02, non-zero random bytes, 00, message
    Rsa raw;
    // A separate private context without a generator and with Encode clear exposes the padded
    // block through the raw mode.
    Import(&raw, key, true);
    ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&raw, nullptr, 1, 2048, 0));
    Bytes block(key.k);
    ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&raw, CZELTARSA_MODE_RAW, ct.data(), (uint16_t)key.k, block.data(), &len));
    EXPECT_EQ(0x00, block[0]);
    EXPECT_EQ(0x02, block[1]);
    // For msgLen 100 the separator is at index 256 - 101 = 155, so indices 2 to 154 must all be
    // non-zero padding.
    for (size_t i = 2; i < key.k - msgLen - 1; i++) EXPECT_NE(0, block[i]) << i;
    EXPECT_EQ(0x00, block[key.k - msgLen - 1]);
    // OpenSSL's encryption, our decoding
    if (msgLen > 0) {
      Bytes refCt = RefCrypt(key, true, RSA_PKCS1_PADDING, msg);
      Bytes plain(key.k);
      ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&dec, CZELTARSA_MODE_RAW_PKCS15, refCt.data(), (uint16_t)key.k,
                                                plain.data(), &len));
      // On decoding, len reports the message length, not k.
      EXPECT_EQ(msgLen, len);
      plain.resize(len);
      EXPECT_EQ(Hex(msg), Hex(plain));
    }
  }
  // too long for the key
  Bytes tooLong(246, 0x33), ct(key.k);
  uint16_t len = 0;
  // 246 bytes leave less than 11 bytes for the header and padding of a 256-byte block.
  EXPECT_EQ(CZELTARSA_ERR_DATA_LEN,
            CZeltaRSA_Compute(&enc, CZELTARSA_MODE_RAW_PKCS15, tooLong.data(), 246, ct.data(), &len));
  // no generator for the random bytes
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&enc, nullptr, 0, 2048, 1));
  // The 10-byte message fits, so the refusal comes from the missing generator alone.
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED,
            CZeltaRSA_Compute(&enc, CZELTARSA_MODE_RAW_PKCS15, tooLong.data(), 10, ct.data(), &len));
}

TEST(CryptoRSAPkcs15Encryption, PrivateEncodeIsBlockTypeOne) {
  const RefKey& key = Key(2048);
  Rsa priv;
  Import(&priv, key, true);
  // Private with Encode set and no generator: a type-1 block needs no random bytes.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&priv, nullptr, 1, 2048, 1));
  Bytes msg = cryptotest::Bytes("data signed with block type 1");
  Bytes sig(key.k);
  uint16_t len = 0;
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&priv, CZELTARSA_MODE_RAW_PKCS15, msg.data(), (uint16_t)msg.size(),
                                            sig.data(), &len));
  // OpenSSL's public recovery strips the type-1 block back to the message.
  EXPECT_EQ(Hex(msg), Hex(RefRecover(key, sig)));
  // and our public decoding of it
  Rsa pub;
  Import(&pub, key, false);
  // A public context with Encode clear undoes the private encoding.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&pub, nullptr, 0, 2048, 0));
  Bytes plain(key.k);
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW_PKCS15, sig.data(), (uint16_t)key.k,
                                            plain.data(), &len));
  plain.resize(len);
  EXPECT_EQ(Hex(msg), Hex(plain));
}

TEST(CryptoRSAPkcs15Encryption, DecodeRejectsMalformedBlocks) {
  // PaddingPKCS15 is again called directly on the blocks, with no RSA operation, to check the
  // decoder's rules.
  const RefKey& key = Key(1024);
  Rsa rsa;
  Import(&rsa, key, false);
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Init(&rsa, nullptr, 0, 1024, 0));
  const size_t k = key.k;
  // The 0x5C fill is never zero. With k = 128 the separator goes at 124, leaving a 3-byte message
  // in 125 to 127.
  auto block = [&](uint8_t b0, uint8_t b1, bool withZero) {
    Bytes v(k, 0x5C);
    v[0] = b0;
    v[1] = b1;
    // Without the zero byte the block has no separator anywhere.
    if (withZero) v[k - 4] = 0;
    return v;
  };
  struct Case {
    const char* name;
    Bytes data;
    TQVError result;
    size_t outLen;
  } cases[] = {
      {"TypeTwo", block(0, 2, true), CZELTARSA_OK, 3},
      {"TypeOne", block(0, 1, true), CZELTARSA_OK, 3},
      {"LeadingNonZero", block(1, 2, true), CZELTARSA_ERR_ENCODING, 0},
      {"TypeThree", block(0, 3, true), CZELTARSA_ERR_ENCODING, 0},
      {"NoSeparator", block(0, 2, false), CZELTARSA_ERR_ENCODING, 0},
      {"ShortBlock", Bytes(k - 1, 0), CZELTARSA_ERR_DATA_LEN, 0},
  };
  for (const auto& c : cases) {
    Bytes out(k);
    uint16_t len = 0;
    EXPECT_EQ(c.result, CZeltaRSA_PaddingPKCS15(&rsa, CZELTARSA_MODE_RAW_PKCS15, c.data.data(), (uint16_t)c.data.size(),
                                                out.data(), &len))
        << c.name;
    // Refused blocks leave len at 0; accepted ones report the 3 message bytes.
    EXPECT_EQ(c.outLen, len) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// EMSA-PSS

struct PssCase {
  // Test name, used for the instance name.
  const char* name;
  // Key size; the odd entries use the hand-built keys.
  size_t bits;
  // Digest length.
  size_t hLen;
  // Number of random messages to sign and verify in this case.
  int messages;
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const PssCase& c, std::ostream* os) { *os << c.name; }

class CryptoRSAPss : public ::testing::TestWithParam<PssCase> {};

// Many random messages in both directions: our encodings verified by OpenSSL, OpenSSL's random-salt
// signatures verified by us. Half of all encodings have the mask's top bit set in byte 0, so a
// verifier that forgets to clear it refuses about half of them.
TEST_P(CryptoRSAPss, SignaturesVerifyBothWays) {
  // For each message: our signature checked by OpenSSL and by us, OpenSSL's signatures at three
  // salt lengths checked by us, and a changed hash refused.
  const PssCase& c = GetParam();
  const RefKey& key = Key(c.bits);
  Rsa priv, pub;
  Import(&priv, key, true);
  Import(&pub, key, false);
  const TZeltaCryptoCipherMode sign = CZELTARSA_MODE_SIGN | CZELTARSA_MODE_PSS | TCA_SHA;
  const TZeltaCryptoCipherMode verify = CZELTARSA_MODE_VERIFY | CZELTARSA_MODE_PSS | TCA_SHA;
  std::mt19937 gen((unsigned)(c.bits * 7 + c.hLen));
  int topBitSet = 0;
  for (int i = 0; i < c.messages; i++) {
    // Each message has 1 to 100 random bytes.
    Bytes hash = Digest(MdFor(c.hLen), cryptotest::RandomBytes(gen, 1 + gen() % 100));
    Bytes sig(key.k);
    uint16_t len = 0;
    // The hash length goes in as the argument; the word carries only TCA_SHA.
    ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_SignVerify(&priv, sign, hash.data(), (uint16_t)c.hLen, sig.data(), &len)) << i;
    EXPECT_EQ(key.k, len);
    EXPECT_TRUE(RefVerify(key, RSA_PKCS1_PSS_PADDING, hash, sig)) << i;
    uint16_t vlen = (uint16_t)key.k;
    EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_SignVerify(&pub, verify, hash.data(), (uint16_t)c.hLen, sig.data(), &vlen)) << i;
    EXPECT_EQ(0, vlen);

    for (int saltLen : {RSA_PSS_SALTLEN_DIGEST, RSA_PSS_SALTLEN_MAX, 0}) {
      // emLen is ceil((bits - 1) / 8): 256 for 2048 and for 2049 bits, and 128 for 1024 and 1025.
      const size_t emLen = (key.bits - 1 + 7) / 8;
      // For 1024 bits with SHA-512, 128 < 130, so only the maximum and zero salt lengths are
      // tried.
      if (saltLen == RSA_PSS_SALTLEN_DIGEST && emLen < 2 * c.hLen + 2) continue;  // no room for it
      Bytes ref = RefSign(key, RSA_PKCS1_PSS_PADDING, hash, saltLen);
      // the unmasked first byte of the reference encoding, seen through the raw public operation
      Bytes em(key.k);
      uint16_t rl = 0;
      // The raw public operation gives EM right-aligned in k bytes; H is then the hLen bytes
      // before the final trailer byte.
      ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_Compute(&pub, CZELTARSA_MODE_RAW, ref.data(), (uint16_t)key.k, em.data(), &rl));
      CZeltaCrypto stream;
      ASSERT_EQ(0, CZeltaCrypto_Init(&stream));
      ASSERT_EQ(0, CZeltaCrypto_ConfigHash(&stream, TCA_SHA, (TZeltaCryptoAlgoritmSHA)c.hLen));
      Bytes first(1, em[0]);
      // PaddingMGF XORs the mask of H into the buffer, so this unmasks byte 0 of DB. A set top bit
      // there is a bit the verifier itself must clear.
      ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingMGF(&stream, first.data(), 1, em.data() + key.k - c.hLen - 1,
                                                   (uint16_t)c.hLen));
      if (first[0] & 0x80) topBitSet++;
      vlen = (uint16_t)key.k;
      EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_SignVerify(&pub, verify, hash.data(), (uint16_t)c.hLen, ref.data(), &vlen))
          << i << " salt " << saltLen;
    }
    // and a different hash is refused
    hash[0] ^= 0x80;
    vlen = (uint16_t)key.k;
    EXPECT_EQ(CZELTARSA_ERR_MISMATCH, CZeltaRSA_SignVerify(&pub, verify, hash.data(), (uint16_t)c.hLen, sig.data(), &vlen));
  }
  // the fixture really exercised encodings whose unmasked first byte has the top bit set (only
  // where byte 0 lies inside EM, that is when the modulus length is not 8m + 1 bits)
  if (c.bits % 8 != 1) {
    // About half of the encodings should have it set. More than a quarter keeps random spread from
    // failing the test while still proving the case occurs.
    EXPECT_GT(topBitSet, c.messages / 4);
  }
}

// Larger keys get fewer messages to keep the run short.
const PssCase kPssCases[] = {
    {"SHA256_2048", 2048, 32, 48},
    {"SHA512_4096", 4096, 64, 12},
    {"SHA1_1024", 1024, 20, 16},
    {"SHA384_2048", 2048, 48, 8},
    {"SHA224_2048", 2048, 28, 8},
    {"SHA512_1024", 1024, 64, 16},  // k < 2 * hLen + 2: 62-byte salt
    {"SHA256_2049", 2049, 32, 16},  // emBits a multiple of 8: byte 0 outside EM
    {"SHA512_1025", 1025, 64, 16},  // both at once
};

INSTANTIATE_TEST_SUITE_P(Table, CryptoRSAPss, ::testing::ValuesIn(kPssCases),
                         [](const ::testing::TestParamInfo<PssCase>& i) { return std::string(i.param.name); });

// The layout of the encoding for a 2048-bit key and SHA-256, taken apart by hand.
TEST(CryptoRSAPssLayout, EncodingOf2048WithSha256) {
  // Rebuilds the whole encoding by hand, field by field, for a 2048-bit key and SHA-256.
  const RefKey& key = Key(2048);
  Rsa pub;
  Import(&pub, key, false);
  Bytes hash = Digest(EVP_sha256(), cryptotest::Bytes("layout"));
  Bytes em(256, 0);
  uint16_t len = 0;
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, em.data(), &len));
  EXPECT_EQ(256, len);
  // emBits is 2047, so the top bit of byte 0 must be clear.
  EXPECT_LT(em[0], 0x80);
  EXPECT_EQ(CZELTARSA_PSS_TRAILERFIELDBC, em[255]);
  // H is the 32 bytes before the trailer: indices 256 - 1 - 32 = 223 to 254.
  Bytes h(em.begin() + 223, em.begin() + 255);
  // unmask DB (bytes 0 to 222) and clear the bit above emBits
  CZeltaCrypto stream;
  ASSERT_EQ(0, CZeltaCrypto_Init(&stream));
  ASSERT_EQ(0, CZeltaCrypto_ConfigHash(&stream, TCA_SHA, TCA_SHA256));
  // DB is the 223 bytes before H: 190 zero bytes, the 0x01 separator, then a 32-byte salt.
  Bytes db(em.begin(), em.begin() + 223);
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingMGF(&stream, db.data(), 223, h.data(), 32));
  // Clears the bit above emBits that the encoder cleared after masking.
  db[0] &= 0x7F;
  for (size_t i = 0; i < 190; i++) EXPECT_EQ(0, db[i]) << i;
  EXPECT_EQ(CZELTARSA_PSS_PADDINGSTARTDB, db[190]);
  Bytes salt(db.begin() + 191, db.end());
  EXPECT_EQ(32u, salt.size());
  // H = SHA-256(8 zero bytes || mHash || salt)
  Bytes mPrime(8, 0);
  mPrime.insert(mPrime.end(), hash.begin(), hash.end());
  mPrime.insert(mPrime.end(), salt.begin(), salt.end());
  EXPECT_EQ(Hex(Digest(EVP_sha256(), mPrime)), Hex(h));
  // every encoding draws a fresh salt; the buffer's prior content does not matter
  Bytes again(256, 0xEE);
  // A null length pointer is accepted, and the 0xEE fill shows the old buffer content is
  // overwritten.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, again.data(), nullptr));
  // Both encodings are of the same hash, so any difference comes from the salt.
  EXPECT_NE(Hex(em), Hex(again));
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPSS(&pub, 0x3030, hash.data(), 32, again.data(), &len));
  // verifying the block with the same mHash
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPSS(&pub, 0x3030, hash.data(), 32, em.data(), &len));
}

TEST(CryptoRSAPssLayout, OddModulusLengthKeepsALeadingZeroByte) {
  // This is the hand-built 2049-bit key. emBits is 2048, so EM is 256 bytes inside a 257-byte
  // output.
  const RefKey& key = Key(2049);
  ASSERT_EQ(257u, key.k);
  Rsa pub;
  Import(&pub, key, false);
  Bytes hash = Digest(EVP_sha256(), cryptotest::Bytes("2049"));
  Bytes em(257, 0);
  uint16_t len = 0;
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, em.data(), &len));
  EXPECT_EQ(257, len);
  // Byte 0 lies outside EM and is left zero.
  EXPECT_EQ(0, em[0]);
  // The block with the extra zero byte still passes the same check as in the 2048-bit layout test.
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPSS(&pub, 0x3030, hash.data(), 32, em.data(), &len));
}

TEST(CryptoRSAPssLayout, ShortKeyShortensTheSalt) {
  // k = 128 < 2 * 64 + 2: the salt is k - hLen - 2 = 62 bytes
  const RefKey& key = Key(1024);
  Rsa priv;
  Import(&priv, key, true);
  Bytes hash = Digest(EVP_sha512(), cryptotest::Bytes("short key"));
  Bytes sig(key.k);
  uint16_t len = 0;
  // Signs a SHA-512 hash with a 1024-bit key, where the salt has to be shortened.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_SignVerify(&priv, 0x5030, hash.data(), 64, sig.data(), &len));
  // A strict salt length of 62 passes and 61 fails, so the salt is exactly k - hLen - 2.
  EXPECT_TRUE(RefVerify(key, RSA_PKCS1_PSS_PADDING, hash, sig, 62));
  EXPECT_FALSE(RefVerify(key, RSA_PKCS1_PSS_PADDING, hash, sig, 61));
}

TEST(CryptoRSAPssErrors, WordsVariantsAndShortKeys) {
  const RefKey& key = Key(2048);
  Rsa pub;
  Import(&pub, key, false);
  // em is reused across cases; the last, successful case overwrites it with a valid encoding.
  Bytes hash(64, 0x21), em(256, 0);
  uint16_t len = 0;
  struct Case {
    const char* name;
    TZeltaCryptoCipherMode word;
    uint16_t variant;
    TQVError result;
  } cases[] = {
      {"Md5", 0x5015, 16, ZCRYPTO_NOT_IMPLEMENTED},
      {"OtherAlgorithm", 0x5040, 32, CZELTARSA_ERR_HASH_ALG},
      {"NeitherSignNorVerify", 0x1030, 32, CZELTARSA_ERR_NOT_ALLOWED},
      {"BadVariant", 0x5030, 40, ZCRYPTO_NOT_IMPLEMENTED},
      {"Sha1", 0x5030, 20, CZELTARSA_OK},
  };
  for (const auto& c : cases) {
    // The variant argument is the hash length: 40 matches no digest and is refused even with a
    // valid word.
    EXPECT_EQ(c.result, CZeltaRSA_PaddingPSS(&pub, c.word, hash.data(), c.variant, em.data(), &len)) << c.name;
  }
  // Null context, hash or output is refused with PARAM.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PaddingPSS(nullptr, 0x5030, hash.data(), 32, em.data(), &len));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PaddingPSS(&pub, 0x5030, nullptr, 32, em.data(), &len));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, nullptr, &len));

  // a key shorter than twice the digest: a 512-bit modulus with SHA-512
  Bytes n64(64, 0xC5);
  uint8_t e[] = {1, 0, 1};
  Rsa small;
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PrepareKey(&small, 512, n64.data(), 64, e, 3));
  // This context was prepared directly, not through Import, so the salt generator is set here by
  // hand.
  small.ctx.Generator = SaltGenerator();
  Bytes em64(64, 0);
  // With k = 64 and SHA-512, 64 - 64 - 2 leaves no room for a salt, which gives ERR_SALT. With a
  // 32-byte hash a salt of 30 bytes fits.
  EXPECT_EQ(CZELTARSA_ERR_SALT, CZeltaRSA_PaddingPSS(&small, 0x5030, hash.data(), 64, em64.data(), &len));
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPSS(&small, 0x5030, hash.data(), 32, em64.data(), &len));
  // Checking as a 64-byte hash a block that was built for a 32-byte one fails as ENCODING.
  EXPECT_EQ(CZELTARSA_ERR_ENCODING, CZeltaRSA_PaddingPSS(&small, 0x3030, hash.data(), 64, em64.data(), &len));
}

TEST(CryptoRSAPssErrors, VerificationRefusesDamagedBlocks) {
  const RefKey& key = Key(2048);
  Rsa pub;
  Import(&pub, key, false);
  Bytes hash = Digest(EVP_sha256(), cryptotest::Bytes("damage"));
  Bytes good(256, 0);
  uint16_t len = 0;
  // Layout as in the 2048-bit test: separator at 190, salt at 191 to 222, H at 223 to 254, trailer
  // at 255.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingPSS(&pub, 0x5030, hash.data(), 32, good.data(), &len));
  struct Case {
    const char* name;
    size_t pos;
    uint8_t flip;
    TQVError result;
    // Most cases give the same code in both fields; only two cases have a second outcome.
    TQVError orResult;  // the other refusal the case may rightly give
  } cases[] = {
      {"Trailer", 255, 0x01, CZELTARSA_ERR_ENCODING, CZELTARSA_ERR_ENCODING},
      {"BitAboveEmBits", 0, 0x80, CZELTARSA_ERR_KEY_PARAM, CZELTARSA_ERR_KEY_PARAM},
      // Another mask leaves noise where the zeros and the 0x01 separator stood. The salt is random,
      // so about one run in 255 the noise's first non-zero byte is 0x01: then a wrong salt is
      // compared and the hash does not match.
      {"HashH", 230, 0x01, CZELTARSA_ERR_ENCODING, CZELTARSA_ERR_MISMATCH},
      {"Salt", 240 - 32, 0x01, CZELTARSA_ERR_MISMATCH, CZELTARSA_ERR_MISMATCH},
      // The separator cleared: the search for 0x01 goes on into the random salt, and about one run
      // in 256 the salt holds 0x01 after only zeros: a shorter salt is compared and does not match.
      {"Separator", 190, 0x01, CZELTARSA_ERR_ENCODING, CZELTARSA_ERR_MISMATCH},
      {"PaddingZero", 100, 0x10, CZELTARSA_ERR_ENCODING, CZELTARSA_ERR_ENCODING},
  };
  // Each case damages one copy of the good block, so the cases do not affect each other.
  for (const auto& c : cases) {
    Bytes block = good;
    block[c.pos] ^= c.flip;
    const TQVError result = CZeltaRSA_PaddingPSS(&pub, 0x3030, hash.data(), 32, block.data(), &len);
    // Passes when either of the two results allowed for the case is returned.
    EXPECT_TRUE(result == c.result || result == c.orResult) << c.name << ": " << result;
  }
  Bytes other = hash;
  // The intact block checked against a hash with one changed bit must give MISMATCH.
  other[31] ^= 1;
  Bytes block = good;
  EXPECT_EQ(CZELTARSA_ERR_MISMATCH, CZeltaRSA_PaddingPSS(&pub, 0x3030, other.data(), 32, block.data(), &len));
}

// ---------------------------------------------------------------------------------------------
// MGF1

// MGF1 of RFC 8017 B.2.1 written out over OpenSSL's digests.
Bytes ReferenceMgf1(const Bytes& seed, size_t len, const EVP_MD* md) {
  // Concatenates digests of seed || 4-byte big-endian counter, then trims. For 65 bytes with
  // SHA-256 that is three blocks, 96 bytes, cut to 65.
  Bytes out;
  for (uint32_t counter = 0; out.size() < len; counter++) {
    Bytes block = seed;
    for (int shift = 24; shift >= 0; shift -= 8) block.push_back((uint8_t)(counter >> shift));
    Bytes h = Digest(md, block);
    out.insert(out.end(), h.begin(), h.end());
  }
  out.resize(len);
  return out;
}

TEST(CryptoRSAMgf, MatchesReferenceIncludingLongMasks) {
  Bytes seed = cryptotest::Bytes("mask generation seed");
  for (size_t hLen : {20u, 32u, 64u}) {
    // 6000 bytes take 300 SHA-1 blocks and 94 SHA-512 blocks (93.75 rounded up), so the counter
    // runs far past one byte.
    for (size_t len : {1u, 19u, 64u, 65u, 511u, 6000u}) {  // 6000 bytes of SHA-1 need 300 counter values
      CZeltaCrypto stream;
      ASSERT_EQ(0, CZeltaCrypto_Init(&stream));
      ASSERT_EQ(0, CZeltaCrypto_ConfigHash(&stream, TCA_SHA, (TZeltaCryptoAlgoritmSHA)hLen));
      // The mask buffer starts at zero, so the XOR leaves the mask itself to compare.
      Bytes mask(len, 0);
      ASSERT_EQ(CZELTARSA_OK,
                CZeltaRSA_PaddingMGF(&stream, mask.data(), (uint16_t)len, seed.data(), (uint16_t)seed.size()));
      Bytes ref = ReferenceMgf1(seed, len, MdFor(hLen));
      EXPECT_EQ(Hex(ref), Hex(mask)) << hLen << " " << len;
    }
  }
  CZeltaCrypto stream;
  ASSERT_EQ(0, CZeltaCrypto_Init(&stream));
  Bytes t(4, 0x77);
  // The stream was initialised but not configured. A zero length still succeeds, so that case
  // returns before the stream is used.
  EXPECT_EQ(CZELTARSA_OK, CZeltaRSA_PaddingMGF(&stream, t.data(), 0, seed.data(), 4));  // nothing to do
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PaddingMGF(nullptr, t.data(), 4, seed.data(), 4));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PaddingMGF(&stream, nullptr, 4, seed.data(), 4));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_PaddingMGF(&stream, t.data(), 4, nullptr, 4));
  // an unconfigured stream fails with its own code
  EXPECT_EQ(ZCRYPTO_INVALID_ARGUMENT, CZeltaRSA_PaddingMGF(&stream, t.data(), 4, seed.data(), 4));
}

// ---------------------------------------------------------------------------------------------
// Private exponent and key generation

// D = E^-1 mod lcm(P - 1, Q - 1), computed here with OpenSSL's arithmetic.
Bytes ReferenceD(const Bytes& e, const Bytes& p, const Bytes& q, size_t k) {
  // Needs only e, p and q, so it also serves the generated keys, whose parts come from the module.
  BN_CTX* ctx = BN_CTX_new();
  Bn be(BN_bin2bn(e.data(), (int)e.size(), nullptr)), bp(BN_bin2bn(p.data(), (int)p.size(), nullptr)),
      bq(BN_bin2bn(q.data(), (int)q.size(), nullptr));
  Bn p1(BN_new()), q1(BN_new()), g(BN_new()), l(BN_new()), d(BN_new());
  BN_sub(p1.get(), bp.get(), BN_value_one());
  BN_sub(q1.get(), bq.get(), BN_value_one());
  BN_gcd(g.get(), p1.get(), q1.get(), ctx);
  BN_mul(l.get(), p1.get(), q1.get(), ctx);
  BN_div(l.get(), nullptr, l.get(), g.get(), ctx);
  BN_mod_inverse(d.get(), be.get(), l.get(), ctx);
  BN_CTX_free(ctx);
  // Padded to k bytes to match the fixed-width output of CZeltaRSA_GetExponentPrivate.
  return BnPadded(d.get(), k);
}

TEST(CryptoRSAKeyParts, PrivateExponent) {
  const RefKey& key = Key(2048);
  Rsa priv, pub, unprepared;
  Import(&priv, key, true);
  Import(&pub, key, false);
  Bytes d(256);
  // len carries the buffer size in and the written length out.
  uint16_t len = 256;
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_GetExponentPrivate(&priv, d.data(), &len));
  EXPECT_EQ(256, len);
  // Compared with a freshly computed lcm-form D instead of key.d, so the check does not depend on
  // how OpenSSL chose its d.
  EXPECT_EQ(Hex(ReferenceD(key.e, key.p, key.q, 256)), Hex(d));
  len = 255;
  // A buffer one byte short of k is refused with PARAM.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_GetExponentPrivate(&priv, d.data(), &len));
  len = 256;
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED, CZeltaRSA_GetExponentPrivate(&unprepared, d.data(), &len));
  // A prepared public key has no P and Q to compute D from, so it is refused with KEY_PARAM.
  EXPECT_EQ(CZELTARSA_ERR_KEY_PARAM, CZeltaRSA_GetExponentPrivate(&pub, d.data(), &len));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_GetExponentPrivate(&priv, nullptr, &len));
}

// A generated key checked by OpenSSL: it imports the parts, checks the key and verifies signatures.
void CheckGeneratedKey(CZeltaRSA* rsa, mpi* D, uint32_t bits, uint32_t exponent) {
  // The modulus must have exactly the requested bits, with P > Q and each prime half that size.
  EXPECT_EQ(bits, mpi_bitlen(&rsa->N));
  EXPECT_EQ(bits / 8, rsa->keyLen);
  EXPECT_EQ(1, rsa->HasPrepare);
  EXPECT_EQ(0, mpi_cmp_int(&rsa->E, exponent));
  EXPECT_GT(mpi_cmp_mpi(&rsa->P, &rsa->Q), 0);
  EXPECT_EQ(bits / 2, mpi_bitlen(&rsa->P));
  EXPECT_EQ(bits / 2, mpi_bitlen(&rsa->Q));
  // Writes each number at its minimal byte length, as OpenSSL's import expects.
  auto bytes = [](const mpi* x) {
    Bytes v(mpi_size(x));
    EXPECT_EQ(0, mpi_write_binary(x, v.data(), v.size()));
    return v;
  };
  Bytes n = bytes(&rsa->N), e = bytes(&rsa->E), d = bytes(D), p = bytes(&rsa->P), q = bytes(&rsa->Q),
        dp = bytes(&rsa->DP), dq = bytes(&rsa->DQ), qp = bytes(&rsa->QP);
  // D is the exponent that CZeltaRSA_GetExponentPrivate reports
  Bytes dOut(rsa->keyLen);
  uint16_t len = rsa->keyLen;
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_GetExponentPrivate(rsa, dOut.data(), &len));
  EXPECT_EQ(Hex(ReferenceD(e, p, q, rsa->keyLen)), Hex(dOut));

  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  // keep holds each BIGNUM until OSSL_PARAM_BLD_to_param has been built from them; it frees them
  // at return.
  std::vector<Bn> keep;
  auto push = [&](const char* name, const Bytes& v) {
    keep.emplace_back(BN_bin2bn(v.data(), (int)v.size(), nullptr));
    OSSL_PARAM_BLD_push_BN(bld, name, keep.back().get());
  };
  push(OSSL_PKEY_PARAM_RSA_N, n);
  push(OSSL_PKEY_PARAM_RSA_E, e);
  push(OSSL_PKEY_PARAM_RSA_D, d);
  push(OSSL_PKEY_PARAM_RSA_FACTOR1, p);
  push(OSSL_PKEY_PARAM_RSA_FACTOR2, q);
  push(OSSL_PKEY_PARAM_RSA_EXPONENT1, dp);
  push(OSSL_PKEY_PARAM_RSA_EXPONENT2, dq);
  push(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qp);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  Pctx fctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  ASSERT_EQ(1, EVP_PKEY_fromdata_init(fctx.get()));
  ASSERT_EQ(1, EVP_PKEY_fromdata(fctx.get(), &raw, EVP_PKEY_KEYPAIR, params));
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  // A partial RefKey with only the key, bits and k, which is all RefSign and RefVerify read.
  RefKey ref;
  ref.pkey.reset(raw);
  ref.bits = bits;
  ref.k = rsa->keyLen;
  Pctx check(EVP_PKEY_CTX_new_from_pkey(nullptr, raw, nullptr));
  EXPECT_EQ(1, EVP_PKEY_check(check.get()));  // primes, exponents, coefficient

  Bytes hash = Digest(EVP_sha256(), cryptotest::Bytes("generated"));
  Bytes sig(rsa->keyLen);
  // Sets the shared salt generator on the generated context for the PSS signature below.
  rsa->Generator = SaltGenerator();
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_SignVerify(rsa, 0x5030 | CZELTARSA_MODE_PSS, hash.data(), 32, sig.data(), &len));
  EXPECT_TRUE(RefVerify(ref, RSA_PKCS1_PSS_PADDING, hash, sig));
  // len is k again after the PSS signature, so the v1.5 signature reuses it unchanged.
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_SignVerify(rsa, 0x4030, hash.data(), 32, sig.data(), &len));
  // A v1.5 signature is deterministic, so byte equality with OpenSSL checks the generated CRT
  // parts.
  EXPECT_EQ(Hex(RefSign(ref, RSA_PKCS1_PADDING, hash)), Hex(sig));
}

TEST(CryptoRSAKeyParts, GeneratedKeysAreValid) {
  // Seed 21 gives a generator stream of its own, apart from the other tests.
  Rng r(21);
  for (uint32_t bits : {1024u, 2048u}) {
    Rsa rsa;
    mpi D;
    mpi_init(&D);
    // The second field is the public exponent, checked against E in CheckGeneratedKey. With 0 in
    // the first field both primes are drawn.
    ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_GeneratePrivateKey(&rsa, &r.rng, bits, &D, RSAGenParam{0, 65537}));
    CheckGeneratedKey(&rsa, &D, bits, 65537);
    mpi_free(&D);
  }
  // a small exponent and a given P kept through the draws
  Rsa first;
  mpi D;
  mpi_init(&D);
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_GeneratePrivateKey(&first, &r.rng, 1024, &D, RSAGenParam{0, 3}));
  CheckGeneratedKey(&first, &D, 1024, 3);
  Rsa second;
  // Puts the first key's P into the new context before generating. The first field set to 1 makes
  // the generator keep it.
  ASSERT_EQ(0, mpi_copy(&second.ctx.P, &first.ctx.P));
  ASSERT_EQ(CZELTARSA_OK, CZeltaRSA_GeneratePrivateKey(&second, &r.rng, 1024, &D, RSAGenParam{1, 3}));
  // The kept prime may end up as P or as Q, as P > Q is enforced and the order can swap.
  EXPECT_TRUE(mpi_cmp_mpi(&second.ctx.P, &first.ctx.P) == 0 || mpi_cmp_mpi(&second.ctx.Q, &first.ctx.P) == 0);
  // D is reused; generation overwrites it with the new key's exponent.
  CheckGeneratedKey(&second, &D, 1024, 3);
  mpi_free(&D);
}

TEST(CryptoRSAKeyParts, GenerationArgumentChecks) {
  Rng r(22);
  Rsa rsa;
  mpi D;
  mpi_init(&D);
  // Null context, generator or output D is refused with PARAM.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_GeneratePrivateKey(nullptr, &r.rng, 1024, &D, RSAGenParam{0, 65537}));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_GeneratePrivateKey(&rsa, nullptr, 1024, &D, RSAGenParam{0, 65537}));
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_GeneratePrivateKey(&rsa, &r.rng, 1024, nullptr, RSAGenParam{0, 65537}));
  // 3072 bits is refused, while 1024 and 2048 generate above.
  EXPECT_EQ(CZELTARSA_ERR_PARAM, CZeltaRSA_GeneratePrivateKey(&rsa, &r.rng, 3072, &D, RSAGenParam{0, 65537}));
  // Exponents 1 and 2 are refused with KEY_PARAM.
  EXPECT_EQ(CZELTARSA_ERR_KEY_PARAM, CZeltaRSA_GeneratePrivateKey(&rsa, &r.rng, 1024, &D, RSAGenParam{0, 1}));
  EXPECT_EQ(CZELTARSA_ERR_KEY_PARAM, CZeltaRSA_GeneratePrivateKey(&rsa, &r.rng, 1024, &D, RSAGenParam{0, 2}));
  // an even exponent has no inverse: refused instead of searching for ever
  EXPECT_EQ(CZELTARSA_ERR_KEY_PARAM, CZeltaRSA_GeneratePrivateKey(&rsa, &r.rng, 1024, &D, RSAGenParam{0, 65536}));
  // a given P with P - 1 sharing a factor with E fits no Q
  ASSERT_EQ(0, mpi_lset(&rsa.ctx.P, 7));  // 7 - 1 = 6 shares 3 with E = 3
  // No Q can make the key valid, so the call must return KEY_PARAM rather than keep drawing.
  EXPECT_EQ(CZELTARSA_ERR_KEY_PARAM, CZeltaRSA_GeneratePrivateKey(&rsa, &r.rng, 1024, &D, RSAGenParam{1, 3}));
  // a broken generator
  CZeltaRNG broken;
  // A zeroed generator that was never initialised: generation must fail with NOT_ALLOWED.
  memset(&broken, 0, sizeof(broken));
  Rsa other;
  EXPECT_EQ(CZELTARSA_ERR_NOT_ALLOWED, CZeltaRSA_GeneratePrivateKey(&other, &broken, 1024, &D, RSAGenParam{0, 65537}));
  mpi_free(&D);
}

}  // namespace
