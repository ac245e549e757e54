// DES: key schedule by the standard permuted choices; blocks through combined S-box/P tables built
// at compile time from the eight standard S-boxes, with the initial and final permutations done
// by swapping bit groups. Triple DES runs the three passes between one IP and one FP.
#include "CZeltaDES.h"

#include <cstring>

#include "CZeltaHashUtil.h"

using zcrypto::Load32BE;
using zcrypto::Rotl32;
using zcrypto::Rotr32;
using zcrypto::Store32BE;

namespace {

constexpr uint8_t kSBox[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11,
     9, 5, 3, 8, 4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11,
     3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10,
     6, 9, 11, 5, 0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11,
     6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12,
     11, 15, 1, 13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15,
     14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1,
     10, 14, 9, 10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4,
     5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10,
     3, 9, 8, 6, 4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6,
     15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14,
     0, 11, 3, 8, 9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11,
     14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12,
     2, 15, 8, 6, 1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9,
     5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11,
     0, 14, 9, 2, 7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15,
     12, 9, 0, 3, 5, 6, 11},
};

constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
                        2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25};

const uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43,
                          35, 27, 19, 11, 3, 60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7, 62, 54,
                          46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};

const uint8_t kPC2[48] = {14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4,
                          26, 8, 16, 7, 27, 20, 13, 2, 41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Output bit i (1 = most significant) is input bit table[i] of an inBits-wide value.
constexpr uint64_t Permute(uint64_t x, const uint8_t* table, int n, int inBits) {
  uint64_t r = 0;
  for (int i = 0; i < n; ++i) r = (r << 1) | ((x >> (inBits - table[i])) & 1);
  return r;
}

// SP[j][v]: S-box j on the 6-bit group v (bit 5 and bit 0 pick the row), placed in its nibble
// and sent through P.
struct SpTables {
  uint32_t sp[8][64];
  constexpr SpTables() : sp() {
    for (int j = 0; j < 8; ++j)
      for (int v = 0; v < 64; ++v) {
        const int row = ((v >> 4) & 2) | (v & 1), col = (v >> 1) & 15;
        const uint64_t s = uint64_t(kSBox[j][row * 16 + col]) << (28 - 4 * j);
        sp[j][v] = static_cast<uint32_t>(Permute(s, kP, 32, 32));
      }
  }
};
constexpr SpTables kSp{};

// Round function: R rotated so that the E-expansion groups 1,3,5,7 and 2,4,6,8 sit in the low six
// bits of the four bytes of two words, mixed with the round key's groups in the same places.
inline uint32_t F(uint32_t r, uint32_t ka, uint32_t kb) {
  const uint32_t x = Rotr32(r, 3) ^ ka, y = Rotl32(r, 1) ^ kb;
  const auto& sp = kSp.sp;
  return sp[0][(x >> 24) & 63] ^ sp[2][(x >> 16) & 63] ^ sp[4][(x >> 8) & 63] ^ sp[6][x & 63] ^
         sp[1][(y >> 24) & 63] ^ sp[3][(y >> 16) & 63] ^ sp[5][(y >> 8) & 63] ^ sp[7][y & 63];
}

// des_InternalInit: the 16 round keys of one 8-byte key (parity bits ignored), forward or reversed,
// as 6-byte keys and as group words.
void des_InternalInit(const uint8_t key[8], bool reversed, uint8_t keys[16][6], uint32_t groups[32]) {
  uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = (k << 8) | key[i];
  const uint64_t cd = Permute(k, kPC1, 56, 64);
  uint32_t c = static_cast<uint32_t>(cd >> 28), d = static_cast<uint32_t>(cd & 0x0fffffff);
  for (int i = 0; i < 16; ++i) {
    c = ((c << kShifts[i]) | (c >> (28 - kShifts[i]))) & 0x0fffffff;
    d = ((d << kShifts[i]) | (d >> (28 - kShifts[i]))) & 0x0fffffff;
    const uint64_t sub = Permute((uint64_t(c) << 28) | d, kPC2, 48, 56);
    const int at = reversed ? 15 - i : i;
    for (int b = 0; b < 6; ++b) keys[at][b] = static_cast<uint8_t>(sub >> (40 - 8 * b));
    uint32_t g[8];
    for (int j = 0; j < 8; ++j) g[j] = static_cast<uint32_t>(sub >> (42 - 6 * j)) & 63;
    groups[2 * at] = (g[0] << 24) | (g[2] << 16) | (g[4] << 8) | g[6];
    groups[2 * at + 1] = (g[1] << 24) | (g[3] << 16) | (g[5] << 8) | g[7];
  }
}

// Swaps the bits of a selected by mask (shifted by n) with those of b.
#define DES_SWAP(a, b, n, m)             \
  do {                                   \
    const uint32_t t = (((a) >> (n)) ^ (b)) & (m); \
    (b) ^= t;                            \
    (a) ^= t << (n);                     \
  } while (0)

}  // namespace

TQVError CZeltaDES_Init(CZeltaDES* ctx, const uint8_t* key, uint8_t keyLen, uint8_t direction) {
  if (ctx == nullptr) return ZCRYPTO_INVALID_ARGUMENT;
  explicit_bzero(ctx, sizeof(*ctx));
  if (key == nullptr) return ZCRYPTO_INVALID_ARGUMENT;
  const bool encipher = direction != 0;
  if (keyLen == 8) {
    des_InternalInit(key, !encipher, ctx->schedules[0], ctx->groups[0]);
    ctx->kind = 1;
  } else if (keyLen == 16 || keyLen == 24) {
    const uint8_t* k1 = key;
    const uint8_t* k2 = key + 8;
    const uint8_t* k3 = keyLen == 24 ? key + 16 : key;
    if (encipher) {  // E(K1), D(K2), E(K3)
      des_InternalInit(k1, false, ctx->schedules[0], ctx->groups[0]);
      des_InternalInit(k2, true, ctx->schedules[1], ctx->groups[1]);
      des_InternalInit(k3, false, ctx->schedules[2], ctx->groups[2]);
    } else {  // D(K3), E(K2), D(K1)
      des_InternalInit(k3, true, ctx->schedules[0], ctx->groups[0]);
      des_InternalInit(k2, false, ctx->schedules[1], ctx->groups[1]);
      des_InternalInit(k1, true, ctx->schedules[2], ctx->groups[2]);
    }
    ctx->kind = 3;
  } else {
    return ZCRYPTO_DES_KEY;
  }
  ctx->ready = 1;
  return ZCRYPTO_SUCCESS;
}

TQVError CZeltaDES_Compute(const CZeltaDES* ctx, const uint8_t input[8], uint8_t output[8]) {
  if (ctx == nullptr || input == nullptr || output == nullptr) return ZCRYPTO_INVALID_ARGUMENT;
  if (ctx->ready != 1 || (ctx->kind != 1 && ctx->kind != 3)) return ZCRYPTO_DES_KEY;

  uint32_t l = Load32BE(input), r = Load32BE(input + 4);
  // Initial permutation.
  DES_SWAP(l, r, 4, 0x0f0f0f0fu);
  DES_SWAP(l, r, 16, 0x0000ffffu);
  DES_SWAP(r, l, 2, 0x33333333u);
  DES_SWAP(r, l, 8, 0x00ff00ffu);
  DES_SWAP(l, r, 1, 0x55555555u);

  for (int pass = 0; pass < ctx->kind; ++pass) {
    const uint32_t* k = ctx->groups[pass];
#pragma GCC unroll 8
    for (int i = 0; i < 32; i += 4) {
      l ^= F(r, k[i], k[i + 1]);
      r ^= F(l, k[i + 2], k[i + 3]);
    }
    // The halves leave each pass swapped; that is also the next pass's input after its IP.
    const uint32_t t = l;
    l = r;
    r = t;
  }

  // Final permutation (the initial one undone).
  DES_SWAP(l, r, 1, 0x55555555u);
  DES_SWAP(r, l, 8, 0x00ff00ffu);
  DES_SWAP(r, l, 2, 0x33333333u);
  DES_SWAP(l, r, 16, 0x0000ffffu);
  DES_SWAP(l, r, 4, 0x0f0f0f0fu);
  Store32BE(output, l);
  Store32BE(output + 4, r);
  return ZCRYPTO_SUCCESS;
}
