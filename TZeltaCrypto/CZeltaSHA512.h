// SHA-512 and SHA-384 (FIPS 180-4) over a caller-owned context. Functions return true or false.
#pragma once

#include <cstdint>

#define ZELTA_SHA384_DIGEST_SIZE 48
#define ZELTA_SHA512_DIGEST_SIZE 64

struct CZeltaSHA512 {
  uint64_t total[2];     // 128-bit byte count, low word first
  uint64_t state[8];
  uint8_t buffer[128];   // pending partial block
  uint8_t is384;         // 0 SHA-512, else SHA-384
};

// flag 0 selects SHA-512, any other value SHA-384.
bool CZeltaSHA512_Init(CZeltaSHA512* ctx, uint8_t is384);
// False for a zero length, null data or a null context (nothing is fed).
bool CZeltaSHA512_Update(CZeltaSHA512* ctx, const void* data, uint64_t length);
// Writes 48 bytes (SHA-384) or 64 (SHA-512); the context is not wiped.
bool CZeltaSHA512_Final(CZeltaSHA512* ctx, uint8_t* digest);
// One shot in the caller's context; false when the update fails (zero length).
bool CZeltaSHA512_Digest(CZeltaSHA512* ctx, uint8_t is384, const void* data, uint64_t length, uint8_t* digest);
