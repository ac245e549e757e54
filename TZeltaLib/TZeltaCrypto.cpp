// TZeltaCrypto: construction, configuration, input, padding, result views, lookups and the
// process generator's Random.
#include "TZeltaCrypto.h"

#include <cstdlib>
#include <cstring>

#include "CZeltaAES.h"
#include "CZeltaCrypto.h"
#include "CZeltaDES.h"
#include "CZeltaRNG.h"
#include "TZeltaCrypto_Internal.h"
#include "TZeltaRotPadroes.h"

// calloc gives zeroed contexts. Either may be null when allocation fails; AES or DES Config then
// fails, while the other algorithms still work.
TZeltaCrypto::TZeltaCrypto()
    : AESContext(static_cast<CZeltaAES*>(calloc(1, sizeof(CZeltaAES)))),
      DESContext(static_cast<CZeltaDES*>(calloc(1, sizeof(CZeltaDES)))),
      IsCipher(0),
      LenMultiploData(0),
      CryptoAlgoritm(TCA_None),
      CryptoAlgoritmSHA(0) {
  Clear();
}

TZeltaCrypto::~TZeltaCrypto() {
  Clear();
  // The contexts hold key schedules.
  if (AESContext) explicit_bzero(AESContext, sizeof(CZeltaAES));
  if (DESContext) explicit_bzero(DESContext, sizeof(CZeltaDES));
  free(AESContext);
  free(DESContext);
  AESContext = nullptr;
  DESContext = nullptr;
}

int TZeltaCrypto::Clear() {
  ZCRYPTO_TRACE();
  IsCipher = 0;
  CryptoAlgoritm = TCA_None;
  CryptoAlgoritmSHA = 0;
  // With LenMultiploData at 0, Padding refuses until a block cipher is configured again.
  LenMultiploData = 0;
  DataResult.Clear();
  DataInput.Clear();
  return 1;
}

// ---- configuration ----

bool TZeltaCrypto::Config(TZeltaCryptoAlgoritm algoritm, const uint8_t* key, uint8_t lenKey, int8_t isCipher,
                          TZeltaCryptoAlgoritmSHA algoritmSHA) {
  ZCRYPTO_TRACE();
  // MD5, CRC16, CRC32 and SHA change only the algorithm fields. IsCipher and LenMultiploData keep
  // whatever an earlier configuration left. TCA_RSA is not configurable here and falls to the
  // default branch.
  switch (algoritm) {
    case TCA_MD5:
    case TCA_CRC16:
    case TCA_CRC32:
      CryptoAlgoritm = algoritm;
      return true;
    case TCA_SHA:
      // The variant is validated before any field changes, so a refused variant keeps the previous
      // configuration.
      if (!CZeltaCrypto_IsValidSHA(algoritmSHA)) {
        ZLOG(ZLVL_ERROR, "SetCryptoAlgoritmSHA=[%d] nao e valido\n", static_cast<int>(algoritmSHA));
        return false;
      }
      CryptoAlgoritmSHA = algoritmSHA;
      CryptoAlgoritm = algoritm;
      return true;
    case TCA_Base64:
      // Base64 leaves LenMultiploData as it was. Padding refuses Base64 by checking the algorithm,
      // not the block length.
      IsCipher = isCipher;
      CryptoAlgoritm = algoritm;
      return true;
    case TCA_AES: {
      // Built aside so that a refused key leaves the previous schedule usable.
      CZeltaAES fresh;
      const bool ok = AESContext && CZeltaAES_Init(&fresh, key, lenKey, static_cast<uint8_t>(isCipher)) == 0;
      // CZeltaAES_Init returns 0 on success. The whole schedule is copied into the heap context,
      // and the stack copy is wiped whether or not the key was accepted.
      if (ok) memcpy(AESContext, &fresh, sizeof(fresh));
      explicit_bzero(&fresh, sizeof(fresh));
      if (!ok) {
        ZLOG(ZLVL_ERROR, "Falha na aes_Init\n");
        return false;
      }
      IsCipher = isCipher;
      // The AES block is 16 bytes; the DES block, set below, is 8.
      LenMultiploData = 16;
      CryptoAlgoritm = algoritm;
      return true;
    }
    case TCA_DES: {
      CZeltaDES fresh;
      const bool ok = DESContext && CZeltaDES_Init(&fresh, key, lenKey, static_cast<uint8_t>(isCipher)) == 0;
      if (ok) memcpy(DESContext, &fresh, sizeof(fresh));
      explicit_bzero(&fresh, sizeof(fresh));
      if (!ok) {
        ZLOG(ZLVL_ERROR, "Falha na des_Init\n");
        return false;
      }
      IsCipher = isCipher;
      LenMultiploData = 8;
      CryptoAlgoritm = algoritm;
      return true;
    }
    default:
      ZLOG(ZLVL_ERROR, "CRYPTO: SetCryptoAlgoritm=[%d] nao suportado\n", static_cast<int>(algoritm));
      return false;
  }
}

bool TZeltaCrypto::Config(TZeltaCryptoAlgoritmSHA algoritmSHA) {
  // The SHA wrapper sends no key and a direction of 1. The cipher wrapper below sends variant 0.
  return Config(TCA_SHA, nullptr, 0, 1, algoritmSHA);
}

bool TZeltaCrypto::Config(TZeltaCryptoAlgoritm algoritm, TZeltaCryptoAlgoritmSHA algoritmSHA) {
  return Config(algoritm, nullptr, 0, 1, algoritmSHA);
}

bool TZeltaCrypto::Config(TZeltaCryptoAlgoritm algoritm, const uint8_t* key, uint8_t lenKey, int8_t isCipher) {
  return Config(algoritm, key, lenKey, isCipher, 0);
}

bool TZeltaCrypto::Config(TZeltaCryptoAlgoritm algoritm, int8_t isCipher) {
  return Config(algoritm, nullptr, 0, isCipher, 0);
}

// ---- input ----

bool TZeltaCrypto::Add(const uint8_t* buff, int32_t lenBuff) {
  ZCRYPTO_TRACE();
  if (buff == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido Buff=[%p] LenBuff=[%d]\n", static_cast<const void*>(buff), lenBuff);
    return false;
  }
  // A negative length counts up to the NUL, so the buffer must then be NUL-terminated. Add("abc")
  // appends 3 bytes.
  const uint64_t length = lenBuff < 0 ? strlen(reinterpret_cast<const char*>(buff)) : static_cast<uint64_t>(lenBuff);
  return DataInput.Add(buff, length);
}

bool TZeltaCrypto::Add(const char* text, int32_t lenText) {
  return Add(reinterpret_cast<const uint8_t*>(text), lenText);
}

bool TZeltaCrypto::Add(const TZeltaMemory* buffer) {
  ZCRYPTO_TRACE();
  if (buffer == nullptr) return false;
  return DataInput.Add(buffer);
}

// ---- padding ----

bool TZeltaCrypto::Padding(TZeltaCryptoPadding padding, TZeltaMemory* buffer) {
  ZCRYPTO_TRACE();
  // A null buffer means the object's own DataInput is padded.
  TZeltaMemory* data = buffer ? buffer : &DataInput;
  if (data->Count() == 0) {
    ZLOG(ZLVL_ERROR, "Nao foi inserido nenhum dado para Computing\n");
    return false;
  }
  // Hashes need no padding and succeed with the data unchanged. CRC16, CRC32 and Base64 reach the
  // refusal below.
  if (CryptoAlgoritm == TCA_MD5 || CryptoAlgoritm == TCA_SHA) return true;
  // Only the block ciphers have a block length to pad to.
  const bool blockCipher = (CryptoAlgoritm == TCA_AES || CryptoAlgoritm == TCA_DES) && LenMultiploData != 0;
  if (!blockCipher || (padding != TCP_None && padding != TCP_ZeroPadding)) {
    ZLOG(ZLVL_ERROR, "CryptoAlgoritm=[%s] CryptoPadding=[%s] nao suportado ou nao implementado\n",
         GetStrCryptoAlgoritm(CryptoAlgoritm), GetStrCryptoPadding(padding));
    return false;
  }
  if (padding == TCP_ZeroPadding) {
    // AES with 20 bytes: rest is 4, so Alloc is asked for the 12 missing bytes, giving 32. Data
    // already on a block boundary is left as it is.
    const uint64_t rest = data->Count() % LenMultiploData;
    if (rest != 0 && !data->Alloc(LenMultiploData - rest)) return false;
  }
  // With TCP_None nothing is added, so a length off the block boundary fails here; DES with 10
  // bytes is one case.
  if (data->Count() % LenMultiploData != 0) {
    ZLOG(ZLVL_ERROR,
         "CryptoAlgoritm=[%s], CryptoPadding=[%s] Apos aplicar Paddin, dados nao possui quantidade multipla, "
         "LenFileData=[%d] LenMultiploData=[%d]\n",
         GetStrCryptoAlgoritm(CryptoAlgoritm), GetStrCryptoPadding(padding), static_cast<int>(data->Count()),
         static_cast<int>(LenMultiploData));
    return false;
  }
  return true;
}

// ---- results ----

char* TZeltaCrypto::GetResultHexAscii() {
  ZCRYPTO_TRACE();
  // The same static buffer is returned by every call on every object.
  static char empty[1] = {0};
  if (DataResult.Count() == 0) return empty;
  return QVRP.CharToHexAscii(DataResult.FileData, DataResult.Count(), 0, false);
}

uint32_t TZeltaCrypto::GetResultInt32() {
  ZCRYPTO_TRACE();
  uint32_t value = 0;
  // Fewer than 4 result bytes leave the upper bytes zero. On a little-endian machine, the result
  // bytes AB CD give 0xCDAB.
  const uint64_t n = DataResult.Count() < sizeof(value) ? DataResult.Count() : sizeof(value);
  if (n != 0) memcpy(&value, DataResult.FileData, n);
  return value;
}

// ---- lookups ----

bool TZeltaCrypto::GetCryptoMultipleOutput(TZeltaCryptoAlgoritm algoritm, uint16_t lenKey, uint16_t* lenMultiple,
                                           TZeltaCryptoAlgoritmSHA algoritmSHA) {
  ZCRYPTO_TRACE();
  if (algoritm == TCA_None || lenMultiple == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, SetCryptoAlgoritm=[0x%X] LenMultiple=[%p]\n", algoritm,
         static_cast<void*>(lenMultiple));
    return false;
  }
  // Output granularity in bytes: the MD5 digest and the AES block are 16, the CRC values are 2 and
  // 4, and the DES block is 8.
  switch (algoritm) {
    case TCA_MD5:
    case TCA_AES:
      *lenMultiple = 16;
      return true;
    case TCA_CRC16:
      *lenMultiple = 2;
      return true;
    case TCA_CRC32:
      *lenMultiple = 4;
      return true;
    case TCA_SHA:
      if (!CZeltaCrypto_IsValidSHA(algoritmSHA)) {
        ZLOG(ZLVL_ERROR, "Parametro invalido, SetCryptoAlgoritmSHA=[0x%X]\n", algoritmSHA);
        return false;
      }
      *lenMultiple = static_cast<uint16_t>(algoritmSHA);
      return true;
    case TCA_DES:
      *lenMultiple = 8;
      return true;
    case TCA_RSA:
      // lenKey is the RSA modulus in bytes: 128, 256 or 512, matching 1024-, 2048- and 4096-bit
      // keys. The output is one modulus-sized block.
      if (lenKey != 128 && lenKey != 256 && lenKey != 512) {
        ZLOG(ZLVL_ERROR, "Parametro invalido, LenKey=[%d]\n", static_cast<int>(lenKey));
        return false;
      }
      *lenMultiple = lenKey;
      return true;
    default:
      ZLOG(ZLVL_ERROR, "Parametro invalido, SetCryptoAlgoritm=[0x%X]\n", algoritm);
      return false;
  }
}

int TZeltaCrypto::Random(uint8_t* buffReturn, uint32_t lenBuffReturn) {
  ZCRYPTO_TRACE();
  if (buffReturn == nullptr || lenBuffReturn == 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, BuffReturn=[%p] LenBuffreturn=[%u]\n", static_cast<void*>(buffReturn),
         lenBuffReturn);
    return 0;
  }
  // One generator serves the whole process. The guard holds QVRP.Mutex for the call and releases
  // it on return, and the generator's result is returned as it is.
  TZeltaMutexGuard hold(QVRP.Mutex);
  return CZeltaRNG_Random(static_cast<CZeltaRNG*>(QVRP.RandomContext), buffReturn, lenBuffReturn, 0);
}

TZeltaCryptoType TZeltaCrypto::GetCryptoType(TZeltaCryptoAlgoritm algoritm) {
  // The lookups delegate to the cryptography function module and add no state of their own.
  return CZeltaCrypto_GetCryptoType(algoritm);
}

const char* TZeltaCrypto::GetStrCryptoType(TZeltaCryptoType type) { return CZeltaCrypto_GetStrCryptoType(type); }

const char* TZeltaCrypto::GetStrCryptoAlgoritm(TZeltaCryptoAlgoritm algoritm) {
  return CZeltaCrypto_GetStrCryptoAlgoritm(algoritm);
}

const char* TZeltaCrypto::GetStrCipherMode(TZeltaCryptoCipherMode mode) {
  return CZeltaCrypto_GetStrCipherMode(mode);
}

const char* TZeltaCrypto::GetStrCryptoPadding(TZeltaCryptoPadding padding) {
  return CZeltaCrypto_GetStrCryptoPadding(padding);
}
