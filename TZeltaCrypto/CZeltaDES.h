// DES (FIPS 46-3) and triple DES in the encrypt-decrypt-encrypt form with two or three keys,
// one 8-byte block at a time, in a context built for one direction.
// Functions return 0 or a ZCRYPTO_* code (TZeltaCryptoTypes.h).
#pragma once

#include <cstdint>

#include "TZeltaCryptoTypes.h"

struct CZeltaDES {
  uint8_t ready;                // 1 after a successful CZeltaDES_Init
  uint8_t kind;                 // 1 single DES, 3 triple DES
  uint8_t schedules[3][16][6];  // 48-bit round keys in the order applied; 2nd and 3rd for triple DES
  // The same round keys split into the eight 6-bit groups the round function consumes.
  uint32_t groups[3][32];
};

// 8 bytes: single DES; 16 or 24 bytes: triple DES (K3 = K1 for 16). direction 1 enciphers, 0
// deciphers. Other lengths give 108 and leave the context not ready; a null context or key gives 2.
TQVError CZeltaDES_Init(CZeltaDES* ctx, const uint8_t* key, uint8_t keyLen, uint8_t direction);
// One block; input and output may be the same buffer. 2 for a null argument, 108 when not ready.
TQVError CZeltaDES_Compute(const CZeltaDES* ctx, const uint8_t input[8], uint8_t output[8]);
