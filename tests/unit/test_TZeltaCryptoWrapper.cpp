// The cryptography wrapper TZeltaCrypto and its users: configuration, padding, the cipher modes
// against OpenSSL, Base64, hashes and checksums, whole-file hashing on real files, the result
// views and lookups; TZeltaMemory::HashCalc, TZeltaFile::GetHash, the run-time record's Base64,
// MD5 and machine identifier, the process generator binding and the build stamp's CRC.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CZeltaRNG.h"
#include "CryptoTestSupport.h"
#include "FileTestSupport.h"
#include "TZeltaAppSteps.h"
#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TZeltaFile.h"
#include "TZeltaRandom.h"
#include "TZeltaRotPadroes.h"
#include "LogCapture.h"

namespace fs = std::filesystem;
using cryptotest::FromHex;
using cryptotest::Hex;

namespace {

typedef std::vector<uint8_t> Bytes;

// Hex text of DataResult over its Count(), so every check compares it with Hex() of an OpenSSL
// reference in the same lowercase form.
std::string Result(const TZeltaCrypto& c) { return Hex(c.DataResult.FileData, c.DataResult.Count()); }

// OpenSSL reference for a whole buffer without padding.
Bytes Reference(const EVP_CIPHER* cipher, const Bytes& key, const uint8_t* iv, const Bytes& in, bool encrypt) {
  // Runs OpenSSL over the whole buffer in one Update and one Final. Padding is switched off below,
  // so the input must be whole blocks, or EVP_CipherFinal_ex fails and the EXPECT reports it.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // 32 spare bytes keep Update from writing past the end. The resize below trims to the n1 + n2
  // bytes produced, which with padding off equals the input length.
  Bytes out(in.size() + 32);
  int n1 = 0, n2 = 0;
  EXPECT_EQ(EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0), 1);
  // With OpenSSL's default padding an encryption would gain one extra block, and it would no
  // longer match TZeltaCrypto::Compute over whole blocks.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n1, &n2), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(n1 + n2);
  return out;
}

// Sized to EVP_MAX_MD_SIZE, then trimmed to the n bytes EVP_Digest reports, e.g. 16 for MD5 and 64
// for SHA-512.
Bytes Digest(const EVP_MD* md, const Bytes& data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr), 1);
  out.resize(n);
  return out;
}

// A fixed seed gives the same bytes on every run, so a failure repeats. Different seeds keep the
// key, IV and data of a test apart.
Bytes Pattern(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  return cryptotest::RandomBytes(gen, n);
}

// A scratch folder removed after each test.
class CryptoWrapperFiles : public filetest::ScratchFolderTest {
 protected:
  // The stream is closed when out leaves scope at return, so the file is complete before the
  // caller opens it.
  std::string Write(const char* name, const Bytes& data) {
    const std::string path = (root / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
  }
};

}  // namespace

// ---- configuration ----

TEST(TZeltaCryptoWrapper, ConfigurationRefusalsKeepThePreviousSetting) {
  TZeltaCrypto c;
  ASSERT_TRUE(c.Config(TCA_SHA, TCA_SHA256));
  {
    LogCapture log;
    // The one-argument unsigned form picks the SHA variant, and 40 matches none, so it is refused
    // with a log line.
    EXPECT_FALSE(c.Config(40u));
    EXPECT_TRUE(log.Has("SetCryptoAlgoritmSHA=[40] nao e valido"));
  }
  // Both the family and the variant set before the refusal are still in place.
  EXPECT_EQ(c.CryptoAlgoritm, TCA_SHA);
  EXPECT_EQ(c.CryptoAlgoritmSHA, TCA_SHA256);
  // RSA, None and the unknown code 0x99 are each refused by the five-argument form, and
  // CryptoAlgoritm stays TCA_SHA.
  for (TZeltaCryptoAlgoritm refused : std::vector<TZeltaCryptoAlgoritm>{TCA_RSA, TCA_None, 0x99u}) {
    LogCapture log;
    EXPECT_FALSE(c.Config(refused, nullptr, 0, 1, 0)) << refused;
    EXPECT_TRUE(log.Has("nao suportado")) << refused;
    EXPECT_EQ(c.CryptoAlgoritm, TCA_SHA);
  }

  // A refused AES key leaves the working schedule in place.
  const Bytes key(16, 0x2B), block(16, 0x11);
  // The last argument is the direction, 1 to encrypt and 0 to decrypt, as the cipher tests use
  // them. LenMultiploData becomes the AES block of 16 bytes.
  ASSERT_TRUE(c.Config(TCA_AES, key.data(), 16, 1));
  EXPECT_EQ(c.LenMultiploData, 16);
  ASSERT_TRUE(c.Compute(block.data(), 16, TCM_ECB, nullptr, 0));
  // Ciphertext of one block under the accepted key, kept to show that the key schedule survives
  // the refusals below.
  const std::string before = Result(c);
  {
    LogCapture log;
    // 20 bytes is none of the AES key lengths in the cipher table (16, 24, 32), and 12 is none of
    // the DES ones (8, 16, 24), so both fail in key setup.
    EXPECT_FALSE(c.Config(TCA_AES, key.data(), 20, 1));
    EXPECT_TRUE(log.Has("Falha na aes_Init"));
    EXPECT_FALSE(c.Config(TCA_DES, key.data(), 12, 1));
    EXPECT_TRUE(log.Has("Falha na des_Init"));
  }
  EXPECT_EQ(c.CryptoAlgoritm, TCA_AES);
  // Same block and mode give the same ciphertext, so the refused calls changed neither the family
  // nor the expanded key.
  ASSERT_TRUE(c.Compute(block.data(), 16, TCM_ECB, nullptr, 0));
  EXPECT_EQ(Result(c), before);

  // A hash after a cipher keeps the block length; Clear resets everything.
  ASSERT_TRUE(c.Config(TCA_MD5, 0u));
  // Switching to a hash leaves LenMultiploData at the cipher's 16, so this field alone does not
  // show which family is active.
  EXPECT_EQ(c.LenMultiploData, 16);
  c.Add("abc");
  // Clear returns 1 and drops the family, the block length, the pending input and the last result
  // together.
  EXPECT_EQ(c.Clear(), 1);
  EXPECT_EQ(c.CryptoAlgoritm, TCA_None);
  EXPECT_EQ(c.LenMultiploData, 0);
  EXPECT_EQ(c.DataInput.Count(), 0u);
  EXPECT_EQ(c.DataResult.Count(), 0u);
}

TEST(TZeltaCryptoWrapper, AddCollectsInput) {
  TZeltaCrypto c;
  {
    LogCapture log;
    // A null buffer with a nonzero length is refused and logged.
    EXPECT_FALSE(c.Add(static_cast<const uint8_t*>(nullptr), 4));
    EXPECT_TRUE(log.Has("Parametro invalido Buff="));
  }
  EXPECT_FALSE(c.Add(static_cast<const TZeltaMemory*>(nullptr)));
  EXPECT_TRUE(c.Add("abc"));
  // The length limits the copy, so only "de" of "defgh" is appended.
  EXPECT_TRUE(c.Add("defgh", 2));
  TZeltaMemory more;
  more.Add("xy");
  EXPECT_TRUE(c.Add(&more));
  // Each Add appends to DataInput in call order: "abc" + "de" + "xy".
  EXPECT_EQ(std::string(c.DataInput.Text()), "abcdexy");
}

// ---- padding ----

TEST(TZeltaCryptoWrapper, PaddingFillsToWholeBlocksOnly) {
  // One padding scenario. after is the DataInput length expected once Padding returns, whether it
  // succeeds or fails.
  struct Case {
    const char* name;
    TZeltaCryptoAlgoritm algorithm;
    size_t keyLength;
    size_t input;
    TZeltaCryptoPadding padding;
    bool result;
    size_t after;
  } cases[] = {
      {"Aes20Zero", TCA_AES, 16, 20, TCP_ZeroPadding, true, 32},
      {"Aes32Zero", TCA_AES, 16, 32, TCP_ZeroPadding, true, 32},  // no whole padding block
      {"Aes20None", TCA_AES, 16, 20, TCP_None, false, 20},
      {"Aes32None", TCA_AES, 16, 32, TCP_None, true, 32},
      {"Des13Zero", TCA_DES, 8, 13, TCP_ZeroPadding, true, 16},
      {"Des13Other", TCA_DES, 8, 13, 7, false, 13},
      {"Md5Nothing", TCA_MD5, 0, 13, TCP_ZeroPadding, true, 13},
      {"ShaNothing", TCA_SHA, 0, 13, 7, true, 13},
      {"Crc32Refused", TCA_CRC32, 0, 13, TCP_ZeroPadding, false, 13},
  };
  const Bytes key(16, 7);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TZeltaCrypto c;
    // SHA is set through the one-argument variant form. Ciphers get a key of their own length from
    // the 16 bytes. MD5 and the CRCs take the two-argument form.
    if (k.algorithm == TCA_SHA) ASSERT_TRUE(c.Config(TCA_SHA256));
    else if (k.keyLength) ASSERT_TRUE(c.Config(k.algorithm, key.data(), static_cast<uint8_t>(k.keyLength), 1));
    else ASSERT_TRUE(c.Config(k.algorithm, 0u));
    // Every case uses seed 1, since only the length matters to padding.
    c.Add(Pattern(k.input, 1).data(), static_cast<int32_t>(k.input));
    LogCapture log;
    // Worked rows: AES 20 bytes zero-padded grow to 32, and 32 stay 32 with no extra block. DES 13
    // become 16. Padding code 7 is refused for DES, while SHA and MD5 accept the call and keep 13
    // bytes. CRC32 refuses.
    EXPECT_EQ(c.Padding(k.padding), k.result);
    EXPECT_EQ(c.DataInput.Count(), k.after);
    // The log line written after padding is checked only for the refused unpadded AES case, whose
    // 20 bytes are still not a block multiple.
    if (k.name == std::string("Aes20None")) {
      EXPECT_TRUE(log.Has("Apos aplicar Paddin"));
    }
  }
  // An external buffer is padded instead of DataInput; an empty one is refused.
  TZeltaCrypto c;
  ASSERT_TRUE(c.Config(TCA_DES, key.data(), 8, 1));
  TZeltaMemory outside;
  {
    LogCapture log;
    // An empty external buffer is refused with the same "no data" log line as empty input.
    EXPECT_FALSE(c.Padding(TCP_ZeroPadding, &outside));
    EXPECT_TRUE(log.Has("Nao foi inserido nenhum dado para Computing"));
  }
  outside.Add("12345");
  // Five bytes pad to the DES block of 8, and only the external buffer grows.
  EXPECT_TRUE(c.Padding(TCP_ZeroPadding, &outside));
  EXPECT_EQ(outside.Count(), 8u);
  EXPECT_EQ(c.DataInput.Count(), 0u);
}

// ---- ciphers against OpenSSL ----

struct CipherCase {
  // Used as the suffix of each generated test name.
  const char* name;
  TZeltaCryptoAlgoritm algorithm;
  size_t keyLength;
  // OpenSSL cipher getters of the same key size; the test calls them to build the ECB and CBC
  // references.
  const EVP_CIPHER* (*ecb)();
  const EVP_CIPHER* (*cbc)();
};

// The key length picks the variant on both sides. 16 DES key bytes are two-key triple DES
// (EVP_des_ede) and 24 are three-key (EVP_des_ede3); the AES rows use 128, 192 and 256 bits.
const CipherCase kCipherCases[] = {
    {"Aes128", TCA_AES, 16, EVP_aes_128_ecb, EVP_aes_128_cbc},
    {"Aes192", TCA_AES, 24, EVP_aes_192_ecb, EVP_aes_192_cbc},
    {"Aes256", TCA_AES, 32, EVP_aes_256_ecb, EVP_aes_256_cbc},
    {"TripleDes2Key", TCA_DES, 16, EVP_des_ede_ecb, EVP_des_ede_cbc},
    {"TripleDes3Key", TCA_DES, 24, EVP_des_ede3_ecb, EVP_des_ede3_cbc},
};

class TZeltaCryptoCipher : public ::testing::TestWithParam<CipherCase> {};

TEST_P(TZeltaCryptoCipher, ModesMatchTheReferenceBothWays) {
  const CipherCase& k = GetParam();
  // The block length sets the IV and plaintext sizes, so five blocks make 80 bytes for AES and 40
  // for DES.
  const size_t block = k.algorithm == TCA_AES ? 16 : 8;
  const Bytes key = Pattern(k.keyLength, 3), iv = Pattern(block, 4), plain = Pattern(block * 5, 5);
  // Config and Compute take these lengths as uint8_t, and every length here fits in a byte.
  const uint8_t keyLen = static_cast<uint8_t>(k.keyLength), ivLen = static_cast<uint8_t>(block);

  TZeltaCrypto enc, dec;
  // Two objects so each keeps its own direction: 1 encrypts and 0 decrypts.
  ASSERT_TRUE(enc.Config(k.algorithm, key.data(), keyLen, 1));
  ASSERT_TRUE(dec.Config(k.algorithm, key.data(), keyLen, 0));

  // ECB: blocks independent; a given ICV of the right length is ignored; mode 0 is ECB.
  const Bytes ecb = Reference(k.ecb(), key, nullptr, plain, true);
  // ECB ignores an IV of the right length, so the output equals the reference built with no IV.
  ASSERT_TRUE(enc.Compute(plain.data(), plain.size(), TCM_ECB, iv.data(), ivLen));
  EXPECT_EQ(Result(enc), Hex(ecb));
  // Mode 0 with no IV gives the same bytes as TCM_ECB.
  ASSERT_TRUE(enc.Compute(plain.data(), plain.size(), 0, nullptr, 0));
  EXPECT_EQ(Result(enc), Hex(ecb));
  ASSERT_TRUE(dec.Compute(ecb.data(), ecb.size(), TCM_ECB, nullptr, 0));
  EXPECT_EQ(Result(dec), Hex(plain));

  // CBC with and without an ICV (none: a zero vector).
  const Bytes cbc = Reference(k.cbc(), key, iv.data(), plain, true);
  // Encrypting with the IV must match OpenSSL CBC, and decrypting that ciphertext with the same IV
  // must restore the plaintext.
  ASSERT_TRUE(enc.Compute(plain.data(), plain.size(), TCM_CBC, iv.data(), ivLen));
  EXPECT_EQ(Result(enc), Hex(cbc));
  ASSERT_TRUE(dec.Compute(cbc.data(), cbc.size(), TCM_CBC, iv.data(), ivLen));
  EXPECT_EQ(Result(dec), Hex(plain));
  const Bytes zeroIv(block, 0);
  const Bytes cbcZero = Reference(k.cbc(), key, zeroIv.data(), plain, true);
  // A null IV of length 0 works as an all-zero IV of block length, matching the reference built
  // from zeroIv.
  ASSERT_TRUE(enc.Compute(plain.data(), plain.size(), TCM_CBC, nullptr, 0));
  EXPECT_EQ(Result(enc), Hex(cbcZero));

  // MAC: one block, the last block of CBC; over DataInput as well.
  enc.Add(plain.data(), static_cast<int32_t>(plain.size()));
  // The overload without a buffer runs over DataInput. TCM_MAC gives one block, the last
  // ciphertext block of CBC under the same key and IV.
  ASSERT_TRUE(enc.Compute(TCM_MAC, iv.data(), ivLen));
  EXPECT_EQ(Result(enc), Hex(Bytes(cbc.end() - block, cbc.end())));

  // A wrong ICV length fails in every mode; a partial block fails and leaves the input alone.
  for (TZeltaCryptoCipherMode mode : std::vector<TZeltaCryptoCipherMode>{TCM_ECB, TCM_CBC, TCM_MAC}) {
    LogCapture log;
    // One byte short of a block (15 for AES, 7 for DES) is refused even in ECB, which ignores the
    // IV's content.
    EXPECT_FALSE(enc.Compute(plain.data(), plain.size(), mode, iv.data(), static_cast<uint8_t>(ivLen - 1))) << mode;
    EXPECT_TRUE(log.Has("e invalido do LenMultiploData"));
  }
  // Snapshot of DataInput before a one-byte append, so the failure below can be shown to leave the
  // input alone.
  const std::string inputBefore = Hex(enc.DataInput.FileData, enc.DataInput.Count());
  enc.Add("x", 1);
  {
    LogCapture log;
    // DataInput now holds five blocks plus one byte, which is not a multiple of LenMultiploData,
    // so CBC over it is refused.
    EXPECT_FALSE(enc.Compute(TCM_CBC, iv.data(), ivLen));
    EXPECT_TRUE(log.Has("nao e multiplo de LenMultiploData"));
  }
  // The failed Compute left DataInput as it was: the earlier bytes plus 0x78, the appended "x".
  EXPECT_EQ(Hex(enc.DataInput.FileData, enc.DataInput.Count()), inputBefore + "78");
}

// Each table row becomes its own test, named after CipherCase::name, e.g.
// Table/TZeltaCryptoCipher.ModesMatchTheReferenceBothWays/Aes128.
INSTANTIATE_TEST_SUITE_P(Table, TZeltaCryptoCipher, ::testing::ValuesIn(kCipherCases),
                         [](const ::testing::TestParamInfo<CipherCase>& i) { return std::string(i.param.name); });

// Padding, then CBC over DataInput. The 13 bytes become 16 with three zero bytes, and the
// reference encrypts those same 16 bytes without padding.
TEST(TZeltaCryptoWrapper, TwoKeyTripleDesCbcOfThirteenBytesWithZeroPadding) {
  const Bytes key = Pattern(16, 8), iv = Pattern(8, 9), input = Pattern(13, 10);
  TZeltaCrypto c;
  ASSERT_TRUE(c.Config(TCA_DES, key.data(), 16, 1));
  ASSERT_TRUE(c.Add(input.data(), 13));
  ASSERT_TRUE(c.Padding(TCP_ZeroPadding));
  ASSERT_TRUE(c.Compute(TCM_CBC, iv.data(), 8));
  Bytes padded = input;
  padded.resize(16, 0);
  EXPECT_EQ(Result(c), Hex(Reference(EVP_des_ede_cbc(), key, iv.data(), padded, true)));
}

// ---- Base64 ----

TEST(TZeltaCryptoWrapper, Base64BothWays) {
  TZeltaCrypto c;
  // The int8_t argument is the direction: 1 encodes and 0 decodes.
  ASSERT_TRUE(c.Config(TCA_Base64, static_cast<int8_t>(1)));
  // Five bytes make one full group and one padded group: "fooba" becomes "Zm9vYmE=".
  ASSERT_TRUE(c.Compute(reinterpret_cast<const uint8_t*>("fooba"), 5, 0, nullptr, 0));
  EXPECT_EQ(std::string(c.DataResult.Text()), "Zm9vYmE=");
  ASSERT_TRUE(c.Config(TCA_Base64, static_cast<int8_t>(0)));
  // The CR LF inside the text is skipped, so ten input bytes decode to the same five bytes.
  ASSERT_TRUE(c.Compute(reinterpret_cast<const uint8_t*>("Zm9v\r\nYmE="), 10, 0, nullptr, 0));
  EXPECT_EQ(std::string(c.DataResult.Text()), "fooba");
  // Each malformed text already fails while the output length is worked out, as the log line
  // shows.
  for (const char* bad : {"Zm9vY", "Zm9vYm!=", "Zm=vYmE="}) {
    LogCapture log;
    EXPECT_FALSE(c.Compute(reinterpret_cast<const uint8_t*>(bad), strlen(bad), 0, nullptr, 0)) << bad;
    EXPECT_TRUE(log.Has("Falha ao pegar tamanho para BASE64")) << bad;
  }
}

// ---- hashes and checksums ----

TEST(TZeltaCryptoWrapper, HashesMatchTheReference) {
  const Bytes data = Pattern(1000, 11);
  // sha is the variant value and equals the digest length in bytes: 20 SHA-1, 28 SHA-224, 32
  // SHA-256, 48 SHA-384, 64 SHA-512. MD5 ignores it.
  struct Case {
    TZeltaCryptoAlgoritm algorithm;
    TZeltaCryptoAlgoritmSHA sha;
    const EVP_MD* (*md)();
  } cases[] = {
      {TCA_MD5, 0, EVP_md5},          {TCA_SHA, 20, EVP_sha1},   {TCA_SHA, 28, EVP_sha224},
      {TCA_SHA, 32, EVP_sha256},      {TCA_SHA, 48, EVP_sha384}, {TCA_SHA, 64, EVP_sha512},
  };
  for (const Case& k : cases) {
    TZeltaCrypto c;
    ASSERT_TRUE(c.Config(k.algorithm, k.sha));
    ASSERT_TRUE(c.Compute(data.data(), data.size(), 0, nullptr, 0));
    EXPECT_EQ(Result(c), Hex(Digest(k.md(), data))) << k.sha;
    // The same input again after a new Config: DataInput is never consumed.
    c.Add(data.data(), static_cast<int32_t>(data.size()));
    // Two calls in a row over the same DataInput; the second result must still be the digest of
    // the 1000 bytes alone.
    ASSERT_TRUE(c.Compute(0));
    ASSERT_TRUE(c.Compute(0));
    EXPECT_EQ(Result(c), Hex(Digest(k.md(), data))) << k.sha;
  }
  // Checksums: the CRC in big-endian byte order; the Int32 view reads memory order.
  TZeltaCrypto c;
  ASSERT_TRUE(c.Config(TCA_CRC32, 0u));
  ASSERT_TRUE(c.Compute(reinterpret_cast<const uint8_t*>("123456789"), 9, 0, nullptr, 0));
  // "123456789" is the usual CRC check string. The CRC-32 result bytes are cb f4 39 26, most
  // significant first.
  EXPECT_EQ(Result(c), "cbf43926");
  // On a little-endian host those four bytes read as 0x2639F4CB. GetResultHexAscii prints the
  // bytes in order, in capitals.
  EXPECT_EQ(c.GetResultInt32(), 0x2639F4CBu);
  EXPECT_STREQ(c.GetResultHexAscii(), "CBF43926");
  ASSERT_TRUE(c.Config(TCA_CRC16, 0u));
  ASSERT_TRUE(c.Compute(reinterpret_cast<const uint8_t*>("123456789"), 9, 0, nullptr, 0));
  // CRC-16 gives the two bytes bb 3d, which read in memory order as 0x3DBB.
  EXPECT_EQ(Result(c), "bb3d");
  EXPECT_EQ(c.GetResultInt32(), 0x3DBBu);
  // Empty input fails; an empty result reads as 0 and "".
  LogCapture log;
  // A zero-length buffer fails, and the CRC-16 result is gone afterwards, so the getters below see
  // an empty result.
  EXPECT_FALSE(c.Compute(reinterpret_cast<const uint8_t*>(""), 0, 0, nullptr, 0));
  EXPECT_TRUE(log.Has("Nenhum dado foi adicionado para criptografia"));
  EXPECT_EQ(c.GetResultInt32(), 0u);
  EXPECT_STREQ(c.GetResultHexAscii(), "");
  // A null buffer with length 4 is refused.
  EXPECT_FALSE(c.Compute(static_cast<const uint8_t*>(nullptr), 4, 0, nullptr, 0));
  TZeltaCrypto none;
  // A fresh object has no family configured, so Compute fails and logs CryptoType=[0].
  EXPECT_FALSE(none.Compute(reinterpret_cast<const uint8_t*>("a"), 1, 0, nullptr, 0));
  EXPECT_TRUE(log.Has("CryptoType=[0]"));
}

TEST(TZeltaCryptoWrapper, Sha224IsTheVariantOf28Bytes) {
  TZeltaCrypto c;
  // The single unsigned value 28, the SHA-224 digest length, selects that variant.
  ASSERT_TRUE(c.Config(28u));
  ASSERT_TRUE(c.Compute(reinterpret_cast<const uint8_t*>("abc"), 3, 0, nullptr, 0));
  EXPECT_EQ(Result(c), "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7");
}

TEST(TZeltaCryptoWrapper, BufferFormHandsOutAHeapCopy) {
  TZeltaCrypto c;
  ASSERT_TRUE(c.Config(TCA_MD5, 0u));
  // Compute gets the address of a small heap buffer. Afterwards out holds the 16 MD5 bytes and len
  // is 16, and the test frees out, so the caller owns the result.
  uint8_t* out = static_cast<uint8_t*>(malloc(3));
  uint64_t len = 0;
  ASSERT_TRUE(c.Compute(reinterpret_cast<const uint8_t*>("abc"), 3, &out, &len));
  ASSERT_EQ(len, 16u);
  EXPECT_EQ(Hex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
  free(out);
  out = nullptr;
  // Starting from a null pointer also yields a heap buffer, which the caller frees.
  ASSERT_TRUE(c.Compute(reinterpret_cast<const uint8_t*>("abc"), 3, &out, &len));
  ASSERT_NE(out, nullptr);
  free(out);
  // Either pointer null: only DataResult.
  ASSERT_TRUE(c.Compute(reinterpret_cast<const uint8_t*>("a"), 1, nullptr, &len));
  EXPECT_EQ(Result(c), "0cc175b9c0f1b6a831c399e269772661");
}

// ---- lookups ----

TEST(TZeltaCryptoWrapper, MultipleOutputAndNames) {
  struct Case {
    TZeltaCryptoAlgoritm algorithm;
    uint16_t lenKey;
    TZeltaCryptoAlgoritmSHA sha;
    bool ok;
    uint16_t size;
  } cases[] = {
      {TCA_MD5, 0, 0, true, 16},   {TCA_AES, 0, 0, true, 16},     {TCA_CRC16, 0, 0, true, 2},
      {TCA_CRC32, 0, 0, true, 4},  {TCA_SHA, 0, 48, true, 48},    {TCA_SHA, 0, 40, false, 0},
      {TCA_DES, 0, 0, true, 8},    {TCA_RSA, 256, 0, true, 256},  {TCA_RSA, 300, 0, false, 0},
      {TCA_Base64, 0, 0, false, 0}, {TCA_None, 0, 0, false, 0},
  };
  for (const Case& k : cases) {
    uint16_t size = 0;
    // Output size per family: MD5 16, AES block 16, CRC16 2, CRC32 4, DES 8. SHA uses the variant
    // (48 accepted, 40 refused) and RSA the key length (256 accepted, 300 refused). Base64 and
    // None fail and size stays 0.
    EXPECT_EQ(TZeltaCrypto::GetCryptoMultipleOutput(k.algorithm, k.lenKey, &size, k.sha), k.ok) << k.algorithm;
    EXPECT_EQ(size, k.size) << k.algorithm;
  }
  // A null size pointer makes the lookup fail even for MD5.
  EXPECT_FALSE(TZeltaCrypto::GetCryptoMultipleOutput(TCA_MD5, 0, nullptr, 0));

  EXPECT_EQ(TZeltaCrypto::GetCryptoType(TCA_Base64), TCT_Encode);
  EXPECT_EQ(TZeltaCrypto::GetCryptoType(0x77), TCT_None);
  EXPECT_STREQ(TZeltaCrypto::GetStrCryptoType(TCT_Crypto), "TCT_Crypto");
  EXPECT_STREQ(TZeltaCrypto::GetStrCryptoAlgoritm(TCA_CRC16), "TCA_CRC16");
  EXPECT_STREQ(TZeltaCrypto::GetStrCipherMode(TCM_MAC), "TCM_MAC");
  // An unknown cipher mode reads as "UNKNOW" rather than failing.
  EXPECT_STREQ(TZeltaCrypto::GetStrCipherMode(0x8003), "UNKNOW");
  EXPECT_STREQ(TZeltaCrypto::GetStrCryptoPadding(TCP_ZeroPadding), "TCP_ZeroPadding");
}

// ---- the process generator ----

TEST(TZeltaCryptoWrapper, RandomDrawsFromTheProcessGenerator) {
  uint8_t a[48] = {0}, b[48] = {0};
  // Each call returns 1 and fills the buffer. Two 48-byte draws that differ show that the
  // generator moves on between calls.
  ASSERT_EQ(TZeltaCrypto::Random(a, sizeof(a)), 1);
  ASSERT_EQ(TZeltaCrypto::Random(b, sizeof(b)), 1);
  EXPECT_NE(Hex(a, sizeof(a)), Hex(b, sizeof(b)));
  // A null buffer or a zero length returns 0.
  EXPECT_EQ(TZeltaCrypto::Random(nullptr, 4), 0);
  EXPECT_EQ(TZeltaCrypto::Random(a, 0), 0);
}

TEST(TZeltaCryptoWrapper, ProcessGeneratorBinding) {
  // The new context is a zero-filled block the size of CZeltaRNG, as the memcmp below checks.
  void* context = TZeltaRandom_CreateContext();
  ASSERT_NE(context, nullptr);
  const Bytes zeros(sizeof(CZeltaRNG), 0);
  EXPECT_EQ(memcmp(context, zeros.data(), zeros.size()), 0);
  uint8_t out[32];
  // Generating before Init fails.
  EXPECT_FALSE(TZeltaRandom_Generate(context, out, sizeof(out))) << "not seeded yet";
  uint8_t seed[64];
  for (int i = 0; i < 64; ++i) seed[i] = static_cast<uint8_t>(i);
  // A 32-byte seed is refused and the 64-byte one is accepted.
  EXPECT_FALSE(TZeltaRandom_Init(context, seed, 32));
  ASSERT_TRUE(TZeltaRandom_Init(context, seed, sizeof(seed)));
  ASSERT_TRUE(TZeltaRandom_Generate(context, out, sizeof(out)));
  // The same seed gives the module's generator's output.
  CZeltaRNG reference;
  ASSERT_EQ(CZeltaRNG_Init(&reference, seed, 64, nullptr, nullptr), 1);
  uint8_t expected[32];
  ASSERT_EQ(CZeltaRNG_Random(&reference, expected, sizeof(expected), 0), 1);
  EXPECT_EQ(Hex(out, 32), Hex(expected, 32));
  TZeltaRandom_FreeContext(context);
  // Freeing a null context is accepted.
  TZeltaRandom_FreeContext(nullptr);
}

TEST(TZeltaCryptoWrapper, BuildStampIsTheModulesCrc32) {
  // Gives the same value as GetResultInt32 for the check string above; an empty input gives 0.
  EXPECT_EQ(TZeltaAPP_CRC32("123456789", 9), 0x2639F4CBu);
  EXPECT_EQ(TZeltaAPP_CRC32("", 0), 0u);
}

// ---- buffers and the run-time record ----

TEST(TZeltaCryptoWrapper, MemoryHashCalcKeepsTheResultApart) {
  TZeltaMemory m;
  // HashCalc on an empty buffer fails.
  EXPECT_FALSE(m.HashCalc(TCA_SHA, TCA_SHA256));
  m.Add("abc");
  // The SHA-256 of "abc" goes into ResultData and LenResultData, and the buffer text stays "abc".
  ASSERT_TRUE(m.HashCalc(TCA_SHA, TCA_SHA256));
  EXPECT_EQ(Hex(m.ResultData, m.LenResultData), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(std::string(m.Text()), "abc");
  // CRC16 leaves 2 result bytes. Variant 40 and a cipher family are refused.
  ASSERT_TRUE(m.HashCalc(TCA_CRC16, 0));
  EXPECT_EQ(m.LenResultData, 2u);
  EXPECT_FALSE(m.HashCalc(TCA_SHA, 40));
  EXPECT_FALSE(m.HashCalc(TCA_AES, 0));
}

TEST(TZeltaCryptoWrapper, RecordBase64AndMd5) {
  TZeltaMemory in, out;
  in.Add("foobar");
  // The last argument is the direction, 1 to encode and 0 to decode. "foobar" has six bytes, so
  // there is no padding.
  ASSERT_TRUE(QVRP.ComputeBase64(&in, &out, 1));
  EXPECT_EQ(std::string(out.Text()), "Zm9vYmFy");
  TZeltaMemory back;
  // back held "stale" and afterwards holds only "foobar", so the result replaces the previous
  // content.
  back.Add("stale");
  ASSERT_TRUE(QVRP.ComputeBase64(&out, &back, 0));
  EXPECT_EQ(std::string(back.Text()), "foobar");
  ASSERT_TRUE(QVRP.ComputeMD5(&in, &out));
  EXPECT_EQ(Hex(out.FileData, out.Count()), "3858f62230ac3c915f300c664312c63f");
  {
    LogCapture log;
    TZeltaMemory bad, kept;
    bad.Add("Zm9v!");
    kept.Add("kept");
    // A failed decode is logged and leaves the output buffer as it was.
    EXPECT_FALSE(QVRP.ComputeBase64(&bad, &kept, 0));
    EXPECT_TRUE(log.Has("Falha na ZeltaCrypto.Compute no TCA_BASE64"));
    EXPECT_EQ(std::string(kept.Text()), "kept");
    // A null input is refused with a log line.
    EXPECT_FALSE(QVRP.ComputeMD5(nullptr, &out));
    EXPECT_TRUE(log.Has("Parametro invalido, DataInput="));
  }
}

TEST(TZeltaCryptoWrapper, MachineIdentifierDigestsTheIdentity) {
  TZeltaDiskInfo disk{};
  TZeltaCPUInfo cpu{};
  // Skipped when disk 0 or CPU 1 reports no identity.
  if (!QVRP.myPC_GetDiskInfo(0, &disk) || !QVRP.myPC_GetCPUInfo(1, &cpu)) {
    GTEST_SKIP() << "no disk or processor identity on this machine";
  }
  // Expected plain text: host name, optionally the user name, then disk product, vendor, serial,
  // CPU name and identifier, joined with no separators.
  std::string identity = QVRP.myPC_HostName();
  std::string withUser = identity + (QVRP.myPC_UserName() ? QVRP.myPC_UserName() : "");
  for (std::string* text : {&identity, &withUser}) {
    *text += std::string(disk.DiskProductId) + disk.DiskVendorId + disk.DiskSerialNumber + cpu.CPU_Name +
             cpu.CPU_Identifier;
  }
  const Bytes plain(identity.begin(), identity.end()), plainUser(withUser.begin(), withUser.end());
  TZeltaMemory out;
  // false leaves the user name out, and MD5 digests the identity alone.
  ASSERT_TRUE(QVRP.myPC_UniqueQVID(TCA_MD5, false, &out));
  EXPECT_EQ(Hex(out.FileData, out.Count()), Hex(Digest(EVP_md5(), plain)));
  // TCA_SHA here gives SHA-256, over the identity that includes the user name.
  ASSERT_TRUE(QVRP.myPC_UniqueQVID(TCA_SHA, true, &out));
  EXPECT_EQ(Hex(out.FileData, out.Count()), Hex(Digest(EVP_sha256(), plainUser)));
  // CRC32 gives 4 bytes.
  ASSERT_TRUE(QVRP.myPC_UniqueQVID(TCA_CRC32, false, &out));
  EXPECT_EQ(out.Count(), 4u);
  TZeltaMemory user;
  ASSERT_TRUE(QVRP.myPC_UniqueQVID(TCA_CRC32, true, &user));
  // Only when there is a user name do the two texts, and so their CRCs, have to differ.
  if (withUser != identity) {
    EXPECT_NE(Hex(out.FileData, 4), Hex(user.FileData, 4));
  }
  // A null output is accepted, and the call still returns true.
  EXPECT_TRUE(QVRP.myPC_UniqueQVID(TCA_MD5, false, nullptr));
  LogCapture log;
  // The unknown family 0x99 fails and is logged in hex.
  EXPECT_FALSE(QVRP.myPC_UniqueQVID(0x99, false, &out));
  EXPECT_TRUE(log.Has("ZeltaCryptoAlgoritm=[0x99]"));
}

// ---- whole files ----

TEST_F(CryptoWrapperFiles, FileHashEqualsTheBufferHashForEveryFamily) {
  const Bytes data = Pattern(3000, 12);  // three pieces, the last one short
  const std::string path = Write("data.bin", data);
  struct Case {
    TZeltaCryptoAlgoritm algorithm;
    TZeltaCryptoAlgoritmSHA sha;
  } cases[] = {{TCA_MD5, 0}, {TCA_CRC16, 0}, {TCA_CRC32, 0}, {TCA_SHA, 20}, {TCA_SHA, 28},
               {TCA_SHA, 32}, {TCA_SHA, 48}, {TCA_SHA, 64}};
  for (const Case& k : cases) {
    TZeltaCrypto buffer, file;
    // The reference digest comes from the buffer path, with the same family and variant.
    ASSERT_TRUE(buffer.Config(k.algorithm, k.sha));
    ASSERT_TRUE(buffer.Compute(data.data(), data.size(), 0, nullptr, 0));
    ASSERT_TRUE(file.Config(k.algorithm, k.sha));
    // The file digest must replace this prefilled result, not be appended to it.
    file.DataResult.Add("stale");
    TZeltaFile f;
    ASSERT_TRUE(f.Open(path.c_str(), "rb"));
    // Return code 0 means success.
    EXPECT_EQ(file.ComputeFileHash(&f), 0) << k.algorithm << "/" << k.sha;
    EXPECT_EQ(Result(file), Result(buffer)) << k.algorithm << "/" << k.sha;
  }
}

TEST_F(CryptoWrapperFiles, FileHashCodes) {
  // An empty file under CRC32 succeeds with code 0 and an empty result.
  const std::string empty = Write("empty.bin", {});
  TZeltaCrypto c;
  ASSERT_TRUE(c.Config(TCA_CRC32, 0u));
  TZeltaFile f;
  ASSERT_TRUE(f.Open(empty.c_str(), "rb"));
  EXPECT_EQ(c.ComputeFileHash(&f), 0);
  EXPECT_EQ(c.DataResult.Count(), 0u);
  {
    LogCapture log;
    // A null file gives code 2 and a log line, and a TZeltaFile that was never opened also gives
    // 2.
    EXPECT_EQ(c.ComputeFileHash(nullptr), 2);
    EXPECT_TRUE(log.Has("Parametro invalido, File="));
  }
  TZeltaFile closed;
  EXPECT_EQ(c.ComputeFileHash(&closed), 2);
  TZeltaCrypto cipher;
  const Bytes key(16, 1);
  ASSERT_TRUE(cipher.Config(TCA_AES, key.data(), 16, 1));
  // A cipher family or an unconfigured object gives code 9, with the empty file still open.
  EXPECT_EQ(cipher.ComputeFileHash(&f), 9);
  TZeltaCrypto none;
  EXPECT_EQ(none.ComputeFileHash(&f), 9);
}

// A file that turns out shorter than its size while it is read: sysfs attributes report a size
// of a page and hold a few bytes.
TEST_F(CryptoWrapperFiles, FileShorterThanItsSizeEndsWith56) {
  const char* attribute = "/sys/devices/system/cpu/online";
  struct stat st;
  // Skipped unless the attribute exists and stat reports more than 64 bytes.
  if (stat(attribute, &st) != 0 || st.st_size <= 64) GTEST_SKIP() << "no sysfs attribute with a page size";
  TZeltaFile f;
  ASSERT_TRUE(f.Open(attribute, "rb"));
  TZeltaCrypto c;
  ASSERT_TRUE(c.Config(TCA_SHA256));
  // The read ends before the stat size is reached, and that gives code 56.
  EXPECT_EQ(c.ComputeFileHash(&f), 56);
}

TEST_F(CryptoWrapperFiles, GetHashKeepsThePosition) {
  const Bytes data = Pattern(2500, 13);
  const std::string path = Write("data.bin", data);
  TZeltaFile f;
  ASSERT_TRUE(f.Open(path.c_str(), "rb"));
  // The position is set to 123 before hashing.
  ASSERT_TRUE(f.Seek(123, 0));
  TZeltaMemory digest;
  digest.Add("stale");
  // Code 0. The whole 2500-byte file is hashed from its start, not from 123, and "stale" is
  // replaced.
  EXPECT_EQ(f.GetHash(&digest, TCA_SHA, TCA_SHA512), 0);
  EXPECT_EQ(Hex(digest.FileData, digest.Count()), Hex(Digest(EVP_sha512(), data)));
  // The stream is back at 123 after the hash.
  EXPECT_EQ(ftello(f.Stream), 123);
  // A null output gives 2. Variant 40 or a cipher family gives 64. A closed file gives 57.
  EXPECT_EQ(f.GetHash(nullptr, TCA_MD5, 0), 2);
  EXPECT_EQ(f.GetHash(&digest, TCA_SHA, 40), 64);
  EXPECT_EQ(f.GetHash(&digest, TCA_AES, 0), 64);
  EXPECT_EQ(ftello(f.Stream), 123);
  TZeltaFile closed;
  EXPECT_EQ(closed.GetHash(&digest, TCA_MD5, 0), 57);
}
