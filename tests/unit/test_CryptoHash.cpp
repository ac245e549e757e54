// Digests (MD5, SHA-1, SHA-224/256/384/512), CRC-16/CRC-32 and the hash stream CZeltaCrypto:
// published vectors, any split of the input, both code paths, and OpenSSL as an outside reference.
//
//   digests: published vectors      one-shot and odd chunks, accelerated and portable
//   digests: any split              against OpenSSL; SHA-NI transforms against portable ones
//   digests: argument rules         zero lengths, flags, one-shot forms, wiping
//   CRC-32 and CRC-16               check values, byte order, bitwise reference
//   hash stream                     each algorithm, zero-byte feed, refused configurations
//   lookups                         SHA variants, digest sizes, types and names
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CZeltaCRC.h"
#include "CZeltaCrypto.h"
#include "CZeltaMD5.h"
#include "CZeltaSHA1.h"
#include "CZeltaSHA1_Internal.h"
#include "CZeltaSHA256.h"
#include "CZeltaSHA256_Internal.h"
#include "CZeltaSHA512.h"
#include "CryptoTestSupport.h"

using cryptotest::Bytes;
using cryptotest::CryptoPathTest;
using cryptotest::Hex;
using cryptotest::PathName;
using cryptotest::RandomBytes;

namespace {

// Checks the library's hash primitives, CRCs and hash stream against published vectors, OpenSSL
// and bit-at-a-time references. The kAlgos table gives each Algo its name, digest size, stream
// configuration and OpenSSL digest, so loops over the table reach all six algorithms. Digest
// drives a context through Init, Update in cycled chunk sizes, and Final, and OpenSslDigest hashes
// the same bytes with EVP_Digest as the outside reference. Parameterized suites run once for each
// bool value handed to CryptoPathTest. The stream tests follow the call order Init, ConfigHash,
// DataAdd, Compute, and use DataClear to restart.
enum class Algo { MD5, SHA1, SHA224, SHA256, SHA384, SHA512 };

// One row per algorithm, shared by the digest tests and the stream tests.
struct AlgoInfo {
  Algo algo;
  const char* name;
  // Digest length in bytes, used to size output buffers and to check the stream's LenDigest.
  size_t size;
  TZeltaCryptoAlgoritm cryptoAlgoritm;
  // SHA variant passed to CZeltaCrypto_ConfigHash; it equals the digest size for SHA rows and is 0
  // for MD5.
  TZeltaCryptoAlgoritmSHA sha;
  // Accessor for the OpenSSL digest, called only when a reference value is needed.
  const EVP_MD* (*evp)();
};

// The order matters: RandomMessagesMatchOpenSsl picks rows by round % 6, so all six rows must stay
// in the table.
const AlgoInfo kAlgos[] = {
    {Algo::MD5, "MD5", 16, TCA_MD5, 0, EVP_md5},
    {Algo::SHA1, "SHA1", 20, TCA_SHA, 20, EVP_sha1},
    {Algo::SHA224, "SHA224", 28, TCA_SHA, 28, EVP_sha224},
    {Algo::SHA256, "SHA256", 32, TCA_SHA, 32, EVP_sha256},
    {Algo::SHA384, "SHA384", 48, TCA_SHA, 48, EVP_sha384},
    {Algo::SHA512, "SHA512", 64, TCA_SHA, 64, EVP_sha512},
};

// Linear lookup by Algo. Every enum value has a row, so the fallback to the MD5 row is reached
// only for a value outside the enum.
const AlgoInfo& Info(Algo a) {
  for (const auto& i : kAlgos)
    if (i.algo == a) return i;
  return kAlgos[0];
}

// Init, then Update with the chunk sizes taken in turn (cycled), then Final.
std::vector<uint8_t> Digest(Algo a, const uint8_t* data, size_t n, const std::vector<size_t>& chunks = {}) {
  // Only the member matching a is initialized and used, so one stack object serves all four
  // context types.
  union {
    CZeltaMD5 md5;
    CZeltaSHA1 sha1;
    CZeltaSHA256 sha256;
    CZeltaSHA512 sha512;
  } ctx;
  // Each library call's bool result is checked with EXPECT_TRUE, so a refused call fails the test
  // but the digest is still produced.
  bool ok = false;
  switch (a) {
    case Algo::MD5: ok = CZeltaMD5_Init(&ctx.md5); break;
    case Algo::SHA1: ok = CZeltaSHA1_Init(&ctx.sha1); break;
    // A non-zero second argument selects the truncated variant, SHA-224 here and SHA-384 below;
    // AnyNonZeroFlagSelectsSha224AndSha384 tests this rule.
    case Algo::SHA224: ok = CZeltaSHA256_Init(&ctx.sha256, 1); break;
    case Algo::SHA256: ok = CZeltaSHA256_Init(&ctx.sha256, 0); break;
    case Algo::SHA384: ok = CZeltaSHA512_Init(&ctx.sha512, 1); break;
    case Algo::SHA512: ok = CZeltaSHA512_Init(&ctx.sha512, 0); break;
  }
  EXPECT_TRUE(ok);
  size_t at = 0, k = 0;
  while (at < n) {
    // With no chunks the whole rest goes in one Update. Otherwise sizes cycle and are clipped to
    // what is left: for "abc" with {1, 63, 7, 129}, the calls take 1 byte and then min(63, 2) = 2
    // bytes.
    size_t len = chunks.empty() ? n - at : std::min(chunks[k++ % chunks.size()], n - at);
    // Zero-length pieces are skipped because the SHA updates return false for length 0, as
    // ZeroLengthUpdateRules shows.
    if (len == 0) continue;
    switch (a) {
      // MD5 and SHA-1 take a 32-bit length, so len is narrowed. The inputs in this file stay far
      // below that limit.
      case Algo::MD5: ok = CZeltaMD5_Update(&ctx.md5, data + at, static_cast<uint32_t>(len)); break;
      case Algo::SHA1: ok = CZeltaSHA1_Update(&ctx.sha1, data + at, static_cast<uint32_t>(len)); break;
      case Algo::SHA224:
      case Algo::SHA256: ok = CZeltaSHA256_Update(&ctx.sha256, data + at, len); break;
      case Algo::SHA384:
      case Algo::SHA512: ok = CZeltaSHA512_Update(&ctx.sha512, data + at, len); break;
    }
    EXPECT_TRUE(ok);
    at += len;
  }
  std::vector<uint8_t> out(Info(a).size);
  switch (a) {
    case Algo::MD5: ok = CZeltaMD5_Final(&ctx.md5, out.data()); break;
    case Algo::SHA1: ok = CZeltaSHA1_Final(&ctx.sha1, out.data()); break;
    case Algo::SHA224:
    case Algo::SHA256: ok = CZeltaSHA256_Final(&ctx.sha256, out.data()); break;
    case Algo::SHA384:
    case Algo::SHA512: ok = CZeltaSHA512_Final(&ctx.sha512, out.data()); break;
  }
  EXPECT_TRUE(ok);
  return out;
}

std::vector<uint8_t> OpenSslDigest(Algo a, const uint8_t* data, size_t n) {
  // Starts at the largest size OpenSSL can write and is then cut to the length EVP_Digest reports.
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  // EVP_Digest returns 1 on success. A null engine selects the default implementation.
  EXPECT_EQ(EVP_Digest(data, n, out.data(), &len, Info(a).evp(), nullptr), 1);
  out.resize(len);
  return out;
}

// Bit-at-a-time references of the two CRCs (reflected, least significant bit first).
uint32_t Crc32Reference(const uint8_t* p, size_t n) {
  // CRC-32 starts from all ones and inverts the register at the end, so an empty input gives
  // ~0xFFFFFFFF = 0.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The register shifts right one bit at a time. When the bit shifted out is 1, it is XORed with
    // the reflected polynomial.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}
// CRC-16 in this form starts from 0 and has no final inversion, so empty input also gives 0.
uint16_t Crc16ArcReference(const uint8_t* p, size_t n) {
  uint16_t c = 0;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
  }
  return c;
}

// 56 bytes. With padding, 56 + 1 + 8 = 65 exceeds a 64-byte block, so SHA-1 and SHA-256 need two
// blocks, while SHA-512 fits it in one 128-byte block.
const char kTwoBlock448[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes. For SHA-384 and SHA-512, 112 + 1 + 16 = 129 exceeds a 128-byte block, so padding
// spills into a second block.
const char kTwoBlock896[] =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

}  // namespace

// ---- digests: published vectors ----

struct DigestVector {
  // Label shown through SCOPED_TRACE when a vector fails.
  const char* name;
  Algo algo;
  const char* text;
  // Number of times text is joined before hashing. For example, "1234567890" eight times gives 80
  // bytes, and "a" a million times gives the long-message vectors.
  size_t repeat;
  // Expected digest as lowercase hex, the same form Hex produces.
  const char* expected;
};

// The empty-text rows check Final on a context that never received an Update, because Digest makes
// no Update call when n is 0.
const DigestVector kDigestVectors[] = {
    {"md5_empty", Algo::MD5, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {"md5_a", Algo::MD5, "a", 1, "0cc175b9c0f1b6a831c399e269772661"},
    {"md5_abc", Algo::MD5, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {"md5_message_digest", Algo::MD5, "message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {"md5_alphabet", Algo::MD5, "abcdefghijklmnopqrstuvwxyz", 1, "c3fcd3d76192e4007dfb496cca67e13b"},
    {"md5_alnum", Algo::MD5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"md5_digits80", Algo::MD5, "1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a"},
    {"md5_million_a", Algo::MD5, "a", 1000000, "7707d6ae4e027c70eea2a935c2296f21"},
    {"sha1_empty", Algo::SHA1, "", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"sha1_abc", Algo::SHA1, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha1_two_block", Algo::SHA1, kTwoBlock448, 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"sha1_million_a", Algo::SHA1, "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"sha224_empty", Algo::SHA224, "", 1, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {"sha224_abc", Algo::SHA224, "abc", 1, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"sha224_two_block", Algo::SHA224, kTwoBlock448, 1, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {"sha224_million_a", Algo::SHA224, "a", 1000000, "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    {"sha256_empty", Algo::SHA256, "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha256_abc", Algo::SHA256, "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha256_two_block", Algo::SHA256, kTwoBlock448, 1,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"sha256_million_a", Algo::SHA256, "a", 1000000,
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"sha384_empty", Algo::SHA384, "", 1,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
    {"sha384_abc", Algo::SHA384, "abc", 1,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {"sha384_two_block", Algo::SHA384, kTwoBlock896, 1,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {"sha384_million_a", Algo::SHA384, "a", 1000000,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {"sha512_empty", Algo::SHA512, "", 1,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd"
     "47417a81a538327af927da3e"},
    {"sha512_abc", Algo::SHA512, "abc", 1,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423"
     "643ce80e2a9ac94fa54ca49f"},
    {"sha512_56_bytes", Algo::SHA512, kTwoBlock448, 1,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7"
     "a71dd70354ec631238ca3445"},
    {"sha512_two_block", Algo::SHA512, kTwoBlock896, 1,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329ee"
     "b6dd26545e96e55b874be909"},
    {"sha512_million_a", Algo::SHA512, "a", 1000000,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c"
     "2c49aa2e4eadb217ad8cc09b"},
};

// Adds nothing to CryptoPathTest. It exists only so this suite gets its own name and
// instantiation.
class DigestVectors : public CryptoPathTest {};

// The million-byte inputs make this the slowest test here, and it runs once per parameter value.
TEST_P(DigestVectors, OneShotAndOddChunksGiveThePublishedDigest) {
  for (const DigestVector& v : kDigestVectors) {
    SCOPED_TRACE(v.name);
    std::string text;
    // Builds the whole message in memory first, so the one-shot call and the chunked call hash the
    // same bytes.
    for (size_t i = 0; i < v.repeat; ++i) text += v.text;
    const auto data = Bytes(text);
    EXPECT_EQ(Hex(Digest(v.algo, data.data(), data.size())), v.expected);
    // Chunk offsets run 1, 64, 71, 200, and so on. Block edges therefore fall both inside and
    // exactly at piece boundaries, which exercises buffering of partial blocks.
    EXPECT_EQ(Hex(Digest(v.algo, data.data(), data.size(), {1, 63, 7, 129})), v.expected);
  }
}

// Instantiates the suite for false and true, naming each run through PathName.
INSTANTIATE_TEST_SUITE_P(CryptoHash, DigestVectors, ::testing::Bool(), PathName);

// ---- digests: any split, against OpenSSL ----

class DigestSplits : public CryptoPathTest {};

// The fixed seed makes the random messages, and so any failure, repeatable.
TEST_P(DigestSplits, EverySplitEqualsOneShotAndOpenSsl) {
  std::mt19937 gen(1234);
  // The lengths sit around padding limits: 55/56/57 for 64-byte blocks (55 + 1 + 8 = 64),
  // 111/112/113 for 128-byte blocks (111 + 1 + 16 = 128), and 119/120, where 64-byte-block input
  // grows from two to three blocks. 63/64/65 and 127/128/129 straddle block edges.
  const size_t lengths[] = {1, 3, 55, 56, 57, 63, 64, 65, 111, 112, 113, 119, 120, 127, 128, 129, 1000, 4113};
  // {64} and {128} feed whole blocks, while {63, 1, 64} and {127, 129, 5} split a block and then
  // complete it.
  const std::vector<std::vector<size_t>> splits = {{1}, {3, 7}, {10, 20}, {63, 1, 64}, {127, 129, 5}, {64}, {128}};
  for (const AlgoInfo& info : kAlgos) {
    for (size_t n : lengths) {
      SCOPED_TRACE(std::string(info.name) + " length " + std::to_string(n));
      // The same generator feeds every algorithm in turn, so each algorithm and length pair sees
      // different data.
      const auto data = RandomBytes(gen, n);
      const std::string reference = Hex(OpenSslDigest(info.algo, data.data(), n));
      EXPECT_EQ(Hex(Digest(info.algo, data.data(), n)), reference);
      for (const auto& split : splits) EXPECT_EQ(Hex(Digest(info.algo, data.data(), n, split)), reference);
    }
  }
}

// The message length (1 to 3000) and a single cycled chunk size (1 to 200) are drawn from the
// generator in each round.
TEST_P(DigestSplits, RandomMessagesMatchOpenSsl) {
  std::mt19937 gen(99);
  for (int round = 0; round < 200; ++round) {
    // round % 6 cycles through the six table rows, so each algorithm gets about 33 of the 200
    // rounds.
    const AlgoInfo& info = kAlgos[round % 6];
    const size_t n = gen() % 3000 + 1;
    const auto data = RandomBytes(gen, n);
    EXPECT_EQ(Hex(Digest(info.algo, data.data(), n, {gen() % 200 + 1})), Hex(OpenSslDigest(info.algo, data.data(), n)))
        << info.name << " length " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(CryptoHash, DigestSplits, ::testing::Bool(), PathName);

// The SHA-NI transforms against the portable ones, block runs of several lengths from random states.
TEST(CryptoHash, AcceleratedTransformsEqualPortable) {
  // The SHA-NI functions must not run on a processor without the extension, so the test is skipped
  // there rather than failed.
  if (!CZeltaCPU_HasSHANI()) GTEST_SKIP() << "processor without SHA extensions";
  std::mt19937 gen(7);
  // SHA-1 and SHA-256 both use 64-byte blocks, so one buffer of 64 * blocks bytes serves both
  // transforms.
  for (size_t blocks : {1u, 2u, 3u, 17u}) {
    const auto data = RandomBytes(gen, 64 * blocks);
    // Random chaining values instead of the standard initial ones test the transforms from
    // arbitrary mid-message states. The copy gives both paths the same starting point.
    uint32_t a[8], b[8];
    for (auto& w : a) w = gen();
    memcpy(b, a, sizeof(a));
    CZeltaSHA256_ProcessNI(a, data.data(), blocks);
    CZeltaSHA256_ProcessPortable(b, data.data(), blocks);
    EXPECT_EQ(0, memcmp(a, b, sizeof(a))) << "SHA-256, " << blocks << " blocks";

    // SHA-1 carries five 32-bit state words, against eight for SHA-256.
    uint32_t c[5], d[5];
    for (auto& w : c) w = gen();
    memcpy(d, c, sizeof(c));
    CZeltaSHA1_ProcessNI(c, data.data(), blocks);
    CZeltaSHA1_ProcessPortable(d, data.data(), blocks);
    EXPECT_EQ(0, memcmp(c, d, sizeof(c))) << "SHA-1, " << blocks << " blocks";
  }
}

// ---- digests: argument rules ----

TEST(CryptoHash, ZeroLengthUpdateRules) {
  const uint8_t byte = 'x';
  CZeltaMD5 md5;
  ASSERT_TRUE(CZeltaMD5_Init(&md5));
  // MD5 accepts a zero length, even with a null pointer, and returns true without changing the
  // state.
  EXPECT_TRUE(CZeltaMD5_Update(&md5, &byte, 0));  // a no-op
  EXPECT_TRUE(CZeltaMD5_Update(&md5, nullptr, 0));
  EXPECT_FALSE(CZeltaMD5_Update(nullptr, &byte, 1));
  uint8_t out[64];
  ASSERT_TRUE(CZeltaMD5_Final(&md5, out));
  // Only zero-length updates reached the context, so Final must give the digest of the empty
  // message.
  EXPECT_EQ(Hex(out, 16), "d41d8cd98f00b204e9800998ecf8427e");

  CZeltaSHA1 sha1;
  ASSERT_TRUE(CZeltaSHA1_Init(&sha1));
  // Unlike MD5, SHA-1, SHA-256 and SHA-512 return false for a zero length, and also for null data
  // with a non-zero length.
  EXPECT_FALSE(CZeltaSHA1_Update(&sha1, &byte, 0));
  EXPECT_FALSE(CZeltaSHA1_Update(&sha1, nullptr, 1));
  EXPECT_FALSE(CZeltaSHA1_Update(nullptr, &byte, 1));

  CZeltaSHA256 sha256;
  ASSERT_TRUE(CZeltaSHA256_Init(&sha256, 0));
  EXPECT_FALSE(CZeltaSHA256_Update(&sha256, &byte, 0));
  EXPECT_FALSE(CZeltaSHA256_Update(&sha256, nullptr, 1));
  ASSERT_TRUE(CZeltaSHA256_Final(&sha256, out));
  // Both refused updates left the context untouched.
  EXPECT_EQ(Hex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");  // nothing was fed

  CZeltaSHA512 sha512;
  ASSERT_TRUE(CZeltaSHA512_Init(&sha512, 0));
  EXPECT_FALSE(CZeltaSHA512_Update(&sha512, &byte, 0));
  EXPECT_FALSE(CZeltaSHA512_Update(&sha512, nullptr, 1));

  // Every Init and the tested Final functions return false for a null context.
  EXPECT_FALSE(CZeltaMD5_Init(nullptr));
  EXPECT_FALSE(CZeltaSHA1_Init(nullptr));
  EXPECT_FALSE(CZeltaSHA256_Init(nullptr, 0));
  EXPECT_FALSE(CZeltaSHA512_Init(nullptr, 0));
  EXPECT_FALSE(CZeltaMD5_Final(nullptr, out));
  EXPECT_FALSE(CZeltaSHA256_Final(nullptr, out));
}

TEST(CryptoHash, AnyNonZeroFlagSelectsSha224AndSha384) {
  const auto abc = Bytes("abc");
  uint8_t out[64];
  CZeltaSHA256 sha256;
  // Only zero and non-zero matter: 1, 28 and 255 all have to produce the SHA-224 digest.
  for (uint8_t flag : {1, 28, 255}) {
    ASSERT_TRUE(CZeltaSHA256_Init(&sha256, flag));
    ASSERT_TRUE(CZeltaSHA256_Update(&sha256, abc.data(), 3));
    // The 0xEE fill acts as a sentinel, showing whether Final writes past the 28-byte SHA-224
    // digest.
    memset(out, 0xEE, sizeof(out));
    ASSERT_TRUE(CZeltaSHA256_Final(&sha256, out));
    EXPECT_EQ(Hex(out, 28), "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7") << int(flag);
    EXPECT_EQ(out[28], 0xEE) << "SHA-224 writes 28 bytes only";
  }
  CZeltaSHA512 sha512;
  // 48 is non-zero and so selects SHA-384. Its value is not read as a size.
  ASSERT_TRUE(CZeltaSHA512_Init(&sha512, 48));
  ASSERT_TRUE(CZeltaSHA512_Update(&sha512, abc.data(), 3));
  memset(out, 0xEE, sizeof(out));
  ASSERT_TRUE(CZeltaSHA512_Final(&sha512, out));
  EXPECT_EQ(Hex(out, 48),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  // SHA-384 must stop after 48 bytes, leaving the sentinel in place.
  EXPECT_EQ(out[48], 0xEE);
}

TEST(CryptoHash, OneShotDigestFunctions) {
  const auto abc = Bytes("abc");
  uint8_t out[64];
  CZeltaSHA256 sha256;
  // The one-shot form takes the context, the variant flag, the data, the length and the output,
  // and runs the whole Init, Update and Final sequence.
  ASSERT_TRUE(CZeltaSHA256_Digest(&sha256, 0, abc.data(), 3, out));
  EXPECT_EQ(Hex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(CZeltaSHA256_Digest(&sha256, 0, abc.data(), 0, out));  // the update refuses length 0
  CZeltaSHA512 sha512;
  ASSERT_TRUE(CZeltaSHA512_Digest(&sha512, 1, abc.data(), 3, out));
  EXPECT_EQ(Hex(out, 48),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  // Null data with a non-zero length is refused, just as in the separate Update.
  EXPECT_FALSE(CZeltaSHA512_Digest(&sha512, 0, nullptr, 3, out));
}

TEST(CryptoHash, Md5FinalWipesTheContextShaFinalDoesNot) {
  const auto abc = Bytes("abc");
  uint8_t out[64];
  CZeltaMD5 md5;
  ASSERT_TRUE(CZeltaMD5_Init(&md5));
  ASSERT_TRUE(CZeltaMD5_Update(&md5, abc.data(), 3));
  ASSERT_TRUE(CZeltaMD5_Final(&md5, out));
  // A value-initialized CZeltaMD5 is all zero bytes, so the byte compare proves Final cleared the
  // whole context.
  const CZeltaMD5 zero{};
  EXPECT_EQ(0, memcmp(&md5, &zero, sizeof(md5)));

  CZeltaSHA256 sha;
  ASSERT_TRUE(CZeltaSHA256_Init(&sha, 0));
  ASSERT_TRUE(CZeltaSHA256_Update(&sha, abc.data(), 3));
  ASSERT_TRUE(CZeltaSHA256_Final(&sha, out));
  // After Final the SHA-256 context still holds the byte count and the state words, so its
  // contents outlive the call.
  EXPECT_EQ(sha.total, 3u);
  EXPECT_NE(sha.state[0], 0u);
}

// ---- CRC-32 and CRC-16 ----

TEST(CryptoHash, CrcCheckValuesComeByteSwapped) {
  const auto digits = Bytes("123456789");
  // Both one-shot CRC functions return the byte-swapped check value, so the register's bytes in
  // memory read cbf43926 and 3dbb.
  EXPECT_EQ(CRC32_Compute(digits.data(), 9), 0x2639F4CBu);
  EXPECT_EQ(CRC16_Compute(digits.data(), 9), 0x3DBB);

  CZeltaCRC32 crc32;
  uint8_t out[4];
  ASSERT_TRUE(CZeltaCRC32_Init(&crc32));
  ASSERT_TRUE(CZeltaCRC32_Update(&crc32, digits.data(), 9));
  ASSERT_TRUE(CZeltaCRC32_Final(&crc32, out));
  EXPECT_EQ(Hex(out, 4), "cbf43926");
  EXPECT_EQ(crc32, 0x2639F4CBu);  // the register keeps the swapped value
  // Final changes the register, so a context must be initialized again before it is reused.
  ASSERT_TRUE(CZeltaCRC32_Final(&crc32, out));
  EXPECT_NE(Hex(out, 4), "cbf43926") << "a second Final does not repeat the result";

  CZeltaCRC16 crc16;
  ASSERT_TRUE(CZeltaCRC16_Init(&crc16));
  ASSERT_TRUE(CZeltaCRC16_Update(&crc16, digits.data(), 9));
  ASSERT_TRUE(CZeltaCRC16_Final(&crc16, out));
  EXPECT_EQ(Hex(out, 2), "bb3d");
  // As with CRC-32, the CRC-16 register holds the byte-swapped value after Final.
  EXPECT_EQ(crc16, 0x3DBB);
}

TEST(CryptoHash, CrcEmptyAndInvalidInput) {
  const uint8_t byte = 1;
  // An empty input, null data and a negative length (CRC-32 takes a signed length) all give 0
  // instead of a CRC.
  EXPECT_EQ(CRC32_Compute(&byte, 0), 0u);
  EXPECT_EQ(CRC32_Compute(nullptr, 5), 0u);
  EXPECT_EQ(CRC32_Compute(&byte, -1), 0u);
  EXPECT_EQ(CRC16_Compute(&byte, 0), 0);
  EXPECT_EQ(CRC16_Compute(nullptr, 5), 0);

  CZeltaCRC32 crc32;
  uint8_t out[4] = {9, 9, 9, 9};
  ASSERT_TRUE(CZeltaCRC32_Init(&crc32));
  // Init loads the all-ones starting value into the register.
  EXPECT_EQ(crc32, 0xFFFFFFFFu);
  EXPECT_FALSE(CZeltaCRC32_Update(&crc32, &byte, 0));
  // Zero and negative lengths and null data are refused, and none of them touches the register.
  EXPECT_FALSE(CZeltaCRC32_Update(&crc32, &byte, -5));
  EXPECT_FALSE(CZeltaCRC32_Update(&crc32, nullptr, 1));
  ASSERT_TRUE(CZeltaCRC32_Final(&crc32, out));  // right after Init
  // Final on the untouched all-ones register gives ~0xFFFFFFFF = 0, the CRC-32 of empty input.
  EXPECT_EQ(Hex(out, 4), "00000000");

  CZeltaCRC16 crc16;
  ASSERT_TRUE(CZeltaCRC16_Init(&crc16));
  EXPECT_FALSE(CZeltaCRC16_Update(&crc16, &byte, 0));
  EXPECT_FALSE(CZeltaCRC16_Update(&crc16, nullptr, 1));
  EXPECT_FALSE(CZeltaCRC32_Init(nullptr));
  EXPECT_FALSE(CZeltaCRC16_Init(nullptr));
  EXPECT_FALSE(CZeltaCRC32_Final(nullptr, out));
  // A null output buffer is refused as well as a null context.
  EXPECT_FALSE(CZeltaCRC16_Final(&crc16, nullptr));
}

TEST(CryptoHash, CrcSplitsAndRandomDataMatchBitwiseReference) {
  std::mt19937 gen(5);
  // The sizes include single bytes, sizes around 8 and 16, and a 64 KiB buffer.
  for (size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 64u, 1001u, 65536u}) {
    const auto data = RandomBytes(gen, n);
    // The bitwise references give the CRC in normal order, so they are byte-swapped to match the
    // library's form.
    const uint32_t crc32 = __builtin_bswap32(Crc32Reference(data.data(), n));
    const uint16_t crc16 = __builtin_bswap16(Crc16ArcReference(data.data(), n));
    EXPECT_EQ(CRC32_Compute(data.data(), static_cast<int32_t>(n)), crc32) << n;
    EXPECT_EQ(CRC16_Compute(data.data(), static_cast<uint32_t>(n)), crc16) << n;

    CZeltaCRC32 r32;
    CZeltaCRC16 r16;
    ASSERT_TRUE(CZeltaCRC32_Init(&r32));
    ASSERT_TRUE(CZeltaCRC16_Init(&r16));
    // The step cycles 1, 4, 13 (1*3%13+1 = 4, 4*3%13+1 = 13, 13*3%13+1 = 1), so pieces of several
    // sizes chain across the data.
    for (size_t at = 0, step = 1; at < n; at += step, step = step * 3 % 13 + 1) {
      const size_t len = std::min(step, n - at);
      ASSERT_TRUE(CZeltaCRC32_Update(&r32, data.data() + at, static_cast<int32_t>(len)));
      ASSERT_TRUE(CZeltaCRC16_Update(&r16, data.data() + at, static_cast<uint32_t>(len)));
    }
    uint8_t o32[4], o16[2];
    ASSERT_TRUE(CZeltaCRC32_Final(&r32, o32));
    ASSERT_TRUE(CZeltaCRC16_Final(&r16, o16));
    uint32_t v32;
    uint16_t v16;
    // The output bytes are read back as integers in host byte order, to compare them with the
    // swapped references.
    memcpy(&v32, o32, 4);
    memcpy(&v16, o16, 2);
    EXPECT_EQ(v32, crc32) << n;
    EXPECT_EQ(v16, crc16) << n;
  }
}

// ---- hash stream ----

TEST(CryptoHashStream, EachAlgorithmEqualsItsPrimitive) {
  std::mt19937 gen(11);
  const auto data = RandomBytes(gen, 3001);
  for (const AlgoInfo& info : kAlgos) {
    SCOPED_TRACE(info.name);
    CZeltaCrypto stream;
    // Stream calls return 0 on success, unlike the primitives, which return bool. Init also sets
    // IsInit to 1.
    ASSERT_EQ(CZeltaCrypto_Init(&stream), 0);
    EXPECT_EQ(stream.IsInit, 1);
    ASSERT_EQ(CZeltaCrypto_ConfigHash(&stream, info.cryptoAlgoritm, info.sha), 0);
    // ConfigHash sets LenDigest to the digest size of the selected algorithm and variant.
    EXPECT_EQ(stream.LenDigest, info.size);
    // DataAdd takes a 16-bit length, so 3001 bytes go in six 500-byte pieces and a final 1-byte
    // piece.
    for (size_t at = 0; at < data.size(); at += 500)
      ASSERT_EQ(CZeltaCrypto_DataAdd(&stream, data.data() + at, static_cast<uint16_t>(std::min<size_t>(500, data.size() - at))), 0);
    std::vector<uint8_t> out(info.size);
    ASSERT_EQ(CZeltaCrypto_Compute(&stream, out.data()), 0);
    EXPECT_EQ(Hex(out), Hex(Digest(info.algo, data.data(), data.size())));

    // Restarted, the stream computes the same again.
    ASSERT_EQ(CZeltaCrypto_DataClear(&stream), 0);
    // After DataClear the stream keeps its configuration and accepts data again without another
    // ConfigHash.
    ASSERT_EQ(CZeltaCrypto_DataAdd(&stream, data.data(), 3001), 0);
    ASSERT_EQ(CZeltaCrypto_Compute(&stream, out.data()), 0);
    EXPECT_EQ(Hex(out), Hex(Digest(info.algo, data.data(), data.size())));
  }
}

TEST(CryptoHashStream, ChecksumsGiveTheSwappedValues) {
  const auto digits = Bytes("123456789");
  CZeltaCrypto stream;
  uint8_t out[4];
  ASSERT_EQ(CZeltaCrypto_Init(&stream), 0);
  // The SHA variant argument is 0 for the CRCs.
  ASSERT_EQ(CZeltaCrypto_ConfigHash(&stream, TCA_CRC32, 0), 0);
  EXPECT_EQ(stream.LenDigest, 4);
  // A 4-byte and a 5-byte piece must give the same check value as the one-shot CRC.
  ASSERT_EQ(CZeltaCrypto_DataAdd(&stream, digits.data(), 4), 0);
  ASSERT_EQ(CZeltaCrypto_DataAdd(&stream, digits.data() + 4, 5), 0);
  ASSERT_EQ(CZeltaCrypto_Compute(&stream, out), 0);
  EXPECT_EQ(Hex(out, 4), "cbf43926");

  // The stream is reconfigured in place after Compute, with no DataClear in between, and must
  // still start a fresh CRC-16.
  ASSERT_EQ(CZeltaCrypto_ConfigHash(&stream, TCA_CRC16, 0), 0);
  EXPECT_EQ(stream.LenDigest, 2);
  ASSERT_EQ(CZeltaCrypto_DataAdd(&stream, digits.data(), 9), 0);
  ASSERT_EQ(CZeltaCrypto_Compute(&stream, out), 0);
  EXPECT_EQ(Hex(out, 2), "bb3d");
}

TEST(CryptoHashStream, NullDataFeedsZeroBytes) {
  const auto text = Bytes("salted message");
  std::vector<uint8_t> withZeros(8, 0);
  withZeros.insert(withZeros.end(), text.begin(), text.end());
  for (const AlgoInfo& info : kAlgos) {
    CZeltaCrypto stream;
    ASSERT_EQ(CZeltaCrypto_Init(&stream), 0);
    ASSERT_EQ(CZeltaCrypto_ConfigHash(&stream, info.cryptoAlgoritm, info.sha), 0);
    // A null data pointer with length 8 feeds eight zero bytes, so the result must equal the
    // digest of eight zeros followed by the text.
    ASSERT_EQ(CZeltaCrypto_DataAdd(&stream, nullptr, 8), 0);
    ASSERT_EQ(CZeltaCrypto_DataAdd(&stream, text.data(), static_cast<uint16_t>(text.size())), 0);
    std::vector<uint8_t> out(info.size);
    ASSERT_EQ(CZeltaCrypto_Compute(&stream, out.data()), 0);
    EXPECT_EQ(Hex(out), Hex(Digest(info.algo, withZeros.data(), withZeros.size()))) << info.name;
  }
}

TEST(CryptoHashStream, InvalidConfigurationAndArguments) {
  CZeltaCrypto stream;
  uint8_t out[64];
  const uint8_t byte = 1;
  ASSERT_EQ(CZeltaCrypto_Init(&stream), 0);

  // Not configured yet.
  EXPECT_EQ(CZeltaCrypto_DataAdd(&stream, &byte, 1), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaCrypto_DataClear(&stream), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaCrypto_Compute(&stream, out), ZCRYPTO_INVALID_ARGUMENT);

  // An unknown SHA variant leaves the stream unconfigured.
  EXPECT_EQ(CZeltaCrypto_ConfigHash(&stream, TCA_SHA, 40), ZCRYPTO_NOT_IMPLEMENTED);
  EXPECT_EQ(stream.CryptoAlgoritm, TCA_None);
  EXPECT_EQ(stream.CryptoAlgoritmSHA, 0u);
  EXPECT_EQ(CZeltaCrypto_DataAdd(&stream, &byte, 1), ZCRYPTO_INVALID_ARGUMENT);

  // Algorithms that are not hashes.
  for (TZeltaCryptoAlgoritm a : std::vector<TZeltaCryptoAlgoritm>{TCA_AES, TCA_DES, TCA_Base64, TCA_RSA, 0x99u})
    EXPECT_EQ(CZeltaCrypto_ConfigHash(&stream, a, 0), ZCRYPTO_NOT_IMPLEMENTED) << a;
  EXPECT_EQ(CZeltaCrypto_ConfigHash(&stream, TCA_None, 0), ZCRYPTO_INVALID_ARGUMENT);

  // Lengths: 0 and lengths beyond 16 bits are refused.
  ASSERT_EQ(CZeltaCrypto_ConfigHash(&stream, TCA_SHA, 32), 0);
  // 65536 is one more than the largest 16-bit length, 65535.
  const uint32_t big = 65536;
  EXPECT_EQ(CZeltaCrypto_DataAdd(&stream, &byte, big), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaCrypto_DataAdd(&stream, &byte, 0), ZCRYPTO_INVALID_ARGUMENT);
  // A configured stream still refuses a null output buffer.
  EXPECT_EQ(CZeltaCrypto_Compute(&stream, nullptr), ZCRYPTO_INVALID_ARGUMENT);

  // Null streams.
  EXPECT_EQ(CZeltaCrypto_Init(nullptr), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaCrypto_Clear(nullptr), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaCrypto_ConfigHash(nullptr, TCA_MD5, 0), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaCrypto_DataClear(nullptr), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaCrypto_DataAdd(nullptr, &byte, 1), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaCrypto_Compute(nullptr, out), ZCRYPTO_INVALID_ARGUMENT);

  // Clear zero-fills, IsInit included.
  ASSERT_EQ(CZeltaCrypto_Clear(&stream), 0);
  EXPECT_EQ(stream.IsInit, 0);
  EXPECT_EQ(stream.CryptoAlgoritm, TCA_None);
}

// ---- lookups ----

TEST(CryptoHashLookups, ShaVariantsAndDigestSizes) {
  // Valid SHA variants are the digest sizes in bytes, and the size lookup returns the variant
  // unchanged.
  for (TZeltaCryptoAlgoritmSHA v : {20u, 28u, 32u, 48u, 64u}) {
    EXPECT_TRUE(CZeltaCrypto_IsValidSHA(v)) << v;
    EXPECT_EQ(CZeltaCrypto_GetCryptoSizeDigest(TCA_SHA, v), v);
  }
  // The sizes next to each valid one, other multiples of 4, 0 and the 32-bit maximum are all
  // rejected, and their size lookup gives 0.
  for (TZeltaCryptoAlgoritmSHA v : {0u, 16u, 19u, 21u, 22u, 24u, 36u, 40u, 44u, 52u, 56u, 60u, 65u, 68u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(CZeltaCrypto_IsValidSHA(v)) << v;
    EXPECT_EQ(CZeltaCrypto_GetCryptoSizeDigest(TCA_SHA, v), 0) << v;
  }
  // For algorithms other than SHA the variant argument is ignored. Algorithms that are not hashes,
  // and TCA_None, give size 0.
  EXPECT_EQ(CZeltaCrypto_GetCryptoSizeDigest(TCA_MD5, 0), 16);
  EXPECT_EQ(CZeltaCrypto_GetCryptoSizeDigest(TCA_CRC16, 0), 2);
  EXPECT_EQ(CZeltaCrypto_GetCryptoSizeDigest(TCA_CRC32, 0), 4);
  EXPECT_EQ(CZeltaCrypto_GetCryptoSizeDigest(TCA_AES, 32), 0);
  EXPECT_EQ(CZeltaCrypto_GetCryptoSizeDigest(TCA_None, 32), 0);
}

TEST(CryptoHashLookups, TypesAndNames) {
  // Each row pairs an algorithm value with its expected type and the name the string lookup must
  // return.
  struct Row {
    TZeltaCryptoAlgoritm algoritm;
    TZeltaCryptoType type;
    const char* name;
  };
  const Row rows[] = {
      {TCA_None, 0, "TCA_None"},        {TCA_MD5, TCT_Hash, "TCA_MD5"},       {TCA_CRC16, TCT_Hash, "TCA_CRC16"},
      {TCA_CRC32, TCT_Hash, "TCA_CRC32"}, {TCA_SHA, TCT_Hash, "TCA_SHA"},   {TCA_Base64, TCT_Encode, "TCA_Base64"},
      {TCA_AES, TCT_Crypto, "TCA_AES"}, {TCA_DES, TCT_Crypto, "TCA_DES"},   {TCA_RSA, TCT_Crypto, "TCA_RSA"},
      {0x31, 0, "UNKNOW"},              {0x80000000u, 0, "UNKNOW"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CZeltaCrypto_GetCryptoType(r.algoritm), r.type) << r.name;
    EXPECT_STREQ(CZeltaCrypto_GetStrCryptoAlgoritm(r.algoritm), r.name);
  }
  EXPECT_STREQ(CZeltaCrypto_GetStrCryptoType(TCT_Hash), "TCT_Hash");
  EXPECT_STREQ(CZeltaCrypto_GetStrCryptoType(TCT_Encode), "TCT_Encode");
  EXPECT_STREQ(CZeltaCrypto_GetStrCryptoType(TCT_Crypto), "TCT_Crypto");
  EXPECT_STREQ(CZeltaCrypto_GetStrCryptoType(0), "UNKNOW");
  // Type 4 has no name, and neither does 0.
  EXPECT_STREQ(CZeltaCrypto_GetStrCryptoType(4), "UNKNOW");
  EXPECT_STREQ(CZeltaCrypto_GetStrCipherMode(TCM_ECB), "TCM_ECB");
  EXPECT_STREQ(CZeltaCrypto_GetStrCipherMode(TCM_CBC), "TCM_CBC");
  // Mode values that have no name give "UNKNOW".
  EXPECT_STREQ(CZeltaCrypto_GetStrCipherMode(0x8003), "UNKNOW");
  EXPECT_STREQ(CZeltaCrypto_GetStrCipherMode(TCM_MAC), "TCM_MAC");
  EXPECT_STREQ(CZeltaCrypto_GetStrCipherMode(0x8000), "UNKNOW");
  EXPECT_STREQ(CZeltaCrypto_GetStrCipherMode(0x8005), "UNKNOW");
  EXPECT_STREQ(CZeltaCrypto_GetStrCryptoPadding(TCP_None), "TCP_None");
  EXPECT_STREQ(CZeltaCrypto_GetStrCryptoPadding(TCP_ZeroPadding), "TCP_ZeroPadding");
  // Padding 2 has no name, so it also gives "UNKNOW".
  EXPECT_STREQ(CZeltaCrypto_GetStrCryptoPadding(2), "UNKNOW");
}
