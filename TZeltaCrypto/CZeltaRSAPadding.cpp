// RSA paddings: MGF1, EMSA-PSS encoding and verification, PKCS#1 v1.5 signature and encryption
// blocks, and the sign/verify operation that combines padding with the raw operation.
#include <cstring>

#include "CZeltaBigNum_Internal.h"
#include "CZeltaLog_Internal.h"
#include "CZeltaRSA.h"
#include "CZeltaRSA_Internal.h"

// Scratch digest buffers are sized for the longest digest handled here, 64 bytes (SHA-512).
#define CZELTARSA_MAX_DIGEST 64

// Shared log format for the not-prepared refusal in CZeltaRSA_PaddingPKCS15 and
// CZeltaRSA_SignVerify.
static const char kNotPrepared[] = "Chave RSA n\xE3o foi preparada, CZeltaRSA=[%p] HasPrepare=[%d]\n";

// The sign and verify bits are tested separately, so one word may carry both; callers here test
// the sign bit first, so such a word signs.
static bool HasSignBit(TZeltaCryptoCipherMode mode) { return (mode & CZELTARSA_MODE_SIGN) != 0; }
static bool HasVerifyBit(TZeltaCryptoCipherMode mode) { return (mode & CZELTARSA_MODE_VERIFY) != 0; }

// ---- MGF1 ----

TQVError CZeltaRSA_PaddingMGF(CZeltaCrypto* stream, uint8_t* target, uint16_t lenTarget, const uint8_t* seed,
                              uint16_t lenSeed) {
  if (stream == nullptr || target == nullptr || seed == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, HashCryptoMGF=[%p] MaskedDB=[%p] MemPlainSign=[%p]\n",
         static_cast<void*>(stream), static_cast<void*>(target), static_cast<const void*>(seed));
    return CZELTARSA_ERR_PARAM;
  }
  // A zero length returns OK before the stream is touched, leaving target unchanged.
  if (lenTarget == 0) return CZELTARSA_OK;
  uint8_t digest[CZELTARSA_MAX_DIGEST];
  uint8_t counter[4] = {0, 0, 0, 0};
  uint32_t count = 0;
  size_t done = 0;
  TQVError ret = CZELTARSA_OK;
  // Each round hashes seed || 4-byte big-endian counter and XORs up to one digest into target; for
  // example, lenTarget 100 with a 32-byte digest runs counters 0 to 3, and the last round XORs 4
  // bytes.
  while (done < lenTarget) {
    ret = CZeltaCrypto_DataClear(stream);
    // A failing step stops the loop and returns its code, with target then only partly masked.
    if (ret != 0) {
      ZLOG(ZLVL_ERROR, "Falha na CZeltaCrypto_DataClear\n");
      break;
    }
    ret = CZeltaCrypto_DataAdd(stream, seed, lenSeed);
    if (ret != 0) {
      ZLOG(ZLVL_ERROR, "Falha na CZeltaCrypto_DataAdd do DataInput=[%p] LenDataInput=[%d]\n",
           static_cast<const void*>(seed), (int)lenSeed);
      break;
    }
    counter[0] = (uint8_t)(count >> 24);
    counter[1] = (uint8_t)(count >> 16);
    counter[2] = (uint8_t)(count >> 8);
    counter[3] = (uint8_t)count;
    ret = CZeltaCrypto_DataAdd(stream, counter, sizeof(counter));
    if (ret != 0) {
      ZLOG(ZLVL_ERROR, "Falha na CZeltaCrypto_DataAdd do BuffCounter=[%p] sizeof(BuffCounter)=[%d]\n",
           static_cast<void*>(counter), (int)sizeof(counter));
      break;
    }
    ret = CZeltaCrypto_Compute(stream, digest);
    if (ret != 0) {
      ZLOG(ZLVL_ERROR, "Falha na CZeltaCrypto_Compute\n");
      break;
    }
    // The digest length is read from the stream, so the hash configured on it decides how many
    // bytes each round covers.
    size_t hLen = stream->LenDigest;
    size_t take = lenTarget - done < hLen ? lenTarget - done : hLen;
    for (size_t i = 0; i < take; i++) target[done + i] ^= digest[i];
    done += take;
    count++;
  }
  // The digest scratch is wiped on every exit path, success or failure.
  mpi_zeroize(digest, sizeof(digest));
  return ret;
}

// ---- EMSA-PSS ----

namespace {
// Being thread_local, a source set on one thread is seen only by encodings on that thread.
thread_local CZeltaRSA_PssSaltSource pssSaltSource = nullptr;
thread_local void* pssSaltArgument = nullptr;
}  // namespace

// A null source makes DrawPssSalt fall back to the context's generator; argument is handed back
// unchanged on every call.
void CZeltaRSA_SetPssSaltSource(CZeltaRSA_PssSaltSource source, void* argument) {
  pssSaltSource = source;
  pssSaltArgument = argument;
}

// A fresh salt for every encoding, from the context's generator (its owner serialises its use);
// without one there is no salt.
static bool DrawPssSalt(CZeltaRSA* rsa, uint8_t* salt, uint16_t sLen) {
  // A zero-length salt succeeds without drawing anything.
  if (sLen == 0) return true;
  // An installed source takes precedence over the generator, and its bool result is the success
  // flag.
  if (pssSaltSource != nullptr) return pssSaltSource(pssSaltArgument, salt, sLen);
  // This succeeds only when the generator returns exactly 1; a null generator fails, and signing
  // then returns CZELTARSA_ERR_NOT_ALLOWED.
  return rsa->Generator != nullptr && CZeltaRNG_Random(rsa->Generator, salt, sLen, 0) == 1;
}

// H = Hash(8 zero bytes || mHash || salt).
static TQVError PssHash(CZeltaCrypto* stream, const uint8_t* mHash, uint16_t hLen, const uint8_t* salt,
                        uint16_t sLen, uint8_t* out) {
  TQVError ret = CZeltaCrypto_DataClear(stream);
  if (ret == 0) ret = CZeltaCrypto_DataAdd(stream, nullptr, 8);
  if (ret == 0) ret = CZeltaCrypto_DataAdd(stream, mHash, hLen);
  if (ret == 0 && sLen > 0) ret = CZeltaCrypto_DataAdd(stream, salt, sLen);
  if (ret == 0) ret = CZeltaCrypto_Compute(stream, out);
  if (ret != 0) ZLOG(ZLVL_ERROR, "Falha ao calcular o hash do M', ret=[%d]\n", ret);
  return ret;
}

TQVError CZeltaRSA_PaddingPSS(CZeltaRSA* rsa, TZeltaCryptoCipherMode mode, const uint8_t* mHash,
                              uint16_t shaVariant, uint8_t* encoded, uint16_t* lenEncoded) {
  if (rsa == nullptr || mHash == nullptr || encoded == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaRSA=[%p] HashInput=[%p] Signature=[%p]\n", static_cast<void*>(rsa),
         static_cast<const void*>(mHash), static_cast<void*>(encoded));
    return CZELTARSA_ERR_PARAM;
  }
  if (!HasSignBit(mode) && !HasVerifyBit(mode)) {
    ZLOG(ZLVL_ERROR, "ZeltaCryptoCipherMode=[%02X] invalido\n", mode);
    return CZELTARSA_ERR_NOT_ALLOWED;
  }
  // The hash algorithm sits in the low byte of the mode word, below the PSS and sign/verify bits.
  const uint32_t algoritm = mode & 0xFF;
  if (algoritm != TCA_SHA && algoritm != TCA_MD5) {
    ZLOG(ZLVL_ERROR, "Algoritimo de hash nao suportado, ZeltaCryptoCipherMode=[%02X]\n", mode);
    return CZELTARSA_ERR_HASH_ALG;
  }
  CZeltaCrypto stream;
  TQVError ret = CZeltaCrypto_Init(&stream);
  if (ret != 0) {
    ZLOG(ZLVL_ERROR, "Falha na CZeltaCrypto_Init\n");
    return ret;
  }
  // MD5 passes the check above but is refused here, after the stream was initialised, with
  // ZCRYPTO_NOT_IMPLEMENTED rather than CZELTARSA_ERR_HASH_ALG.
  if (algoritm != TCA_SHA) {
    // only SHA hashing is set up for PSS
    ZLOG(ZLVL_ERROR, "Algoritimo SHA n\xE3o implementado, CryptoAlgoritm=[0x%02X]\n", algoritm);
    return ZCRYPTO_NOT_IMPLEMENTED;
  }
  // shaVariant picks the SHA variant; the digest length then comes from the configured stream, and
  // mHash is read as that many bytes.
  ret = CZeltaCrypto_ConfigHash(&stream, TCA_SHA, shaVariant);
  if (ret != 0) {
    ZLOG(ZLVL_ERROR, "Falha na CZeltaCrypto_ConfigHash ZeltaCryptoAlgoritmSHA=[0x%02X]\n", shaVariant);
    return ret;
  }
  const size_t hLen = stream.LenDigest;
  const size_t k = rsa->keyLen;
  const size_t nbits = mpi_bitlen(&rsa->N);
  const size_t emBits = nbits > 0 ? nbits - 1 : 0;
  // With emBits a multiple of 8 the first byte lies outside EM: it stays zero and masking starts at byte 1.
  const size_t start = (emBits % 8 == 0) ? 1 : 0;
  const size_t emLen = k > start ? k - start : 0;
  // Example: a 2048-bit modulus with k 256 gives emBits 2047, start 0, topBits 7 and topMask 0x7F.
  // A 2049-bit modulus with k 257 gives emBits 2048, start 1, topBits 0 and topMask 0, so byte 0
  // is cleared entirely.
  const size_t topBits = emBits - 8 * (k > 0 ? k - 1 : 0);  // bits kept in byte 0
  const uint8_t topMask = (uint8_t)((1u << topBits) - 1);

  if (HasSignBit(mode)) {
    if (k < 2 * hLen) {
      ZLOG(ZLVL_ERROR, "Tamanho do Salt \xE9 invalido, LenSignature=[%d] LenHashH=[%d]\n", (int)k, (int)hLen);
      ret = CZELTARSA_ERR_SALT;
    } else {
      // sLen = hLen, shortened so that 0x01, the salt, H and the trailer fit in EM
      size_t sLen = hLen;
      // Example: with k and emLen 64 and hLen 32, 64 < 66, so sLen becomes 30; dbEnd is 31, 0x01
      // lands at byte 0 and the salt fills bytes 1 to 30.
      if (emLen < 2 * hLen + 2) sLen = emLen - hLen - 2;
      // Layout for k 256 and hLen 32: zeros at 0 to 189, 0x01 at 190, salt at 191 to 222, H at 223
      // to 254, and 0xBC at 255.
      const size_t dbEnd = k - hLen - 1;  // H starts here
      uint8_t* salt = encoded + dbEnd - sLen;
      // Zeroes DB so the padding bytes are zero before 0x01 and the salt are placed; H and the
      // trailer are written afterwards.
      memset(encoded, 0, dbEnd);
      salt[-1] = CZELTARSA_PSS_PADDINGSTARTDB;
      if (!DrawPssSalt(rsa, salt, (uint16_t)sLen)) {
        ZLOG(ZLVL_ERROR, "Falha ao gerar o Salt do PSS, CZeltaRNG=[%p] LenSalt=[%d]\n",
             static_cast<void*>(rsa->Generator), (int)sLen);
        ret = CZELTARSA_ERR_NOT_ALLOWED;
      } else {
        // H is hashed over the salt while it is still unmasked, and DB is masked in place only
        // afterwards, so these two steps cannot be swapped.
        ret = PssHash(&stream, mHash, (uint16_t)hLen, salt, (uint16_t)sLen, encoded + dbEnd);
      }
      if (ret == 0) {
        // The mask is seeded with H and covers DB from start; with start 1, byte 0 keeps its zero
        // from the memset.
        ret = CZeltaRSA_PaddingMGF(&stream, encoded + start, (uint16_t)(dbEnd - start), encoded + dbEnd,
                                   (uint16_t)hLen);
      }
      if (ret == 0) {
        // Clears the bits of byte 0 above emBits so the encoded value stays below the modulus.
        encoded[0] &= topMask;
        encoded[k - 1] = CZELTARSA_PSS_TRAILERFIELDBC;
        if (lenEncoded != nullptr) *lenEncoded = (uint16_t)k;
      }
    }
  } else {
    // verification
    if (emLen < hLen + 2) {
      // A block too short to hold H, 0x01 and the trailer is rejected before any of its bytes are
      // read.
      ZLOG(ZLVL_ERROR, "Tamanho da chave invalido para o PSS, keyLen=[%d] LenHashH=[%d]\n", (int)k, (int)hLen);
      ret = CZELTARSA_ERR_ENCODING;
    } else if (encoded[k - 1] != CZELTARSA_PSS_TRAILERFIELDBC) {
      ZLOG(ZLVL_ERROR, "Falha ao encontrar o CZELTARSA_PSS_TRAILERFIELDBC emBuff_BC=[0x%02X]\n", encoded[k - 1]);
      ret = CZELTARSA_ERR_ENCODING;
    } else if ((encoded[0] & ~topMask) != 0) {
      ZLOG(ZLVL_ERROR, "Falha ao verificar bits na posi\xE7\xE3o zero, PlainSign.FileData[0]=[0x%02X] Shift=[%d]\n",
           encoded[0], (int)(8 - topBits));
      ret = CZELTARSA_ERR_KEY_PARAM;
    } else {
      // The mask is recomputed from the received H, and the XOR undoes the encoder's masking in
      // place, so encoded holds the unmasked DB afterwards.
      const size_t dbEnd = k - hLen - 1;
      ret = CZeltaRSA_PaddingMGF(&stream, encoded + start, (uint16_t)(dbEnd - start), encoded + dbEnd,
                                 (uint16_t)hLen);
      if (ret == 0) {
        // the bits above emBits carry mask bits, not DB bits (RFC 8017 9.1.2 step 9)
        encoded[0] &= topMask;
        // Skips the zero padding, and the first nonzero byte must be 0x01. The salt length is
        // therefore not fixed but taken from where 0x01 sits; for example, with k 256 and hLen 32,
        // 0x01 at 190 gives sLen 32.
        size_t pos = start;
        while (pos < dbEnd && encoded[pos] == 0) pos++;
        if (pos >= dbEnd || encoded[pos] != CZELTARSA_PSS_PADDINGSTARTDB) {
          ZLOG(ZLVL_ERROR, "LenSalt n\xE3o possui encontrar CZELTARSA_PSS_PADDINGSTARTDB, count=[%d]\n", (int)pos);
          ret = CZELTARSA_ERR_ENCODING;
        } else {
          const uint8_t* salt = encoded + pos + 1;
          const size_t sLen = dbEnd - pos - 1;
          uint8_t check[CZELTARSA_MAX_DIGEST];
          ret = PssHash(&stream, mHash, (uint16_t)hLen, salt, (uint16_t)sLen, check);
          // H' is recomputed with the recovered salt and compared with the received H; only a
          // difference here yields CZELTARSA_ERR_MISMATCH.
          if (ret == 0 && memcmp(check, encoded + dbEnd, hLen) != 0) {
            ZLOG(ZLVL_ERROR, "Assinatura \xE9 invalida\n");
            ret = CZELTARSA_ERR_MISMATCH;
          }
          if (ret == 0 && lenEncoded != nullptr) *lenEncoded = (uint16_t)k;
        }
      }
    }
  }
  // The stream's hash state is wiped on every path that gets past its configuration.
  mpi_zeroize(&stream, sizeof(stream));
  return ret;
}

// ---- PKCS#1 v1.5 ----

// The DigestInfo prefix for the hash algorithm of the word and the hash length; false if none.
static bool DigestInfoFor(TZeltaCryptoCipherMode mode, uint16_t hLen, uint8_t* out, size_t* outLen) {
  const uint32_t algoritm = mode & 0xFF;
  // MD5 needs a 16-byte hash, and byte 13 of the MD template is set to 5.
  if (algoritm == TCA_MD5 && hLen == 16) {
    memcpy(out, CZELTARSA_ASN1_HASH_MDX, sizeof(CZELTARSA_ASN1_HASH_MDX));
    out[13] = 5;
    *outLen = sizeof(CZELTARSA_ASN1_HASH_MDX);
    return true;
  }
  if (algoritm != TCA_SHA) return false;
  // For SHA the hash length itself picks the variant, since the TCA_SHA* constants are compared
  // with hLen.
  if (hLen == TCA_SHA1) {
    memcpy(out, CZELTARSA_ASN1_HASH_SHA1, sizeof(CZELTARSA_ASN1_HASH_SHA1));
    *outLen = sizeof(CZELTARSA_ASN1_HASH_SHA1);
    return true;
  }
  uint8_t id;
  switch (hLen) {
    case TCA_SHA224: id = 4; break;
    case TCA_SHA256: id = 1; break;
    case TCA_SHA384: id = 2; break;
    case TCA_SHA512: id = 3; break;
    default: return false;
  }
  // Example: SHA-512 with hLen 64 sets byte 1 to 0x51, byte 14 to 3 and byte 18 to 0x40, while
  // SHA-256 leaves the template unchanged.
  memcpy(out, CZELTARSA_ASN1_HASH_SHA2X, sizeof(CZELTARSA_ASN1_HASH_SHA2X));
  out[1] = (uint8_t)(0x11 + hLen);
  out[14] = id;
  out[18] = (uint8_t)hLen;
  *outLen = sizeof(CZELTARSA_ASN1_HASH_SHA2X);
  return true;
}

static TQVError Pkcs15Encrypt(CZeltaRSA* rsa, const uint8_t* data, uint16_t lenData, uint8_t* output,
                              uint16_t* lenOutput) {
  const size_t k = rsa->keyLen;
  // Requires 11 bytes of overhead: 0x00, the block type, at least 8 padding bytes and the 0x00
  // separator. Testing k < 11 first keeps k - 11 from wrapping.
  if (k < 11 || lenData > k - 11) {
    ZLOG(ZLVL_ERROR, "Tamanho dos dados LenData=[%d] maior que o permitido pela chave CZeltaRSA->keyLen=[%d]\n",
         (int)lenData, (int)k);
    return CZELTARSA_ERR_DATA_LEN;
  }
  // Example: k 128 and lenData 20 give psLen 105, with padding at 2 to 106, the separator at 107
  // and the data at 108 to 127.
  const size_t psLen = k - 3 - lenData;
  // The data is moved to the tail first because input and output may be the same buffer, and
  // writing the header first would overwrite data not yet copied.
  memmove(output + k - lenData, data, lenData);
  output[0] = 0x00;
  // Private-key contexts get block type 1 with 0xFF padding; others get type 2 with random padding
  // from the generator and fail without one.
  if (rsa->IsPrivateKey) {
    output[1] = 0x01;
    memset(output + 2, 0xFF, psLen);
  } else {
    output[1] = 0x02;
    if (rsa->Generator == nullptr || CZeltaRNG_Random(rsa->Generator, output + 2, (uint32_t)psLen, 1) != 1) {
      ZLOG(ZLVL_ERROR, "Falha ao gerar o padding aleatorio, CZeltaRNG=[%p]\n", static_cast<void*>(rsa->Generator));
      return CZELTARSA_ERR_NOT_ALLOWED;
    }
  }
  output[2 + psLen] = 0x00;
  *lenOutput = (uint16_t)k;
  return CZELTARSA_OK;
}

static TQVError Pkcs15Decrypt(CZeltaRSA* rsa, const uint8_t* data, uint16_t lenData, uint8_t* output,
                              uint16_t* lenOutput) {
  const size_t k = rsa->keyLen;
  if (lenData != k) {
    ZLOG(ZLVL_ERROR, "Tamanho dos dados LenData=[%d] diferente de CZeltaRSA->keyLen=[%d]\n", (int)lenData, (int)k);
    return CZELTARSA_ERR_DATA_LEN;
  }
  // Both block types 1 and 2 are accepted here, whatever the context's key kind.
  if (k < 3 || data[0] != 0x00 || (data[1] != 0x01 && data[1] != 0x02)) {
    ZLOG(ZLVL_ERROR, "Falha ao verificar posi\xE7\xF5" "es fixas da assintura\n");
    return CZELTARSA_ERR_ENCODING;
  }
  // The message starts after the first zero byte from index 2. A zero at k - 1 yields an empty
  // message, and no zero at all yields CZELTARSA_ERR_ENCODING.
  size_t pos = 2;
  while (pos < k && data[pos] != 0x00) pos++;
  if (pos >= k) {
    ZLOG(ZLVL_ERROR, "PosPadding=[%d] maior que o tamanho da chave CZeltaRSA->keyLen=[%d]\n", (int)pos, (int)k);
    return CZELTARSA_ERR_ENCODING;
  }
  const size_t len = k - pos - 1;
  // memmove is used because output may overlap data.
  memmove(output, data + pos + 1, len);
  *lenOutput = (uint16_t)len;
  return CZELTARSA_OK;
}

static TQVError Pkcs15Signature(CZeltaRSA* rsa, TZeltaCryptoCipherMode mode, const uint8_t* hash, uint16_t hLen,
                                uint8_t* block, uint16_t* lenBlock) {
  // 32 bytes hold the longest prefix, the 19-byte SHA-2 template.
  uint8_t prefix[32];
  size_t prefixLen = 0;
  if (!DigestInfoFor(mode, hLen, prefix, &prefixLen)) {
    ZLOG(ZLVL_ERROR, "Algoritimo de hash nao suportado, ZeltaCryptoCipherMode=[%02X] LenHash=[%d]\n", mode,
         (int)hLen);
    return CZELTARSA_ERR_HASH_ALG;
  }
  const size_t k = rsa->keyLen;
  const size_t tLen = prefixLen + hLen;
  // Example: k 256 with SHA-256 gives tLen = 19 + 32 = 51 and psLen = 202.
  if (k < tLen + 11) {
    ZLOG(ZLVL_ERROR, "Tamanho do hash LenHash=[%d] maior que o permitido pela chave CZeltaRSA->keyLen=[%d]\n",
         (int)hLen, (int)k);
    return CZELTARSA_ERR_DATA_LEN;
  }
  const size_t psLen = k - 3 - tLen;
  // Signing writes 0x00 0x01, psLen bytes of 0xFF, 0x00, the prefix and the hash into block;
  // verifying checks the same fields in place.
  if (HasSignBit(mode)) {
    block[0] = 0x00;
    block[1] = 0x01;
    memset(block + 2, 0xFF, psLen);
    block[2 + psLen] = 0x00;
    memcpy(block + 3 + psLen, prefix, prefixLen);
    memcpy(block + 3 + psLen + prefixLen, hash, hLen);
    *lenBlock = (uint16_t)k;
    return CZELTARSA_OK;
  }
  // Structure errors return CZELTARSA_ERR_ENCODING; only a differing hash after a correct
  // structure returns CZELTARSA_ERR_MISMATCH.
  if (block[0] != 0x00 || block[1] != 0x01) {
    ZLOG(ZLVL_ERROR, "Falha ao verificar posi\xE7\xF5" "es fixas da assintura\n");
    return CZELTARSA_ERR_ENCODING;
  }
  for (size_t i = 2; i < 2 + psLen; i++) {
    if (block[i] != 0xFF) {
      ZLOG(ZLVL_ERROR, "Falha ao validar dados do padding 0xFF PosPadding=[%d]\n", (int)i);
      return CZELTARSA_ERR_ENCODING;
    }
  }
  if (block[2 + psLen] != 0x00) {
    ZLOG(ZLVL_ERROR, "Falha ao validar 0x00 ap\xF3s o Padding, PosPadding=[%d]\n", (int)(2 + psLen));
    return CZELTARSA_ERR_ENCODING;
  }
  if (memcmp(block + 3 + psLen, prefix, prefixLen) != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao comparar AnsiPadding\n");
    return CZELTARSA_ERR_ENCODING;
  }
  if (memcmp(block + 3 + psLen + prefixLen, hash, hLen) != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao comparar Hash de Entrada\n");
    return CZELTARSA_ERR_MISMATCH;
  }
  *lenBlock = (uint16_t)k;
  return CZELTARSA_OK;
}

TQVError CZeltaRSA_PaddingPKCS15(CZeltaRSA* rsa, TZeltaCryptoCipherMode mode, const uint8_t* data,
                                 uint16_t lenData, uint8_t* output, uint16_t* lenOutput) {
  if (rsa == nullptr || data == nullptr || output == nullptr || lenOutput == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaRSA=[%p] DataInput=[%p] DataOutput=[%p] LenDataOutput=[%p]\n",
         static_cast<void*>(rsa), static_cast<const void*>(data), static_cast<void*>(output),
         static_cast<void*>(lenOutput));
    return CZELTARSA_ERR_PARAM;
  }
  if (rsa->HasPrepare == 0) {
    ZLOG(ZLVL_ERROR, kNotPrepared, static_cast<void*>(rsa), (int)rsa->HasPrepare);
    return CZELTARSA_ERR_NOT_ALLOWED;
  }
  // The exact word 0x8008 is tested first, and the context's Encode flag, not the word, chooses
  // between padding and unpadding.
  if (mode == CZELTARSA_MODE_RAW_PKCS15) {
    return rsa->Encode ? Pkcs15Encrypt(rsa, data, lenData, output, lenOutput)
                       : Pkcs15Decrypt(rsa, data, lenData, output, lenOutput);
  }
  // Any other word needs a sign or verify bit; a PSS bit is not looked at here, and the PKCS#1
  // v1.5 signature block is used.
  if (HasSignBit(mode) || HasVerifyBit(mode)) return Pkcs15Signature(rsa, mode, data, lenData, output, lenOutput);
  ZLOG(ZLVL_ERROR, "ZeltaCryptoCipherMode=[%02X] invalido\n", mode);
  return CZELTARSA_ERR_NOT_ALLOWED;
}

// ---- sign and verify ----

TQVError CZeltaRSA_SignVerify(CZeltaRSA* rsa, TZeltaCryptoCipherMode mode, const uint8_t* hash, uint16_t lenHash,
                              uint8_t* signature, uint16_t* lenSignature) {
  if (rsa == nullptr || hash == nullptr || signature == nullptr || lenSignature == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaRSA=[%p] Hash=[%p] Signature=[%p] LenSignature=[%p]\n",
         static_cast<void*>(rsa), static_cast<const void*>(hash), static_cast<void*>(signature),
         static_cast<void*>(lenSignature));
    return CZELTARSA_ERR_PARAM;
  }
  if (!HasSignBit(mode) && !HasVerifyBit(mode)) {
    ZLOG(ZLVL_ERROR, "ZeltaCryptoCipherMode=[%02X] invalido\n", mode);
    return CZELTARSA_ERR_NOT_ALLOWED;
  }
  // keyLen 0 is refused too, because buffer sizes and the limb count derive from it.
  if (rsa->HasPrepare == 0 || rsa->keyLen == 0) {
    ZLOG(ZLVL_ERROR, kNotPrepared, static_cast<void*>(rsa), (int)rsa->HasPrepare);
    return CZELTARSA_ERR_NOT_ALLOWED;
  }
  const uint16_t k = rsa->keyLen;
  const bool pss = (mode & CZELTARSA_MODE_PSS) != 0;
  TQVError ret;
  uint16_t len = 0;
  // Signing writes the padding straight into the caller's signature buffer, then runs the private
  // operation in place; the input value of *lenSignature is not checked on this path.
  if (HasSignBit(mode)) {
    ret = pss ? CZeltaRSA_PaddingPSS(rsa, mode, hash, lenHash, signature, &len)
              : CZeltaRSA_PaddingPKCS15(rsa, mode, hash, lenHash, signature, &len);
    // signing is the private-key operation whatever the context's default
    if (ret == CZELTARSA_OK) ret = CZeltaRSA_RawPrivate(rsa, signature, signature);
    if (ret == CZELTARSA_OK) {
      *lenSignature = k;
      rsa->Used = 1;
    }
    return ret;
  }
  // Verification requires exactly keyLen signature bytes.
  if (*lenSignature != k) {
    ZLOG(ZLVL_ERROR, "Tamanho da assinatura LenSignature=[%d] diferente de CZeltaRSA->keyLen=[%d]\n",
         (int)*lenSignature, (int)k);
    return CZELTARSA_ERR_DATA_LEN;
  }
  // Rounds keyLen up to whole 8-byte limbs for a scratch block, so k 256 gives 32 limbs (256
  // bytes) and k 129 gives 17 limbs (136 bytes). The public operation writes into this block, so
  // the caller's signature stays unchanged.
  const size_t limbs = (k + 7) / 8;
  uint64_t* work = mpi_limbs_alloc(limbs);
  // An allocation failure is reported as CZELTARSA_ERR_NOT_ALLOWED.
  if (work == nullptr) return CZELTARSA_ERR_NOT_ALLOWED;
  uint8_t* block = reinterpret_cast<uint8_t*>(work);
  ret = CZeltaRSA_RawPublic(rsa, signature, block);
  if (ret == CZELTARSA_OK) {
    ret = pss ? CZeltaRSA_PaddingPSS(rsa, mode, hash, lenHash, block, &len)
              : CZeltaRSA_PaddingPKCS15(rsa, mode, hash, lenHash, block, &len);
  }
  // The scratch block is released on every path after allocation, before the result is reported.
  mpi_limbs_release(work, limbs);
  if (ret == CZELTARSA_OK) {
    *lenSignature = 0;
    rsa->Used = 1;
  }
  return ret;
}
