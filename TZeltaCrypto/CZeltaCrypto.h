// The hash stream CZeltaCrypto: one context record that runs MD5, CRC-16, CRC-32 or a SHA variant
// incrementally; and the algorithm, type and name lookups of the module.
// Stream functions return 0 for success or a ZCRYPTO_* code (TZeltaCryptoTypes.h).
#pragma once

#include <cstdint>

#include "CZeltaCRC.h"
#include "CZeltaMD5.h"
#include "CZeltaSHA1.h"
#include "CZeltaSHA256.h"
#include "CZeltaSHA512.h"
#include "TZeltaCryptoTypes.h"

union CZeltaCryptoHashContext {
  CZeltaMD5 MD5;
  CZeltaSHA1 SHA1;
  CZeltaSHA256 SHA256;
  CZeltaSHA512 SHA512;
  CZeltaCRC16 CRC16;
  CZeltaCRC32 CRC32;
};

struct CZeltaCrypto {
  uint8_t IsInit;                              // set by CZeltaCrypto_Init, not tested elsewhere
  uint16_t LenDigest;                          // digest length of the configured algorithm
  TZeltaCryptoAlgoritm CryptoAlgoritm;         // TCA_MD5, TCA_CRC16, TCA_CRC32 or TCA_SHA; 0 none
  TZeltaCryptoAlgoritmSHA CryptoAlgoritmSHA;   // variant when TCA_SHA
  CZeltaCryptoHashContext HashContext;
};

TQVError CZeltaCrypto_Init(CZeltaCrypto* stream);
TQVError CZeltaCrypto_Clear(CZeltaCrypto* stream);
// Stores the algorithm and variant and restarts the stream; on failure both are set back to 0.
TQVError CZeltaCrypto_ConfigHash(CZeltaCrypto* stream, TZeltaCryptoAlgoritm algoritm, TZeltaCryptoAlgoritmSHA sha);
// Restarts the configured algorithm.
TQVError CZeltaCrypto_DataClear(CZeltaCrypto* stream);
// Feeds the bytes; null data feeds that many zero bytes. A length of 0 or one that does not fit
// 16 bits is refused (2): it is never cut to its low bits.
TQVError CZeltaCrypto_DataAdd(CZeltaCrypto* stream, const void* data, uint64_t length);
// Writes LenDigest bytes; restart with CZeltaCrypto_DataClear before feeding again.
TQVError CZeltaCrypto_Compute(CZeltaCrypto* stream, uint8_t* result);

// Lookups.
TZeltaCryptoType CZeltaCrypto_GetCryptoType(TZeltaCryptoAlgoritm algoritm);
uint16_t CZeltaCrypto_GetCryptoSizeDigest(TZeltaCryptoAlgoritm algoritm, TZeltaCryptoAlgoritmSHA sha);
const char* CZeltaCrypto_GetStrCryptoType(TZeltaCryptoType type);
const char* CZeltaCrypto_GetStrCryptoAlgoritm(TZeltaCryptoAlgoritm algoritm);
const char* CZeltaCrypto_GetStrCipherMode(TZeltaCryptoCipherMode mode);
const char* CZeltaCrypto_GetStrCryptoPadding(TZeltaCryptoPadding padding);

// True for the five SHA variants 20, 28, 32, 48 and 64.
bool CZeltaCrypto_IsValidSHA(TZeltaCryptoAlgoritmSHA sha);
