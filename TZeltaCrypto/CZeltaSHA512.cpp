// SHA-512/384: unrolled rounds; the portable block function computes the schedule on the fly,
// the x86-64 one (SSSE3 and BMI2, chosen at run time) computes it beforehand in SSE registers.
#include "CZeltaSHA512.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "CZeltaCPU.h"
#include "CZeltaHashUtil.h"

using zcrypto::Load64BE;
using zcrypto::Rotr64;
using zcrypto::Store64BE;

namespace {

// Eighty round constants. ProcessSimd reads them two at a time, so pairs 2j and 2j + 1 must stay
// adjacent.
const uint64_t K512[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

// Choose function in its xor form. The rounds use their own form of Maj, so no Maj macro is
// defined.
#define S512_CH(e, f, g) ((g) ^ ((e) & ((f) ^ (g))))
#define S512_S0(a) (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39))
#define S512_S1(e) (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41))
#define S512_s0(x) (Rotr64(x, 1) ^ Rotr64(x, 8) ^ ((x) >> 7))
#define S512_s1(x) (Rotr64(x, 19) ^ Rotr64(x, 61) ^ ((x) >> 6))
// Same in-place ring as SHA-256: slot t & 15 holds W[t-16] before the += adds the other three
// terms.
#define S512_W(t)                                                                                 \
  (w[(t) & 15] += S512_s1(w[((t) - 2) & 15]) + w[((t) - 7) & 15] + S512_s0(w[((t) - 15) & 15]))
#define S512_X(t) ((t) < 16 ? w[(t) & 15] : S512_W(t))
// K + W (kw) go into h first, off the path through e and a. Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)),
// where b ^ c is the previous round's a ^ b: xab and xbc swap roles from one round to the next.
#define S512_R(a, b, c, d, e, f, g, h, kw, xab, xbc) \
  do {                                               \
    h += (kw);                                       \
    h += S512_CH(e, f, g);                           \
    h += S512_S1(e);                                 \
    d += h;                                          \
    xab = a ^ b;                                     \
    h += S512_S0(a) + ((b) ^ (xab & xbc));           \
  } while (0)
// x and y swap roles on every round. Eight is even, so each S512_R8 starts with x as xab and y as
// the previous a ^ b.
#define S512_R8(KW, t)                                   \
  S512_R(a, b, c, d, e, f, g, h, KW(t), x, y);           \
  S512_R(h, a, b, c, d, e, f, g, KW((t) + 1), y, x);     \
  S512_R(g, h, a, b, c, d, e, f, KW((t) + 2), x, y);     \
  S512_R(f, g, h, a, b, c, d, e, KW((t) + 3), y, x);     \
  S512_R(e, f, g, h, a, b, c, d, KW((t) + 4), x, y);     \
  S512_R(d, e, f, g, h, a, b, c, KW((t) + 5), y, x);     \
  S512_R(c, d, e, f, g, h, a, b, KW((t) + 6), x, y);     \
  S512_R(b, c, d, e, f, g, h, a, KW((t) + 7), y, x)
// y is seeded as b ^ c, so the first round's Maj has its "previous a ^ b". After 80 rounds the
// feed-forward writes state and reloads the locals from it.
#define S512_ROUNDS(KW)                                                                                   \
  uint64_t x, y = b ^ c;                                                                                  \
  S512_R8(KW, 0);                                                                                         \
  S512_R8(KW, 8);                                                                                         \
  S512_R8(KW, 16);                                                                                        \
  S512_R8(KW, 24);                                                                                        \
  S512_R8(KW, 32);                                                                                        \
  S512_R8(KW, 40);                                                                                        \
  S512_R8(KW, 48);                                                                                        \
  S512_R8(KW, 56);                                                                                        \
  S512_R8(KW, 64);                                                                                        \
  S512_R8(KW, 72);                                                                                        \
  a = state[0] += a;                                                                                      \
  b = state[1] += b;                                                                                      \
  c = state[2] += c;                                                                                      \
  d = state[3] += d;                                                                                      \
  e = state[4] += e;                                                                                      \
  f = state[5] += f;                                                                                      \
  g = state[6] += g;                                                                                      \
  h = state[7] += h

// Portable block function: the schedule is computed in the rounds over a rolling 16 words.
#define S512_KW_ROLLING(t) (K512[t] + S512_X(t))
// Portable path: p must hold blocks * 128 bytes, and the state stays in locals between blocks.
void ProcessPlain(uint64_t state[8], const uint8_t* p, size_t blocks) {
  uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (; blocks != 0; --blocks, p += 128) {
    uint64_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = Load64BE(p + 8 * i);
    S512_ROUNDS(S512_KW_ROLLING);
  }
}

#if defined(__x86_64__)
// Compiles these functions for SSSE3 and BMI2 only; the dispatcher checks both at run time.
#define S512_TARGET __attribute__((target("ssse3,bmi2")))

// Rotates each 64-bit lane right by n, built from two shifts and an OR.
S512_TARGET inline __m128i Rotr2(__m128i v, int n) {
  return _mm_or_si128(_mm_srli_epi64(v, n), _mm_slli_epi64(v, 64 - n));
}

// Schedule words 2j and 2j + 1 (j from 8 to 39) from the pairs kept in w[j % 8], plus K into kw.
S512_TARGET __attribute__((always_inline)) inline void Schedule(__m128i (&w)[8], uint64_t* kw, int j) {
  const __m128i w16 = w[j & 7], w14 = w[(j + 1) & 7], w8 = w[(j + 4) & 7], w6 = w[(j + 5) & 7];
  const __m128i w2 = w[(j + 7) & 7];
  // alignr joins the high word of one pair with the low word of the next, giving W[2j-15],
  // W[2j-14] and W[2j-7], W[2j-6].
  const __m128i w15 = _mm_alignr_epi8(w14, w16, 8), w7 = _mm_alignr_epi8(w6, w8, 8);
  const __m128i s0 = _mm_xor_si128(_mm_xor_si128(Rotr2(w15, 1), Rotr2(w15, 8)), _mm_srli_epi64(w15, 7));
  const __m128i s1 = _mm_xor_si128(_mm_xor_si128(Rotr2(w2, 19), Rotr2(w2, 61)), _mm_srli_epi64(w2, 6));
  const __m128i next = _mm_add_epi64(_mm_add_epi64(w16, s0), _mm_add_epi64(w7, s1));
  // The slot held pair j-8, whose K + W is already in kw, so the rounds lose nothing when it is
  // overwritten.
  w[j & 7] = next;
  // kw is 16-byte aligned and 2j words is 16j bytes, so the aligned store is valid for every j.
  _mm_store_si128(reinterpret_cast<__m128i*>(kw + 2 * j),
                  _mm_add_epi64(next, _mm_loadu_si128(reinterpret_cast<const __m128i*>(K512 + 2 * j))));
}

// x86-64 block function: the schedule runs two words at a time in SSE registers, sixteen rounds
// ahead of its use and interleaved with the rounds, leaving the integer units to the rounds
// (three-operand BMI2 rotates).
#define S512_KW_TABLE(t) (kw[t])
// Before round t this computes the pair t/2 + 8, which holds words t + 16 and t + 17, sixteen
// rounds ahead of use. The guard stops after pair 39, which holds words 78 and 79.
#define S512_R2S(t)                                                                    \
  if ((t) / 2 + 8 < 40) Schedule(w, kw, (t) / 2 + 8)
#define S512_R8S(t)                                          \
  S512_R2S(t);                                               \
  S512_R(a, b, c, d, e, f, g, h, kw[(t)], x, y);             \
  S512_R(h, a, b, c, d, e, f, g, kw[(t) + 1], y, x);         \
  S512_R2S((t) + 2);                                         \
  S512_R(g, h, a, b, c, d, e, f, kw[(t) + 2], x, y);         \
  S512_R(f, g, h, a, b, c, d, e, kw[(t) + 3], y, x);         \
  S512_R2S((t) + 4);                                         \
  S512_R(e, f, g, h, a, b, c, d, kw[(t) + 4], x, y);         \
  S512_R(d, e, f, g, h, a, b, c, kw[(t) + 5], y, x);         \
  S512_R2S((t) + 6);                                         \
  S512_R(c, d, e, f, g, h, a, b, kw[(t) + 6], x, y);         \
  S512_R(b, c, d, e, f, g, h, a, kw[(t) + 7], y, x)
// The schedule lives in the w ring, and K + W values are staged in kw; the rounds read only kw.
S512_TARGET void ProcessSimd(uint64_t state[8], const uint8_t* p, size_t blocks) {
  // Reverses the bytes within each 64-bit lane, turning big-endian message words into native ones.
  const __m128i swap = _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
  alignas(16) uint64_t kw[80];
  uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (; blocks != 0; --blocks, p += 128) {
    __m128i w[8];  // pairs of schedule words: pair j in w[j % 8]
    // The first 16 words come from the message; their K + W goes to kw before any round runs.
    for (int j = 0; j < 8; ++j) {
      w[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j)), swap);
      _mm_store_si128(reinterpret_cast<__m128i*>(kw + 2 * j),
                      _mm_add_epi64(w[j], _mm_loadu_si128(reinterpret_cast<const __m128i*>(K512 + 2 * j))));
    }
    // Seeds the Maj helper exactly as S512_ROUNDS does.
    uint64_t x, y = b ^ c;
    S512_R8S(0);
    S512_R8S(8);
    S512_R8S(16);
    S512_R8S(24);
    S512_R8S(32);
    S512_R8S(40);
    S512_R8S(48);
    S512_R8S(56);
    // The last sixteen rounds need no scheduling, because words 64 to 79 were stored during rounds
    // 48 to 62.
    S512_R8(S512_KW_TABLE, 64);
    S512_R8(S512_KW_TABLE, 72);
    // Feed-forward writes state and reloads the locals for the next block.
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
#endif

// CZeltaSHA512_internal_sha512_process over whole 128-byte blocks.
void CZeltaSHA512_internal_sha512_process(uint64_t state[8], const uint8_t* p, size_t blocks) {
#if defined(__x86_64__)
  // These checks run on every call, so the choice can change between blocks of one context. Both
  // paths keep the same state layout.
  if (CZeltaCPU_IsAccelerated() && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("bmi2")) {
    ProcessSimd(state, p, blocks);
    return;
  }
#endif
  ProcessPlain(state, p, blocks);
}

}  // namespace

bool CZeltaSHA512_Init(CZeltaSHA512* ctx, uint8_t is384) {
  if (ctx == nullptr) return false;
  memset(ctx, 0, sizeof(*ctx));
  static const uint64_t iv512[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                    0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                    0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
  static const uint64_t iv384[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                                    0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                                    0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
  // Stored as 0 or 1, because Final tests it to choose the digest length.
  ctx->is384 = is384 != 0 ? 1 : 0;
  memcpy(ctx->state, ctx->is384 ? iv384 : iv512, sizeof(ctx->state));
  return true;
}

bool CZeltaSHA512_Update(CZeltaSHA512* ctx, const void* data, uint64_t length) {
  if (ctx == nullptr || data == nullptr || length == 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Bytes pending are the count mod 128. The count is 128 bits kept in two words, low word first.
  const uint32_t used = static_cast<uint32_t>(ctx->total[0] & 127);
  ctx->total[0] += length;
  // The low word wrapped exactly when its new value is below the amount just added.
  if (ctx->total[0] < length) ctx->total[1]++;

  // Tops up a partial block first. For example, used = 120 and length = 20 copies 8 bytes, hashes
  // the buffer, and leaves 12 bytes.
  if (used != 0) {
    const uint32_t room = 128 - used;
    if (length < room) {
      memcpy(ctx->buffer + used, p, static_cast<size_t>(length));
      return true;
    }
    memcpy(ctx->buffer + used, p, room);
    CZeltaSHA512_internal_sha512_process(ctx->state, ctx->buffer, 1);
    p += room;
    length -= room;
  }
  if (length >= 128) {
    // Whole 128-byte blocks are hashed from the caller's memory, without copying.
    CZeltaSHA512_internal_sha512_process(ctx->state, p, static_cast<size_t>(length / 128));
    p += length & ~static_cast<uint64_t>(127);
    length &= 127;
  }
  if (length != 0) memcpy(ctx->buffer, p, static_cast<size_t>(length));
  return true;
}

bool CZeltaSHA512_Final(CZeltaSHA512* ctx, uint8_t* digest) {
  if (ctx == nullptr || digest == nullptr) return false;
  uint32_t used = static_cast<uint32_t>(ctx->total[0] & 127);
  // used is at most 127 here, so the 0x80 marker always fits.
  ctx->buffer[used++] = 0x80;
  // The 16-byte length needs bytes 112 to 127. A marker past byte 111 forces an extra zero-padded
  // block.
  if (used > 112) {
    memset(ctx->buffer + used, 0, 128 - used);
    CZeltaSHA512_internal_sha512_process(ctx->state, ctx->buffer, 1);
    used = 0;
  }
  memset(ctx->buffer + used, 0, 112 - used);
  // The bit count is bytes * 8 as a 128-bit number: the high word takes the three top bits shifted
  // out of the low word.
  Store64BE(ctx->buffer + 112, (ctx->total[1] << 3) | (ctx->total[0] >> 61));
  Store64BE(ctx->buffer + 120, ctx->total[0] << 3);
  CZeltaSHA512_internal_sha512_process(ctx->state, ctx->buffer, 1);
  // SHA-384 differs only in its starting values and in keeping 6 words (48 bytes).
  const int words = ctx->is384 ? 6 : 8;
  for (int i = 0; i < words; ++i) Store64BE(digest + 8 * i, ctx->state[i]);
  return true;
}

// Stops at the first failing step; a zero length fails in Update, so digest stays unwritten.
bool CZeltaSHA512_Digest(CZeltaSHA512* ctx, uint8_t is384, const void* data, uint64_t length, uint8_t* digest) {
  if (!CZeltaSHA512_Init(ctx, is384)) return false;
  if (!CZeltaSHA512_Update(ctx, data, length)) return false;
  return CZeltaSHA512_Final(ctx, digest);
}
