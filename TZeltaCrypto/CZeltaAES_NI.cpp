// AES block functions with AES-NI (chosen at run time, see CZeltaCPU). Round keys are loaded once
// per call; CBC deciphering runs four blocks side by side.
#include <immintrin.h>

#include "CZeltaAES_Internal.h"

#if defined(__x86_64__) || defined(__i386__)

// Enables AES-NI and SSE4.1 code generation per function, so the file builds without global flags.
// The instructions run only when CZeltaCPU selects this path.
#define ZAES_TARGET __attribute__((target("aes,sse4.1")))

namespace {

// Unaligned load and store, so schedule, block and buffer pointers need no 16-byte alignment.
ZAES_TARGET inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
ZAES_TARGET inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// All NR+1 round keys are loaded once per call, so a CBC run does not reread the schedule for each
// block.
template <int NR>
struct Keys {
  __m128i k[NR + 1];
  ZAES_TARGET explicit Keys(const uint8_t* schedule) {
    for (int i = 0; i <= NR; ++i) k[i] = Load(schedule + 16 * i);
  }
  // aesenc performs one full round (ShiftRows, SubBytes, MixColumns, key XOR); aesenclast leaves
  // out MixColumns.
  ZAES_TARGET __m128i Enc(__m128i m) const {
    m = _mm_xor_si128(m, k[0]);
#pragma GCC unroll 14
    for (int i = 1; i < NR; ++i) m = _mm_aesenc_si128(m, k[i]);
    return _mm_aesenclast_si128(m, k[NR]);
  }
  // aesdec expects the equivalent inverse cipher's keys, which is how Init lays out a decipher
  // schedule.
  ZAES_TARGET __m128i Dec(__m128i m) const {
    m = _mm_xor_si128(m, k[0]);
#pragma GCC unroll 14
    for (int i = 1; i < NR; ++i) m = _mm_aesdec_si128(m, k[i]);
    return _mm_aesdeclast_si128(m, k[NR]);
  }
};

// Blocks run one after another, because each needs the previous ciphertext. On return, chain holds
// the last ciphertext.
template <int NR>
ZAES_TARGET void CbcEncrypt(const uint8_t* schedule, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t chain[16]) {
  const Keys<NR> keys(schedule);
  __m128i c = Load(chain);
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    c = keys.Enc(_mm_xor_si128(Load(in), c));
    Store(out, c);
  }
  Store(chain, c);
}

template <int NR>
ZAES_TARGET void CbcDecrypt(const uint8_t* schedule, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t chain[16]) {
  const Keys<NR> keys(schedule);
  __m128i c = Load(chain);
  // Deciphering a CBC block needs only ciphertexts, so four blocks go through the rounds together
  // and their instruction latencies overlap. Six blocks give one group of four and two tail
  // blocks.
  for (; blocks >= 4; blocks -= 4, in += 64, out += 64) {
    // All four inputs are loaded before any store, so in and out may be the same buffer.
    const __m128i i0 = Load(in), i1 = Load(in + 16), i2 = Load(in + 32), i3 = Load(in + 48);
    __m128i m0 = _mm_xor_si128(i0, keys.k[0]), m1 = _mm_xor_si128(i1, keys.k[0]);
    __m128i m2 = _mm_xor_si128(i2, keys.k[0]), m3 = _mm_xor_si128(i3, keys.k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < NR; ++r) {
      m0 = _mm_aesdec_si128(m0, keys.k[r]);
      m1 = _mm_aesdec_si128(m1, keys.k[r]);
      m2 = _mm_aesdec_si128(m2, keys.k[r]);
      m3 = _mm_aesdec_si128(m3, keys.k[r]);
    }
    m0 = _mm_aesdeclast_si128(m0, keys.k[NR]);
    m1 = _mm_aesdeclast_si128(m1, keys.k[NR]);
    m2 = _mm_aesdeclast_si128(m2, keys.k[NR]);
    m3 = _mm_aesdeclast_si128(m3, keys.k[NR]);
    // Block 0 XORs with the chain from before the group, and blocks 1 to 3 with the ciphertext
    // before each. i3 then carries into the next group.
    Store(out, _mm_xor_si128(m0, c));
    Store(out + 16, _mm_xor_si128(m1, i0));
    Store(out + 32, _mm_xor_si128(m2, i1));
    Store(out + 48, _mm_xor_si128(m3, i2));
    c = i3;
  }
  // Handles the 0 to 3 blocks left after the groups of four.
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    const __m128i i0 = Load(in);
    Store(out, _mm_xor_si128(keys.Dec(i0), c));
    c = i0;
  }
  Store(chain, c);
}

}  // namespace

ZAES_TARGET void CZeltaAES_EncryptNI(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]) {
  if (rounds == 10)
    Store(out, Keys<10>(schedule).Enc(Load(in)));
  else if (rounds == 12)
    Store(out, Keys<12>(schedule).Enc(Load(in)));
  else
    Store(out, Keys<14>(schedule).Enc(Load(in)));
}

ZAES_TARGET void CZeltaAES_DecryptNI(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]) {
  if (rounds == 10)
    Store(out, Keys<10>(schedule).Dec(Load(in)));
  else if (rounds == 12)
    Store(out, Keys<12>(schedule).Dec(Load(in)));
  else
    Store(out, Keys<14>(schedule).Dec(Load(in)));
}

void CZeltaAES_CBCEncryptNI(const uint8_t* schedule, int rounds, const uint8_t* in, uint8_t* out, size_t blocks,
                            uint8_t chain[16]) {
  if (rounds == 10)
    CbcEncrypt<10>(schedule, in, out, blocks, chain);
  else if (rounds == 12)
    CbcEncrypt<12>(schedule, in, out, blocks, chain);
  else
    CbcEncrypt<14>(schedule, in, out, blocks, chain);
}

void CZeltaAES_CBCDecryptNI(const uint8_t* schedule, int rounds, const uint8_t* in, uint8_t* out, size_t blocks,
                            uint8_t chain[16]) {
  if (rounds == 10)
    CbcDecrypt<10>(schedule, in, out, blocks, chain);
  else if (rounds == 12)
    CbcDecrypt<12>(schedule, in, out, blocks, chain);
  else
    CbcDecrypt<14>(schedule, in, out, blocks, chain);
}

#else

// On other processors, the single-block entry points fall back to the portable code with the same
// schedule.
void CZeltaAES_EncryptNI(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]) {
  CZeltaAES_EncryptPortable(schedule, rounds, in, out);
}
void CZeltaAES_DecryptNI(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]) {
  CZeltaAES_DecryptPortable(schedule, rounds, in, out);
}
// Never chosen on these processors (CZeltaCPU reports no AES-NI); present for the link only.
void CZeltaAES_CBCEncryptNI(const uint8_t*, int, const uint8_t*, uint8_t*, size_t, uint8_t*) {}
void CZeltaAES_CBCDecryptNI(const uint8_t*, int, const uint8_t*, uint8_t*, size_t, uint8_t*) {}

#endif
