// SHA-256 and SHA-224 (FIPS 180-4) over a caller-owned context. Functions return true or false.
// The block transform uses the SHA extensions when the processor has them (see CZeltaCPU.h).
#pragma once

#include <cstdint>

#define ZELTA_SHA224_DIGEST_SIZE 28
#define ZELTA_SHA256_DIGEST_SIZE 32

struct CZeltaSHA256 {
  uint64_t total;       // byte count
  uint32_t state[8];
  uint8_t buffer[64];   // pending partial block
  uint8_t is224;        // 0 SHA-256, else SHA-224
};

// flag 0 selects SHA-256, any other value SHA-224.
bool CZeltaSHA256_Init(CZeltaSHA256* ctx, uint8_t is224);
// False for a zero length, null data or a null context (nothing is fed).
bool CZeltaSHA256_Update(CZeltaSHA256* ctx, const void* data, uint64_t length);
// Writes 28 bytes (SHA-224) or 32 (SHA-256); the context is not wiped.
bool CZeltaSHA256_Final(CZeltaSHA256* ctx, uint8_t* digest);
// One shot in the caller's context; false when the update fails (zero length).
bool CZeltaSHA256_Digest(CZeltaSHA256* ctx, uint8_t is224, const void* data, uint64_t length, uint8_t* digest);
