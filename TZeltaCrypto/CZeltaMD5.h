// MD5 (RFC 1321) over a caller-owned context. Functions return true or false.
#pragma once

#include <cstdint>

#define ZELTA_MD5_DIGEST_SIZE 16

struct CZeltaMD5 {
  uint32_t lo, hi;        // byte count: low 29 bits in lo, the rest in hi
  uint32_t a, b, c, d;    // state
  uint8_t buffer[64];     // pending partial block
  uint32_t block[16];     // work area for hosts that cannot read words in place
};

// Clears the context and sets the initial state; false only for a null context.
bool CZeltaMD5_Init(CZeltaMD5* ctx);
// A zero length is a no-op that returns true.
bool CZeltaMD5_Update(CZeltaMD5* ctx, const void* data, uint32_t length);
// Pads, writes the 16-byte digest and wipes the whole context.
bool CZeltaMD5_Final(CZeltaMD5* ctx, uint8_t* digest);
