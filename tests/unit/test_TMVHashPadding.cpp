// The DigestInfo table and its lookups, the provider hash objects and their list, and a new key's
// settings. The prefixes are checked against OpenSSL twice: the DER DigestInfo it encodes for the
// digest's algorithm, and the block it really signs (recovered from an RSA signature).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "LogCapture.h"
#include "TMVHashPadding.h"
#include "TMVProviderKey.h"

using cryptotest::Hex;

namespace {

typedef std::vector<uint8_t> Bytes;

// Only the first LenBuffPaddingOID bytes of the fixed array form the prefix; the rest must be
// zero, as the first prefix test checks.
Bytes Prefix(const _str_HashPaddingOIDInfo& row) {
  return Bytes(row.BuffPaddingOID, row.BuffPaddingOID + row.LenBuffPaddingOID);
}

// Fixed, non-constant bytes for a digest; Pattern(3, 1) gives 1, 38, 75, and a different seed
// gives a different digest.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 37 * i);
  return v;
}

// OpenSSL's DER DigestInfo { AlgorithmIdentifier(nid, NULL), OCTET STRING digest }.
Bytes OpenSslDigestInfo(int nid, const Bytes& digest) {
  // The unique_ptr frees the X509_SIG on every return path, including the early failures.
  std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sig(X509_SIG_new(), X509_SIG_free);
  X509_ALGOR* algor = nullptr;
  ASN1_OCTET_STRING* octets = nullptr;
  // X509_SIG_getm hands back the signature's own algorithm and digest fields, which are filled in
  // place.
  X509_SIG_getm(sig.get(), &algor, &octets);
  ASN1_OBJECT* object = OBJ_nid2obj(nid);
  // V_ASN1_NULL gives the algorithm an explicit NULL parameter; any failure returns an empty
  // vector, which the callers treat as no reference.
  if (object == nullptr || X509_ALGOR_set0(algor, object, V_ASN1_NULL, nullptr) != 1 ||
      ASN1_OCTET_STRING_set(octets, digest.data(), static_cast<int>(digest.size())) != 1) {
    return Bytes();
  }
  unsigned char* der = nullptr;
  // With *der null, i2d allocates the output itself; it is copied out and then released with
  // OPENSSL_free.
  int length = i2d_X509_SIG(sig.get(), &der);
  if (length <= 0) return Bytes();
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

// What OpenSSL signs with RSA PKCS#1 v1.5 for this digest: signs, then recovers the raw block
// with the public operation and returns what follows the 00 01 FF..FF 00 padding.
Bytes OpenSslSignedDigestInfo(EVP_PKEY* key, const EVP_MD* md, const Bytes& digest) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> signer(EVP_PKEY_CTX_new(key, nullptr),
                                                                     EVP_PKEY_CTX_free);
  size_t sigLength = 0;
  // With PKCS#1 padding and a signature digest set, OpenSSL wraps the digest into its DigestInfo
  // itself; the first sign call with a null output only asks for the length.
  if (!signer || EVP_PKEY_sign_init(signer.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(signer.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(signer.get(), md) != 1 ||
      EVP_PKEY_sign(signer.get(), nullptr, &sigLength, digest.data(), digest.size()) != 1) {
    return Bytes();
  }
  Bytes signature(sigLength);
  if (EVP_PKEY_sign(signer.get(), signature.data(), &sigLength, digest.data(), digest.size()) != 1) return Bytes();
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> opener(EVP_PKEY_CTX_new(key, nullptr),
                                                                     EVP_PKEY_CTX_free);
  size_t blockLength = 0;
  // Recovering with RSA_NO_PADDING returns the whole encoded block, e.g. 256 bytes for the
  // 2048-bit key, instead of stripping the padding.
  if (!opener || EVP_PKEY_verify_recover_init(opener.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(opener.get(), RSA_NO_PADDING) != 1 ||
      EVP_PKEY_verify_recover(opener.get(), nullptr, &blockLength, signature.data(), sigLength) != 1) {
    return Bytes();
  }
  Bytes block(blockLength);
  if (EVP_PKEY_verify_recover(opener.get(), block.data(), &blockLength, signature.data(), sigLength) != 1) {
    return Bytes();
  }
  block.resize(blockLength);
  // Checks the 00 01 header and the 11-byte minimum, skips the run of FF bytes and requires a 00
  // separator; what follows it is the DigestInfo that was signed.
  if (block.size() < 11 || block[0] != 0x00 || block[1] != 0x01) return Bytes();
  size_t at = 2;
  while (at < block.size() && block[at] == 0xFF) ++at;
  if (at == block.size() || block[at] != 0x00) return Bytes();
  return Bytes(block.begin() + static_cast<long>(at) + 1, block.end());
}

struct PrefixCase {
  const char* name;
  uint32_t row;
  int nid;
  const EVP_MD* (*md)();  // null: OpenSSL 3 may not sign with it
};

// row indexes HashPaddingOIDInfo; row 0 and the raw rows 7 to 10 carry no prefix and are checked
// by separate tests.
const PrefixCase kPrefixCases[] = {
    {"MD2", 1, NID_md2, nullptr},
    {"MD5", 2, NID_md5, EVP_md5},
    {"SHA1", 3, NID_sha1, EVP_sha1},
    {"SHA256", 4, NID_sha256, EVP_sha256},
    {"SHA384", 5, NID_sha384, EVP_sha384},
    {"SHA512", 6, NID_sha512, EVP_sha512},
};

class TMVHashPaddingPrefix : public ::testing::TestWithParam<PrefixCase> {
 protected:
  static void SetUpTestSuite() {
    // Generated once and shared by every row of the suite.
    key = EVP_RSA_gen(2048);
    ASSERT_NE(key, nullptr);
  }
  static void TearDownTestSuite() {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  static EVP_PKEY* key;
};
EVP_PKEY* TMVHashPaddingPrefix::key = nullptr;

TEST_P(TMVHashPaddingPrefix, IsTheDigestInfoHeaderOpenSslEncodes) {
  const PrefixCase& c = GetParam();
  const _str_HashPaddingOIDInfo& row = HashPaddingOIDInfo[c.row];
  ASSERT_GT(row.LenHash, 0u);
  if (c.md != nullptr) {
    // Where OpenSSL has the digest, the row's LenHash must equal its size, e.g. 32 for SHA-256.
    EXPECT_EQ(row.LenHash, static_cast<uint64_t>(EVP_MD_get_size(c.md())));
  }
  const Bytes digest = Pattern(row.LenHash, static_cast<uint8_t>(c.row));
  const Bytes reference = OpenSslDigestInfo(c.nid, digest);
  ASSERT_FALSE(reference.empty());
  Bytes ours = Prefix(row);
  ours.insert(ours.end(), digest.begin(), digest.end());
  // Prefix plus digest must equal OpenSSL's DER encoding byte for byte, which also checks that the
  // prefix fits the digest length the row declares.
  EXPECT_EQ(Hex(ours), Hex(reference));
  for (uint64_t i = row.LenBuffPaddingOID; i < sizeof(row.BuffPaddingOID); ++i) {
    EXPECT_EQ(row.BuffPaddingOID[i], 0) << "byte " << i;
  }
}

TEST_P(TMVHashPaddingPrefix, IsWhatOpenSslSignsForTheDigest) {
  const PrefixCase& c = GetParam();
  // MD2 has no md here, so its prefix is compared only with the RFC text in a separate test.
  if (c.md == nullptr) GTEST_SKIP() << "OpenSSL does not sign with " << c.name;
  const _str_HashPaddingOIDInfo& row = HashPaddingOIDInfo[c.row];
  const Bytes digest = Pattern(row.LenHash, 0x5A);
  const Bytes signedInfo = OpenSslSignedDigestInfo(key, c.md(), digest);
  ASSERT_FALSE(signedInfo.empty());
  Bytes ours = Prefix(row);
  ours.insert(ours.end(), digest.begin(), digest.end());
  EXPECT_EQ(Hex(ours), Hex(signedInfo));
}

INSTANTIATE_TEST_SUITE_P(Table, TMVHashPaddingPrefix, ::testing::ValuesIn(kPrefixCases),
                         [](const ::testing::TestParamInfo<PrefixCase>& row) { return std::string(row.param.name); });

TEST(TMVHashPaddingTable, Md2PrefixIsTheOneOfRfc8017) {
  // OpenSSL 3 may lack MD2 altogether: the header as printed in RFC 8017, 9.2 note 1.
  const Bytes rfc = cryptotest::FromHex("3020300c06082a864886f70d020205000410");
  // Row 1 is the MD2 row.
  EXPECT_EQ(Hex(Prefix(HashPaddingOIDInfo[1])), Hex(rfc));
}

// Raw rows 7 to 10 pair with 3 to 6: the same AlgID, description and digest length, a HashAlgType
// 5 higher, and no prefix; e.g. row 8 pairs with row 4.
TEST(TMVHashPaddingTable, RawRowsCarryTheDigestOfTheirPrefixedRowWithoutHeader) {
  const struct {
    uint32_t raw;
    uint32_t prefixed;
  } pairs[] = {{7, 3}, {8, 4}, {9, 5}, {10, 6}};
  for (const auto& p : pairs) {
    const _str_HashPaddingOIDInfo& raw = HashPaddingOIDInfo[p.raw];
    const _str_HashPaddingOIDInfo& prefixed = HashPaddingOIDInfo[p.prefixed];
    SCOPED_TRACE(p.raw);
    EXPECT_EQ(raw.HashAlgType, prefixed.HashAlgType + 5);
    EXPECT_EQ(raw.AlgID, prefixed.AlgID);
    EXPECT_STREQ(raw.PaddingDesc, prefixed.PaddingDesc);
    EXPECT_EQ(raw.LenHash, prefixed.LenHash);
    EXPECT_EQ(raw.LenBuffPaddingOID, 0u);
    for (uint8_t byte : raw.BuffPaddingOID) EXPECT_EQ(byte, 0);
  }
  // Row 0 has neither a digest length nor a prefix.
  const _str_HashPaddingOIDInfo& none = HashPaddingOIDInfo[0];
  EXPECT_EQ(none.LenHash, 0u);  // any length
  EXPECT_EQ(none.LenBuffPaddingOID, 0u);
}

// ---- lookups ----

enum LookupBy { BY_TYPE, BY_NAME, BY_ALGID, CORE };

struct LookupCase {
  const char* name;
  LookupBy by;
  uint32_t type;
  const wchar_t* desc;
  uint32_t algID;
  bool byAlgID;  // CORE only
  uint32_t code;
  int row;  // expected row, -1 for none
};

// Lookups by AlgID and by name stop at the prefixed rows 3 to 6, never at the raw rows sharing
// those values; only a type reaches rows 7 to 10. In the CORE rows byAlgID makes the AlgID decide
// (0x800D gives row 5 despite "MD5"), otherwise a non-null name decides (row 2), a null name falls
// to the type (row 9), and an unknown name fails without falling back.
const LookupCase kLookupCases[] = {
    {"AlgIdSha1FindsThePrefixedRow", BY_ALGID, 0, nullptr, 0x8004, false, MV_NTE_OK, 3},
    {"AlgIdSha512FindsThePrefixedRow", BY_ALGID, 0, nullptr, 0x800E, false, MV_NTE_OK, 6},
    {"AlgIdMd2", BY_ALGID, 0, nullptr, 0x8001, false, MV_NTE_OK, 1},
    {"AlgIdZeroIsNone", BY_ALGID, 0, nullptr, 0, false, MV_NTE_OK, 0},
    {"AlgIdUnknown", BY_ALGID, 0, nullptr, 0x8009, false, MV_NTE_FAIL, -1},
    {"AlgIdIsNotAHashKind", BY_ALGID, 0, nullptr, THT_SHA256, false, MV_NTE_FAIL, -1},
    {"NameSha256FindsThePrefixedRow", BY_NAME, 0, L"SHA256", 0, false, MV_NTE_OK, 4},
    {"NameNone", BY_NAME, 0, L"NONE", 0, false, MV_NTE_OK, 0},
    {"NameMd5", BY_NAME, 0, L"MD5", 0, false, MV_NTE_OK, 2},
    {"NameIsCaseSensitive", BY_NAME, 0, L"sha256", 0, false, MV_NTE_FAIL, -1},
    {"NamePrefixIsNoMatch", BY_NAME, 0, L"SHA", 0, false, MV_NTE_FAIL, -1},
    {"NameEmpty", BY_NAME, 0, L"", 0, false, MV_NTE_FAIL, -1},
    {"NameSha224HasNoRow", BY_NAME, 0, L"SHA224", 0, false, MV_NTE_FAIL, -1},
    {"TypeNone", BY_TYPE, THT_NONE, nullptr, 0, false, MV_NTE_OK, 0},
    {"TypeMd2", BY_TYPE, THT_MD2, nullptr, 0, false, MV_NTE_OK, 1},
    {"TypeMd5", BY_TYPE, THT_MD5, nullptr, 0, false, MV_NTE_OK, 2},
    {"TypeSha1", BY_TYPE, THT_SHA1, nullptr, 0, false, MV_NTE_OK, 3},
    {"TypeSha256", BY_TYPE, THT_SHA256, nullptr, 0, false, MV_NTE_OK, 4},
    {"TypeSha384", BY_TYPE, THT_SHA384, nullptr, 0, false, MV_NTE_OK, 5},
    {"TypeSha512", BY_TYPE, THT_SHA512, nullptr, 0, false, MV_NTE_OK, 6},
    {"TypeRawSha1", BY_TYPE, THT_RAW_SHA1, nullptr, 0, false, MV_NTE_OK, 7},
    {"TypeRawSha256", BY_TYPE, THT_RAW_SHA256, nullptr, 0, false, MV_NTE_OK, 8},
    {"TypeRawSha512", BY_TYPE, THT_RAW_SHA512, nullptr, 0, false, MV_NTE_OK, 10},
    {"TypeSha224HasNoRow", BY_TYPE, THT_SHA224, nullptr, 0, false, MV_NTE_FAIL, -1},
    {"TypeRawSha224HasNoRow", BY_TYPE, THT_RAW_SHA224, nullptr, 0, false, MV_NTE_FAIL, -1},
    {"TypeOneIsUnused", BY_TYPE, 1, nullptr, 0, false, MV_NTE_FAIL, -1},
    {"TypeIsNotAnAlgId", BY_TYPE, 0x800C, nullptr, 0, false, MV_NTE_FAIL, -1},
    {"CoreAlgIdWinsOverNameAndType", CORE, THT_RAW_SHA384, L"MD5", 0x800D, true, MV_NTE_OK, 5},
    {"CoreNameWinsOverType", CORE, THT_RAW_SHA384, L"MD5", 0x800D, false, MV_NTE_OK, 2},
    {"CoreTypeWithoutName", CORE, THT_RAW_SHA384, nullptr, 0x8003, false, MV_NTE_OK, 9},
    {"CoreUnknownNameDoesNotFallBackToType", CORE, THT_SHA1, L"SHA3", 0, false, MV_NTE_FAIL, -1},
};

class TMVHashPaddingLookup : public ::testing::TestWithParam<LookupCase> {};

// Dispatches each row to one of the four overloads; the cast lets type rows pass values such as 1
// and 0x800C that are not enumerators.
uint32_t Lookup(const LookupCase& c, const _str_HashPaddingOIDInfo** out) {
  switch (c.by) {
    case BY_TYPE: return TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(out, static_cast<THashAlgType>(c.type));
    case BY_NAME: return TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(out, c.desc);
    case BY_ALGID: return TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(out, c.algID);
    default:
      return TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(out, c.desc, static_cast<THashAlgType>(c.type),
                                                                 c.algID, c.byAlgID);
  }
}

TEST_P(TMVHashPaddingLookup, FindsTheFirstMatchingRow) {
  const LookupCase& c = GetParam();
  const _str_HashPaddingOIDInfo* out = nullptr;
  EXPECT_EQ(Lookup(c, &out), c.code);
  if (c.row < 0) {
    EXPECT_EQ(out, nullptr);
  } else {
    EXPECT_EQ(out, &HashPaddingOIDInfo[c.row]);
  }
  // A null out pointer is refused whatever is searched.
  EXPECT_EQ(Lookup(c, nullptr), MV_NTE_INVALID_PARAMETER);
}

INSTANTIATE_TEST_SUITE_P(Table, TMVHashPaddingLookup, ::testing::ValuesIn(kLookupCases),
                         [](const ::testing::TestParamInfo<LookupCase>& row) { return std::string(row.param.name); });

TEST(TMVHashPaddingLookupLog, FailureSaysWhetherANameOrATypeWasSearched) {
  LogCapture log;
  const _str_HashPaddingOIDInfo* out = nullptr;
  EXPECT_EQ(TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(&out, L"SHA3"), MV_NTE_FAIL);
  EXPECT_TRUE(log.Has("Falha ao encontrar o Algoritimo pelo Nome")) << log.Text();
  EXPECT_TRUE(log.Has("SearchFromHasPaddingDesc=[SHA3]")) << log.Text();
  EXPECT_FALSE(log.Has("pelo tipo"));
  EXPECT_EQ(TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(&out, THT_RAW_SHA224), MV_NTE_FAIL);
  // The type is logged by its number: THT_RAW_SHA224 shows as 10.
  EXPECT_TRUE(log.Has("Falha ao encontrar o Algoritimo pelo tipo, SearchFromHashAlgType=[10]")) << log.Text();
  EXPECT_EQ(TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(&out, THT_SHA512), MV_NTE_OK);
  // Success logs the row index, its description, LenHash, the prefix length and their sum, 64 + 19
  // = 83 for SHA-512.
  EXPECT_TRUE(log.Has("HashPaddingOIDInfo[6][SHA512], LenHash[64], LenBuffPaddingOID=[19], "
                      "LenHash+LenBuffPaddingOID=[83]"))
      << log.Text();
}

// ---- hash objects ----

TMVProviderDataHash* Bound(TMVProviderDataHash* hash, uint32_t algID) {
  // Uses EXPECT rather than ASSERT so the helper still returns the object; a failed lookup leaves
  // it bound to null.
  const _str_HashPaddingOIDInfo* row = nullptr;
  EXPECT_EQ(TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(&row, algID), MV_NTE_OK);
  hash->HashPaddingOIDInfo = row;
  return hash;
}

uint32_t Get32(TMVProviderDataHash& hash, uint32_t type, uint32_t* code) {
  // Pre-filled with 0xDEADBEEF so a call that writes nothing shows; on success the size must come
  // back as 4.
  uint32_t value = 0xDEADBEEF, size = sizeof(value);
  *code = hash.GetParam(type, reinterpret_cast<uint8_t*>(&value), &size, 0);
  if (*code == MV_NTE_OK) {
    EXPECT_EQ(size, 4u);
  }
  return value;
}

TEST(TMVProviderDataHash, BoundObjectReportsItsRow) {
  const struct {
    uint32_t algID;
    uint32_t lenHash;
  } rows[] = {{0x8003, 16}, {0x8004, 20}, {0x800C, 32}, {0x800D, 48}, {0x800E, 64}, {0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.algID);
    TMVProviderDataHash hash;
    Bound(&hash, r.algID);
    uint32_t code = 0;
    EXPECT_EQ(Get32(hash, MV_HP_ALGID, &code), r.algID);
    EXPECT_EQ(code, MV_NTE_OK);
    EXPECT_EQ(Get32(hash, MV_HP_HASHSIZE, &code), r.lenHash);
    EXPECT_EQ(code, MV_NTE_OK);
    // No value set yet: the size of the digest and no bytes.
    uint8_t buffer[80];
    memset(buffer, 0xA5, sizeof(buffer));
    uint32_t size = sizeof(buffer);
    // With no value set, HASHVAL reports the digest length as the size and writes no byte, so the
    // buffer stays 0xA5.
    EXPECT_EQ(hash.GetParam(MV_HP_HASHVAL, buffer, &size, 0), MV_NTE_OK);
    EXPECT_EQ(size, r.lenHash);
    for (uint8_t byte : buffer) ASSERT_EQ(byte, 0xA5);
  }
}

TEST(TMVProviderDataHash, HashValueTakesExactlyTheDigestLength) {
  TMVProviderDataHash hash;
  Bound(&hash, 0x800C);
  // Exactly 32 bytes on the heap: a longer read is caught by the address sanitizer.
  std::unique_ptr<uint8_t[]> value(new uint8_t[32]);
  const Bytes digest = Pattern(32, 3);
  memcpy(value.get(), digest.data(), 32);
  // SetParam takes no length; it reads exactly LenHash bytes of the bound row.
  ASSERT_EQ(hash.SetParam(MV_HP_HASHVAL, value.get(), 0), MV_NTE_OK);
  Bytes back(40, 0xEE);
  uint32_t size = static_cast<uint32_t>(back.size());
  ASSERT_EQ(hash.GetParam(MV_HP_HASHVAL, back.data(), &size, 0), MV_NTE_OK);
  ASSERT_EQ(size, 32u);
  EXPECT_EQ(Hex(back.data(), 32), Hex(digest));
  // Only 32 bytes are written, so back[32] keeps its 0xEE.
  EXPECT_EQ(back[32], 0xEE);

  // A second value replaces the first.
  const Bytes other = Pattern(64, 9);
  // A 64-byte source still stores only its first 32 bytes, the bound row's length.
  ASSERT_EQ(hash.SetParam(MV_HP_HASHVAL, other.data(), 0), MV_NTE_OK);
  size = static_cast<uint32_t>(back.size());
  ASSERT_EQ(hash.GetParam(MV_HP_HASHVAL, back.data(), &size, 0), MV_NTE_OK);
  ASSERT_EQ(size, 32u);
  EXPECT_EQ(Hex(back.data(), 32), Hex(other.data(), 32));
}

struct BufferCase {
  const char* name;
  bool nullValue;
  uint32_t size;  // offered size; UINT32_MAX: the value's own size
  int delta;      // added to the value's size
  uint32_t code;
  bool copied;
};

// ALGID and HASHSIZE need 4 bytes and HASHVAL 48; a null buffer reports the size with OK, and a
// short buffer gets MV_ERROR_MORE_DATA with the needed size and no byte written. OneByteShort
// offers 3 for ALGID and 47 for HASHVAL.
const BufferCase kBufferCases[] = {
    {"NullValueAsksTheSize", true, 0, 0, MV_NTE_OK, false},
    {"ExactSize", false, UINT32_MAX, 0, MV_NTE_OK, true},
    {"LargerBuffer", false, UINT32_MAX, 5, MV_NTE_OK, true},
    {"OneByteShort", false, UINT32_MAX, -1, MV_ERROR_MORE_DATA, false},
    {"TwoBytes", false, 2, 0, MV_ERROR_MORE_DATA, false},
    {"ZeroSize", false, 0, 0, MV_ERROR_MORE_DATA, false},
};

class TMVProviderDataHashBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(TMVProviderDataHashBuffer, FollowsTheBufferConventionForEveryType) {
  const BufferCase& c = GetParam();
  TMVProviderDataHash hash;
  Bound(&hash, 0x800D);
  const Bytes digest = Pattern(48, 1);
  ASSERT_EQ(hash.SetParam(MV_HP_HASHVAL, digest.data(), 0), MV_NTE_OK);
  const uint32_t algID = 0x800D, lenHash = 48;
  const struct {
    uint32_t type;
    Bytes expected;
  } params[] = {
      {MV_HP_ALGID, Bytes(reinterpret_cast<const uint8_t*>(&algID), reinterpret_cast<const uint8_t*>(&algID) + 4)},
      {MV_HP_HASHSIZE,
       Bytes(reinterpret_cast<const uint8_t*>(&lenHash), reinterpret_cast<const uint8_t*>(&lenHash) + 4)},
      {MV_HP_HASHVAL, digest},
  };
  for (const auto& p : params) {
    SCOPED_TRACE(p.type);
    const uint32_t need = static_cast<uint32_t>(p.expected.size());
    // Offset rows offer the needed size plus delta; fixed rows offer their size to every type.
    uint32_t size = c.size == UINT32_MAX ? static_cast<uint32_t>(static_cast<int>(need) + c.delta) : c.size;
    Bytes buffer(need + 8, 0xA5);
    EXPECT_EQ(hash.GetParam(p.type, c.nullValue ? nullptr : buffer.data(), &size, 0), c.code);
    // The size comes back as the needed length in every case, success or not.
    EXPECT_EQ(size, need);
    if (c.copied) {
      EXPECT_EQ(Hex(buffer.data(), need), Hex(p.expected));
      EXPECT_EQ(buffer[need], 0xA5);
    } else {
      for (uint8_t byte : buffer) ASSERT_EQ(byte, 0xA5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TMVProviderDataHashBuffer, ::testing::ValuesIn(kBufferCases),
                         [](const ::testing::TestParamInfo<BufferCase>& row) { return std::string(row.param.name); });

TEST(TMVProviderDataHash, RefusedCalls) {
  uint8_t value[64] = {1, 2, 3};
  uint32_t size = sizeof(value);
  TMVProviderDataHash unbound;
  // Unbound: setting a value fails with MV_NTE_BAD_HASH and stores nothing; reads with a size
  // pointer fail with MV_NTE_FAIL, while a null size pointer gives MV_NTE_BAD_HASH, so that check
  // comes before the binding check.
  EXPECT_EQ(unbound.SetParam(MV_HP_HASHVAL, value, 0), MV_NTE_BAD_HASH);
  EXPECT_EQ(unbound.DataValue.Count(), 0u);
  EXPECT_EQ(unbound.GetParam(MV_HP_ALGID, value, &size, 0), MV_NTE_FAIL);
  EXPECT_EQ(unbound.GetParam(MV_HP_HASHSIZE, value, &size, 0), MV_NTE_FAIL);
  EXPECT_EQ(unbound.GetParam(MV_HP_HASHVAL, value, &size, 0), MV_NTE_FAIL);
  EXPECT_EQ(unbound.GetParam(MV_HP_ALGID, value, nullptr, 0), MV_NTE_BAD_HASH);
  // ComputeHash fails whether the object is bound or not.
  EXPECT_EQ(unbound.ComputeHash(value), MV_NTE_FAIL);

  TMVProviderDataHash bound;
  Bound(&bound, 0x8004);
  // Bound: a null value is refused, and only HASHVAL can be set (ALGID and type 3 give
  // MV_NTE_BAD_TYPE); nothing is stored.
  EXPECT_EQ(bound.SetParam(MV_HP_HASHVAL, nullptr, 0), MV_NTE_BAD_HASH);
  EXPECT_EQ(bound.SetParam(MV_HP_ALGID, value, 0), MV_NTE_BAD_TYPE);
  EXPECT_EQ(bound.SetParam(3, value, 0), MV_NTE_BAD_TYPE);
  EXPECT_EQ(bound.DataValue.Count(), 0u);
  size = sizeof(value);
  EXPECT_EQ(bound.GetParam(3, value, &size, 0), MV_NTE_BAD_TYPE);
  EXPECT_EQ(bound.GetParam(0, value, &size, 0), MV_NTE_BAD_TYPE);
  EXPECT_EQ(bound.GetParam(MV_HP_HASHVAL, value, nullptr, 0), MV_NTE_BAD_HASH);
  // A null size pointer gives MV_NTE_BAD_HASH on a bound object as well, whatever the type.
  EXPECT_EQ(bound.GetParam(MV_HP_HASHSIZE, nullptr, nullptr, 0), MV_NTE_BAD_HASH);
  EXPECT_EQ(bound.ComputeHash(value), MV_NTE_FAIL);
}

// ---- hash list ----

TEST(TMVListProviderDataHash, AddGetDeleteAndClear) {
  TMVListProviderDataHash list;
  TMVProviderDataHash* first = list.AddNewHash();
  TMVProviderDataHash* second = list.AddNewHash();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // New objects from AddNewHash start unbound.
  EXPECT_EQ(first->HashPaddingOIDInfo, nullptr);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Get(0), first);
  EXPECT_EQ(list.Get(1), second);
  EXPECT_EQ(list.Get(2), nullptr);
  EXPECT_FALSE(list.Add(nullptr));

  TMVProviderDataHash stranger;
  // Delete refuses objects the list does not hold and null, leaving the count at 2.
  EXPECT_FALSE(list.Delete(&stranger));
  EXPECT_FALSE(list.Delete(nullptr));
  EXPECT_EQ(list.Count(), 2u);

  // Removed, not destroyed: the object stays usable and is the caller's to free.
  ASSERT_TRUE(list.Delete(first));
  // A second Delete of the same pointer fails, since it is no longer held.
  EXPECT_FALSE(list.Delete(first));
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Get(0), second);
  // Binding and reading the removed object works, so Delete did not destroy it.
  Bound(first, 0x8003);
  uint32_t code = 0;
  EXPECT_EQ(Get32(*first, MV_HP_HASHSIZE, &code), 16u);
  delete first;

  // Clear and the destructor destroy what the list holds (leaks show under the sanitizer).
  ASSERT_TRUE(list.Add(new TMVProviderDataHash()));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(list.Count(), 0u);
  // The list stays usable after Clear.
  ASSERT_NE(list.AddNewHash(), nullptr);
}

// ---- key ----

TEST(TMVProviderKeyNew, StartsUnboundWithPkcs1Signing) {
  TMVProviderKey key;
  EXPECT_EQ(key.KeyType, 0u);
  EXPECT_EQ(key.CertificateKey, nullptr);
  EXPECT_EQ(key.hProvSession, nullptr);
  // A new key uses mode 1 and PKCS#1 padding of type 1, with no certificate key, session or hash
  // row bound.
  EXPECT_EQ(key.KeyMode, 1u);
  EXPECT_EQ(key.KeyPadding, TKP_PAD_PKCS1);
  EXPECT_EQ(key.KeyPaddingPKCS1Type, 1u);
  EXPECT_EQ(key.KeyAlgID, 0xA400u);
  EXPECT_EQ(key.dwLegacyKeySpec, 0u);
  EXPECT_EQ(key.ProviderHash.HashPaddingOIDInfo, nullptr);
  EXPECT_EQ(key.LastDataEncryptDecrypt.DataValue.Count(), 0u);
  // The key's last sign data starts empty and unsigned.
  EXPECT_EQ(key.LastDataEncryptDecrypt.IsSigned, 0);
}

}  // namespace
