// AES (FIPS 197) with 128, 192 and 256-bit keys, one 16-byte block at a time, in a context whose
// key schedule is built for one direction. AES-NI is used when the processor has it (CZeltaCPU.h).
// Functions return 0 or a ZCRYPTO_* code (TZeltaCryptoTypes.h).
#pragma once

#include <cstdint>

#include "TZeltaCryptoTypes.h"

struct CZeltaAES {
  uint8_t ready;            // 1 after a successful CZeltaAES_Init
  uint8_t direction;        // 1 encipher, 0 decipher
  uint8_t keyLen;           // 16, 24 or 32
  uint32_t roundKeys[60];   // the FIPS 197 key expansion (big-endian words), 44, 52 or 60 used
  uint8_t lastRoundKey;     // 40, 48 or 56: first word of the last round key
  // The round keys in the order this direction applies them, as bytes; for deciphering the
  // equivalent inverse cipher's keys (inner keys through InvMixColumns).
  uint8_t schedule[240];
};

// Zero-fills the context and expands the key; 2 for a null context or key or a zero length,
// 3 for a length other than 16, 24 or 32 (the context stays zero-filled and not ready).
TQVError CZeltaAES_Init(CZeltaAES* ctx, const uint8_t* key, uint8_t keyLen, uint8_t direction);
// One block in the context's direction; input and output may be the same buffer.
TQVError CZeltaAES_Compute(const CZeltaAES* ctx, const uint8_t input[16], uint8_t output[16]);
// CBC over the whole input (length a multiple of 16, else 74); the initial vector is zero when
// null; the chaining block is written to ivOutput when given.
TQVError CZeltaAES_ComputeCBC(const CZeltaAES* ctx, const uint8_t* input, uint64_t length, uint8_t* output,
                              const uint8_t* iv, uint8_t* ivOutput);
// Zero-fills the context.
TQVError CZeltaAES_Finish(CZeltaAES* ctx);
