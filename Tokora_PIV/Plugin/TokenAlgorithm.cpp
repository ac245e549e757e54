// The algorithm table of the token and the names it refuses.
#include "TokenAlgorithm.h"

#include "TZeltaDebug.h"

namespace {

// Cipher mode values shared by the raw, PKCS#1 v1.5 and PSS rows; IsAlgorithmSupported copies them
// out unchanged.
const TZeltaCryptoCipherMode kRaw = 0x8000;
const TZeltaCryptoCipherMode kPkcs1 = 0x4030;
const TZeltaCryptoCipherMode kPss = 0x5030;

// Order matters, because the lookup stops at the first row the algorithm answers to. The fourth
// column is the padding code: 0 for the two plain raw rows, 4 and 5 for PKCS#1 v1.5 digest and
// message, and 6 and 7 for PSS digest and message. Every SHA-224 row is marked Refused.
const TokenAlgorithmRow kRows[] = {
    {kSecKeyAlgorithmRSASignatureRaw, kRaw, 0, 0, THT_NONE, false},
    {kSecKeyAlgorithmRSAEncryptionRaw, kRaw, 0, 0, THT_NONE, false},
    {kSecKeyAlgorithmRSASignatureDigestPKCS1v15Raw, kRaw, 0, 4, THT_NONE, false},
    {kSecKeyAlgorithmRSASignatureDigestPKCS1v15SHA1, kPkcs1, TCA_SHA1, 4, THT_SHA1, false},
    {kSecKeyAlgorithmRSASignatureDigestPKCS1v15SHA224, kPkcs1, TCA_SHA224, 4, THT_SHA224, true},
    {kSecKeyAlgorithmRSASignatureDigestPKCS1v15SHA256, kPkcs1, TCA_SHA256, 4, THT_SHA256, false},
    {kSecKeyAlgorithmRSASignatureDigestPKCS1v15SHA384, kPkcs1, TCA_SHA384, 4, THT_SHA384, false},
    {kSecKeyAlgorithmRSASignatureDigestPKCS1v15SHA512, kPkcs1, TCA_SHA512, 4, THT_SHA512, false},
    {kSecKeyAlgorithmRSASignatureMessagePKCS1v15SHA1, kPkcs1, TCA_SHA1, 5, THT_SHA1, false},
    {kSecKeyAlgorithmRSASignatureMessagePKCS1v15SHA224, kPkcs1, TCA_SHA224, 5, THT_SHA224, true},
    {kSecKeyAlgorithmRSASignatureMessagePKCS1v15SHA256, kPkcs1, TCA_SHA256, 5, THT_SHA256, false},
    {kSecKeyAlgorithmRSASignatureMessagePKCS1v15SHA384, kPkcs1, TCA_SHA384, 5, THT_SHA384, false},
    {kSecKeyAlgorithmRSASignatureMessagePKCS1v15SHA512, kPkcs1, TCA_SHA512, 5, THT_SHA512, false},
    {kSecKeyAlgorithmRSASignatureDigestPSSSHA1, kPss, TCA_SHA1, 6, THT_RAW_SHA1, false},
    {kSecKeyAlgorithmRSASignatureDigestPSSSHA224, kPss, TCA_SHA224, 6, THT_RAW_SHA224, true},
    {kSecKeyAlgorithmRSASignatureDigestPSSSHA256, kPss, TCA_SHA256, 6, THT_RAW_SHA256, false},
    {kSecKeyAlgorithmRSASignatureDigestPSSSHA384, kPss, TCA_SHA384, 6, THT_RAW_SHA384, false},
    {kSecKeyAlgorithmRSASignatureDigestPSSSHA512, kPss, TCA_SHA512, 6, THT_RAW_SHA512, false},
    {kSecKeyAlgorithmRSASignatureMessagePSSSHA1, kPss, TCA_SHA1, 7, THT_RAW_SHA1, false},
    {kSecKeyAlgorithmRSASignatureMessagePSSSHA224, kPss, TCA_SHA224, 7, THT_RAW_SHA224, true},
    {kSecKeyAlgorithmRSASignatureMessagePSSSHA256, kPss, TCA_SHA256, 7, THT_RAW_SHA256, false},
    {kSecKeyAlgorithmRSASignatureMessagePSSSHA384, kPss, TCA_SHA384, 7, THT_RAW_SHA384, false},
    {kSecKeyAlgorithmRSASignatureMessagePSSSHA512, kPss, TCA_SHA512, 7, THT_RAW_SHA512, false},
};

// Computed from the array, so the bound used by TokenAlgorithmRowAt follows the table.
const uint32_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Refused by name, in this order.
#define TOKEN_REFUSED_ENTRY(name) kSecKeyAlgorithm##name,
const TZeltaSecKeyAlgorithm kRefused[] = {ZSEC_KEY_ALGORITHMS_OTHER(TOKEN_REFUSED_ENTRY)};
#undef TOKEN_REFUSED_ENTRY
// The counts are pinned, so adding or removing a name or a row fails the build until these
// assertions are changed too.
static_assert(sizeof(kRefused) / sizeof(kRefused[0]) == 53, "the refused names");
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 23, "the table rows");

}  // namespace

uint32_t TokenAlgorithmRowCount() { return kRowCount; }

// An index past the end gives null rather than the last row.
const TokenAlgorithmRow* TokenAlgorithmRowAt(uint32_t index) { return index < kRowCount ? &kRows[index] : nullptr; }

bool IsAlgorithmSupported(const TZeltaTKTokenKeyAlgorithm* algorithm, THashAlgType* hashType,
                          TZeltaCryptoCipherMode* cipherMode, TZeltaCryptoAlgoritmSHA* digest, uint32_t* padding) {
  // Reset first, so a null algorithm, or one in neither list, leaves THT_NONE.
  if (hashType) *hashType = THT_NONE;
  if (!algorithm) {
    ZLOG(ZLVL_ERROR, "The algorithm=[%s] Unsupported\n", "Desconhecido DescAlgorithm=[NULL]");
    return false;
  }
  for (const TokenAlgorithmRow& row : kRows) {
    // The algorithm object's IsAlgorithm decides the match; no row after the first match is ever
    // examined.
    if (!algorithm->IsAlgorithm(row.Algorithm)) continue;
    if (hashType) *hashType = row.HashType;
    // A refused row writes its hash kind but none of the other outputs. For example, the SHA-224
    // message PSS row leaves THT_RAW_SHA224 in *hashType and returns false.
    if (row.Refused) {
      ZLOG(ZLVL_ERROR, "The algorithm=[%s] Unsupported\n", row.Algorithm);
      return false;
    }
    if (cipherMode) *cipherMode = row.CipherMode;
    if (digest) *digest = row.Digest;
    if (padding) *padding = row.Padding;
    ZLOG(ZLVL_INFO, "algorithm=[%s] Supported HashAlgType=[%d]\n", row.Algorithm, static_cast<int>(row.HashType));
    return true;
  }
  // For names outside the table, this list only changes which name is logged; the result is false
  // here just as for a name in neither list.
  for (TZeltaSecKeyAlgorithm refused : kRefused) {
    if (algorithm->IsAlgorithm(refused)) {
      ZLOG(ZLVL_ERROR, "The algorithm=[%s] Unsupported\n", refused);
      return false;
    }
  }
  ZLOG(ZLVL_ERROR, "The algorithm=[%s] Unsupported\n", "Desconhecido DescAlgorithm=[NULL]");
  return false;
}
