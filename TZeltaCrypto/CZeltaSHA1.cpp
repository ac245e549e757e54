// SHA-1: context handling and the portable block transform (unrolled, rolling 16-word schedule).
#include "CZeltaSHA1.h"

#include <cstring>

#include "CZeltaCPU.h"
#include "CZeltaHashUtil.h"
#include "CZeltaSHA1_Internal.h"

using zcrypto::Load32BE;
using zcrypto::Rotl32;
using zcrypto::Store32BE;

// Choose function: takes each bit from c where b has a 1 and from d where b has a 0. The xor form
// gives the same result as (b & c) | (~b & d) without a NOT.
#define SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_PAR(b, c, d) ((b) ^ (c) ^ (d))
// Majority of b, c and d, used in rounds 40 to 59; rounds 20 to 39 and 60 to 79 use the parity
// form above it.
#define SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// Expands schedule word t (t >= 16) in place in a 16-word ring: slot t & 15 still holds W[t-16],
// and W[t-3], W[t-8] and W[t-14] sit in their own slots. For example, t = 16 writes w[0] =
// Rotl32(w[13] ^ w[8] ^ w[2] ^ w[0], 1).
#define SHA1_W(t) \
  (w[(t) & 15] = Rotl32(w[((t) - 3) & 15] ^ w[((t) - 8) & 15] ^ w[((t) - 14) & 15] ^ w[(t) & 15], 1))
// t is a constant in every expansion, so the test folds away: the first 16 rounds read the loaded
// words and later rounds expand.
#define SHA1_X(t) ((t) < 16 ? w[(t) & 15] : SHA1_W(t))
// One round adds into e and rotates b, instead of moving all five registers; SHA1_R5 renames the
// arguments so the roles come back to a..e after five rounds.
#define SHA1_R(a, b, c, d, e, F, K, t)                 \
  e += Rotl32(a, 5) + F(b, c, d) + (K) + SHA1_X(t); \
  b = Rotl32(b, 30)
#define SHA1_R5(F, K, t)                     \
  SHA1_R(a, b, c, d, e, F, K, (t));          \
  SHA1_R(e, a, b, c, d, F, K, (t) + 1);      \
  SHA1_R(d, e, a, b, c, F, K, (t) + 2);      \
  SHA1_R(c, d, e, a, b, F, K, (t) + 3);      \
  SHA1_R(b, c, d, e, a, F, K, (t) + 4)

// The working state stays in locals across all blocks and is stored once at the end; p must hold
// blocks * 64 bytes.
void CZeltaSHA1_ProcessPortable(uint32_t state[5], const uint8_t* p, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (; blocks != 0; --blocks, p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = Load32BE(p + 4 * i);
    // Kept so each block's result can be added to the state it started from.
    const uint32_t sa = a, sb = b, sc = c, sd = d, se = e;
    SHA1_R5(SHA1_CH, 0x5a827999, 0);
    SHA1_R5(SHA1_CH, 0x5a827999, 5);
    SHA1_R5(SHA1_CH, 0x5a827999, 10);
    SHA1_R5(SHA1_CH, 0x5a827999, 15);
    SHA1_R5(SHA1_PAR, 0x6ed9eba1, 20);
    SHA1_R5(SHA1_PAR, 0x6ed9eba1, 25);
    SHA1_R5(SHA1_PAR, 0x6ed9eba1, 30);
    SHA1_R5(SHA1_PAR, 0x6ed9eba1, 35);
    SHA1_R5(SHA1_MAJ, 0x8f1bbcdc, 40);
    SHA1_R5(SHA1_MAJ, 0x8f1bbcdc, 45);
    SHA1_R5(SHA1_MAJ, 0x8f1bbcdc, 50);
    SHA1_R5(SHA1_MAJ, 0x8f1bbcdc, 55);
    SHA1_R5(SHA1_PAR, 0xca62c1d6, 60);
    SHA1_R5(SHA1_PAR, 0xca62c1d6, 65);
    SHA1_R5(SHA1_PAR, 0xca62c1d6, 70);
    SHA1_R5(SHA1_PAR, 0xca62c1d6, 75);
    // Feed-forward: the block's output is its rounds' result plus its input state.
    a += sa;
    b += sb;
    c += sc;
    d += sd;
    e += se;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
  state[4] = e;
}

namespace {

// CZeltaSHA1_Process: the accelerated transform when allowed and offered.
void CZeltaSHA1_Process(uint32_t state[5], const uint8_t* p, size_t blocks) {
  // Both transforms take and leave the state in the same layout, so Update and Final can use
  // either from one call to the next.
  if (CZeltaCPU_UseSHANI())
    CZeltaSHA1_ProcessNI(state, p, blocks);
  else
    CZeltaSHA1_ProcessPortable(state, p, blocks);
}

}  // namespace

bool CZeltaSHA1_Init(CZeltaSHA1* ctx) {
  if (ctx == nullptr) return false;
  // Zeroes the byte count and the buffer, so a reused context starts empty.
  memset(ctx, 0, sizeof(*ctx));
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->state[4] = 0xc3d2e1f0;
  return true;
}

bool CZeltaSHA1_Update(CZeltaSHA1* ctx, const void* data, uint32_t length) {
  if (ctx == nullptr || data == nullptr || length == 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Bytes pending in the buffer are the running count mod 64. For example, 70 bytes fed so far
  // leaves 6.
  const uint32_t used = ctx->total[0] & 63;
  ctx->total[0] += length;
  // The low word wrapped exactly when its new value is below the amount just added.
  if (ctx->total[0] < length) ctx->total[1]++;

  // Tops up a partial block first. For example, used = 60 and length = 10 copies 4 bytes, hashes
  // the buffer, and leaves 6 bytes to handle below.
  if (used != 0) {
    const uint32_t room = 64 - used;
    if (length < room) {
      memcpy(ctx->buffer + used, p, length);
      return true;
    }
    memcpy(ctx->buffer + used, p, room);
    CZeltaSHA1_Process(ctx->state, ctx->buffer, 1);
    p += room;
    length -= room;
  }
  if (length >= 64) {
    // Whole blocks are hashed straight from the caller's memory, without copying.
    CZeltaSHA1_Process(ctx->state, p, length / 64);
    p += length & ~63u;
    length &= 63;
  }
  if (length != 0) memcpy(ctx->buffer, p, length);
  return true;
}

bool CZeltaSHA1_Final(CZeltaSHA1* ctx, uint8_t* digest) {
  if (ctx == nullptr || digest == nullptr) return false;
  uint32_t used = ctx->total[0] & 63;
  // used is at most 63 here, so the 0x80 marker always fits.
  ctx->buffer[used++] = 0x80;
  // More than 56 bytes leaves no room for the 8-byte length. For example, used = 60 becomes 61
  // after the marker, so this block is zero-padded and hashed, and the length goes into a fresh
  // block.
  if (used > 56) {
    memset(ctx->buffer + used, 0, 64 - used);
    CZeltaSHA1_Process(ctx->state, ctx->buffer, 1);
    used = 0;
  }
  memset(ctx->buffer + used, 0, 56 - used);
  // The bit count is bytes * 8 as a 64-bit number: the high word takes the three top bits shifted
  // out of the low word.
  Store32BE(ctx->buffer + 56, (ctx->total[1] << 3) | (ctx->total[0] >> 29));
  Store32BE(ctx->buffer + 60, ctx->total[0] << 3);
  CZeltaSHA1_Process(ctx->state, ctx->buffer, 1);
  for (int i = 0; i < 5; ++i) Store32BE(digest + 4 * i, ctx->state[i]);
  return true;
}
