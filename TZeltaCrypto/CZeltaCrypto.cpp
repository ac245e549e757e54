// The hash stream: dispatch of Init/Update/Final to the configured algorithm.
#include "CZeltaCrypto.h"

#include <cstring>

#include "CZeltaLog_Internal.h"

namespace {

// SHA-224 shares the SHA-256 context and SHA-384 the SHA-512 one; LogFailure indexes its names by
// this order.
enum Family { kMD5, kCRC16, kCRC32, kSHA1, kSHA256, kSHA512 };

// The running algorithm of a stream, or the code for an unconfigured or unknown one (logged).
TQVError FamilyOf(const CZeltaCrypto* stream, Family* family) {
  switch (stream->CryptoAlgoritm) {
    case TCA_None:
      ZLOG(ZLVL_ERROR, "Crypto n\xE3o foi configurada, CryptoAlgoritm=[0x%02X]\n", stream->CryptoAlgoritm);
      return ZCRYPTO_INVALID_ARGUMENT;
    case TCA_MD5:
      *family = kMD5;
      return ZCRYPTO_SUCCESS;
    case TCA_CRC16:
      *family = kCRC16;
      return ZCRYPTO_SUCCESS;
    case TCA_CRC32:
      *family = kCRC32;
      return ZCRYPTO_SUCCESS;
    case TCA_SHA:
      // For TCA_SHA the variant picks the family; 224 and 384 differ from 256 and 512 only by the
      // flag that CZeltaCrypto_DataClear passes to Init.
      switch (stream->CryptoAlgoritmSHA) {
        case TCA_SHA1:
          *family = kSHA1;
          return ZCRYPTO_SUCCESS;
        case TCA_SHA224:
        case TCA_SHA256:
          *family = kSHA256;
          return ZCRYPTO_SUCCESS;
        case TCA_SHA384:
        case TCA_SHA512:
          *family = kSHA512;
          return ZCRYPTO_SUCCESS;
        default:
          ZLOG(ZLVL_ERROR, "Algoritimo SHA n\xE3o implementado, CryptoAlgoritmSHA=[0x%02X]\n",
               stream->CryptoAlgoritmSHA);
          return ZCRYPTO_NOT_IMPLEMENTED;
      }
    default:
      ZLOG(ZLVL_ERROR, "Algoritimo SHA n\xE3o implementado, CryptoAlgoritm=[0x%02X]\n", stream->CryptoAlgoritm);
      return ZCRYPTO_NOT_IMPLEMENTED;
  }
}

// The caller has already limited length to 16 bits; the union member used must be the one
// DataClear initialised for the same family.
bool FeedOnce(CZeltaCrypto* stream, Family family, const void* data, uint16_t length) {
  CZeltaCryptoHashContext& h = stream->HashContext;
  switch (family) {
    case kMD5: return CZeltaMD5_Update(&h.MD5, data, length);
    case kCRC16: return CZeltaCRC16_Update(&h.CRC16, data, length);
    case kCRC32: return CZeltaCRC32_Update(&h.CRC32, data, length);
    case kSHA1: return CZeltaSHA1_Update(&h.SHA1, data, length);
    case kSHA256: return CZeltaSHA256_Update(&h.SHA256, data, length);
    case kSHA512: return CZeltaSHA512_Update(&h.SHA512, data, length);
  }
  // Reached only for a value outside the enum.
  return false;
}

TQVError LogFailure(Family family, TQVError code) {
  static const char* const names[] = {"CZeltaMD5", "CZeltaCRC16", "CZeltaCRC32",
                                      "CZeltaSHA1", "CZeltaSHA256", "CZeltaSHA512"};
  // Any code other than an init or update failure is logged as a Final failure; the code is
  // returned unchanged so callers can return this call directly.
  if (code == ZCRYPTO_INIT_FAILED) ZLOG(ZLVL_ERROR, "Falha na %s_Init\n", names[family]);
  else if (code == ZCRYPTO_UPDATE_FAILED) ZLOG(ZLVL_ERROR, "Falha na %s_Update\n", names[family]);
  else ZLOG(ZLVL_ERROR, "Falha na %s_Final\n", names[family]);
  return code;
}

}  // namespace

TQVError CZeltaCrypto_Init(CZeltaCrypto* stream) {
  if (stream == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaCrypto=[%p]\n", static_cast<void*>(stream));
    return ZCRYPTO_INVALID_ARGUMENT;
  }
  // Zeroing leaves CryptoAlgoritm at TCA_None, so DataAdd or Compute before ConfigHash fails in
  // FamilyOf.
  memset(stream, 0, sizeof(*stream));
  stream->IsInit = 1;
  return ZCRYPTO_SUCCESS;
}

TQVError CZeltaCrypto_Clear(CZeltaCrypto* stream) {
  if (stream == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaCrypto=[%p]\n", static_cast<void*>(stream));
    return ZCRYPTO_INVALID_ARGUMENT;
  }
  // explicit_bzero keeps the wipe from being optimised away; IsInit and the algorithm are cleared
  // too, so the stream needs ConfigHash before it hashes again.
  explicit_bzero(stream, sizeof(*stream));
  return ZCRYPTO_SUCCESS;
}

TQVError CZeltaCrypto_ConfigHash(CZeltaCrypto* stream, TZeltaCryptoAlgoritm algoritm, TZeltaCryptoAlgoritmSHA sha) {
  // A null stream goes to DataClear only for its log line and error code.
  if (stream == nullptr) return CZeltaCrypto_DataClear(stream);
  stream->CryptoAlgoritm = algoritm;
  stream->CryptoAlgoritmSHA = sha;
  // DataClear reads the two fields just stored, so they must be set first; a rejected variant is
  // then wiped so the stream reads as unconfigured.
  const TQVError rc = CZeltaCrypto_DataClear(stream);
  if (rc != ZCRYPTO_SUCCESS) {
    stream->CryptoAlgoritm = TCA_None;
    stream->CryptoAlgoritmSHA = 0;
    return rc;
  }
  // Set only after a successful restart; for example TCA_SHA with variant 28 gives 28 and
  // TCA_CRC32 gives 4.
  stream->LenDigest = CZeltaCrypto_GetCryptoSizeDigest(algoritm, sha);
  return rc;
}

TQVError CZeltaCrypto_DataClear(CZeltaCrypto* stream) {
  if (stream == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaCrypto=[%p]\n", static_cast<void*>(stream));
    return ZCRYPTO_INVALID_ARGUMENT;
  }
  Family family;
  const TQVError rc = FamilyOf(stream, &family);
  if (rc != ZCRYPTO_SUCCESS) return rc;
  CZeltaCryptoHashContext& h = stream->HashContext;
  // The whole union is cleared before Init, so no bytes of a previous, larger context survive a
  // change of algorithm.
  memset(&h, 0, sizeof(h));
  bool ok = false;
  switch (family) {
    case kMD5: ok = CZeltaMD5_Init(&h.MD5); break;
    case kCRC16: ok = CZeltaCRC16_Init(&h.CRC16); break;
    case kCRC32: ok = CZeltaCRC32_Init(&h.CRC32); break;
    case kSHA1: ok = CZeltaSHA1_Init(&h.SHA1); break;
    case kSHA256: ok = CZeltaSHA256_Init(&h.SHA256, stream->CryptoAlgoritmSHA == TCA_SHA224); break;
    case kSHA512: ok = CZeltaSHA512_Init(&h.SHA512, stream->CryptoAlgoritmSHA == TCA_SHA384); break;
  }
  return ok ? ZCRYPTO_SUCCESS : LogFailure(family, ZCRYPTO_INIT_FAILED);
}

TQVError CZeltaCrypto_DataAdd(CZeltaCrypto* stream, const void* data, uint64_t length) {
  if (stream == nullptr || length == 0 || length > UINT16_MAX) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaCrypto=[%p] LenDataInput=[%llu]>\n", static_cast<void*>(stream),
         static_cast<unsigned long long>(length));
    return ZCRYPTO_INVALID_ARGUMENT;
  }
  Family family;
  const TQVError rc = FamilyOf(stream, &family);
  if (rc != ZCRYPTO_SUCCESS) return rc;
  // With data, the whole length goes to the algorithm in a single Update.
  if (data != nullptr) {
    if (!FeedOnce(stream, family, data, static_cast<uint16_t>(length))) return LogFailure(family, ZCRYPTO_UPDATE_FAILED);
    return ZCRYPTO_SUCCESS;
  }
  // A run of zero bytes (the leading zeros of the PSS message M'), one byte per update.
  static const uint8_t zero = 0;
  // A 32-bit counter suffices because length is at most 65535 here; a failed update stops the run
  // with the bytes fed so far left in the context.
  for (uint32_t i = 0; i < length; ++i)
    if (!FeedOnce(stream, family, &zero, 1)) return LogFailure(family, ZCRYPTO_UPDATE_FAILED);
  return ZCRYPTO_SUCCESS;
}

TQVError CZeltaCrypto_Compute(CZeltaCrypto* stream, uint8_t* result) {
  if (stream == nullptr || result == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaCrypto=[%p] DataResult=[%p]>\n", static_cast<void*>(stream),
         static_cast<void*>(result));
    return ZCRYPTO_INVALID_ARGUMENT;
  }
  Family family;
  const TQVError rc = FamilyOf(stream, &family);
  if (rc != ZCRYPTO_SUCCESS) return rc;
  CZeltaCryptoHashContext& h = stream->HashContext;
  bool ok = false;
  switch (family) {
    case kMD5: ok = CZeltaMD5_Final(&h.MD5, result); break;
    case kCRC16: ok = CZeltaCRC16_Final(&h.CRC16, result); break;
    case kCRC32: ok = CZeltaCRC32_Final(&h.CRC32, result); break;
    case kSHA1: ok = CZeltaSHA1_Final(&h.SHA1, result); break;
    case kSHA256: ok = CZeltaSHA256_Final(&h.SHA256, result); break;
    case kSHA512: ok = CZeltaSHA512_Final(&h.SHA512, result); break;
  }
  return ok ? ZCRYPTO_SUCCESS : LogFailure(family, ZCRYPTO_FINAL_FAILED);
}
