// SHA-1 block transform with the x86 SHA extensions (chosen at run time, see CZeltaCPU).
#include <immintrin.h>

#include "CZeltaSHA1_Internal.h"

#if defined(__x86_64__) || defined(__i386__)

// Four rounds per step: the schedule words of step q come from those of steps q-4 to q-1; the E
// input of a step is the rotated A of the state four rounds earlier (sha1nexte).
__attribute__((target("sha,ssse3,sse4.1"))) void CZeltaSHA1_ProcessNI(uint32_t state[5], const uint8_t* p,
                                                                      size_t blocks) {
  // Reverses all 16 bytes, so each big-endian word becomes native and word 0 lands in the top
  // lane, where the SHA instructions expect the first word.
  const __m128i swap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  // Shuffle 0x1B reverses the lanes, putting A in lane 3 as sha1rnds4 expects; the matching
  // shuffle at the end undoes it.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  // E goes in the top lane only; sha1nexte reads and writes that lane.
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks != 0; --blocks, p += 64) {
    // Saved for the feed-forward. E is not added directly: it is added through sha1nexte after the
    // last step.
    const __m128i abcdSave = abcd, eSave = e0;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), swap);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), swap);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), swap);
    __m128i e = e0, prev;
    // The first step has no earlier A to rotate, so E is added to the first four words directly.
    e = _mm_add_epi32(e, m0);
    prev = abcd;
    // The immediate selects the round function and constant: 0 for rounds 0-19, 1 for 20-39, 2 for
    // 40-59, 3 for 60-79. There are five four-round steps per value.
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    // Rotates the A saved before the previous step by 30 and adds it to the top lane of the next
    // four words, which supplies that step's E.
    e = _mm_sha1nexte_epu32(prev, m1);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    e = _mm_sha1nexte_epu32(prev, m2);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    e = _mm_sha1nexte_epu32(prev, m3);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    // From step 4 on, msg1, the xor with m2, and msg2 derive the next four schedule words from the
    // previous sixteen. m0..m3 work as a ring and each is overwritten by the words it makes.
    m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
    e = _mm_sha1nexte_epu32(prev, m0);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
    e = _mm_sha1nexte_epu32(prev, m1);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
    m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
    e = _mm_sha1nexte_epu32(prev, m2);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
    m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
    e = _mm_sha1nexte_epu32(prev, m3);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
    m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
    e = _mm_sha1nexte_epu32(prev, m0);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
    m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
    e = _mm_sha1nexte_epu32(prev, m1);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
    m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
    e = _mm_sha1nexte_epu32(prev, m2);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
    m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
    e = _mm_sha1nexte_epu32(prev, m3);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
    m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
    e = _mm_sha1nexte_epu32(prev, m0);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
    m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
    e = _mm_sha1nexte_epu32(prev, m1);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
    m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
    e = _mm_sha1nexte_epu32(prev, m2);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
    m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
    e = _mm_sha1nexte_epu32(prev, m3);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
    m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
    e = _mm_sha1nexte_epu32(prev, m0);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
    m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
    e = _mm_sha1nexte_epu32(prev, m1);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
    m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
    e = _mm_sha1nexte_epu32(prev, m2);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
    m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
    e = _mm_sha1nexte_epu32(prev, m3);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
    // The E for the next block is the rotated A from before the last step plus the saved E, which
    // is the feed-forward of E.
    e0 = _mm_sha1nexte_epu32(prev, eSave);
    // Feed-forward of A to D, lane by lane.
    abcd = _mm_add_epi32(abcd, abcdSave);
  }
  // Reverses the lanes back to state[0..3] order.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  // E lives in lane 3, the same lane it was placed in at load.
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#else

// Off x86 the symbol still exists and runs the portable transform, so callers need no build-time
// branch.
void CZeltaSHA1_ProcessNI(uint32_t state[5], const uint8_t* p, size_t blocks) { CZeltaSHA1_ProcessPortable(state, p, blocks); }

#endif
