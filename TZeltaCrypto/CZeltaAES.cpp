// AES: tables built at compile time, key expansion, the portable block functions (four 1 KB
// round tables, rounds unrolled per key size) and the context functions.
//
//   tables       S-box, inverse S-box, encipher and decipher round tables (little-endian columns)
//   schedule     FIPS 197 key expansion and the equivalent inverse cipher's keys
//   portable     one block each way
//   interface    CZeltaAES_Init, _Compute, _ComputeCBC, _Finish
#include "CZeltaAES.h"

#include <cstring>

#include "CZeltaAES_Internal.h"
#include "CZeltaCPU.h"
#include "CZeltaHashUtil.h"

using zcrypto::Load32LE;
using zcrypto::Store32LE;

namespace {

// ---- tables ----

constexpr uint8_t Xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }
// Multiplies in GF(2^8) by shift and add: each set bit of b adds the current a, and a is doubled
// through Xtime each step. So Mul(s, 3) is s ^ Xtime(s), and eight steps cover every bit of b.
constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & 1) r ^= a;
    a = Xtime(a);
    b >>= 1;
  }
  return r;
}
constexpr uint8_t Rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }
constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The constexpr constructor fills kAes at compile time, so lookups read fixed data and need no
// run-time setup.
struct AesTables {
  uint8_t sbox[256];
  uint8_t inv[256];
  uint32_t te[4][256];  // SubBytes + MixColumns contribution of the byte of row r
  uint32_t td[4][256];  // InvSubBytes + InvMixColumns contribution of the byte of row r
  constexpr AesTables() : sbox(), inv(), te(), td() {
    // Walk the multiplicative group with generator 3 and its inverse, then the affine map.
    uint8_t p = 1, q = 1;
    do {
      // p is multiplied by 3 (p ^ 2p) each turn, and the shifts plus the 0x09 fix divide q by 3,
      // so q stays the inverse of p. First turn: p becomes 3, and q goes 1, 3, 0x0f, 0xff, then
      // 0xff ^ 0x09 = 0xf6, the inverse of 3.
      p = static_cast<uint8_t>(p ^ Xtime(p));
      q = static_cast<uint8_t>(q ^ (q << 1));
      q = static_cast<uint8_t>(q ^ (q << 2));
      q = static_cast<uint8_t>(q ^ (q << 4));
      if (q & 0x80) q ^= 0x09;
      // The four rotations and the 0x63 constant are the affine map, applied to the inverse of p.
      sbox[p] = static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    // Zero has no inverse, and the walk from 1 back to 1 visits only nonzero values, so this entry
    // is set apart.
    sbox[0] = 0x63;
    // sbox is a permutation, so each entry of inv is written exactly once.
    for (int i = 0; i < 256; ++i) inv[sbox[i]] = static_cast<uint8_t>(i);
    for (int i = 0; i < 256; ++i) {
      const uint8_t s = sbox[i], v = inv[i];
      // Byte k of a word is row k. te[0][i] is the column (2s, s, s, 3s) that a row-0 byte adds
      // through SubBytes and MixColumns; td[0][i] holds (14v, 9v, 13v, 11v) of the inverse S-box
      // output.
      te[0][i] = Mul(s, 2) | (uint32_t(s) << 8) | (uint32_t(s) << 16) | (uint32_t(Mul(s, 3)) << 24);
      td[0][i] = Mul(v, 14) | (uint32_t(Mul(v, 9)) << 8) | (uint32_t(Mul(v, 13)) << 16) | (uint32_t(Mul(v, 11)) << 24);
      for (int r = 1; r < 4; ++r) {
        // Rotating by 8r moves the same coefficients down r rows, giving the contribution of a
        // byte that sits in row r.
        te[r][i] = Rotl(te[0][i], 8 * r);
        td[r][i] = Rotl(td[0][i], 8 * r);
      }
    }
  }
};
constexpr AesTables kAes{};
// Checks known S-box entries at compile time, so a slip in the generator fails the build.
static_assert(kAes.sbox[0x00] == 0x63 && kAes.sbox[0x01] == 0x7c && kAes.sbox[0x53] == 0xed &&
                  kAes.sbox[0xff] == 0x16 && kAes.inv[0x63] == 0x00,
              "AES S-box");

// ---- schedule ----

inline uint32_t SubWord(uint32_t w) {
  return uint32_t(kAes.sbox[w & 0xff]) | (uint32_t(kAes.sbox[(w >> 8) & 0xff]) << 8) |
         (uint32_t(kAes.sbox[(w >> 16) & 0xff]) << 16) | (uint32_t(kAes.sbox[w >> 24]) << 24);
}

inline uint32_t InvMixColumn(uint32_t w) {
  // td already folds in the inverse S-box, so indexing it with sbox of each byte cancels that step
  // and leaves only InvMixColumns of w. Init uses this to turn inner round keys into the
  // equivalent inverse cipher's keys.
  return kAes.td[0][kAes.sbox[w & 0xff]] ^ kAes.td[1][kAes.sbox[(w >> 8) & 0xff]] ^
         kAes.td[2][kAes.sbox[(w >> 16) & 0xff]] ^ kAes.td[3][kAes.sbox[w >> 24]];
}

// Key expansion into little-endian column words (byte 0 of a word is row 0).
void ExpandKey(const uint8_t* key, int nk, uint32_t* w, int words) {
  // The first nk words are the key itself, read little-endian so key byte 4i is row 0 of word i.
  for (int i = 0; i < nk; ++i) w[i] = Load32LE(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < words; ++i) {
    uint32_t t = w[i - 1];
    // In little-endian words RotWord is a right shift by 8 (row 1 moves to row 0), and rcon lands
    // in row 0. rcon doubles on each use: 1, 2, 4 up to 0x80, then Xtime gives 0x1b.
    if (i % nk == 0) {
      t = SubWord((t >> 8) | (t << 24)) ^ rcon;
      rcon = Xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = SubWord(t);
    }
    // Each word depends on the word nk back. For a 128-bit key there are 44 words, so i runs from
    // 4 to 43.
    w[i] = w[i - nk] ^ t;
  }
}

// ---- portable ----

#define AES_ENC_COL(t, a, b, c, d, k) \
  t = kAes.te[0][a & 0xff] ^ kAes.te[1][(b >> 8) & 0xff] ^ kAes.te[2][(c >> 16) & 0xff] ^ kAes.te[3][d >> 24] ^ (k)
#define AES_DEC_COL(t, a, b, c, d, k) \
  t = kAes.td[0][a & 0xff] ^ kAes.td[1][(b >> 8) & 0xff] ^ kAes.td[2][(c >> 16) & 0xff] ^ kAes.td[3][d >> 24] ^ (k)
#define AES_ENC_LAST(a, b, c, d, k)                                                          \
  ((uint32_t(kAes.sbox[a & 0xff]) | (uint32_t(kAes.sbox[(b >> 8) & 0xff]) << 8) |             \
    (uint32_t(kAes.sbox[(c >> 16) & 0xff]) << 16) | (uint32_t(kAes.sbox[d >> 24]) << 24)) ^ (k))
#define AES_DEC_LAST(a, b, c, d, k)                                                         \
  ((uint32_t(kAes.inv[a & 0xff]) | (uint32_t(kAes.inv[(b >> 8) & 0xff]) << 8) |              \
    (uint32_t(kAes.inv[(c >> 16) & 0xff]) << 16) | (uint32_t(kAes.inv[d >> 24]) << 24)) ^ (k))

// Word i of a byte-form round key.
#define RK(k, i) Load32LE((k) + 4 * (i))

template <int NR>
inline void Encrypt(const uint8_t* schedule, const uint8_t in[16], uint8_t out[16]) {
  // Round 0 is only the key addition with the first four schedule words.
  uint32_t s0 = Load32LE(in) ^ RK(schedule, 0), s1 = Load32LE(in + 4) ^ RK(schedule, 1);
  uint32_t s2 = Load32LE(in + 8) ^ RK(schedule, 2), s3 = Load32LE(in + 12) ^ RK(schedule, 3);
  uint32_t t0, t1, t2, t3;
#pragma GCC unroll 14
  for (int r = 1; r < NR; ++r) {
    const uint8_t* k = schedule + 16 * r;
    // Column j takes row 0 from s_j, row 1 from s_(j+1), row 2 from s_(j+2) and row 3 from
    // s_(j+3), which is ShiftRows. The te lookups add SubBytes and MixColumns, and the key word
    // comes last.
    AES_ENC_COL(t0, s0, s1, s2, s3, RK(k, 0));
    AES_ENC_COL(t1, s1, s2, s3, s0, RK(k, 1));
    AES_ENC_COL(t2, s2, s3, s0, s1, RK(k, 2));
    AES_ENC_COL(t3, s3, s0, s1, s2, RK(k, 3));
    // New columns go to t first, because all four must be computed from the old state before any
    // state word is replaced.
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The final round has no MixColumns, so it uses plain sbox bytes instead of te.
  const uint8_t* k = schedule + 16 * NR;
  Store32LE(out, AES_ENC_LAST(s0, s1, s2, s3, RK(k, 0)));
  Store32LE(out + 4, AES_ENC_LAST(s1, s2, s3, s0, RK(k, 1)));
  Store32LE(out + 8, AES_ENC_LAST(s2, s3, s0, s1, RK(k, 2)));
  Store32LE(out + 12, AES_ENC_LAST(s3, s0, s1, s2, RK(k, 3)));
}

template <int NR>
inline void Decrypt(const uint8_t* schedule, const uint8_t in[16], uint8_t out[16]) {
  // Init stores the decipher schedule reversed and pre-mixed, so this mirrors Encrypt and starts
  // with the same key addition.
  uint32_t s0 = Load32LE(in) ^ RK(schedule, 0), s1 = Load32LE(in + 4) ^ RK(schedule, 1);
  uint32_t s2 = Load32LE(in + 8) ^ RK(schedule, 2), s3 = Load32LE(in + 12) ^ RK(schedule, 3);
  uint32_t t0, t1, t2, t3;
#pragma GCC unroll 14
  for (int r = 1; r < NR; ++r) {
    const uint8_t* k = schedule + 16 * r;
    // Rows come from columns j, j-1, j-2 and j-3, which is the inverse ShiftRows; td folds in
    // InvSubBytes and InvMixColumns.
    AES_DEC_COL(t0, s0, s3, s2, s1, RK(k, 0));
    AES_DEC_COL(t1, s1, s0, s3, s2, RK(k, 1));
    AES_DEC_COL(t2, s2, s1, s0, s3, RK(k, 2));
    AES_DEC_COL(t3, s3, s2, s1, s0, RK(k, 3));
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint8_t* k = schedule + 16 * NR;
  // The last round uses inv bytes only, with the first expansion key that Init placed at the end.
  Store32LE(out, AES_DEC_LAST(s0, s3, s2, s1, RK(k, 0)));
  Store32LE(out + 4, AES_DEC_LAST(s1, s0, s3, s2, RK(k, 1)));
  Store32LE(out + 8, AES_DEC_LAST(s2, s1, s0, s3, RK(k, 2)));
  Store32LE(out + 12, AES_DEC_LAST(s3, s2, s1, s0, RK(k, 3)));
}

}  // namespace

void CZeltaAES_EncryptPortable(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]) {
  // Any rounds value other than 10 or 12 runs 14 rounds. Compute passes lastRoundKey / 4, which
  // Init makes 10, 12 or 14.
  if (rounds == 10)
    Encrypt<10>(schedule, in, out);
  else if (rounds == 12)
    Encrypt<12>(schedule, in, out);
  else
    Encrypt<14>(schedule, in, out);
}

void CZeltaAES_DecryptPortable(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]) {
  if (rounds == 10)
    Decrypt<10>(schedule, in, out);
  else if (rounds == 12)
    Decrypt<12>(schedule, in, out);
  else
    Decrypt<14>(schedule, in, out);
}

// ---- interface ----

TQVError CZeltaAES_Init(CZeltaAES* ctx, const uint8_t* key, uint8_t keyLen, uint8_t direction) {
  if (ctx == nullptr) return ZCRYPTO_INVALID_ARGUMENT;
  // The context is zero-filled before the key is checked, so a rejected call leaves ready at 0.
  // Compute and ComputeCBC then refuse that context.
  explicit_bzero(ctx, sizeof(*ctx));
  if (key == nullptr || keyLen == 0) return ZCRYPTO_INVALID_ARGUMENT;
  if (keyLen != 16 && keyLen != 24 && keyLen != 32) return ZCRYPTO_AES_KEY_LENGTH;

  // Key lengths 16, 24 and 32 give nk 4, 6 and 8, rounds 10, 12 and 14, and 44, 52 and 60 words,
  // which fit the 60-word arrays.
  const int nk = keyLen / 4, rounds = nk + 6, words = 4 * (rounds + 1);
  uint32_t w[60];
  ExpandKey(key, nk, w, words);
  // roundKeys gets the byte-swapped words; the block functions read only schedule.
  for (int i = 0; i < words; ++i) ctx->roundKeys[i] = __builtin_bswap32(w[i]);

  uint32_t s[60];
  if (direction != 0) {
    memcpy(s, w, 4 * words);
  } else {
    // For deciphering, the first and last round keys trade places.
    for (int j = 0; j < 4; ++j) {
      s[j] = w[4 * rounds + j];
      s[4 * rounds + j] = w[j];
    }
    // Inner keys are taken in reverse order and passed through InvMixColumn. With 10 rounds,
    // s[4..7] is InvMixColumn of w[36..39].
    for (int r = 1; r < rounds; ++r)
      for (int j = 0; j < 4; ++j) s[4 * r + j] = InvMixColumn(w[4 * (rounds - r) + j]);
  }
  memcpy(ctx->schedule, s, 4 * words);
  // explicit_bzero is not removed as a dead store, so the stack copies of the expanded key are
  // really wiped.
  explicit_bzero(w, sizeof(w));
  explicit_bzero(s, sizeof(s));

  ctx->direction = direction != 0 ? 1 : 0;
  ctx->keyLen = keyLen;
  // Compute and ComputeCBC recover the round count as lastRoundKey / 4.
  ctx->lastRoundKey = static_cast<uint8_t>(4 * rounds);
  ctx->ready = 1;
  return ZCRYPTO_SUCCESS;
}

TQVError CZeltaAES_Compute(const CZeltaAES* ctx, const uint8_t input[16], uint8_t output[16]) {
  // ready != 1 rejects a context never initialized successfully or already finished.
  if (ctx == nullptr || input == nullptr || output == nullptr || ctx->ready != 1) return ZCRYPTO_INVALID_ARGUMENT;
  const int rounds = ctx->lastRoundKey / 4;
  // The path is chosen on each call, and both paths read the same schedule bytes.
  if (CZeltaCPU_UseAESNI()) {
    if (ctx->direction)
      CZeltaAES_EncryptNI(ctx->schedule, rounds, input, output);
    else
      CZeltaAES_DecryptNI(ctx->schedule, rounds, input, output);
  } else {
    if (ctx->direction)
      CZeltaAES_EncryptPortable(ctx->schedule, rounds, input, output);
    else
      CZeltaAES_DecryptPortable(ctx->schedule, rounds, input, output);
  }
  return ZCRYPTO_SUCCESS;
}

TQVError CZeltaAES_ComputeCBC(const CZeltaAES* ctx, const uint8_t* input, uint64_t length, uint8_t* output,
                              const uint8_t* iv, uint8_t* ivOutput) {
  if (ctx == nullptr || input == nullptr || output == nullptr || ctx->ready != 1) return ZCRYPTO_INVALID_ARGUMENT;
  // A 40-byte input returns ZCRYPTO_BLOCK_LENGTH without touching output. A 0-byte input passes
  // with zero blocks.
  if (length % 16 != 0) return ZCRYPTO_BLOCK_LENGTH;
  uint8_t chain[16] = {0};
  if (iv != nullptr) memcpy(chain, iv, 16);
  const size_t blocks = static_cast<size_t>(length / 16);
  const int rounds = ctx->lastRoundKey / 4;

  if (CZeltaCPU_UseAESNI()) {
    if (ctx->direction)
      CZeltaAES_CBCEncryptNI(ctx->schedule, rounds, input, output, blocks, chain);
    else
      CZeltaAES_CBCDecryptNI(ctx->schedule, rounds, input, output, blocks, chain);
    // With zero blocks, ivOutput is left unwritten on both paths.
    if (ivOutput != nullptr && blocks != 0) memcpy(ivOutput, chain, 16);
    return ZCRYPTO_SUCCESS;
  }

  for (size_t i = 0; i < blocks; ++i, input += 16, output += 16) {
    uint8_t x[16];
    if (ctx->direction) {
      // Enciphering XORs the plaintext with the previous ciphertext, and the new ciphertext
      // becomes the chain.
      for (int j = 0; j < 16; ++j) x[j] = input[j] ^ chain[j];
      CZeltaAES_EncryptPortable(ctx->schedule, rounds, x, output);
      memcpy(chain, output, 16);
    } else {
      memcpy(x, input, 16);  // input and output may be the same buffer
      CZeltaAES_DecryptPortable(ctx->schedule, rounds, input, output);
      for (int j = 0; j < 16; ++j) output[j] ^= chain[j];
      // The chain takes the saved ciphertext x, because in-place deciphering has already replaced
      // input with plaintext.
      memcpy(chain, x, 16);
    }
    // After each block ivOutput holds the current chain. On return it is the last ciphertext
    // block, which can serve as the vector for a following call.
    if (ivOutput != nullptr) memcpy(ivOutput, chain, 16);
  }
  return ZCRYPTO_SUCCESS;
}

TQVError CZeltaAES_Finish(CZeltaAES* ctx) {
  if (ctx == nullptr) return ZCRYPTO_INVALID_ARGUMENT;
  // Wipes the key material and clears ready, so later Compute calls fail until Init runs again.
  explicit_bzero(ctx, sizeof(*ctx));
  return ZCRYPTO_SUCCESS;
}
