// SHA-1 (FIPS 180-4) over a caller-owned context. Functions return true or false.
// The block transform uses the SHA extensions when the processor has them (see CZeltaCPU.h).
#pragma once

#include <cstdint>

#define ZELTA_SHA1_DIGEST_SIZE 20

struct CZeltaSHA1 {
  uint32_t total[2];    // byte count, low word first
  uint32_t state[5];
  uint8_t buffer[64];   // pending partial block
};

bool CZeltaSHA1_Init(CZeltaSHA1* ctx);
// False for a zero length, null data or a null context (nothing is fed).
bool CZeltaSHA1_Update(CZeltaSHA1* ctx, const void* data, uint32_t length);
// Writes the 20-byte digest; the context is not wiped.
bool CZeltaSHA1_Final(CZeltaSHA1* ctx, uint8_t* digest);
