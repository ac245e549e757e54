// SHA-256/224: context handling and the portable block transform (unrolled, rolling schedule).
#include "CZeltaSHA256.h"

#include <cstring>

#include "CZeltaCPU.h"
#include "CZeltaHashUtil.h"
#include "CZeltaSHA256_Internal.h"

using zcrypto::Load32BE;
using zcrypto::Rotr32;
using zcrypto::Store32BE;

// Round constants, also read by the SHA-NI source four at a time (K + 4 * q).
const uint32_t CZeltaSHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Choose function in its xor form, equal to (e & f) | (~e & g).
#define S256_CH(e, f, g) ((g) ^ ((e) & ((f) ^ (g))))
#define S256_MAJ(a, b, c) (((a) & (b)) | ((c) & ((a) | (b))))
// The capital sigmas act on the working variables; the lower-case ones below act only on schedule
// words.
#define S256_S0(a) (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22))
#define S256_S1(e) (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25))
#define S256_s0(x) (Rotr32(x, 7) ^ Rotr32(x, 18) ^ ((x) >> 3))
#define S256_s1(x) (Rotr32(x, 17) ^ Rotr32(x, 19) ^ ((x) >> 10))
// W[t] is built in the ring slot that held W[t-16], so += supplies that term. For example, t = 16
// gives w[0] += s1(w[14]) + w[9] + s0(w[1]).
#define S256_W(t)                                                                                 \
  (w[(t) & 15] += S256_s1(w[((t) - 2) & 15]) + w[((t) - 7) & 15] + S256_s0(w[((t) - 15) & 15]))
#define S256_X(t) ((t) < 16 ? w[(t) & 15] : S256_W(t))
// One round: t1 is added into d, which becomes the next e, and h is rebuilt as the next a. S256_R8
// renames the arguments so no register moves happen, and the roles return after eight rounds.
#define S256_R(a, b, c, d, e, f, g, h, t)                                        \
  do {                                                                           \
    const uint32_t t1 = h + S256_S1(e) + S256_CH(e, f, g) + CZeltaSHA256_K[t] + S256_X(t); \
    d += t1;                                                                     \
    h = t1 + S256_S0(a) + S256_MAJ(a, b, c);                                     \
  } while (0)
#define S256_R8(t)                               \
  S256_R(a, b, c, d, e, f, g, h, (t));           \
  S256_R(h, a, b, c, d, e, f, g, (t) + 1);       \
  S256_R(g, h, a, b, c, d, e, f, (t) + 2);       \
  S256_R(f, g, h, a, b, c, d, e, (t) + 3);       \
  S256_R(e, f, g, h, a, b, c, d, (t) + 4);       \
  S256_R(d, e, f, g, h, a, b, c, (t) + 5);       \
  S256_R(c, d, e, f, g, h, a, b, (t) + 6);       \
  S256_R(b, c, d, e, f, g, h, a, (t) + 7)

// p must hold blocks * 64 bytes; the state stays in locals between blocks.
void CZeltaSHA256_ProcessPortable(uint32_t state[8], const uint8_t* p, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (; blocks != 0; --blocks, p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = Load32BE(p + 4 * i);
    S256_R8(0);
    S256_R8(8);
    S256_R8(16);
    S256_R8(24);
    S256_R8(32);
    S256_R8(40);
    S256_R8(48);
    S256_R8(56);
    // The feed-forward writes state and reloads the locals from it, so state is current after
    // every block and needs no final store.
    a = state[0] += a;
    b = state[1] += b;
    c = state[2] += c;
    d = state[3] += d;
    e = state[4] += e;
    f = state[5] += f;
    g = state[6] += g;
    h = state[7] += h;
  }
}

namespace {

// CZeltaSHA256_Process: the accelerated transform when allowed and offered.
void CZeltaSHA256_Process(uint32_t state[8], const uint8_t* p, size_t blocks) {
  // Both transforms keep the same state layout, so they can alternate between calls on one
  // context.
  if (CZeltaCPU_UseSHANI())
    CZeltaSHA256_ProcessNI(state, p, blocks);
  else
    CZeltaSHA256_ProcessPortable(state, p, blocks);
}

}  // namespace

bool CZeltaSHA256_Init(CZeltaSHA256* ctx, uint8_t is224) {
  if (ctx == nullptr) return false;
  memset(ctx, 0, sizeof(*ctx));
  static const uint32_t iv256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  static const uint32_t iv224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                    0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
  // Stores the flag as 0 or 1, because Final tests it to choose the digest length.
  ctx->is224 = is224 != 0 ? 1 : 0;
  memcpy(ctx->state, ctx->is224 ? iv224 : iv256, sizeof(ctx->state));
  return true;
}

bool CZeltaSHA256_Update(CZeltaSHA256* ctx, const void* data, uint64_t length) {
  if (ctx == nullptr || data == nullptr || length == 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Bytes pending in the buffer are the count mod 64; Final derives the message bit length from
  // this single count.
  const uint32_t used = static_cast<uint32_t>(ctx->total & 63);
  ctx->total += length;

  if (used != 0) {
    const uint32_t room = 64 - used;
    // An input shorter than the free room only extends the buffer. For example, used = 10 and
    // length = 20 leaves 30 pending.
    if (length < room) {
      memcpy(ctx->buffer + used, p, static_cast<size_t>(length));
      return true;
    }
    memcpy(ctx->buffer + used, p, room);
    CZeltaSHA256_Process(ctx->state, ctx->buffer, 1);
    p += room;
    length -= room;
  }
  if (length >= 64) {
    // Whole blocks are hashed from the caller's memory, without copying.
    CZeltaSHA256_Process(ctx->state, p, static_cast<size_t>(length / 64));
    p += length & ~static_cast<uint64_t>(63);
    length &= 63;
  }
  if (length != 0) memcpy(ctx->buffer, p, static_cast<size_t>(length));
  return true;
}

bool CZeltaSHA256_Final(CZeltaSHA256* ctx, uint8_t* digest) {
  if (ctx == nullptr || digest == nullptr) return false;
  uint32_t used = static_cast<uint32_t>(ctx->total & 63);
  // used is at most 63 here, so the 0x80 marker always fits.
  ctx->buffer[used++] = 0x80;
  // The 8-byte length needs bytes 56 to 63. A marker past byte 55 forces an extra zero-padded
  // block.
  if (used > 56) {
    memset(ctx->buffer + used, 0, 64 - used);
    CZeltaSHA256_Process(ctx->state, ctx->buffer, 1);
    used = 0;
  }
  memset(ctx->buffer + used, 0, 56 - used);
  // High word of bytes * 8: shifting right by 29 is the same as multiplying by 8 and taking the
  // top 32 bits.
  Store32BE(ctx->buffer + 56, static_cast<uint32_t>(ctx->total >> 29));
  Store32BE(ctx->buffer + 60, static_cast<uint32_t>(ctx->total << 3));
  CZeltaSHA256_Process(ctx->state, ctx->buffer, 1);
  // SHA-224 differs only in its starting values and in keeping 7 words (28 bytes).
  const int words = ctx->is224 ? 7 : 8;
  for (int i = 0; i < words; ++i) Store32BE(digest + 4 * i, ctx->state[i]);
  return true;
}

// On a failed step the remaining steps are skipped and digest is left unwritten.
bool CZeltaSHA256_Digest(CZeltaSHA256* ctx, uint8_t is224, const void* data, uint64_t length, uint8_t* digest) {
  if (!CZeltaSHA256_Init(ctx, is224)) return false;
  if (!CZeltaSHA256_Update(ctx, data, length)) return false;
  return CZeltaSHA256_Final(ctx, digest);
}
