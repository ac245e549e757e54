// Big numbers: Montgomery multiplication and squaring and the left-to-right sliding-window
// modular exponentiation mpi_exp_mod. The multiply-accumulate kernel is the plain one or, on
// processors with mulx/adcx/adox, a two-carry-chain one (not when the module runs its portable code).
#include "CZeltaBigNum.h"
#include "CZeltaBigNum_Internal.h"

// -N[0]^-1 mod 2^64 for odd N[0] (Newton iteration, each step doubles the correct bits).
static uint64_t mpi_montg_init(uint64_t n0) {
  uint64_t x = (n0 * 3) ^ 2;  // correct to 5 bits
  for (int i = 0; i < 5; i++) x *= 2 - n0 * x;
  return (uint64_t)0 - x;
}

// r = t - N when t (n limbs plus the top word) is at least N, else t. r may alias t.
static inline void mpi_mont_final(uint64_t* r, const uint64_t* t, uint64_t top, const uint64_t* N,
                                  size_t n) {
  if (top != 0 || mpi_limbs_cmp(t, N, n) >= 0) {
    mpi_limbs_sub(r, t, N, n);
  } else if (r != t) {
    memcpy(r, t, n * MPI_LIMB_BYTES);
  }
}

// Adds c into t[0], t[1], ... until the carry dies out.
static inline void mpi_carry_in(uint64_t* t, uint64_t c) {
  while (c != 0) {
    uint64_t z = *t + c;
    c = z < c;
    *t++ = z;
  }
}

// ---- multiply-accumulate kernels: d[0..n) += s[0..n) * b, returning the carry limb ----

static inline uint64_t mpi_muladd_plain(uint64_t* d, const uint64_t* s, size_t n, uint64_t b) {
  return mpi_limbs_mul_add(d, s, n, b);
}

#if defined(__x86_64__)
#include <atomic>
#include <cpuid.h>

#include "CZeltaCPU.h"

// Four limbs with two carry chains (mulx leaves the flags alone; adcx uses CF, adox OF).
#define MPI_ADX_STEP(k, lo, hi, prevhi)        \
  "mulx " #k "(%[s]), %%" lo ", %%" hi "\n\t" \
  "adcx %%" prevhi ", %%" lo "\n\t"           \
  "adox " #k "(%[d]), %%" lo "\n\t"           \
  "movq %%" lo ", " #k "(%[d])\n\t"

__attribute__((target("bmi2,adx"))) static uint64_t mpi_muladd_adx(uint64_t* d, const uint64_t* s, size_t n,
                                                                   uint64_t b) {
  uint64_t c = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __asm__("xorl %%r8d, %%r8d\n\t"  // clears CF and OF
            "movq %[c], %%r11\n\t"
            MPI_ADX_STEP(0, "r9", "r10", "r11")
            MPI_ADX_STEP(8, "r11", "r8", "r10")
            MPI_ADX_STEP(16, "r9", "r10", "r8")
            MPI_ADX_STEP(24, "r11", "r8", "r10")
            "movl $0, %%r9d\n\t"
            "adcx %%r9, %%r8\n\t"
            "adox %%r9, %%r8\n\t"
            "movq %%r8, %[c]\n\t"
            : [c] "+&r"(c)
            : [s] "r"(s + i), [d] "r"(d + i), "d"(b)
            : "r8", "r9", "r10", "r11", "cc", "memory");
  }
  for (; i < n; i++) {
    mpi_dbl z = (mpi_dbl)s[i] * b + d[i] + c;
    d[i] = (uint64_t)z;
    c = (uint64_t)(z >> 64);
  }
  return c;
}

// The processor has mulx and adcx/adox (cpuid leaf 7: BMI2 bit 8, ADX bit 19).
static bool mpi_cpu_has_adx() {
  static std::atomic<int> cached{-1};
  int v = cached.load(std::memory_order_relaxed);
  if (v < 0) {
    unsigned a, b, c, d;
    v = __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 8)) && (b & (1u << 19)) ? 1 : 0;
    cached.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}

// The accelerated kernel, unless the module was switched to its portable code.
static bool mpi_use_adx() { return CZeltaCPU_IsAccelerated() && mpi_cpu_has_adx(); }
#else
static bool mpi_use_adx() { return false; }
#endif

// ---- Montgomery multiplication and squaring over one kernel ----

template <uint64_t (*MulAdd)(uint64_t*, const uint64_t*, size_t, uint64_t)>
struct mpi_mont {
  // r = a*b*R^-1 mod N, with a, b < N; t holds 2n+2 limbs of work space. r may alias a or b.
  // Row i adds a*b[i] and then m*N at limb i, which clears limb i; the result is t[n..2n].
  static void mul(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, size_t n, uint64_t mm,
                  uint64_t* t) {
    memset(t, 0, (2 * n + 2) * MPI_LIMB_BYTES);
    for (size_t i = 0; i < n; i++) {
      uint64_t* ti = t + i;
      mpi_carry_in(ti + n, MulAdd(ti, a, n, b[i]));
      const uint64_t m = ti[0] * mm;
      mpi_carry_in(ti + n, MulAdd(ti, N, n, m));
    }
    mpi_mont_final(r, t + n, t[2 * n], N, n);
  }

  // r = a*a*R^-1 mod N, a < N; t holds 2n+2 limbs of work space. r may alias a.
  // The cross products are computed once and doubled: about 3/4 of the work of mul.
  static void sqr(uint64_t* r, const uint64_t* a, const uint64_t* N, size_t n, uint64_t mm, uint64_t* t) {
    memset(t, 0, (2 * n + 2) * MPI_LIMB_BYTES);
    for (size_t i = 0; i + 1 < n; i++) t[i + n] = MulAdd(t + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    // doubled, plus the squares on the diagonal
    uint64_t c = 0;
    uint64_t hibit = 0;
    for (size_t i = 0; i < n; i++) {
      uint64_t t0 = t[2 * i], t1 = t[2 * i + 1];
      uint64_t d0 = (t0 << 1) | hibit;
      uint64_t d1 = (t1 << 1) | (t0 >> 63);
      hibit = t1 >> 63;
      mpi_dbl sq = (mpi_dbl)a[i] * a[i];
      mpi_dbl s0 = (mpi_dbl)d0 + (uint64_t)sq + c;
      t[2 * i] = (uint64_t)s0;
      mpi_dbl s1 = (mpi_dbl)d1 + (uint64_t)(sq >> 64) + (uint64_t)(s0 >> 64);
      t[2 * i + 1] = (uint64_t)s1;
      c = (uint64_t)(s1 >> 64);
    }
    // Montgomery reduction of the 2n-limb square
    for (size_t i = 0; i < n; i++) {
      const uint64_t m = t[i] * mm;
      mpi_carry_in(t + i + n, MulAdd(t + i, N, n, m));
    }
    mpi_mont_final(r, t + n, t[2 * n], N, n);
  }
};

// R^2 mod N into RR, kept at the size the RSA caches are checked against (2n+1 limbs).
static int mpi_compute_rr(mpi_abort_hook* hook, mpi* RR, const mpi* N, size_t n) {
  int ret = mpi_lset(RR, 1);
  if (ret == 0) ret = mpi_shift_l(RR, n * 2 * MPI_LIMB_BITS);
  if (ret == 0) ret = mpi_mod_mpi(hook, RR, RR, N);
  return ret;
}

static int mpi_window_bits(size_t ebits) {
  if (ebits > 79) return 4;
  if (ebits > 23) return 3;
  return 1;
}

// acc = base^E mod N (base < N, E > 0) by the left-to-right sliding window of w bits, in
// Montgomery form between the conversion with rrn (R^2 mod N) and the final product with one.
// table holds 2^(w-1) entries of n limbs, one n limbs, t 2n+2 limbs.
template <uint64_t (*MulAdd)(uint64_t*, const uint64_t*, size_t, uint64_t)>
static void mpi_exp_window(uint64_t* acc, const uint64_t* base, const uint64_t* rrn, const mpi* E, size_t ebits,
                           int w, const uint64_t* np, size_t n, uint64_t mm, uint64_t* table, uint64_t* one,
                           uint64_t* t) {
  typedef mpi_mont<MulAdd> M;
  const size_t tableSize = (size_t)1 << (w - 1);
  // table[k] = A^(2k+1) in Montgomery form
  M::mul(table, base, rrn, np, n, mm, t);
  if (tableSize > 1) {
    M::sqr(acc, table, np, n, mm, t);  // A^2
    for (size_t k = 1; k < tableSize; k++) M::mul(table + k * n, table + (k - 1) * n, acc, np, n, mm, t);
  }
  // scan the exponent from its top bit, which is 1
  bool started = false;
  size_t i = ebits;
  while (i > 0) {
    size_t bit = i - 1;
    if (mpi_get_bit(E, bit) == 0) {
      M::sqr(acc, acc, np, n, mm, t);
      i--;
      continue;
    }
    // the longest window of at most w bits that ends in a 1
    size_t len = (size_t)w < i ? (size_t)w : i;
    while (mpi_get_bit(E, i - len) == 0) len--;
    size_t val = 0;
    for (size_t k = 0; k < len; k++) val = (val << 1) | (size_t)mpi_get_bit(E, bit - k);
    const uint64_t* entry = table + ((val - 1) / 2) * n;
    if (started) {
      for (size_t k = 0; k < len; k++) M::sqr(acc, acc, np, n, mm, t);
      M::mul(acc, acc, entry, np, n, mm, t);
    } else {
      memcpy(acc, entry, n * MPI_LIMB_BYTES);
      started = true;
    }
    i -= len;
  }
  // out of Montgomery form
  one[0] = 1;
  M::mul(acc, acc, one, np, n, mm, t);
}

int mpi_exp_mod(mpi_abort_hook* hook, mpi* X, const mpi* A, const mpi* E, const mpi* N, mpi* RR,
                int recompute) {
  if (X == nullptr || A == nullptr || E == nullptr || N == nullptr) return MPI_ERR_BAD_INPUT;
  if (mpi_cmp_int(N, 0) <= 0 || (N->p[0] & 1) == 0) return MPI_ERR_BAD_INPUT;
  if (mpi_cmp_int(E, 0) < 0) return MPI_ERR_BAD_INPUT;
  const size_t n = mpi_limbs(N);
  const size_t ebits = mpi_bitlen(E);
  if (ebits == 0) {
    // A^0 = 1 (0 when N is 1)
    int ret = mpi_lset(X, 1);
    if (ret == 0 && mpi_cmp_int(N, 1) == 0) ret = mpi_lset(X, 0);
    return ret;
  }
  int ret = 0;

  // R^2 mod N: from the cache, or computed (into the cache when there is one)
  mpi localRR;
  mpi_init(&localRR);
  mpi* rr = RR != nullptr ? RR : &localRR;
  if (RR == nullptr || RR->p == nullptr || recompute != 0 || mpi_is_zero(RR) || mpi_cmp_abs(RR, N) >= 0) {
    ret = mpi_compute_rr(hook, rr, N, n);
    if (ret != 0) {
      mpi_free(&localRR);
      return ret;
    }
  }

  const int w = mpi_window_bits(ebits);
  const size_t tableSize = (size_t)1 << (w - 1);
  // work: table | acc | base | rrn | one | t (2n+2)
  const size_t total = tableSize * n + 4 * n + 2 * n + 2;
  uint64_t* work = mpi_limbs_alloc(total);
  if (work == nullptr) {
    mpi_free(&localRR);
    return MPI_ERR_ALLOC_FAILED;
  }
  uint64_t* table = work;
  uint64_t* acc = table + tableSize * n;
  uint64_t* base = acc + n;
  uint64_t* rrn = base + n;
  uint64_t* one = rrn + n;
  uint64_t* t = one + n;
  const uint64_t* np = N->p;
  const uint64_t mm = mpi_montg_init(np[0]);

  // base = |A| mod N
  mpi reduced;
  mpi_init(&reduced);
  if (mpi_cmp_abs(A, N) >= 0) {
    mpi absA = *A;
    absA.s = 1;
    ret = mpi_mod_mpi(hook, &reduced, &absA, N);
    if (ret == 0) memcpy(base, reduced.p, mpi_limbs(&reduced) * MPI_LIMB_BYTES);
  } else {
    const size_t used = mpi_limbs(A);
    if (used > 0) memcpy(base, A->p, used * MPI_LIMB_BYTES);
  }
  mpi_free(&reduced);
  const int negate = A->s < 0 && (E->p[0] & 1);

  if (ret == 0) {
    memcpy(rrn, rr->p, mpi_limbs(rr) * MPI_LIMB_BYTES);
    if (mpi_use_adx()) {
      mpi_exp_window<mpi_muladd_adx>(acc, base, rrn, E, ebits, w, np, n, mm, table, one, t);
    } else {
      mpi_exp_window<mpi_muladd_plain>(acc, base, rrn, E, ebits, w, np, n, mm, table, one, t);
    }
    bool zero = true;
    for (size_t k = 0; k < n; k++) zero = zero && acc[k] == 0;
    if (negate && !zero) mpi_limbs_sub(acc, np, acc, n);  // (-a)^odd = N - a^odd
    // X may be N or E: nothing of them is read after this point
    ret = mpi_grow(X, n);
  }
  if (ret == 0) {
    memcpy(X->p, acc, n * MPI_LIMB_BYTES);
    memset(X->p + n, 0, (X->n - n) * MPI_LIMB_BYTES);
    X->s = 1;
  }
  mpi_limbs_release(work, total);
  mpi_free(&localRR);
  return ret;
}
