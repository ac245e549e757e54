// Limb-level helpers shared by the mpi_ units; not part of the module's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CZeltaBigNum.h"

typedef unsigned __int128 mpi_dbl;

#define MPI_LIMB_BITS 64
#define MPI_LIMB_BYTES 8

// Zero-fills memory in a way the optimiser keeps (limbs may hold secrets).
inline void mpi_zeroize(void* buf, size_t len) {
  if (buf == nullptr || len == 0) return;
  volatile uint8_t* p = static_cast<volatile uint8_t*>(buf);
  while (len--) *p++ = 0;
}

// Number of significant limbs (0 for zero or an empty number).
inline size_t mpi_limbs(const mpi* X) {
  size_t i = X->n;
  while (i > 0 && X->p[i - 1] == 0) i--;
  return i;
}

inline bool mpi_is_zero(const mpi* X) { return mpi_limbs(X) == 0; }

// Limb buffers that are not numbers (work areas); zero-filled on release.
uint64_t* mpi_limbs_alloc(size_t limbs);
void mpi_limbs_release(uint64_t* p, size_t limbs);

// r = a + b over n limbs, returns the carry. r may alias a or b.
inline uint64_t mpi_limbs_add(uint64_t* r, const uint64_t* a, const uint64_t* b, size_t n) {
  uint64_t c = 0;
  for (size_t i = 0; i < n; i++) {
    mpi_dbl z = (mpi_dbl)a[i] + b[i] + c;
    r[i] = (uint64_t)z;
    c = (uint64_t)(z >> 64);
  }
  return c;
}

// r = a - b over n limbs, returns the borrow. r may alias a or b.
inline uint64_t mpi_limbs_sub(uint64_t* r, const uint64_t* a, const uint64_t* b, size_t n) {
  uint64_t borrow = 0;
  for (size_t i = 0; i < n; i++) {
    uint64_t ai = a[i], bi = b[i];
    uint64_t d = ai - bi;
    uint64_t b1 = ai < bi;
    uint64_t d2 = d - borrow;
    uint64_t b2 = d < borrow;
    r[i] = d2;
    borrow = b1 | b2;
  }
  return borrow;
}

// Compares two n-limb magnitudes.
inline int mpi_limbs_cmp(const uint64_t* a, const uint64_t* b, size_t n) {
  for (size_t i = n; i > 0; i--) {
    if (a[i - 1] != b[i - 1]) return a[i - 1] > b[i - 1] ? 1 : -1;
  }
  return 0;
}

#if defined(__x86_64__)
// One limb of the multiply-accumulate: d[k] += s[k]*b + c, c = high word.
#define MPI_MULADD_STEP(k)                 \
  "movq " #k "(%[s]), %%rax\n\t"         \
  "mulq %[b]\n\t"                        \
  "addq %[c], %%rax\n\t"                 \
  "adcq $0, %%rdx\n\t"                   \
  "addq %%rax, " #k "(%[d])\n\t"         \
  "adcq $0, %%rdx\n\t"                   \
  "movq %%rdx, %[c]\n\t"
#endif

// d[0..n) += s[0..n) * b, returns the carry limb. The hot loop of every multiplication:
// the compiler's 128-bit arithmetic spills badly here, so x86-64 gets it written out.
inline uint64_t mpi_limbs_mul_add(uint64_t* d, const uint64_t* s, size_t n, uint64_t b) {
  uint64_t c = 0;
  size_t i = 0;
#if defined(__x86_64__)
  for (; i + 8 <= n; i += 8) {
    __asm__(MPI_MULADD_STEP(0) MPI_MULADD_STEP(8) MPI_MULADD_STEP(16) MPI_MULADD_STEP(24)
                MPI_MULADD_STEP(32) MPI_MULADD_STEP(40) MPI_MULADD_STEP(48) MPI_MULADD_STEP(56)
            : [c] "+&r"(c)
            : [s] "r"(s + i), [d] "r"(d + i), [b] "r"(b)
            : "rax", "rdx", "cc", "memory");
  }
  for (; i < n; i++) {
    __asm__(MPI_MULADD_STEP(0) : [c] "+&r"(c) : [s] "r"(s + i), [d] "r"(d + i), [b] "r"(b)
            : "rax", "rdx", "cc", "memory");
  }
#else
  for (; i < n; i++) {
    mpi_dbl z = (mpi_dbl)s[i] * b + d[i] + c;
    d[i] = (uint64_t)z;
    c = (uint64_t)(z >> 64);
  }
#endif
  return c;
}

// (hi:lo) / d with hi < d: quotient, remainder in *rem.
inline uint64_t mpi_udiv128(uint64_t hi, uint64_t lo, uint64_t d, uint64_t* rem) {
#if defined(__x86_64__)
  uint64_t q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
  *rem = r;
  return q;
#else
  mpi_dbl num = ((mpi_dbl)hi << 64) | lo;
  *rem = (uint64_t)(num % d);
  return (uint64_t)(num / d);
#endif
}

// Divides the n limbs of a in place by d (non-zero), returns the remainder.
inline uint64_t mpi_limbs_div_1(uint64_t* a, size_t n, uint64_t d) {
  uint64_t r = 0;
  for (size_t i = n; i > 0; i--) a[i - 1] = mpi_udiv128(r, a[i - 1], d, &r);
  return r;
}

// Remainder of the n limbs of a by d (non-zero).
inline uint64_t mpi_limbs_mod_1(const uint64_t* a, size_t n, uint64_t d) {
  uint64_t r = 0;
  for (size_t i = n; i > 0; i--) mpi_udiv128(r, a[i - 1], d, &r);
  return r;
}

// Hook check used by the multiplications: false means stop with MPI_ERR_ABORTED.
inline bool mpi_hook_continue(mpi_abort_hook* hook) {
  if (hook == nullptr || hook->Enable == nullptr || hook->Callback == nullptr || *hook->Enable == 0) {
    return true;
  }
  return hook->Callback(hook->Arg);
}

// Makes a zero value positive (no negative zero leaves a function).
inline void mpi_fix_sign(mpi* X) {
  if (mpi_is_zero(X)) X->s = 1;
}
