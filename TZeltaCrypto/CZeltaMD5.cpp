// MD5: straight-line rounds over words read in place (little-endian host).
#include "CZeltaMD5.h"

#include <cstring>

#include "CZeltaHashUtil.h"

namespace {

using zcrypto::Load32LE;
using zcrypto::Store32LE;

// Bitwise choice: where a bit of x is 1 take the bit of y, else the bit of z; one AND and two XORs
// in place of (x & y) | (~x & z).
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The same choice with z as selector: a 1 bit of z picks x, a 0 bit picks y.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// The word and the constant are added before f, and G is split into two disjoint halves of which
// only one waits for b: the chain through b, the previous step's result, stays short.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += (x) + (t);                      \
  (a) += f((b), (c), (d));               \
  (a) = zcrypto::Rotl32((a), (s)) + (b)
// G split as (c & ~d) + (b & d): the two masks never overlap, so adding them equals OR-ing them,
// and the half without b joins the word and constant.
#define MD5_STEP_G(a, b, c, d, x, t, s)      \
  (a) += (x) + (t) + ((c) & ~(d));           \
  (a) += (b) & (d);                          \
  (a) = zcrypto::Rotl32((a), (s)) + (b)

// The MD5 block function over whole 64-byte blocks; returns the first byte after them.
const uint8_t* body(CZeltaMD5* ctx, const uint8_t* p, size_t blocks) {
  // The state stays in locals across all blocks and is stored back once at the end.
  uint32_t a = ctx->a, b = ctx->b, c = ctx->c, d = ctx->d;
  for (; blocks != 0; --blocks, p += 64) {
    uint32_t x[16];
    // Word-by-word little-endian read through memcpy, so the input block may be unaligned.
    for (int i = 0; i < 16; ++i) x[i] = Load32LE(p + 4 * i);
    // Kept for the feed-forward after round 4, where each register adds its value from before the
    // block.
    const uint32_t sa = a, sb = b, sc = c, sd = d;

    // Round 1 takes the words in order 0 to 15; each call updates the register named first, and
    // the roles rotate a, d, c, b.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    // Round 2 takes word (1 + 5i) mod 16 at step i: 1, 6, 11, 0 and so on.
    MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5);
    MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9);
    MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14);
    MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5);
    MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9);
    MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14);
    MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5);
    MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9);
    MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14);
    MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20);
    MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5);
    MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
    MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14);
    MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Round 3 takes word (5 + 3i) mod 16: 5, 8, 11, 14, 1 and so on.
    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // Round 4 takes word 7i mod 16: 0, 7, 14, 5 and so on.
    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    a += sa;
    b += sb;
    c += sc;
    d += sd;
  }
  ctx->a = a;
  ctx->b = b;
  ctx->c = c;
  ctx->d = d;
  // Update uses the returned pointer to go on past the whole blocks.
  return p;
}

}  // namespace

bool CZeltaMD5_Init(CZeltaMD5* ctx) {
  if (ctx == nullptr) return false;
  // Also zeroes the byte count and the pending buffer.
  memset(ctx, 0, sizeof(*ctx));
  ctx->a = 0x67452301;
  ctx->b = 0xefcdab89;
  ctx->c = 0x98badcfe;
  ctx->d = 0x10325476;
  return true;
}

bool CZeltaMD5_Update(CZeltaMD5* ctx, const void* data, uint32_t length) {
  if (ctx == nullptr) return false;
  // Tested before data, so a null data pointer with zero length still succeeds.
  if (length == 0) return true;
  if (data == nullptr) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);

  // The byte count keeps its low 29 bits in lo and carries into hi, so in Final lo << 3 is exactly
  // the low word of the bit count and hi is the high word. Example: lo 0x1fffffff plus 2 masks to
  // 1, which is below the saved value, so hi gains 1.
  const uint32_t saved = ctx->lo;
  ctx->lo = (saved + length) & 0x1fffffff;
  if (ctx->lo < saved) ctx->hi++;
  // Lengths of 2^29 bytes or more add their whole multiples of 2^29 here.
  ctx->hi += length >> 29;

  // The low six bits of the count before this call give the number of bytes already waiting in
  // buffer.
  const uint32_t used = saved & 0x3f;
  if (used != 0) {
    const uint32_t room = 64 - used;
    // Too little to finish the block: the bytes are buffered and the call ends, with the count
    // already updated.
    if (length < room) {
      memcpy(ctx->buffer + used, p, length);
      return true;
    }
    memcpy(ctx->buffer + used, p, room);
    p += room;
    length -= room;
    // The completed pending block is hashed before any whole input block, which keeps the byte
    // order.
    body(ctx, ctx->buffer, 1);
  }
  if (length >= 64) {
    // Whole blocks are hashed straight from the caller's data without copying.
    p = body(ctx, p, length / 64);
    length &= 0x3f;
  }
  // The remaining 0 to 63 bytes wait in buffer; their count is again lo & 0x3f.
  memcpy(ctx->buffer, p, length);
  return true;
}

bool CZeltaMD5_Final(CZeltaMD5* ctx, uint8_t* digest) {
  if (ctx == nullptr || digest == nullptr) return false;
  uint32_t used = ctx->lo & 0x3f;
  // At most 63 bytes are pending, so the 0x80 marker always fits.
  ctx->buffer[used++] = 0x80;
  // The 8-byte length needs bytes 56 to 63. Example: 56 pending bytes make used 57 after the
  // marker, leaving 7, so a zero-filled extra block is hashed and the length goes into a fresh
  // one; 55 pending bytes leave exactly 8.
  if (64 - used < 8) {
    memset(ctx->buffer + used, 0, 64 - used);
    body(ctx, ctx->buffer, 1);
    used = 0;
  }
  memset(ctx->buffer + used, 0, 56 - used);
  // The bit count, little-endian: low word, then high word.
  Store32LE(ctx->buffer + 56, ctx->lo << 3);
  Store32LE(ctx->buffer + 60, ctx->hi);
  body(ctx, ctx->buffer, 1);
  Store32LE(digest, ctx->a);
  Store32LE(digest + 4, ctx->b);
  Store32LE(digest + 8, ctx->c);
  Store32LE(digest + 12, ctx->d);
  // The state is wiped too, so the context must be initialised again before further use.
  explicit_bzero(ctx, sizeof(*ctx));
  return true;
}
