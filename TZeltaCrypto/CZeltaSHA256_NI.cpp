// SHA-256 block transform with the x86 SHA extensions (chosen at run time, see CZeltaCPU).
#include <immintrin.h>

#include "CZeltaSHA256_Internal.h"

#if defined(__x86_64__) || defined(__i386__)

// Lets these functions use the SHA instructions without enabling them for the whole build; callers
// must check the processor before calling.
#define ZSHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

namespace {

// Two double rounds over the schedule words m with their round constants.
ZSHA_TARGET inline void Rounds4(__m128i& abef, __m128i& cdgh, __m128i m, int q) {
  // Adds the four round constants to the four schedule words, read unaligned from the shared
  // table.
  __m128i k = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(CZeltaSHA256_K + 4 * q)));
  // Each sha256rnds2 runs two rounds on the low two lanes of k. Shuffle 0x0E moves lanes 2 and 3
  // down for the second pair. The two halves alternate as the "current" operand.
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
}

// Next four schedule words from the previous sixteen (m0 oldest).
ZSHA_TARGET inline __m128i Schedule(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
  // msg1 adds sigma0 of W[t-15..t-12]; alignr supplies W[t-7..t-4]; msg2 then adds sigma1 terms,
  // which depend on W[t-2] and W[t-1] and so on the words it is producing.
  __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(m0, m1), _mm_alignr_epi8(m3, m2, 4));
  return _mm_sha256msg2_epu32(t, m3);
}

}  // namespace

ZSHA_TARGET void CZeltaSHA256_ProcessNI(uint32_t state[8], const uint8_t* p, size_t blocks) {
  // Reverses the bytes within each 32-bit word, turning big-endian message words into native ones.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // These four shuffles repack A..H into the ABEF and CDGH lane order that sha256rnds2 requires.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks != 0; --blocks, p += 64) {
    const __m128i abefSave = abef, cdghSave = cdgh;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), swap);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), swap);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), swap);
    // Rounds 0-15 use the message words as loaded.
    Rounds4(abef, cdgh, m0, 0);
    Rounds4(abef, cdgh, m1, 1);
    Rounds4(abef, cdgh, m2, 2);
    Rounds4(abef, cdgh, m3, 3);
    // Rounds 16-63: each new group of four words overwrites the oldest register.
    for (int q = 4; q < 16; q += 4) {
      m0 = Schedule(m0, m1, m2, m3);
      Rounds4(abef, cdgh, m0, q);
      m1 = Schedule(m1, m2, m3, m0);
      Rounds4(abef, cdgh, m1, q + 1);
      m2 = Schedule(m2, m3, m0, m1);
      Rounds4(abef, cdgh, m2, q + 2);
      m3 = Schedule(m3, m0, m1, m2);
      Rounds4(abef, cdgh, m3, q + 3);
    }
    abef = _mm_add_epi32(abef, abefSave);
    cdgh = _mm_add_epi32(cdgh, cdghSave);
  }

  // Undoes the ABEF/CDGH packing so state[0..7] hold A..H again.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

// Off x86 the symbol still exists and runs the portable transform.
void CZeltaSHA256_ProcessNI(uint32_t state[8], const uint8_t* p, size_t blocks) {
  CZeltaSHA256_ProcessPortable(state, p, blocks);
}

#endif
