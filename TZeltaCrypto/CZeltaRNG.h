// CZeltaRNG: CTR_DRBG (NIST SP 800-90A) on AES-128 with the block-cipher derivation function,
// without prediction resistance, nonce, personalisation or additional input. The entropy buffer
// belongs to the caller, who keeps it alive; it is read again at every reseed.
// The generator has no lock: callers serialise access.
#pragma once

#include <cstdint>

#include "CZeltaAES.h"

struct CZeltaRNG;
// Optional hook: flag 1 at initialisation, flag 0 after every DRBG update; false stops the step.
typedef bool (*CZeltaRNG_Callback)(CZeltaRNG* rng, void* argument, int flag);

struct CZeltaRNG {
  uint8_t Ready;               // 1 ready, 0 not usable
  CZeltaAES Key;               // AES-128 encrypt direction: the DRBG key K
  uint8_t V[16];               // counter block, incremented as a 128-bit big-endian number
  uint16_t LenEntropy;
  const uint8_t* Entropy;      // the caller's buffer
  void* CallbackArgument;
  CZeltaRNG_Callback Callback;
  uint32_t ReseedCounter;      // generate requests since the last seeding, starting at 1
};

// 1 when seeded. Entropy of 1 to 384 bytes is accepted; a seeding needs at least 64, so 1 to 63
// leave the generator not ready (result 0).
int CZeltaRNG_Init(CZeltaRNG* rng, const uint8_t* entropy, uint32_t lenEntropy, CZeltaRNG_Callback callback,
                   void* callbackArgument);
// Fills the output in steps of at most 1024 bytes; with replaceZeros no byte of the output is 0.
// 1 on success, 0 on failure (the output may then be partly written).
int CZeltaRNG_Random(CZeltaRNG* rng, uint8_t* output, uint32_t length, uint8_t replaceZeros);
