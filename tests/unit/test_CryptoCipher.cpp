// Block ciphers: AES (FIPS 197 vectors, CBC, both code paths) and DES / triple DES (published
// vectors, key forms), with OpenSSL as an outside reference on random keys and data.
//
//   AES                 vectors, random blocks and CBC against OpenSSL, key expansion, arguments
//   DES and triple DES  vectors, key forms, parity bits, OpenSSL, arguments, round keys
//   path switch
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CZeltaAES.h"
#include "CZeltaDES.h"
#include "CryptoTestSupport.h"

using cryptotest::CryptoPathTest;
using cryptotest::FromHex;
using cryptotest::Hex;
using cryptotest::PathName;
using cryptotest::RandomBytes;

namespace {

const EVP_CIPHER* AesEcb(size_t keyLen) {
  return keyLen == 16 ? EVP_aes_128_ecb() : keyLen == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}
const EVP_CIPHER* AesCbc(size_t keyLen) {
  return keyLen == 16 ? EVP_aes_128_cbc() : keyLen == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
}

// Whole blocks through an OpenSSL cipher without padding.
std::vector<uint8_t> OpenSsl(const EVP_CIPHER* cipher, bool encipher, const std::vector<uint8_t>& key,
                             const uint8_t* iv, const std::vector<uint8_t>& in) {
  // Allocates one context per call and frees it before returning; the EXPECT_EQ checks only report
  // failures, so control still reaches the free and the resize even when a step fails.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Leaves 32 bytes of room past the input so neither Update nor Final can run off the buffer; the
  // resize below trims out to the len + tail bytes actually produced.
  std::vector<uint8_t> out(in.size() + 32);
  int len = 0, tail = 0;
  // ECB callers pass a null iv because that mode takes no vector; encipher maps onto OpenSSL's 1/0
  // direction flag.
  EXPECT_EQ(EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encipher ? 1 : 0), 1);
  // With padding off, whole blocks in give the same number of bytes out; with padding on,
  // enciphering would add a full extra block and the comparison with the module would fail.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size())), 1);
  // Final appends after the Update output; with padding off and whole blocks it normally adds
  // nothing, so tail stays 0.
  EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + len, &tail), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(len + tail);
  return out;
}

// Runs the module's single-block AES over each 16-byte step of in with one context, which is ECB,
// so the result can be compared with OpenSsl(AesEcb(...)); every caller here passes whole blocks.
std::vector<uint8_t> AesBlocks(const std::vector<uint8_t>& key, bool encipher, const std::vector<uint8_t>& in) {
  CZeltaAES ctx;
  // Init returns 0 on success; the last argument is 1 to encipher and 0 to decipher, the same
  // convention the tests below use directly.
  EXPECT_EQ(CZeltaAES_Init(&ctx, key.data(), static_cast<uint8_t>(key.size()), encipher ? 1 : 0), 0);
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); i += 16) EXPECT_EQ(CZeltaAES_Compute(&ctx, in.data() + i, out.data() + i), 0);
  return out;
}

// Same loop for DES with 8-byte blocks; the key length alone selects single DES (8 bytes) or
// triple DES (16 or 24 bytes), as the kind checks further down show.
std::vector<uint8_t> DesBlocks(const std::vector<uint8_t>& key, bool encipher, const std::vector<uint8_t>& in) {
  CZeltaDES ctx;
  EXPECT_EQ(CZeltaDES_Init(&ctx, key.data(), static_cast<uint8_t>(key.size()), encipher ? 1 : 0), 0);
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); i += 8) EXPECT_EQ(CZeltaDES_Compute(&ctx, in.data() + i, out.data() + i), 0);
  return out;
}

// Compares every byte of the object's storage, padding included, so a context that was only marked
// unready, not wiped, still fails the check.
template <typename T>
bool AllZero(const T& record) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
  for (size_t i = 0; i < sizeof(T); ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

// ---- AES ----

struct AesVector {
  const char* name;
  // Hex text turned into bytes by FromHex; its length, 16, 24 or 32 bytes, selects the AES
  // variant.
  const char* key;
  const char* plain;
  // Compared as text with the Hex form of the module's output rather than as bytes.
  const char* cipher;
};

// The first three cases share one plaintext across the three key lengths; the last is a second
// 128-bit case.
const AesVector kAesVectors[] = {
    {"fips197_c1_aes128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"fips197_c2_aes192", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"fips197_c3_aes256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"fips197_b_aes128", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
};

// Parameterised on a bool from CryptoPathTest; the instantiation below with ::testing::Bool() runs
// every TEST_P on this fixture twice, once per value.
class AesPaths : public CryptoPathTest {};

TEST_P(AesPaths, Fips197VectorsBothDirections) {
  for (const AesVector& v : kAesVectors) {
    // Names the failing vector in any message from this iteration.
    SCOPED_TRACE(v.name);
    const auto key = FromHex(v.key), plain = FromHex(v.plain);
    EXPECT_EQ(Hex(AesBlocks(key, true, plain)), v.cipher);
    EXPECT_EQ(Hex(AesBlocks(key, false, FromHex(v.cipher))), v.plain);

    // In place.
    CZeltaAES ctx;
    // ASSERT rather than EXPECT, because the in-place step below needs a ready context and would
    // only add noise after a failed Init.
    ASSERT_EQ(CZeltaAES_Init(&ctx, key.data(), static_cast<uint8_t>(key.size()), 1), 0);
    uint8_t block[16];
    memcpy(block, plain.data(), 16);
    // The same pointer for input and output: the module must read the whole block before writing
    // any of it.
    ASSERT_EQ(CZeltaAES_Compute(&ctx, block, block), 0);
    EXPECT_EQ(Hex(block, 16), v.cipher);
  }
}

TEST_P(AesPaths, RandomKeysAndBlocksMatchOpenSsl) {
  // The fixed seed makes the random keys and data repeat on every run, so a failure can be
  // reproduced.
  std::mt19937 gen(2024);
  for (size_t keyLen : {16u, 24u, 32u}) {
    for (int round = 0; round < 50; ++round) {
      // round % 5 cycles the data through 1 to 5 blocks: round 0 gives 16 bytes, round 4 gives 80,
      // round 5 gives 16 again.
      const auto key = RandomBytes(gen, keyLen), data = RandomBytes(gen, 16 * (1 + round % 5));
      const auto cipher = AesBlocks(key, true, data);
      EXPECT_EQ(Hex(cipher), Hex(OpenSsl(AesEcb(keyLen), true, key, nullptr, data))) << keyLen;
      EXPECT_EQ(Hex(AesBlocks(key, false, cipher)), Hex(data)) << keyLen;
    }
  }
}

TEST_P(AesPaths, CbcMatchesOpenSslAndChainsAcrossCalls) {
  std::mt19937 gen(77);
  for (size_t keyLen : {16u, 24u, 32u}) {
    // One block is included so that the split below has an empty first half.
    for (size_t blocks : {1u, 3u, 4u, 5u, 8u, 13u}) {
      SCOPED_TRACE("key " + std::to_string(keyLen) + " blocks " + std::to_string(blocks));
      const auto key = RandomBytes(gen, keyLen), iv = RandomBytes(gen, 16), data = RandomBytes(gen, 16 * blocks);
      const auto expected = OpenSsl(AesCbc(keyLen), true, key, iv.data(), data);

      CZeltaAES enc, dec;
      ASSERT_EQ(CZeltaAES_Init(&enc, key.data(), static_cast<uint8_t>(keyLen), 1), 0);
      ASSERT_EQ(CZeltaAES_Init(&dec, key.data(), static_cast<uint8_t>(keyLen), 0), 0);
      std::vector<uint8_t> out(data.size());
      uint8_t chain[16];
      // chain receives the last ciphertext block, checked at the next line but one, which is the
      // vector a following call would continue from.
      ASSERT_EQ(CZeltaAES_ComputeCBC(&enc, data.data(), data.size(), out.data(), iv.data(), chain), 0);
      EXPECT_EQ(Hex(out), Hex(expected));
      EXPECT_EQ(Hex(chain, 16), Hex(expected.data() + expected.size() - 16, 16));

      // Two calls chained through the vector output equal one call.
      std::vector<uint8_t> split(data.size());
      // Splits at whole blocks: 13 blocks give first = 96 (6 blocks), 1 block gives first = 0.
      const size_t first = 16 * (blocks / 2);
      ASSERT_EQ(CZeltaAES_ComputeCBC(&enc, data.data(), first, split.data(), iv.data(), chain), 0);
      // With first = 0 the first call had no data, so its chain output is not relied on and the
      // second call starts from the original iv.
      const uint8_t* next = first == 0 ? iv.data() : chain;
      uint8_t chain2[16];
      ASSERT_EQ(CZeltaAES_ComputeCBC(&enc, data.data() + first, data.size() - first, split.data() + first, next, chain2), 0);
      EXPECT_EQ(Hex(split), Hex(expected));

      // Deciphering in place.
      std::vector<uint8_t> back = out;
      // Deciphers in place; afterwards chain must equal the last ciphertext block, just as it does
      // when enciphering.
      ASSERT_EQ(CZeltaAES_ComputeCBC(&dec, back.data(), back.size(), back.data(), iv.data(), chain), 0);
      EXPECT_EQ(Hex(back), Hex(data));
      EXPECT_EQ(Hex(chain, 16), Hex(out.data() + out.size() - 16, 16));
    }
  }
}

// PathName turns the bool into each instantiation's name, so the two runs are told apart in test
// output.
INSTANTIATE_TEST_SUITE_P(CryptoCipher, AesPaths, ::testing::Bool(), PathName);

TEST(CryptoCipher, AesSchedulesAreUsableOnEitherPath) {
  // A context built while one path is active serves the other as well.
  const auto key = FromHex("000102030405060708090a0b0c0d0e0f"), plain = FromHex("00112233445566778899aabbccddeeff");
  // The deciphering context is built with the switch off and used after turning it on, so one key
  // schedule layout has to serve both paths; the test leaves the switch on.
  CZeltaCPU_SetAccelerated(false);
  CZeltaAES dec;
  ASSERT_EQ(CZeltaAES_Init(&dec, key.data(), 16, 0), 0);
  CZeltaCPU_SetAccelerated(true);
  uint8_t out[16];
  ASSERT_EQ(CZeltaAES_Compute(&dec, FromHex("69c4e0d86a7b0430d8cdb78070b4c55a").data(), out), 0);
  EXPECT_EQ(Hex(out, 16), Hex(plain));
}

TEST(CryptoCipher, AesCbcWithoutVectorStartsFromZero) {
  const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  std::mt19937 gen(3);
  const auto data = RandomBytes(gen, 48);
  const uint8_t zero[16] = {0};
  CZeltaAES ctx;
  ASSERT_EQ(CZeltaAES_Init(&ctx, key.data(), 16, 1), 0);
  std::vector<uint8_t> a(48), b(48);
  // Null iv and null chain output are both accepted; the next call shows a null iv acts as sixteen
  // zero bytes.
  ASSERT_EQ(CZeltaAES_ComputeCBC(&ctx, data.data(), 48, a.data(), nullptr, nullptr), 0);
  ASSERT_EQ(CZeltaAES_ComputeCBC(&ctx, data.data(), 48, b.data(), zero, nullptr), 0);
  EXPECT_EQ(Hex(a), Hex(b));
  EXPECT_EQ(Hex(a), Hex(OpenSsl(EVP_aes_128_cbc(), true, key, zero, data)));
}

TEST(CryptoCipher, AesInvalidArguments) {
  const auto key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  uint8_t block[32] = {0};
  CZeltaAES ctx;

  // None of these is 16, 24 or 32; 0 is tested separately because it gives a different error.
  for (uint8_t len : {1, 8, 15, 17, 20, 31, 33, 255}) {
    // Fills the context with 0xAB first, so AllZero proves the failed Init wiped it rather than
    // leaving it untouched.
    memset(&ctx, 0xAB, sizeof(ctx));
    EXPECT_EQ(CZeltaAES_Init(&ctx, key.data(), len, 1), ZCRYPTO_AES_KEY_LENGTH) << int(len);
    EXPECT_TRUE(AllZero(ctx)) << int(len);
    // A wiped context is refused by Compute instead of being used with garbage round keys.
    EXPECT_EQ(CZeltaAES_Compute(&ctx, block, block), ZCRYPTO_INVALID_ARGUMENT);
  }
  // A zero length is reported as ZCRYPTO_INVALID_ARGUMENT, not as a key length error.
  EXPECT_EQ(CZeltaAES_Init(&ctx, key.data(), 0, 1), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaAES_Init(&ctx, nullptr, 16, 1), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaAES_Init(nullptr, key.data(), 16, 1), ZCRYPTO_INVALID_ARGUMENT);

  ASSERT_EQ(CZeltaAES_Init(&ctx, key.data(), 16, 1), 0);
  EXPECT_EQ(ctx.ready, 1);
  EXPECT_EQ(ctx.keyLen, 16);
  // A 128-bit key expands to 11 round keys of 4 words, 44 words in all, so the last round key
  // starts at word 40.
  EXPECT_EQ(ctx.lastRoundKey, 40);
  EXPECT_EQ(ctx.roundKeys[0], 0x00010203u);  // big-endian words of the expansion
  EXPECT_EQ(ctx.roundKeys[40], 0x13111d7fu);  // the last round key of FIPS 197 C.1
  EXPECT_EQ(ctx.roundKeys[43], 0x4d2b30c5u);
  EXPECT_EQ(CZeltaAES_Compute(&ctx, nullptr, block), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaAES_Compute(&ctx, block, nullptr), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaAES_Compute(nullptr, block, block), ZCRYPTO_INVALID_ARGUMENT);
  // CBC lengths that are not a multiple of 16 give ZCRYPTO_BLOCK_LENGTH, whether just under or
  // just over one block.
  EXPECT_EQ(CZeltaAES_ComputeCBC(&ctx, block, 15, block, nullptr, nullptr), ZCRYPTO_BLOCK_LENGTH);
  EXPECT_EQ(CZeltaAES_ComputeCBC(&ctx, block, 17, block, nullptr, nullptr), ZCRYPTO_BLOCK_LENGTH);
  EXPECT_EQ(CZeltaAES_ComputeCBC(&ctx, nullptr, 16, block, nullptr, nullptr), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaAES_ComputeCBC(&ctx, block, 16, nullptr, nullptr, nullptr), ZCRYPTO_INVALID_ARGUMENT);

  // Finish wipes the whole context, after which Compute refuses it; Finish on null is an argument
  // error.
  EXPECT_EQ(CZeltaAES_Finish(&ctx), 0);
  EXPECT_TRUE(AllZero(ctx));
  EXPECT_EQ(CZeltaAES_Compute(&ctx, block, block), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaAES_Finish(nullptr), ZCRYPTO_INVALID_ARGUMENT);
}

TEST(CryptoCipher, AesKeyExpansionWords) {
  // FIPS 197 appendix A.1: the expansion of 2b7e1516 28aed2a6 abf71588 09cf4f3c.
  const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  CZeltaAES ctx;
  ASSERT_EQ(CZeltaAES_Init(&ctx, key.data(), 16, 0), 0);
  // The deciphering direction still holds the forward expansion words, as the checks below show.
  EXPECT_EQ(ctx.direction, 0);
  EXPECT_EQ(ctx.roundKeys[0], 0x2b7e1516u);
  // Word 4 is the first word of round key 1.
  EXPECT_EQ(ctx.roundKeys[4], 0xa0fafe17u);
  EXPECT_EQ(ctx.roundKeys[43], 0xb6630ca6u);
}

// ---- DES and triple DES ----

struct DesVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// The last entry is three 8-byte keys with three blocks of text, so it exercises the triple DES
// path over several blocks.
const DesVector kDesVectors[] = {
    {"des_now_is_the", "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"des_textbook", "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"des_zero_key", "0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
    {"tdes_sp800_67", "0123456789abcdef23456789abcdef01456789abcdef0123",
     "54686520717566636b2062726f776e20666f78206a756d70",  // "The qufck brown fox jump"
     "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
};

TEST(CryptoCipher, DesPublishedVectorsBothDirections) {
  for (const DesVector& v : kDesVectors) {
    SCOPED_TRACE(v.name);
    const auto key = FromHex(v.key);
    EXPECT_EQ(Hex(DesBlocks(key, true, FromHex(v.plain))), v.cipher);
    EXPECT_EQ(Hex(DesBlocks(key, false, FromHex(v.cipher))), v.plain);
  }
}

// Checks that a 16-byte key k1||k2 acts as k1||k2||k1, and that k1 repeated three times reduces to
// single DES, since with equal keys the encipher-decipher-encipher sequence cancels down to one
// encipherment.
TEST(CryptoCipher, TripleDesKeyForms) {
  std::mt19937 gen(8);
  for (int round = 0; round < 20; ++round) {
    const auto k1 = RandomBytes(gen, 8), k2 = RandomBytes(gen, 8), data = RandomBytes(gen, 64);
    std::vector<uint8_t> twoKey = k1, threeKey = k1;
    twoKey.insert(twoKey.end(), k2.begin(), k2.end());
    threeKey.insert(threeKey.end(), k2.begin(), k2.end());
    threeKey.insert(threeKey.end(), k1.begin(), k1.end());
    EXPECT_EQ(Hex(DesBlocks(twoKey, true, data)), Hex(DesBlocks(threeKey, true, data)));
    EXPECT_EQ(Hex(DesBlocks(twoKey, false, data)), Hex(DesBlocks(threeKey, false, data)));

    std::vector<uint8_t> same = k1;
    same.insert(same.end(), k1.begin(), k1.end());
    same.insert(same.end(), k1.begin(), k1.end());
    EXPECT_EQ(Hex(DesBlocks(same, true, data)), Hex(DesBlocks(k1, true, data)));
    EXPECT_EQ(Hex(DesBlocks(same, false, data)), Hex(DesBlocks(k1, false, data)));
  }
}

TEST(CryptoCipher, DesParityBitsAreIgnored) {
  std::mt19937 gen(9);
  for (int round = 0; round < 20; ++round) {
    auto key = RandomBytes(gen, 24);
    const auto data = RandomBytes(gen, 16);
    // The first 8 bytes of the key are used alone as a single DES key.
    const std::string single = Hex(DesBlocks({key.begin(), key.begin() + 8}, true, data));
    const std::string triple = Hex(DesBlocks(key, true, data));
    // Flips bit 0 of each of the 24 bytes; DES uses only 56 of the 64 key bits, so the results
    // must not change.
    for (auto& b : key) b ^= 1;
    EXPECT_EQ(Hex(DesBlocks({key.begin(), key.begin() + 8}, true, data)), single);
    EXPECT_EQ(Hex(DesBlocks(key, true, data)), triple);
  }
}

TEST(CryptoCipher, DesRandomKeysMatchOpenSsl) {
  std::mt19937 gen(10);
  for (int round = 0; round < 100; ++round) {
    const auto key = RandomBytes(gen, 24);
    const auto data = RandomBytes(gen, 8);
    DES_cblock b1, b2, b3;
    memcpy(b1, key.data(), 8);
    memcpy(b2, key.data() + 8, 8);
    memcpy(b3, key.data() + 16, 8);
    DES_key_schedule s1, s2, s3;
    // The unchecked form is used because random keys have arbitrary parity and may be weak keys,
    // which the checked form would refuse.
    DES_set_key_unchecked(&b1, &s1);
    DES_set_key_unchecked(&b2, &s2);
    DES_set_key_unchecked(&b3, &s3);
    DES_cblock in, single, triple, twoKey;
    memcpy(in, data.data(), 8);
    DES_ecb_encrypt(&in, &single, &s1, DES_ENCRYPT);
    DES_ecb3_encrypt(&in, &triple, &s1, &s2, &s3, DES_ENCRYPT);
    // Passing s1 again as the third schedule gives the two-key form that the 16-byte module key is
    // compared against.
    DES_ecb3_encrypt(&in, &twoKey, &s1, &s2, &s1, DES_ENCRYPT);
    EXPECT_EQ(Hex(DesBlocks({key.begin(), key.begin() + 8}, true, data)), Hex(single, 8));
    EXPECT_EQ(Hex(DesBlocks(key, true, data)), Hex(triple, 8));
    EXPECT_EQ(Hex(DesBlocks({key.begin(), key.begin() + 16}, true, data)), Hex(twoKey, 8));
    // Deciphering OpenSSL's triple DES output with the 24-byte key must give back the data.
    EXPECT_EQ(Hex(DesBlocks(key, false, std::vector<uint8_t>(triple, triple + 8))), Hex(data));
  }
}

TEST(CryptoCipher, DesInvalidKeysAndArguments) {
  const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  uint8_t block[8] = {0};
  CZeltaDES ctx;
  // Every length other than 8, 16 or 24 fails; unlike AES, a zero length gets the key error too.
  for (uint8_t len : {0, 1, 7, 9, 12, 15, 17, 23, 25, 32}) {
    EXPECT_EQ(CZeltaDES_Init(&ctx, key, len, 1), ZCRYPTO_DES_KEY) << int(len);
    // A failed Init leaves ready at 0, and Compute then reports ZCRYPTO_DES_KEY rather than
    // ZCRYPTO_INVALID_ARGUMENT.
    EXPECT_EQ(ctx.ready, 0);
    EXPECT_EQ(CZeltaDES_Compute(&ctx, block, block), ZCRYPTO_DES_KEY) << int(len);
  }
  EXPECT_EQ(CZeltaDES_Init(nullptr, key, 8, 1), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaDES_Init(&ctx, nullptr, 8, 1), ZCRYPTO_INVALID_ARGUMENT);
  EXPECT_EQ(CZeltaDES_Compute(nullptr, block, block), ZCRYPTO_INVALID_ARGUMENT);

  ASSERT_EQ(CZeltaDES_Init(&ctx, key, 8, 1), 0);
  // kind is 1 for single DES and 3 for both triple forms.
  EXPECT_EQ(ctx.kind, 1);
  EXPECT_EQ(CZeltaDES_Compute(&ctx, nullptr, block), ZCRYPTO_INVALID_ARGUMENT);
  // Re-initialising the same context without clearing it is allowed and switches its kind.
  ASSERT_EQ(CZeltaDES_Init(&ctx, key, 16, 0), 0);
  EXPECT_EQ(ctx.kind, 3);
  ASSERT_EQ(CZeltaDES_Init(&ctx, key, 24, 1), 0);
  EXPECT_EQ(ctx.kind, 3);
}

TEST(CryptoCipher, DesRoundKeysReverseForDeciphering) {
  const auto key = FromHex("133457799bbcdff1");
  CZeltaDES enc, dec;
  ASSERT_EQ(CZeltaDES_Init(&enc, key.data(), 8, 1), 0);
  ASSERT_EQ(CZeltaDES_Init(&dec, key.data(), 8, 0), 0);
  // First round key of the textbook example: 000110 110000 001011 101111 111111 000111 000001 110010.
  EXPECT_EQ(Hex(enc.schedules[0][0], 6), "1b02effc7072");
  // The deciphering schedule is the enciphering one in reverse order, with 16 round keys of 6
  // bytes (48 bits) each: dec's key 15 equals enc's key 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Hex(enc.schedules[0][i], 6), Hex(dec.schedules[0][15 - i], 6)) << i;
}

TEST(CryptoCipher, PortableSwitchTurnsTheAcceleratedPathsOff) {
  // Turning the switch off disables both the AES and the SHA acceleration, whatever the CPU
  // offers.
  CZeltaCPU_SetAccelerated(false);
  EXPECT_FALSE(CZeltaCPU_IsAccelerated());
  EXPECT_FALSE(CZeltaCPU_UseAESNI());
  EXPECT_FALSE(CZeltaCPU_UseSHANI());
  CZeltaCPU_SetAccelerated(true);
  // Turning it back on makes each use follow what the CPU supports, so the test passes both with
  // and without these instructions.
  EXPECT_EQ(CZeltaCPU_UseAESNI(), CZeltaCPU_HasAESNI());
  EXPECT_EQ(CZeltaCPU_UseSHANI(), CZeltaCPU_HasSHANI());
}
